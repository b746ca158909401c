/*
 * Builds and checks the 16-byte record that ties a pack to its length and CRC-32. Making and
 * matching go through the same size limit and checksum helper, so both sides agree on what a
 * record means. Matching parses the record first and computes the checksum last, because only that
 * step reads the whole pack.
 */
#include "pack_integrity.h"

#include "pack_format.h"

#include <libdeflate.h>

#include <cstring>
#include <limits>

namespace {

std::uint32_t pack_crc32(const std::uint8_t* pack, std::size_t size) {
    return libdeflate_crc32(0, pack, size);
}

// The size field has 32 bits. Without this limit the cast in make_pack_integrity_record would
// wrap, storing 4294967301 bytes as 5.
bool fits_record(std::size_t size) {
    return static_cast<std::uint64_t>(size) <= std::numeric_limits<std::uint32_t>::max();
}

void put_u32(std::uint8_t* p, std::uint32_t value) {
    // Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01, the order read_u32
    // expects.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

bool parse_pack_integrity_record(const std::uint8_t* record, std::size_t size,
                                 PackIntegrityRecord& out) {
    using namespace pack_integrity;
    if (record == nullptr || size != record_size)
        return false;
    if (std::memcmp(record, magic, magic_size) != 0)
        return false;
    out.pack_size = pack_format::read_u32(record + magic_size);
    out.crc32 = pack_format::read_u32(record + magic_size + 4);
    return true;
}

bool pack_integrity_matches(const std::uint8_t* record, std::size_t record_size,
                            const std::uint8_t* pack, std::size_t size) {
    PackIntegrityRecord parsed;
    if (!parse_pack_integrity_record(record, record_size, parsed))
        return false;
    // The size first: a pack cut short is told without reading it.
    if (!fits_record(size) || parsed.pack_size != size || (pack == nullptr && size != 0))
        return false;
    return parsed.crc32 == pack_crc32(pack, size);
}

bool make_pack_integrity_record(const std::uint8_t* pack, std::size_t size,
                                std::array<std::uint8_t, pack_integrity::record_size>& out) {
    using namespace pack_integrity;
    if (!fits_record(size) || (pack == nullptr && size != 0))
        return false;
    std::memcpy(out.data(), magic, magic_size);
    put_u32(out.data() + magic_size, static_cast<std::uint32_t>(size));
    put_u32(out.data() + magic_size + 4, pack_crc32(pack, size));
    return true;
}
