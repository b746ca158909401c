// Byte layout of the ORPAK001 payload pack, shared by the reader and the pack writer.
//
//   magic "ORPAK001" (8) | entry count u32 | entries...
//   entry: name length u16 | name bytes | raw size u64 | packed size u64 | zlib stream
//
// All integers are unsigned little-endian; there is no padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack_format {

constexpr char magic[8] = {'O', 'R', 'P', 'A', 'K', '0', '0', '1'};
constexpr std::size_t magic_size = 8;
constexpr std::size_t header_size = 12;            // magic + entry count
constexpr std::size_t entry_fixed_size = 18;       // name length + raw size + packed size
constexpr std::uint64_t max_raw_size = 0x10000000; // 256 MiB, the largest entry we inflate
constexpr int deflate_level = 12; // libdeflate's highest level; streams start 0x78 0xDA

// Where an installer carries the pack: data resources (RT_RCDATA) of its executable, the
// pack itself and, beside it, its integrity record (pack_integrity.h). The build reads the
// two numbers from this header.
constexpr int pack_resource_id = 201;
constexpr int integrity_resource_id = 202;

inline std::uint16_t read_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t read_u64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(read_u32(p)) |
           (static_cast<std::uint64_t>(read_u32(p + 4)) << 32);
}

} // namespace pack_format
