// Fuzz target: any bytes as a pack; every entry it yields is inflated, and the verdict and
// the bytes must be those of zlib's uncompress, the reference for the streams a pack holds
// (exact raw size, Adler-32, bytes after the stream's trailer ignored).
//
// Known differences, all in streams no zlib writer produces and that still need the exact
// raw size and a matching Adler-32: libdeflate accepts a code-length code with a single
// symbol and decodes the unused codeword of a one-symbol code, where zlib refuses both.
#include "../../pack/pack_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<PackEntry> entries;
    parse_pack(data, size, entries);
    EntryBytes buffer;
    std::vector<std::uint8_t> reference;
    for (const PackEntry& entry : entries) {
        // Keep the fuzzer's memory bounded: large claimed sizes are covered by the tests.
        if (entry.raw_size > (1u << 20))
            continue;
        const bool ok = decompress_entry(entry, buffer);
        bool zlib_ok = true;
        if (entry.raw_size != 0) {
            reference.assign(static_cast<std::size_t>(entry.raw_size), 0);
            uLongf produced = static_cast<uLongf>(entry.raw_size);
            zlib_ok = uncompress(reference.data(), &produced, entry.data,
                                 static_cast<uLong>(entry.packed_size)) == Z_OK &&
                      produced == entry.raw_size;
        }
        if (ok != zlib_ok ||
            (ok && entry.raw_size != 0 &&
             !std::equal(buffer.begin(), buffer.end(), reference.begin(), reference.end())))
            __builtin_trap();
    }
    return 0;
}
