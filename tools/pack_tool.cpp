// orvelund-pack: writes, lists and extracts ORPAK001 packs.
//
//   orvelund-pack create <payload-folder> <out.pak>
//   orvelund-pack list <pack>
//   orvelund-pack extract <pack> <folder>
//   orvelund-pack assemble <out.pak> <name>=<file>...   (fixtures: names and order as given)
#include "../pack/pack_reader.h"
#include "pack_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

int fail(const std::string& message) {
    std::cerr << "orvelund-pack: " << message << "\n";
    return 1;
}

int create(const fs::path& folder, const fs::path& out) {
    std::vector<PackSource> sources;
    std::string error;
    if (!collect_payload(folder, sources, error))
        return fail(error);
    if (!write_file(out, build_pack(sources)))
        return fail("cannot write " + out.string());
    return 0;
}

bool open_pack(const fs::path& path, std::vector<std::uint8_t>& bytes,
               std::vector<PackEntry>& entries) {
    return read_file(path, bytes) && parse_pack(bytes.data(), bytes.size(), entries);
}

int list(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    if (!open_pack(path, bytes, entries))
        return fail("not a whole ORPAK001 pack: " + path.string());
    std::uint64_t raw = 0, packed = 0;
    for (const PackEntry& e : entries) {
        std::printf("%12llu %12llu  %s\n", static_cast<unsigned long long>(e.raw_size),
                    static_cast<unsigned long long>(e.packed_size), e.name.c_str());
        raw += e.raw_size;
        packed += e.packed_size;
    }
    std::printf("%12llu %12llu  %zu entries\n", static_cast<unsigned long long>(raw),
                static_cast<unsigned long long>(packed), entries.size());
    return 0;
}

int extract(const fs::path& path, const fs::path& folder) {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    if (!open_pack(path, bytes, entries))
        return fail("not a whole ORPAK001 pack: " + path.string());
    std::vector<std::uint8_t> buffer;
    for (const PackEntry& e : entries) {
        if (!is_safe_entry_name(e.name))
            continue; // never write outside the folder
        if (!decompress_entry(e, buffer))
            return fail("cannot inflate " + e.name);
        const fs::path target = folder / fs::u8path(e.name);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (!write_file(target, buffer))
            return fail("cannot write " + target.string());
    }
    return 0;
}

int assemble(const fs::path& out, int count, char** specs) {
    std::vector<PackSource> sources;
    for (int i = 0; i < count; ++i) {
        const char* eq = std::strchr(specs[i], '=');
        if (eq == nullptr)
            return fail(std::string("expected name=file: ") + specs[i]);
        PackSource source{std::string(specs[i], static_cast<std::size_t>(eq - specs[i])), {}};
        if (!read_file(eq + 1, source.data))
            return fail(std::string("cannot read ") + (eq + 1));
        sources.push_back(std::move(source));
    }
    if (!write_file(out, build_pack(sources)))
        return fail("cannot write " + out.string());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "create" && argc == 4)
        return create(argv[2], argv[3]);
    if (command == "list" && argc == 3)
        return list(argv[2]);
    if (command == "extract" && argc == 4)
        return extract(argv[2], argv[3]);
    if (command == "assemble" && argc >= 3)
        return assemble(argv[2], argc - 3, argv + 3);
    std::cerr << "usage: orvelund-pack create <payload-folder> <out.pak>\n"
                 "       orvelund-pack list <pack>\n"
                 "       orvelund-pack extract <pack> <folder>\n"
                 "       orvelund-pack assemble <out.pak> <name>=<file>...\n";
    return 2;
}
