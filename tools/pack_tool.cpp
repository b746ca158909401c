// orvelund-pack: writes, lists and extracts ORPAK001 packs (`orvelund-pack --help`).
#include "../pack/pack_reader.h"
#include "pack_writer.h"
#include "payload_folder.h"

#include <cstdio>
#include <cstdlib>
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

bool write_file(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

int fail(const std::string& message) {
    std::cerr << "orvelund-pack: " << message << "\n";
    return 1;
}

int create(const fs::path& folder, const fs::path& out, std::uint64_t max_size, bool quiet) {
    // A refused payload leaves no pack behind: the build must not go on with an old one.
    std::error_code ec;
    fs::remove(out, ec);
    std::vector<PackSource> sources;
    std::string error;
    std::vector<std::string> warnings;
    if (!collect_payload(folder, sources, error, warnings))
        return fail(error);
    for (const std::string& warning : warnings) {
        if (!quiet)
            std::cerr << "orvelund-pack: warning: " << warning << "\n";
    }
    const std::vector<std::uint8_t> pack = build_pack(sources);
    if (pack.size() > max_size)
        return fail(short_name(out.string()) + ": the pack would be " +
                    std::to_string(pack.size()) + " bytes, more than the " +
                    std::to_string(max_size) +
                    (max_size == max_pack_size ? " (2 GiB) an installer can carry"
                                               : " allowed by --max-pack-size"));
    // Written beside the target and renamed, so that a pack file is always a whole one.
    fs::path part = out;
    part += ".part";
    if (!write_file(part, pack.data(), pack.size()) || (fs::rename(part, out, ec), ec)) {
        fs::remove(part, ec);
        return fail("cannot write " + short_name(out.string()));
    }
    return 0;
}

int write_listing(const fs::path& folder, const fs::path& out) {
    const std::string listing = payload_listing(folder);
    std::vector<std::uint8_t> old;
    std::error_code ec;
    if (fs::is_regular_file(out, ec) && read_file(out, old) &&
        std::string(old.begin(), old.end()) == listing)
        return 0; // unchanged: keep the file's time, so nothing is packed again
    if (!write_file(out, reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size()))
        return fail("cannot write " + short_name(out.string()));
    return 0;
}

bool open_pack(const fs::path& path, std::vector<std::uint8_t>& bytes,
               std::vector<PackEntry>& entries, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = short_name(path.string()) + ": not a file";
        return false;
    }
    if (!read_file(path, bytes)) {
        error = short_name(path.string()) + ": cannot read the file";
        return false;
    }
    if (!parse_pack(bytes.data(), bytes.size(), entries)) {
        error = short_name(path.string()) + ": not a whole ORPAK001 pack";
        return false;
    }
    return true;
}

int list(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    std::string error;
    if (!open_pack(path, bytes, entries, error))
        return fail(error);
    std::uint64_t raw = 0, packed = 0;
    std::printf("%12s %12s  %s\n", "raw size", "packed size", "name");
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
    std::string error;
    if (!open_pack(path, bytes, entries, error))
        return fail(error);
    EntryBytes buffer;
    std::size_t skipped = 0;
    for (const PackEntry& e : entries) {
        if (!is_safe_entry_name(e.name)) { // never write outside the folder
            fail("skipped " + short_name(e.name) + ": the name would not stay inside the folder");
            ++skipped;
            continue;
        }
        if (!decompress_entry(e, buffer))
            return fail(short_name(e.name) + ": cannot inflate the entry");
        const fs::path target = folder / fs::u8path(e.name);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (!write_file(target, buffer.data(), buffer.size()))
            return fail("cannot write " + short_name(target.string()));
    }
    if (skipped > 0)
        return fail(std::to_string(skipped) + " of " + std::to_string(entries.size()) +
                    " entries skipped");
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
    const std::vector<std::uint8_t> pack = build_pack(sources);
    if (!write_file(out, pack.data(), pack.size()))
        return fail("cannot write " + out.string());
    return 0;
}

} // namespace

const char* const usage =
    "usage: orvelund-pack <command> <arguments>\n"
    "\n"
    "  create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>\n"
    "      Packs the folder's files: OrvelundLauncher.exe first, the others by name. Refuses,\n"
    "      naming the item, what the installer could not install: a file over 256 MiB, a\n"
    "      pack over 2 GiB (or <bytes>), names Windows cannot store or that differ only in\n"
    "      case, UninstallOrvelund.exe at the top, links out of the folder or to folders,\n"
    "      anything that is not a file or a folder. Warns about empty folders and missing\n"
    "      fonts and pictures of the setup window (not with --quiet).\n"
    "  list <pack>\n"
    "      Prints every entry's raw and packed size and name, then the totals.\n"
    "  extract <pack> <folder>\n"
    "      Writes every entry under the folder; entries whose names would leave it are\n"
    "      skipped and reported (exit code 1).\n"
    "  assemble <out.pak> <name>=<file>...\n"
    "      Writes a pack of exactly the given entries, names and order as given, without\n"
    "      checks (test fixtures).\n"
    "  listing <payload-folder> <listing-file>\n"
    "      Writes a listing of the folder (names, kinds, sizes, times) when it differs from\n"
    "      the file's; the build packs again whenever the listing changes.\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed (one message on stderr), 2 wrong arguments.\n";

// create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>
int create_command(int count, char** args) {
    bool quiet = false;
    std::uint64_t max_size = max_pack_size;
    int i = 0;
    for (; i + 2 < count; ++i) {
        const std::string option = args[i];
        if (option == "--quiet") {
            quiet = true;
        } else if (option == "--max-pack-size" && i + 3 < count) {
            char* end = nullptr;
            const char* text = args[++i];
            const unsigned long long limit = std::strtoull(text, &end, 10);
            if (end == text || *end != '\0' || *text == '-' || limit > max_pack_size)
                return fail(std::string("--max-pack-size: not a number of bytes up to ") +
                            std::to_string(max_pack_size) + ": " + text);
            max_size = limit;
        } else {
            break;
        }
    }
    if (count - i != 2) {
        std::cerr << usage;
        return 2;
    }
    return create(args[i], args[i + 1], max_size, quiet);
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage;
        return 0;
    }
    if (command == "create")
        return create_command(argc - 2, argv + 2);
    if (command == "list" && argc == 3)
        return list(argv[2]);
    if (command == "extract" && argc == 4)
        return extract(argv[2], argv[3]);
    if (command == "assemble" && argc >= 3)
        return assemble(argv[2], argc - 3, argv + 3);
    if (command == "listing" && argc == 4)
        return write_listing(argv[2], argv[3]);
    std::cerr << usage;
    return 2;
}
