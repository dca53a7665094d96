#pragma once
// The value of one parameter: a float (value parameters) or a byte block (data
// parameters). Blocks of up to 16 bytes are held inline, longer ones on the heap.

#include <cstddef>
#include <cstdint>
#include <span>

namespace Zentara::WrapperLib {

class ParamValue {
public:
    enum class Kind : std::uint32_t { Float = 1, HeapData = 2, InlineData = 3 };
    static constexpr std::size_t kInlineCapacity = 16;

    // The float 0.0.
    ParamValue() noexcept;
    explicit ParamValue(float value) noexcept;
    // A data block; no source gives zero bytes.
    ParamValue(const void* data, std::size_t length);

    ParamValue(const ParamValue& other);
    ParamValue& operator=(const ParamValue& other);
    // The source becomes the float 0.0.
    ParamValue(ParamValue&& other) noexcept;
    ParamValue& operator=(ParamValue&& other) noexcept;
    ~ParamValue();

    void SetFloat(float value) noexcept;
    // Stores `length` bytes from `data` (zeros when null). A heap buffer is kept
    // when it holds the block and is at most twice its size; `data` may point
    // into this value's own bytes.
    void SetData(const void* data, std::size_t length);

    // The float; a data value logs an error and gives 0.
    float GetFloat() const;
    // The bytes: a float gives its 4 bytes.
    void GetData(const std::uint8_t*& data, std::size_t& size) const noexcept;
    std::span<const std::uint8_t> GetBytes() const noexcept;

    Kind GetKind() const noexcept { return mKind; }
    bool IsFloat() const noexcept { return mKind == Kind::Float; }
    bool IsData() const noexcept { return mKind != Kind::Float; }
    std::size_t GetSize() const noexcept { return static_cast<std::size_t>(mSize); }
    // Bytes the value can hold without a new buffer (heap capacity, or 16 inline).
    std::size_t GetCapacity() const noexcept;

    // Floats compare by value, blocks by size and bytes; a float never equals a block.
    bool operator==(const ParamValue& other) const noexcept;

private:
    const std::uint8_t* DataPointer() const noexcept;
    void ReleaseHeap() noexcept;

    struct HeapBlock {
        std::uint8_t* data;
        std::uint64_t capacity;
    };
    union Payload {
        float value;
        HeapBlock heap;
        std::uint8_t bytes[kInlineCapacity];
    };

    Kind mKind;
    Payload mPayload;
    std::uint64_t mSize;
};

static_assert(sizeof(ParamValue) == 32, "kind, 16-byte payload and size");

} // namespace Zentara::WrapperLib
