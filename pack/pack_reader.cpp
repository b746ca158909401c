#include "pack_reader.h"

#include "pack_format.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

bool parse_pack(const std::uint8_t* pack, std::size_t size, std::vector<PackEntry>& entries) {
    using namespace pack_format;
    entries.clear();
    if (pack == nullptr || size < header_size)
        return false;
    if (std::memcmp(pack, magic, magic_size) != 0)
        return false;

    const std::uint32_t count = read_u32(pack + magic_size);
    // A damaged count must not make us reserve more than the bytes could ever hold.
    const std::size_t most_entries = (size - header_size) / entry_fixed_size;
    entries.reserve(std::min<std::size_t>(count, most_entries));
    if (count == 0)
        return true;

    std::size_t pos = header_size;
    while (true) {
        std::size_t remaining = size - pos;
        if (remaining < 2)
            return false;
        const std::uint16_t name_length = read_u16(pack + pos);
        pos += 2;
        remaining -= 2;
        if (remaining < static_cast<std::size_t>(name_length) + 16)
            return false;

        PackEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(pack + pos), name_length);
        pos += name_length;
        entry.raw_size = read_u64(pack + pos);
        entry.packed_size = read_u64(pack + pos + 8);
        pos += 16;
        remaining = size - pos;
        if (entry.packed_size > remaining)
            return false;
        entry.data = pack + pos;
        pos += static_cast<std::size_t>(entry.packed_size);
        entries.push_back(std::move(entry));
        if (entries.size() == count)
            return true;
    }
}

namespace {

// Sizes `out` to `size` bytes for the next entry: a buffer that is large enough is reused;
// one that is too small is released before exactly `size` bytes are allocated. The bytes are
// left as they are (EntryBytes does not zero-fill): the inflater overwrites them all.
void prepare_entry_buffer(EntryBytes& out, std::size_t size) {
    if (size > out.capacity()) {
        // Growing in place would copy the old content into a block of up to twice the old
        // size while the old block is still alive; nothing needs that content.
        EntryBytes().swap(out);
        out.reserve(size);
    }
    out.resize(size);
}

} // namespace

bool decompress_entry(const PackEntry& entry, EntryBytes& out) {
    if (entry.raw_size > pack_format::max_raw_size)
        return false;
    prepare_entry_buffer(out, static_cast<std::size_t>(entry.raw_size));
    if (entry.raw_size == 0)
        return true;
    // One decoder per call keeps the function reentrant; its tables take about 11 KiB.
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decoder(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decoder)
        return false;
    // Without an output-length argument the decoder succeeds only when the stream inflates
    // to exactly raw_size bytes and its Adler-32 matches; bytes after the stream's trailer
    // inside packed_size are ignored.
    return libdeflate_zlib_decompress(decoder.get(), entry.data,
                                      static_cast<std::size_t>(entry.packed_size), out.data(),
                                      out.size(), nullptr) == LIBDEFLATE_SUCCESS;
}
