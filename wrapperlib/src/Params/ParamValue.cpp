/*
 * Implements a tagged value whose kind field says which union member of the payload is live: the
 * float, a heap block or 16 inline bytes. Copies go through SetData so each copy gets its own
 * buffer. Moves hand the heap pointer over and turn the source into the float 0.0. ReleaseHeap is
 * the one place a heap buffer is freed. SetData chooses inline or heap storage by length, and
 * every branch reads the source before freeing anything, so the source may point into this value's
 * own bytes.
 */
#include "ParamValue.h"

#include "ParamsLog.h"

#include <cstring>
#include <utility>

namespace Zentara::WrapperLib {

ParamValue::ParamValue() noexcept : mKind(Kind::Float), mSize(sizeof(float))
{
    // Writing the 16-byte heap member first zeroes the whole payload before the float overwrites
    // its first four bytes.
    mPayload.heap = {nullptr, 0};
    mPayload.value = 0.0f;
}

ParamValue::ParamValue(float value) noexcept : ParamValue()
{
    mPayload.value = value;
}

ParamValue::ParamValue(const void* data, std::size_t length) : ParamValue()
{
    SetData(data, length);
}

ParamValue::ParamValue(const ParamValue& other) : ParamValue()
{
    if (other.IsFloat())
        mPayload.value = other.mPayload.value;
    else
        SetData(other.DataPointer(), other.GetSize()); // a heap copy gets exactly the size
}

ParamValue& ParamValue::operator=(const ParamValue& other)
{
    if (this != &other) {
        // The copy is built first, so a failed allocation leaves this value unchanged; the move
        // then frees the old buffer.
        ParamValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The payload is taken as raw bytes, so a heap pointer changes owner; the source is reset below so
// its destructor frees nothing.
ParamValue::ParamValue(ParamValue&& other) noexcept : mKind(other.mKind), mPayload(other.mPayload), mSize(other.mSize)
{
    other.mKind = Kind::Float;
    other.mPayload.heap = {nullptr, 0};
    other.mPayload.value = 0.0f;
    other.mSize = sizeof(float);
}

ParamValue& ParamValue::operator=(ParamValue&& other) noexcept
{
    if (this != &other) {
        ReleaseHeap();
        mKind = other.mKind;
        mPayload = other.mPayload;
        mSize = other.mSize;
        other.mKind = Kind::Float;
        other.mPayload.heap = {nullptr, 0};
        other.mPayload.value = 0.0f;
        other.mSize = sizeof(float);
    }
    return *this;
}

ParamValue::~ParamValue()
{
    ReleaseHeap();
}

void ParamValue::ReleaseHeap() noexcept
{
    if (mKind == Kind::HeapData) {
        delete[] mPayload.heap.data;
        mPayload.heap = {nullptr, 0};
        // Resetting the kind keeps a second call or the destructor from freeing the same buffer
        // again; mSize is left for the caller to set.
        mKind = Kind::Float;
    }
}

void ParamValue::SetFloat(float value) noexcept
{
    ReleaseHeap();
    mKind = Kind::Float;
    mPayload.heap = {nullptr, 0};
    mPayload.value = value;
    mSize = sizeof(float);
}

void ParamValue::SetData(const void* data, std::size_t length)
{
    const auto* source = static_cast<const std::uint8_t*>(data);
    // Up to 16 bytes stay inline: a 16-byte block is stored inline, a 17-byte block goes to the
    // heap.
    if (length <= kInlineCapacity) {
        // Copy first: the source may live in the heap buffer released below.
        std::uint8_t bytes[kInlineCapacity] = {};
        if (source != nullptr && length > 0)
            std::memmove(bytes, source, length);
        ReleaseHeap();
        mKind = Kind::InlineData;
        // All 16 bytes are copied, so inline bytes past `length` read as zero.
        std::memcpy(mPayload.bytes, bytes, kInlineCapacity);
    } else if (mKind == Kind::HeapData) {
        const std::uint64_t capacity = mPayload.heap.capacity;
        // With a capacity of 100, a 60-byte block reuses the buffer (120 >= 100), while 40 bytes
        // (80 < 100) or 120 bytes get a new exact-size buffer.
        if (capacity < length || 2 * static_cast<std::uint64_t>(length) < capacity) {
            auto* fresh = new std::uint8_t[length]();
            if (source != nullptr)
                std::memcpy(fresh, source, length); // before the old buffer goes
            delete[] mPayload.heap.data;
            mPayload.heap = {fresh, length};
        } else if (source != nullptr) {
            // memmove, because the source may lie inside this same buffer.
            std::memmove(mPayload.heap.data, source, length);
        } else {
            std::memset(mPayload.heap.data, 0, length);
        }
    } else {
        // The value held a float or inline bytes, so there is no heap buffer to release before
        // switching kind.
        auto* fresh = new std::uint8_t[length]();
        if (source != nullptr)
            std::memcpy(fresh, source, length); // the source may be this value's inline bytes
        mKind = Kind::HeapData;
        mPayload.heap = {fresh, length};
    }
    // Set after every branch, since ReleaseHeap leaves the size untouched.
    mSize = length;
}

float ParamValue::GetFloat() const
{
    if (mKind == Kind::Float)
        return mPayload.value;
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled("internal", kLogError)) {
        std::ostringstream text;
        text << "GetFloat called on a ParamValue containing data.";
        log->Write("internal", kLogError, text);
    }
    return 0.0f;
}

const std::uint8_t* ParamValue::DataPointer() const noexcept
{
    switch (mKind) {
    case Kind::HeapData: return mPayload.heap.data;
    case Kind::InlineData: return mPayload.bytes;
    case Kind::Float: break;
    }
    // A float's bytes are the four bytes of the float itself, so GetBytes on a float has length 4.
    return reinterpret_cast<const std::uint8_t*>(&mPayload.value);
}

void ParamValue::GetData(const std::uint8_t*& data, std::size_t& size) const noexcept
{
    data = DataPointer();
    size = GetSize();
}

std::span<const std::uint8_t> ParamValue::GetBytes() const noexcept
{
    return {DataPointer(), GetSize()};
}

std::size_t ParamValue::GetCapacity() const noexcept
{
    switch (mKind) {
    case Kind::HeapData: return static_cast<std::size_t>(mPayload.heap.capacity);
    case Kind::InlineData: return kInlineCapacity;
    case Kind::Float: break;
    }
    return sizeof(float);
}

bool ParamValue::operator==(const ParamValue& other) const noexcept
{
    if (IsFloat() || other.IsFloat())
        return IsFloat() && other.IsFloat() && mPayload.value == other.mPayload.value;
    // Both are blocks here; inline and heap blocks with the same size and bytes compare equal.
    return mSize == other.mSize && std::memcmp(DataPointer(), other.DataPointer(), GetSize()) == 0;
}

} // namespace Zentara::WrapperLib
