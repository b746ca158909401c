// The payload pack carried by the installer: reading its entry list and inflating entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
    std::string name; // UTF-8, '/' separators, exactly as stored
    std::uint64_t raw_size = 0;
    std::uint64_t packed_size = 0;
    const std::uint8_t* data = nullptr; // the entry's zlib stream, inside the pack bytes
};

// Parses a whole pack held in memory. The entries borrow their stream bytes from `pack`.
// Returns false for a short pack, a wrong magic or any entry running past the end; the
// list may then hold the entries read before the failure.
bool parse_pack(const std::uint8_t* pack, std::size_t size, std::vector<PackEntry>& entries);

// Finds the pack in data resource 201 of the running executable and parses it. When the
// integrity record (data resource 202, pack_integrity.h) is there, the pack's size and
// CRC-32 must match it first, else the pack is damaged. `pack_data` and `pack_size` are set
// as soon as the magic has matched.
bool load_embedded_pack(std::vector<PackEntry>& entries, const std::uint8_t*& pack_data,
                        std::size_t& pack_size);

// Inflates one entry into `out`, which then holds exactly `raw_size` bytes.
bool decompress_entry(const PackEntry& entry, std::vector<std::uint8_t>& out);
