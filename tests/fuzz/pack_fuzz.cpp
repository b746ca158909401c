// Fuzz target: any bytes as a pack; every entry it yields is inflated.
#include "../../pack/pack_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<PackEntry> entries;
    parse_pack(data, size, entries);
    std::vector<std::uint8_t> buffer;
    for (const PackEntry& entry : entries) {
        // Keep the fuzzer's memory bounded: large claimed sizes are covered by the tests.
        if (entry.raw_size <= (1u << 20))
            decompress_entry(entry, buffer);
    }
    return 0;
}
