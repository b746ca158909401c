// Writing ORPAK001 packs: the build's pack writer and the test fixtures use this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PackSource {
    std::string name;               // stored name, UTF-8 with '/' separators
    std::vector<std::uint8_t> data; // raw content
};

// Compresses `data` as one zlib stream at the pack's level (libdeflate's highest; header
// 0x78 0xDA). Empty only when the compressor cannot be allocated (a stream never is).
std::vector<std::uint8_t> compress_stream(const std::vector<std::uint8_t>& data);

// Appends one entry with an explicit stream and sizes (fixtures use this to write damaged
// entries); `append_entry` below is the ordinary form.
void append_raw_entry(std::vector<std::uint8_t>& pack, const std::string& name,
                      std::uint64_t raw_size, std::uint64_t packed_size,
                      const std::vector<std::uint8_t>& stream);
// False, and the pack unchanged, when the entry's data cannot be compressed.
bool append_entry(std::vector<std::uint8_t>& pack, const PackSource& source);

// Magic and count, to be followed by `count` entries.
std::vector<std::uint8_t> pack_header(std::uint32_t count);

// A whole pack of the given entries, in the given order; empty (a pack never is) when an
// entry cannot be compressed.
std::vector<std::uint8_t> build_pack(const std::vector<PackSource>& sources);
