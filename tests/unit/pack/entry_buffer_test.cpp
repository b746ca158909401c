// The reused entry buffer grows without holding the old and the new block at once.
//
// This test program counts the bytes that operator new hands out, so that the test can see
// the largest amount alive while an entry is inflated into a buffer that must grow.
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
constexpr std::size_t header = 16; // keeps the block's alignment

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size + header);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = live_bytes += size;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + header;
}

void operator delete(void* pointer) noexcept {
    if (pointer == nullptr)
        return;
    void* block = static_cast<char*>(pointer) - header;
    live_bytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}

void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(EntryBuffer, GrowsByReleasingFirstAndAllocatingExactly) {
    // Sizes as in a payload whose largest entry follows a large one: 3 000 then 4 000 bytes
    // (growing in place would copy into a 6 000-byte block while the old one is alive).
    const test_support::MemoryPack pack =
        test_support::make_pack({{"data.bin", Bytes(3000, 'd')}, {"client.exe", Bytes(4000, 'c')}});
    EntryBytes buffer;
    ASSERT_TRUE(decompress_entry(pack.entries[0], buffer));
    ASSERT_EQ(buffer.capacity(), 3000u);

    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    const bool inflated = decompress_entry(pack.entries[1], buffer);
    const std::size_t peak_growth = peak_bytes.load() - before;
    const std::size_t live_growth = live_bytes.load() - before;
    ASSERT_TRUE(inflated);
    EXPECT_EQ(test_support::bytes_of(buffer), Bytes(4000, 'c'));
    EXPECT_EQ(buffer.capacity(), 4000u) << "exactly the raw size";
    EXPECT_EQ(peak_growth, 1000u) << "the old block is released first";
    EXPECT_EQ(live_growth, 1000u);
}

TEST(EntryBuffer, GrowingWithinItsBlockWritesNoZeros) {
    // The bytes a resize adds are left as the block holds them: no pass over the buffer
    // before the inflater fills it.
    EntryBytes buffer(4000, 0xA5);
    buffer.resize(10);
    buffer.resize(4000);
    EXPECT_EQ(buffer.capacity(), 4000u);
    EXPECT_EQ(test_support::bytes_of(buffer), Bytes(4000, 0xA5));
    EXPECT_EQ(EntryBytes(3, 7), EntryBytes({7, 7, 7})) << "explicit values are still written";
}

} // namespace
