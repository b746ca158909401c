/*
 * Builds a pack in memory as one byte vector: a header with the magic and the entry count, then
 * the entries one after another. Each entry is its name length, name, raw size, packed size and
 * zlib stream, with the numbers in little-endian order. build_pack writes the header first and
 * then sends each source through append_entry, which compresses it and hands the result to
 * append_raw_entry.
 */
#include "pack_writer.h"

#include "../pack/pack_format.h"

#include <libdeflate.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Lowest byte first, whatever the host's byte order: 0x1234 in 2 bytes becomes 0x34 0x12. Bits
// above the given width are dropped.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> compress_stream(const std::vector<std::uint8_t>& data) {
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(pack_format::deflate_level), libdeflate_free_compressor);
    if (!compressor)
        return {};
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
    // Within the bound the stream always fits, so the size is never 0.
    out.resize(libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(),
                                        out.size()));
    return out;
}

void append_raw_entry(std::vector<std::uint8_t>& pack, const std::string& name,
                      std::uint64_t raw_size, std::uint64_t packed_size,
                      const std::vector<std::uint8_t>& stream) {
    // Two bytes hold the length, so a name must be at most 65535 bytes for the entry to be
    // readable.
    put_le(pack, name.size(), 2);
    pack.insert(pack.end(), name.begin(), name.end());
    put_le(pack, raw_size, 8);
    put_le(pack, packed_size, 8);
    pack.insert(pack.end(), stream.begin(), stream.end());
}

bool append_entry(std::vector<std::uint8_t>& pack, const PackSource& source) {
    // Compressed before the pack is touched, so a failure leaves no half-written entry.
    const std::vector<std::uint8_t> stream = compress_stream(source.data);
    if (stream.empty())
        return false;
    append_raw_entry(pack, source.name, source.data.size(), stream.size(), stream);
    return true;
}

std::vector<std::uint8_t> pack_header(std::uint32_t count) {
    std::vector<std::uint8_t> pack(pack_format::magic,
                                   pack_format::magic + pack_format::magic_size);
    put_le(pack, count, 4);
    return pack;
}

std::vector<std::uint8_t> build_pack(const std::vector<PackSource>& sources) {
    std::vector<std::uint8_t> pack = pack_header(static_cast<std::uint32_t>(sources.size()));
    for (const PackSource& source : sources) {
        if (!append_entry(pack, source))
            return {};
    }
    return pack;
}
