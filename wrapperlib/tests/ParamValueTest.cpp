// Parameter values: float and byte-block storage, the inline/heap rule and the
// heap capacity rule, copies, moves and equality.

#include "Params/ParamValue.h"

#include "LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

using namespace Zentara::WrapperLib;
using Kind = ParamValue::Kind;

namespace {

// Fills n bytes with consecutive values starting at first; the values are uint8_t, so they wrap
// after 255. For example, Bytes(3, 100) gives 100, 101, 102, and Bytes(300) runs 1..255, then 0,
// then 1..44.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 1)
{
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Copies the byte view into a vector so that EXPECT_EQ can compare it with a vector and print both
// sides when they differ.
std::vector<std::uint8_t> Content(const ParamValue& value)
{
    const auto bytes = value.GetBytes();
    return {bytes.begin(), bytes.end()};
}

} // namespace

TEST(ParamValue, NewValueIsFloatZero)
{
    const ParamValue value;
    EXPECT_EQ(value.GetKind(), Kind::Float);
    EXPECT_EQ(value.GetSize(), 4u);
    EXPECT_EQ(value.GetFloat(), 0.0f);
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    value.GetData(data, size);
    EXPECT_EQ(size, 4u);
    // Starts at 1.0f so that a read of 0.0f shows that the four stored bytes were really copied
    // out, not that the variable kept its initial value.
    float stored = 1.0f;
    // memcpy reads the raw bytes as a float without casting the byte pointer to float*.
    std::memcpy(&stored, data, 4);
    EXPECT_EQ(stored, 0.0f);
}

TEST(ParamValue, StorageFollowsLengthAndCapacityRule)
{
    // Each case stores a first length, then a second one, and checks the result. Lengths up to 16
    // stay inline with capacity 16. Longer lengths go to the heap. A heap buffer is kept only when
    // the new length fits and the old capacity is at most twice the new length. For example, 100
    // then 60 keeps the buffer, because 60 <= 100 and 100 <= 120. With 100 then 40, 100 > 80, so
    // the buffer is reallocated at exactly 40.
    const struct {
        std::size_t first;  // length stored first (0: start from a float)
        std::size_t second; // length stored next
        Kind kind;
        std::size_t capacity;
        bool sameBuffer;
    } cases[] = {
        {0, 16, Kind::InlineData, 16, false},
        {0, 17, Kind::HeapData, 17, false},
        {0, 0, Kind::InlineData, 16, false},
        {100, 60, Kind::HeapData, 100, true},  // 100 <= 2 x 60: kept
        {100, 50, Kind::HeapData, 100, true},  // exactly twice: kept
        {100, 40, Kind::HeapData, 40, false},  // 100 > 2 x 40: reallocated
        {100, 101, Kind::HeapData, 101, false}, // too small: reallocated
        {100, 16, Kind::InlineData, 16, false},
        {10, 40, Kind::HeapData, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        ParamValue value;
        const auto firstBytes = Bytes(c.first, 100);
        // A first length of 0 leaves the default float in place, so the second store starts from
        // float storage.
        if (c.first > 0)
            value.SetData(firstBytes.data(), c.first);
        // The pointer is taken before the second store so that the test can tell whether the heap
        // buffer was reused or replaced.
        const std::uint8_t* before = value.GetBytes().data();
        const auto bytes = Bytes(c.second);
        value.SetData(bytes.data(), c.second);
        EXPECT_EQ(value.GetKind(), c.kind);
        EXPECT_EQ(value.GetSize(), c.second);
        EXPECT_EQ(value.GetCapacity(), c.capacity);
        EXPECT_EQ(Content(value), bytes);
        // Buffer identity is checked only when both stores were on the heap. In the other cases,
        // before points at inline or float storage, so comparing addresses would prove nothing.
        if (c.kind == Kind::HeapData && c.first > 16) {
            EXPECT_EQ(value.GetBytes().data() == before, c.sameBuffer);
        }
    }
}

TEST(ParamValue, NoSourceGivesZeros)
{
    // With 5 bytes the value is inline. With 20 bytes it reuses the 30-byte heap buffer (20 <= 30
    // and 30 <= 40), so any byte that was not cleared would still hold part of 1..30.
    for (std::size_t length : {5u, 20u}) {
        SCOPED_TRACE(length);
        ParamValue value;
        const auto old = Bytes(30);
        value.SetData(old.data(), old.size()); // a kept buffer must be zeroed too
        value.SetData(nullptr, length);
        EXPECT_EQ(Content(value), std::vector<std::uint8_t>(length, 0));
    }
}

TEST(ParamValue, SourceInsideOwnBuffer)
{
    const struct {
        std::size_t size, offset, length;
    } cases[] = {
        {100, 10, 16}, // heap to inline: the heap buffer is released after the copy
        {100, 20, 40}, // heap reallocated (100 > 2 x 40)
        {100, 30, 60}, // heap kept, overlapping copy
        {12, 2, 8},    // inline to inline
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.offset) + "/" + std::to_string(c.length));
        const auto bytes = Bytes(c.size);
        ParamValue value(bytes.data(), bytes.size());
        // The source pointer points into the value's own storage, so the expected slice comes out
        // only if the bytes are read before that storage is overwritten or released.
        value.SetData(value.GetBytes().data() + c.offset, c.length);
        EXPECT_EQ(Content(value), std::vector<std::uint8_t>(bytes.begin() + c.offset,
                                                            bytes.begin() + c.offset + c.length));
    }
}

TEST(ParamValue, SetFloatReleasesBlock)
{
    const auto bytes = Bytes(64);
    // 64 bytes puts the value on the heap, so the later SetFloat has to leave block storage for
    // the 4-byte float kind.
    ParamValue value(bytes.data(), bytes.size());
    value.SetFloat(0.25f);
    EXPECT_EQ(value.GetKind(), Kind::Float);
    EXPECT_EQ(value.GetSize(), 4u);
    EXPECT_EQ(value.GetFloat(), 0.25f);
}

TEST(ParamValue, GetFloatOfDataLogsAndGivesZero)
{
    // LogCapture collects the log lines written while it exists. Exactly one line is expected, and
    // it must show the internal category and error level.
    Testing::LogCapture log;
    const auto bytes = Bytes(8);
    const ParamValue value(bytes.data(), bytes.size());
    EXPECT_EQ(value.GetFloat(), 0.0f);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("| internal    | error   | GetFloat called on a ParamValue containing data."));
}

TEST(ParamValue, CopiesAreIndependent)
{
    // Lengths 4 and 16 stay inline, while 17 and 300 go to the heap. The source is then
    // zero-filled, so a copy that shared its storage would read zeros instead of the original
    // bytes.
    for (std::size_t length : {4u, 16u, 17u, 300u}) {
        SCOPED_TRACE(length);
        const auto bytes = Bytes(length);
        ParamValue source(bytes.data(), length);
        ParamValue copy(source);
        // Starting from a float checks that assignment also changes the kind, not only the bytes.
        ParamValue assigned(0.5f);
        assigned = source;
        source.SetData(nullptr, length);
        for (const ParamValue* v : {static_cast<const ParamValue*>(&copy), static_cast<const ParamValue*>(&assigned)}) {
            EXPECT_EQ(Content(*v), bytes);
            EXPECT_EQ(v->GetCapacity(), length > 16 ? length : 16u); // heap copies get exactly the size
        }
    }
    ParamValue value(0.75f);
    // The cast to a const reference selects copy assignment, so this is a self-copy. The float
    // must survive it.
    value = static_cast<const ParamValue&>(value);
    EXPECT_EQ(value.GetFloat(), 0.75f);
}

TEST(ParamValue, MoveLeavesSourceFloatZero)
{
    const auto bytes = Bytes(40);
    ParamValue source(bytes.data(), bytes.size());
    const std::uint8_t* buffer = source.GetBytes().data();
    ParamValue moved(std::move(source));
    EXPECT_EQ(moved.GetBytes().data(), buffer); // the buffer changes owner
    EXPECT_EQ(source.GetKind(), Kind::Float);   // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.GetSize(), 4u);
    EXPECT_EQ(source.GetFloat(), 0.0f);

    // The target already holds a 20-byte heap block, which the move assignment has to replace with
    // the moved 40 bytes.
    ParamValue target(bytes.data(), 20);
    target = std::move(moved);
    EXPECT_EQ(Content(target), bytes);
    EXPECT_EQ(moved.GetKind(), Kind::Float); // NOLINT(bugprone-use-after-move)

    ParamValue& self = target;
    // Self-move through a reference; the content is expected to be unchanged afterwards.
    target = std::move(self);
    EXPECT_EQ(Content(target), bytes);
}

TEST(ParamValue, Equality)
{
    const float half = 0.5f;
    // Four bytes with the same bit pattern as 0.5f are expected to differ from the float 0.5f in
    // both argument orders, so the kind takes part in equality.
    const ParamValue halfBytes(&half, sizeof half);
    EXPECT_FALSE(halfBytes == ParamValue(0.5f));
    EXPECT_FALSE(ParamValue(0.5f) == halfBytes);
    EXPECT_TRUE(ParamValue(0.5f) == ParamValue(0.5f));
    EXPECT_FALSE(ParamValue(0.5f) == ParamValue(0.25f));

    const auto bytes = Bytes(40);
    ParamValue kept(Bytes(70).data(), 70);
    // 70 then 40 keeps the buffer (70 <= 80). Equality with a fresh 40-byte value therefore shows
    // that capacity is not compared, while length and every byte are.
    kept.SetData(bytes.data(), 40); // heap buffer of capacity 70
    EXPECT_TRUE(kept == ParamValue(bytes.data(), 40));
    EXPECT_FALSE(kept == ParamValue(bytes.data(), 39));
    auto other = bytes;
    other[39] = 0;
    EXPECT_FALSE(kept == ParamValue(other.data(), 40));
    // Two inline values with the same 10 bytes.
    EXPECT_TRUE(ParamValue(bytes.data(), 10) == ParamValue(bytes.data(), 10));
}
