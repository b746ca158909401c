// orvelund-synth-payload: writes a large synthetic payload folder for benchmarks and for
// watching the progress view.
//
//   orvelund-synth-payload <folder> <megabytes> <launcher.exe> [grow | files <count>]
//
// The folder gets a launcher copy (given as third argument) and a mix of program-like,
// compressible data and incompressible "image" data; one entry holds most of the bytes.
// With "grow" a large data file (30 %) comes before the big client (55 %) in pack order,
// so that an installer's reused buffer grows from one large entry to a larger one.
// With "files <count>" the bytes are shared by that many small files instead, a hundred to
// a folder, of the same two kinds in turn.
#include "../install/folder_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// xorshift: deterministic bytes that zlib cannot shrink.
void fill_incompressible(std::vector<char>& out, std::uint64_t seed) {
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : out) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        c = static_cast<char>(s >> 24);
    }
}

// Repetitive records with small variations, like code and tables in an executable.
void fill_program_like(std::vector<char>& out, std::uint64_t seed) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint64_t v = (i / 64) * 2654435761u + seed;
        out[i] = static_cast<char>((i % 64) < 48
                                       ? "MOV RAX,[RBP+0x40]; CALL 0x7FF6; RET; NOP NOP "[i % 48]
                                       : static_cast<char>(v >> ((i % 8) * 8)));
    }
}

bool write(const fs::path& path, const std::vector<char>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// `count` files of equal size sharing `total` bytes, a hundred to a folder.
bool write_small_files(const fs::path& folder, std::uint64_t total, unsigned long count) {
    const std::size_t size = static_cast<std::size_t>(total / count);
    std::vector<char> bytes(size);
    bool ok = true;
    for (unsigned long i = 0; i < count; ++i) {
        const bool image = i % 2 == 0;
        if (image)
            fill_incompressible(bytes, 1000 + i);
        else
            fill_program_like(bytes, 1000 + i);
        char name[64];
        std::snprintf(name, sizeof name, "assets/group_%03lu/item_%05lu.%s", i / 100, i,
                      image ? "png" : "dat");
        ok = write(folder / name, bytes) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const bool grow = argc == 5 && std::string(argv[4]) == "grow";
    const bool small_files = argc == 6 && std::string(argv[4]) == "files";
    const unsigned long file_count = small_files ? std::strtoul(argv[5], nullptr, 10) : 0;
    if ((argc != 4 && !grow && !small_files) || (small_files && file_count == 0)) {
        std::fprintf(stderr, "usage: orvelund-synth-payload <folder> <megabytes> <launcher.exe> "
                             "[grow | files <count>]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const std::uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024;
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy_file(argv[3], folder / launcher_file_name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "orvelund-synth-payload: cannot copy the launcher\n");
        return 1;
    }
    if (small_files)
        return write_small_files(folder, total, file_count) ? 0 : 1;
    // One big client (80 %, or 55 % after a 30 % data file), then eight smaller entries
    // sharing the rest. "Data/" sorts before "OrvelundClient.exe" in pack order.
    const std::uint64_t data = grow ? total * 3 / 10 : 0;
    const std::uint64_t big = grow ? total * 55 / 100 : total * 8 / 10;
    const std::uint64_t small = (total - data - big) / 8;
    std::vector<char> bytes(static_cast<std::size_t>(data));
    bool ok = true;
    if (grow) {
        fill_program_like(bytes, 7);
        ok = write(folder / "Data/world.dat", bytes);
    }
    bytes.assign(static_cast<std::size_t>(big), 0);
    fill_program_like(bytes, 1);
    ok = write(folder / "OrvelundClient.exe", bytes) && ok;
    for (int i = 0; i < 8; ++i) {
        bytes.assign(static_cast<std::size_t>(small), 0);
        const bool image = i % 2 == 0;
        if (image)
            fill_incompressible(bytes, 100 + i);
        else
            fill_program_like(bytes, 100 + i);
        const std::string name = image ? "assets/texture_" + std::to_string(i) + ".png"
                                       : "bin/module_" + std::to_string(i) + ".dll";
        ok = write(folder / name, bytes) && ok;
    }
    return ok ? 0 : 1;
}
