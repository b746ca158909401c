/*
 * Finds and patches places in a Windows executable that the caller holds as a byte vector,
 * checking offsets taken from the headers against the vector's size. The resource lookup first
 * asks whether the file was truncated, then parses the headers into one layout record, and uses
 * that record to turn virtual addresses into file offsets while it descends the resource tree. The
 * stamp and checksum functions go through the same header parser and touch four bytes each.
 * Because the checksum covers the time stamp, a stamp must be written before the checksum is
 * computed. The integrity check stands apart: it compares a separate record with the pack's bytes.
 */
#include "pe_file.h"

#include "../pack/pack_format.h"
#include "../pack/pack_integrity.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstring>

using pack_format::read_u16;
using pack_format::read_u32;

namespace {

// Positions are offsets into the file, while resource_rva is an address in the loaded image and
// must pass through rva_to_offset. It stays 0 when the headers name no resource directory.
struct PeLayout {
    std::size_t coff = 0;     // the COFF header, after "PE\0\0"
    std::size_t optional = 0; // the optional header
    std::size_t sections = 0; // the section table
    std::uint16_t section_count = 0;
    std::uint32_t resource_rva = 0;
    std::uint32_t resource_size = 0;
};

// Fills `pe` step by step, so its contents count only when this returns true. Success also means
// that the whole section table lies within the file, which rva_to_offset relies on when it indexes
// the headers.
bool read_layout(const std::vector<std::uint8_t>& file, PeLayout& pe) {
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z')
        return false;
    const std::size_t signature = read_u32(&file[0x3C]);
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header. Comparing before
    // subtracting keeps the unsigned difference from wrapping.
    if (signature > file.size() || file.size() - signature < 24 ||
        std::memcmp(&file[signature], "PE\0\0", 4) != 0)
        return false;
    pe.coff = signature + 4;
    pe.section_count = read_u16(&file[pe.coff + 2]);
    const std::size_t optional_size = read_u16(&file[pe.coff + 16]);
    pe.optional = pe.coff + 20;
    pe.sections = pe.optional + optional_size;
    // The minimum of 68 makes room for the checksum field at bytes 64 to 67 of the optional
    // header, which set_pe_checksum writes. Dividing the remaining bytes by 40, the size of a
    // section header, avoids multiplying an unchecked count.
    if (pe.sections > file.size() || optional_size < 68 ||
        (file.size() - pe.sections) / 40 < pe.section_count)
        return false;
    const std::uint16_t magic = read_u16(&file[pe.optional]);
    // The data directories start at 112 in a PE32+ header and at 96 in a PE32 one; their count is
    // the u32 just before them.
    const std::size_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (directories == 0)
        return false;
    const std::uint32_t count = read_u32(&file[pe.optional + directories - 4]);
    // Resources are directory 2, so three 8-byte entries must fit: a PE32+ optional header needs
    // 112 + 24 = 136 bytes. A file without that entry is still a valid layout.
    if (count > 2 && directories + 3 * 8 <= optional_size) {
        pe.resource_rva = read_u32(&file[pe.optional + directories + 2 * 8]);
        pe.resource_size = read_u32(&file[pe.optional + directories + 2 * 8 + 4]);
    }
    return true;
}

// The file offset of `size` bytes at `rva`, or false when they are not all in one
// section's file data.
bool rva_to_offset(const std::vector<std::uint8_t>& file, const PeLayout& pe, std::uint32_t rva,
                   std::uint32_t size, std::size_t& offset) {
    for (std::uint16_t i = 0; i < pe.section_count; ++i) {
        const std::uint8_t* s = &file[pe.sections + 40u * i];
        const std::uint64_t address = read_u32(s + 12), raw_size = read_u32(s + 16),
                            raw_start = read_u32(s + 20);
        // With a section at address 0x3000 and file data at 0x1800, rva 0x3010 gives offset
        // 0x1810. The raw size is the bound, since memory beyond it has no bytes in the file. The
        // tests run in this order so that neither subtraction can wrap.
        if (rva >= address && rva - address < raw_size && size <= raw_size - (rva - address)) {
            offset = static_cast<std::size_t>(raw_start + (rva - address));
            return offset <= file.size() && size <= file.size() - offset;
        }
    }
    return false;
}

// The entry with numeric `id` in the resource directory at `dir` (offsets from the
// resource section's start); `subdirectory` says whether it leads to another directory.
bool directory_entry(const std::vector<std::uint8_t>& file, std::size_t base, std::size_t limit,
                     std::size_t dir, const std::uint32_t* id, std::uint32_t& target,
                     bool& subdirectory) {
    if (dir > limit || limit - dir < 16)
        return false;
    const std::size_t named = read_u16(&file[base + dir + 12]);
    const std::size_t numbered = read_u16(&file[base + dir + 14]);
    for (std::size_t i = 0; i < named + numbered; ++i) {
        const std::size_t entry = dir + 16 + 8 * i;
        if (entry > limit || limit - entry < 8)
            return false;
        const std::uint32_t name = read_u32(&file[base + entry]);
        // Named entries come before numbered ones, so a search by number skips the first `named`.
        // A null `id` accepts the very first entry of either kind.
        if (id != nullptr && (i < named || name != *id))
            continue;
        const std::uint32_t value = read_u32(&file[base + entry + 4]);
        // The top bit marks a subdirectory and the rest is the offset: 0x80000018 leads to a
        // directory at 0x18.
        subdirectory = (value & 0x80000000u) != 0;
        target = value & 0x7FFFFFFFu;
        return true;
    }
    return false;
}

} // namespace

bool looks_like_pe(const std::vector<std::uint8_t>& file) {
    return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
}

bool pe_cut_short(const std::vector<std::uint8_t>& file, std::uint64_t& expected) {
    expected = 0;
    if (!looks_like_pe(file))
        return false;
    if (file.size() < 0x40)
        return true;
    const std::uint64_t signature = read_u32(&file[0x3C]);
    // `expected` is still 0 here, which find_rcdata words as a cut within the headers. A larger
    // header offset is taken for damage rather than truncation, and read_layout then rejects it.
    if (signature + 24 > file.size())
        return signature < 0x10000; // a header place a linker writes, past the end
    const std::uint64_t optional = signature + 24;
    const std::uint64_t sections = optional + read_u16(&file[signature + 4 + 16]);
    const std::uint16_t count = read_u16(&file[signature + 4 + 2]);
    expected = sections + 40ull * count;
    if (expected > file.size())
        return true;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t* s = &file[sections + 40u * i];
        const std::uint64_t raw_size = read_u32(s + 16), raw_start = read_u32(s + 20);
        // Sections without file data are passed over, as their start says nothing about the file's
        // length. The furthest end wins, whatever the order of the sections.
        if (raw_size > 0 && raw_start + raw_size > expected)
            expected = raw_start + raw_size;
    }
    // The signature (the certificate table) follows the sections; its place is a file offset.
    const std::uint16_t magic = read_u16(&file[optional]);
    const std::uint64_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    // The certificate table is directory 4, so five entries must fit before the section table, and
    // the count must exceed 4.
    if (directories != 0 && optional + directories + 5 * 8 <= sections &&
        read_u32(&file[optional + directories - 4]) > 4) {
        const std::uint64_t place = read_u32(&file[optional + directories + 4 * 8]);
        const std::uint64_t length = read_u32(&file[optional + directories + 4 * 8 + 4]);
        if (place != 0 && place + length > expected)
            expected = place + length;
    }
    return expected > file.size();
}

bool find_rcdata(const std::vector<std::uint8_t>& file, std::uint32_t id, std::size_t& offset,
                 std::size_t& size, std::string& error, bool& found_none) {
    found_none = false;
    std::uint64_t expected = 0;
    // Truncation is tested first because read_layout would report some cut files merely as damaged
    // headers.
    if (pe_cut_short(file, expected)) {
        error = expected == 0 ? "the executable is cut short (truncated) within its headers, at " +
                                    std::to_string(file.size()) + " bytes"
                              : "the executable is cut short (truncated): its headers give " +
                                    std::to_string(expected) + " bytes, the file has " +
                                    std::to_string(file.size());
        return false;
    }
    PeLayout pe;
    if (!read_layout(file, pe)) {
        error = "not a Windows executable (damaged headers)";
        return false;
    }
    std::size_t base = 0;
    if (pe.resource_rva == 0 || !rva_to_offset(file, pe, pe.resource_rva, pe.resource_size, base)) {
        error = "the executable has no resources";
        found_none = pe.resource_rva == 0;
        return false;
    }
    const std::size_t limit = pe.resource_size;
    const std::uint32_t rcdata = 10;
    // Each step reads `level` as the directory to search and overwrites it with the target;
    // directory_entry takes the directory by value, so the two do not collide.
    std::uint32_t level = 0;
    bool sub = false;
    // type 10, then the identifier, then the first language; the last leads to the data.
    if (!directory_entry(file, base, limit, 0, &rcdata, level, sub) || !sub ||
        !directory_entry(file, base, limit, level, &id, level, sub) || !sub) {
        error = "the executable has no data resource " + std::to_string(id);
        found_none = true;
        return false;
    }
    if (!directory_entry(file, base, limit, level, nullptr, level, sub) || sub || level > limit ||
        limit - level < 16) {
        error = "damaged resource directory";
        return false;
    }
    // The data entry holds an rva, unlike the directory offsets, which count from `base`, so it
    // needs its own mapping and may lie in another section.
    const std::uint32_t rva = read_u32(&file[base + level]);
    const std::uint32_t data_size = read_u32(&file[base + level + 4]);
    if (!rva_to_offset(file, pe, rva, data_size, offset)) {
        error = "resource " + std::to_string(id) + " lies outside the file";
        return false;
    }
    size = data_size;
    return true;
}

bool pe_time_stamp(const std::vector<std::uint8_t>& file, std::uint32_t& stamp) {
    PeLayout pe;
    if (!read_layout(file, pe))
        return false;
    stamp = read_u32(&file[pe.coff + 4]);
    return true;
}

bool set_pe_time_stamp(std::vector<std::uint8_t>& file, std::uint32_t stamp) {
    PeLayout pe;
    if (!read_layout(file, pe))
        return false;
    for (int k = 0; k < 4; ++k)
        file[pe.coff + 4 + k] = static_cast<std::uint8_t>(stamp >> (8 * k));
    return true;
}

bool set_pe_checksum(std::vector<std::uint8_t>& file) {
    PeLayout pe;
    if (!read_layout(file, pe))
        return false;
    const std::size_t field = pe.optional + 64;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        // The checksum field's own two words are left out, since the result is stored there.
        if (i == field || i == field + 2)
            continue;
        // Words are little-endian; a last odd byte counts as a word with a zero high byte.
        sum += file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
        // The carry is added back at once: 0xFFFF + 0x0003 = 0x10002 becomes 0x0003.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The file size is added without folding, so the result can exceed 16 bits: a sum of 0x1234
    // and 0x20000 bytes give 0x21234.
    const std::uint32_t checksum = static_cast<std::uint32_t>(sum + file.size());
    for (int k = 0; k < 4; ++k)
        file[field + k] = static_cast<std::uint8_t>(checksum >> (8 * k));
    return true;
}

std::string integrity_problem(const std::uint8_t* record, std::size_t record_size,
                              const std::uint8_t* pack, std::size_t pack_size) {
    PackIntegrityRecord parsed;
    if (!parse_pack_integrity_record(record, record_size, parsed))
        return "the integrity record is not an ORPKCRC1 record of 16 bytes";
    const std::uint32_t size = parsed.pack_size;
    const std::uint32_t crc = parsed.crc32;
    // Sizes are compared before the CRC, so a pack of the wrong length is reported as such without
    // reading its bytes.
    if (size != pack_size)
        return "the integrity record gives the pack " + std::to_string(size) +
               " bytes, the resource holds " + std::to_string(pack_size);
    const std::uint32_t actual = libdeflate_crc32(0, pack, pack_size);
    if (crc != actual) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "the pack's CRC-32 is %08X, the integrity record gives %08X", actual, crc);
        return text;
    }
    return "";
}
