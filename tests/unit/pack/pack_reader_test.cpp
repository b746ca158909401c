// The pack parser and decompress_entry on hand-made packs.
#include "test_support.h"

#include "../../../pack/pack_format.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes two_entry_pack() {
    return build_pack({{"a.txt", test_support::bytes_of("alpha")},
                       {"dir/b.bin", test_support::bytes_of("bravo bravo")}});
}

// Overwrites the entry count, which follows the eight magic bytes with its lowest byte first: 3
// becomes 3, 0, 0, 0. The pack is taken by value, so the shared one stays as it was.
Bytes with_count(Bytes pack, std::uint32_t count) {
    for (int i = 0; i < 4; ++i)
        pack[8 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    return pack;
}

// The pack must hold at least this many bytes, or the unsigned subtraction wraps to a huge size.
Bytes cut(Bytes pack, std::size_t bytes) {
    pack.resize(pack.size() - bytes);
    return pack;
}

Bytes appended(Bytes pack, const Bytes& extra) {
    pack.insert(pack.end(), extra.begin(), extra.end());
    return pack;
}

// Writes both sizes as given, whatever the stream really holds, so that a case can claim sizes
// that are untrue.
Bytes entry_with_sizes(std::uint64_t raw, std::uint64_t packed, const Bytes& stream) {
    Bytes pack = pack_header(1);
    append_raw_entry(pack, "x", raw, packed, stream);
    return pack;
}

// The entry count is compared just for packs that parse; in the refused cases its 0 has no effect.
struct ParseCase {
    const char* what;
    Bytes pack;
    bool ok;
    std::size_t entries;
};

class ParsePack : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePack, ReadsOnlyWholePacks) {
    const ParseCase& c = GetParam();
    std::vector<PackEntry> entries;
    EXPECT_EQ(parse_pack(c.pack.data(), c.pack.size(), entries), c.ok) << c.what;
    if (c.ok) {
        EXPECT_EQ(entries.size(), c.entries) << c.what;
    }
}

const Bytes full = two_entry_pack();
// Eight bytes are a complete magic with no count after it.
const Bytes magic_only(pack_format::magic, pack_format::magic + 8);
// One entry whose name length claims 200 bytes but the pack ends after 5.
const Bytes short_name = appended(pack_header(1), {200, 0, 'a', 'b', 'c', 'd', 'e'});
// One entry whose name is complete but whose size fields are cut to 10 of 16 bytes.
const Bytes short_sizes = appended(pack_header(1), {1, 0, 'n', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

// In the two packed-size cases the stream starts at 12 + 2 + 1 + 16 = 31 and the pack ends at 33.
// A size of 3 would end at 34, one too far. A size of 2^64 - 4 added to 31 wraps to 27, which
// looks inside the pack, so the parser must not rely on a plain sum of offset and size. With count
// 1 over two entries, the second entry counts as trailing bytes.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ParsePack,
    ::testing::Values(
        ParseCase{"12-byte empty pack", pack_header(0), true, 0},
        ParseCase{"11 bytes", cut(pack_header(0), 1), false, 0},
        ParseCase{"magic only", magic_only, false, 0},
        ParseCase{"wrong magic", appended({'O', 'R', 'P', 'A', 'K', '0', '0', '2'}, {0, 0, 0, 0}),
                  false, 0},
        ParseCase{"count 0, garbage after", appended(pack_header(0), {1, 2, 3, 4, 5}), true, 0},
        ParseCase{"last stream ends at the last byte", full, true, 2},
        ParseCase{"one byte cut off", cut(full, 1), false, 0},
        ParseCase{"trailing bytes ignored", appended(full, {9, 9, 9}), true, 2},
        ParseCase{"count 3 over 2 entries", with_count(full, 3), false, 0},
        ParseCase{"count 1 over 2 entries", with_count(full, 1), true, 1},
        ParseCase{"huge count over 2 entries", with_count(full, 0xFFFFFFFFu), false, 0},
        ParseCase{"name runs past the end", short_name, false, 0},
        ParseCase{"size fields run past the end", short_sizes, false, 0},
        ParseCase{"length field cut", appended(pack_header(1), {7}), false, 0},
        ParseCase{"packed size near 2^64", entry_with_sizes(1, ~0ull - 3, {0x78, 0xDA}), false, 0},
        ParseCase{"packed size one past the end", entry_with_sizes(1, 3, {0x78, 0xDA}), false, 0}));

TEST(ParsePackEntries, KeepsNamesSizesAndStreamPositions) {
    Bytes pack = pack_header(2);
    append_raw_entry(pack, "", 0, 0, {});
    append_raw_entry(pack, "dir/\xC5\xA1.txt", 7, 3, {1, 2, 3});
    std::vector<PackEntry> entries;
    ASSERT_TRUE(parse_pack(pack.data(), pack.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "");
    // The header is 12 bytes, and an entry with an empty name takes 18 before its stream: 2 for
    // the name length and 8 for each size. Entries point into the pack's own memory, so the pack
    // must outlive them.
    EXPECT_EQ(entries[0].data, pack.data() + 12 + 18);
    EXPECT_EQ(entries[1].name, "dir/\xC5\xA1.txt");
    EXPECT_EQ(entries[1].raw_size, 7u);
    EXPECT_EQ(entries[1].packed_size, 3u);
    EXPECT_EQ(entries[1].data, pack.data() + pack.size() - 3);
}

TEST(ParsePackEntries, ClearsTheListFirst) {
    // Three entries are there beforehand and the pack adds none, so the list can end up empty just
    // by being cleared.
    std::vector<PackEntry> entries(3);
    const Bytes pack = pack_header(0);
    ASSERT_TRUE(parse_pack(pack.data(), pack.size(), entries));
    EXPECT_TRUE(entries.empty());
}

// ---- decompress_entry ------------------------------------------------------------------

Bytes zlib_of(const Bytes& data) {
    return compress_stream(data);
}

// The entry borrows the stream's memory, so the stream must live until the entry has been read. A
// temporary passed within the same call expression lasts long enough.
PackEntry entry_over(const Bytes& stream, std::uint64_t raw_size) {
    PackEntry e;
    e.name = "x";
    e.raw_size = raw_size;
    e.packed_size = stream.size();
    e.data = stream.data();
    return e;
}

TEST(DecompressEntry, InflatesExactlyTheRawSize) {
    const Bytes content = test_support::bytes_of("Orvelund: Pelenų giesmė");
    const Bytes stream = zlib_of(content);
    // 78 DA is the zlib header for a 32 KiB window and the strongest compression. Read as one
    // number it is 30938 = 31 * 998, and zlib requires a multiple of 31.
    ASSERT_EQ(stream[0], 0x78);
    ASSERT_EQ(stream[1], 0xDA);
    EntryBytes out;
    ASSERT_TRUE(decompress_entry(entry_over(stream, content.size()), out));
    EXPECT_EQ(test_support::bytes_of(out), content);
}

TEST(DecompressEntry, RawSizeZeroSucceedsWithoutLookingAtTheStream) {
    // These bytes are no zlib stream, so success shows that nothing was inflated. The two old
    // bytes in the buffer must still go.
    const Bytes garbage = {1, 2, 3, 4};
    EntryBytes out = {7, 7};
    ASSERT_TRUE(decompress_entry(entry_over(garbage, 0), out));
    EXPECT_TRUE(out.empty());
}

TEST(DecompressEntry, RefusesMoreThan256MiBWithoutTouchingTheBuffer) {
    // The stream itself is good and holds one byte; the claimed size alone causes the refusal. It
    // must come before the buffer is resized, or the old three bytes would not survive.
    const Bytes stream = zlib_of({1});
    EntryBytes out = {5, 6, 7};
    EXPECT_FALSE(decompress_entry(entry_over(stream, pack_format::max_raw_size + 1), out));
    EXPECT_EQ(test_support::bytes_of(out), (Bytes{5, 6, 7}));
}

TEST(DecompressEntry, AttemptsExactly256MiB) {
    // A stream of 256 MiB of zeros is about 256 KiB; the bound itself must inflate.
    Bytes zeros(static_cast<std::size_t>(pack_format::max_raw_size), 0);
    const Bytes stream = zlib_of(zeros);
    // Assigning an empty vector gives the 256 MiB back before the output needs as much again;
    // clear() would keep the block.
    zeros = Bytes();
    EntryBytes out;
    EXPECT_TRUE(decompress_entry(entry_over(stream, pack_format::max_raw_size), out));
    EXPECT_EQ(out.size(), pack_format::max_raw_size);
}

TEST(DecompressEntry, FailsOnStreamsThatDoNotMatchTheRawSize) {
    const Bytes content = test_support::bytes_of("0123456789");
    const Bytes stream = zlib_of(content);
    // The last four bytes of a zlib stream are the checksum of the content. All ten bytes still
    // inflate correctly here, so a full buffer is not enough for success: the trailer has to be
    // checked too.
    Bytes damaged = stream;
    damaged.back() ^= 0x01; // Adler-32 trailer
    EntryBytes out;
    EXPECT_FALSE(decompress_entry(entry_over(stream, content.size() + 1), out)) << "one byte short";
    EXPECT_FALSE(decompress_entry(entry_over(stream, content.size() - 1), out)) << "one byte long";
    EXPECT_FALSE(decompress_entry(entry_over(damaged, content.size()), out)) << "damaged Adler-32";
    // Cutting five bytes removes the four-byte checksum and the last byte of the compressed data.
    EXPECT_FALSE(
        decompress_entry(entry_over(Bytes(stream.begin(), stream.end() - 5), content.size()), out))
        << "truncated stream";
}

TEST(DecompressEntry, IgnoresBytesAfterTheStreamInsideThePackedSize) {
    const Bytes content = test_support::bytes_of("0123456789");
    Bytes stream = zlib_of(content);
    // The packed size counts these five bytes as well. Among them is 78 DA, which looks like a new
    // zlib header, but inflating must stop at the end of the first stream.
    stream.insert(stream.end(), {0x00, 0xFF, 0x78, 0xDA, 0x01});
    EntryBytes out;
    ASSERT_TRUE(decompress_entry(entry_over(stream, content.size()), out));
    EXPECT_EQ(test_support::bytes_of(out), content);
}

TEST(DecompressEntry, ReusesTheBuffer) {
    const Bytes big(4096, 'a'), small(16, 'b');
    const Bytes big_stream = zlib_of(big), small_stream = zlib_of(small);
    EntryBytes out;
    ASSERT_TRUE(decompress_entry(entry_over(big_stream, big.size()), out));
    // The first call leaves room for 4096 bytes. The second needs 16, so an unchanged address
    // shows that the block was kept while the size shrank.
    const std::uint8_t* buffer = out.data();
    ASSERT_TRUE(decompress_entry(entry_over(small_stream, small.size()), out));
    EXPECT_EQ(test_support::bytes_of(out), small);
    EXPECT_EQ(out.data(), buffer);
}

} // namespace
