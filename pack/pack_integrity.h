// The whole-pack integrity record: data resource 202 beside the pack (resource 201), written
// by the build for every installer and checked by the installer before the pack is parsed.
//
//   magic "ORPKCRC1" (8) | pack size u32 | CRC-32 of the pack u32
//
// 16 bytes, integers unsigned little-endian. The CRC-32 is the zlib one (polynomial
// 0xEDB88320, initial value 0, as libdeflate_crc32(0, pack, size) and zlib's crc32 compute
// it) over the pack's bytes exactly as stored in resource 201. The record sits beside the pack,
// not in it: a pack without a record is still a whole pack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pack_integrity {

constexpr char magic[8] = {'O', 'R', 'P', 'K', 'C', 'R', 'C', '1'};
constexpr std::size_t magic_size = 8;
constexpr std::size_t record_size = 16;

} // namespace pack_integrity

struct PackIntegrityRecord {
    std::uint32_t pack_size = 0;
    std::uint32_t crc32 = 0;
};

// Reads a record: false unless it is exactly 16 bytes starting with the magic.
bool parse_pack_integrity_record(const std::uint8_t* record, std::size_t size,
                                 PackIntegrityRecord& out);

// True when `record` is a well-formed record whose size and CRC-32 are those of the `size`
// bytes at `pack`. A pack of 4 GiB or more never matches (no record can describe it).
bool pack_integrity_matches(const std::uint8_t* record, std::size_t record_size,
                            const std::uint8_t* pack, std::size_t size);

// The record describing the `size` bytes at `pack`; false for a pack of 4 GiB or more.
bool make_pack_integrity_record(const std::uint8_t* pack, std::size_t size,
                                std::array<std::uint8_t, pack_integrity::record_size>& out);
