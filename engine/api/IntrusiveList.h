#pragma once
// Intrusive circular doubly linked lists. A node in no list points to itself;
// a list head is a node whose owner is the head itself. Nothing allocates.

namespace Orvanel {

struct ListNode {
    ListNode* next = this;
    ListNode* previous = this;
    void* owner = nullptr;

    ListNode() = default;
    explicit ListNode(void* ownerRecord) : owner(ownerRecord) {}
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    // Makes this node an empty list head.
    void MakeHead() { next = previous = this; owner = this; }
    bool IsLinked() const { return next != this; }
    bool IsEmpty() const { return next == this; }

    void Unlink()
    {
        next->previous = previous;
        previous->next = next;
        next = previous = this;
    }

    // Links `node` right after this node (the front when this is a head).
    void InsertFront(ListNode* node)
    {
        node->next = next;
        node->previous = this;
        next->previous = node;
        next = node;
    }

    // Links `node` right before this node (the back when this is a head).
    void InsertBack(ListNode* node)
    {
        node->previous = previous;
        node->next = this;
        previous->next = node;
        previous = node;
    }

    template <typename T>
    T* OwnerAs() const { return static_cast<T*>(owner); }
};

}  // namespace Orvanel
