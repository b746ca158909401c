// The whole-pack integrity record: its layout, and which records match which packs.
#include "test_support.h"

#include "../../../pack/pack_integrity.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Record = std::array<std::uint8_t, pack_integrity::record_size>;

// The two entries give the refusal test a pack long enough to change at its start, middle and end.
// The header takes bytes 0 to 11 and a two-byte name length follows, so byte 14 is the first
// letter of the first name.
Bytes sample_pack() {
    return build_pack({{"OrvelundLauncher.exe", test_support::bytes_of("MZ launcher")},
                       {"data/a.bin", Bytes(5000, 0x41)}});
}

// A failed creation is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value; the caller then still gets a record.
Record record_of(const Bytes& pack) {
    Record record{};
    EXPECT_TRUE(make_pack_integrity_record(pack.data(), pack.size(), record));
    return record;
}

// Reads four bytes, lowest first: 26 39 F4 CB gives 0xCBF43926. The top byte is widened before its
// shift, because 0xCB shifted by 24 does not fit a signed int.
std::uint32_t u32_at(const Record& record, std::size_t offset) {
    return static_cast<std::uint32_t>(record[offset]) | (record[offset + 1] << 8) |
           (record[offset + 2] << 16) | (static_cast<std::uint32_t>(record[offset + 3]) << 24);
}

TEST(PackIntegrity, RecordIsMagicSizeAndZlibCrc) {
    const Bytes pack = sample_pack();
    const Record record = record_of(pack);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 8), "ORPKCRC1");
    EXPECT_EQ(u32_at(record, 8), pack.size());

    // The zlib CRC-32 (its check value: 0xCBF43926 for the nine bytes "123456789").
    const Bytes check = test_support::bytes_of("123456789");
    // These nine bytes are no pack, so making a record must not depend on the pack format.
    EXPECT_EQ(u32_at(record_of(check), 12), 0xCBF43926u);

    PackIntegrityRecord parsed;
    ASSERT_TRUE(parse_pack_integrity_record(record.data(), record.size(), parsed));
    EXPECT_EQ(parsed.pack_size, pack.size());
    EXPECT_EQ(parsed.crc32, u32_at(record, 12));
    EXPECT_TRUE(pack_integrity_matches(record.data(), record.size(), pack.data(), pack.size()));
}

TEST(PackIntegrity, EveryChangeOfPackOrRecordIsRefused) {
    const Bytes pack = sample_pack();
    const Record good = record_of(pack);
    struct Case {
        const char* what;
        Bytes pack;
        Bytes record;
    };
    std::vector<Case> cases;
    const Bytes good_record(good.begin(), good.end());
    for (std::size_t at :
         {std::size_t(0), std::size_t(9), std::size_t(14), pack.size() / 2, pack.size() - 1}) {
        // The length stays the same, so the record's size field cannot reveal this change. The CRC
        // must, and a CRC-32 differs after any single flipped bit.
        Bytes changed = pack;
        changed[at] ^= 0x01;
        cases.push_back({"one bit of the pack changed", changed, good_record});
    }
    cases.push_back(
        {"the pack cut short by one byte", Bytes(pack.begin(), pack.end() - 1), good_record});
    Bytes longer = pack;
    longer.push_back(0);
    cases.push_back({"a byte appended to the pack", longer, good_record});
    // These are the first and last bytes of the three fields: magic 0 to 7, size 8 to 11, CRC 12
    // to 15. Flipping 0x20 in byte 0 turns 'O' into 'o', so the magic must be compared with case.
    for (std::size_t at : {std::size_t(0), std::size_t(7), std::size_t(8), std::size_t(11),
                           std::size_t(12), std::size_t(15)}) {
        Bytes record = good_record;
        record[at] ^= 0x20;
        cases.push_back({"one byte of the record changed", pack, record});
    }
    cases.push_back({"the record one byte short", pack, Bytes(good.begin(), good.end() - 1)});
    Bytes long_record = good_record;
    long_record.push_back(0);
    cases.push_back({"the record one byte long", pack, long_record});
    // An empty vector may give a null data pointer, so the length has to be refused before a byte
    // is read.
    cases.push_back({"an empty record", pack, Bytes()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(
            pack_integrity_matches(c.record.data(), c.record.size(), c.pack.data(), c.pack.size()));
    }
    PackIntegrityRecord parsed;
    // The bytes are good here and the stated length is wrong; the next call has the right length
    // and no bytes.
    EXPECT_FALSE(parse_pack_integrity_record(good.data(), 15, parsed));
    EXPECT_FALSE(parse_pack_integrity_record(nullptr, 16, parsed));
}

// Size 0 is valid input for making and matching, even though the data pointer may be null.
TEST(PackIntegrity, EmptyPackHasARecordToo) {
    const Bytes empty;
    Record record{};
    ASSERT_TRUE(make_pack_integrity_record(empty.data(), 0, record));
    EXPECT_EQ(u32_at(record, 8), 0u);
    EXPECT_EQ(u32_at(record, 12), 0u); // the CRC-32 of no bytes
    EXPECT_TRUE(pack_integrity_matches(record.data(), record.size(), empty.data(), 0));
}

} // namespace
