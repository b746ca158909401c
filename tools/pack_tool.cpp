// orvelund-pack: writes, lists and extracts ORPAK001 packs (`orvelund-pack --help`).
#include "../pack/pack_format.h"
#include "../pack/pack_integrity.h"
#include "../pack/pack_reader.h"
#include "pack_writer.h"
#include "payload_folder.h"
#include "payload_listing.h"
#include "payload_names.h"
#include "pe_file.h"

#include <array>
#include <cerrno>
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

// Writes the whole file; on failure `reason` holds the system's reason.
bool write_file(const fs::path& path, const std::uint8_t* bytes, std::size_t size,
                std::string& reason) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    const int write_error = errno;
    if (std::fclose(out) != 0 || !written) {
        reason = std::strerror(written ? errno : write_error);
        return false;
    }
    return true;
}

// One message line on stderr, in one write, so that no other program's output running
// into the same log (a parallel build) can land inside it. Bytes that are not UTF-8 (from
// a file name) are shown as \xNN, so the line stays text.
void message_line(const std::string& text) {
    const std::string line = "orvelund-pack: " + printable_text(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int fail(const std::string& message) {
    message_line(message);
    return 1;
}

int cannot_write(const fs::path& path, const std::string& reason) {
    return fail("cannot write " + short_name(path.string()) + ": " + reason);
}

// Checks before any work that the output can be written: creates the file beside it.
bool can_write(const fs::path& part, std::string& reason) {
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    std::fclose(out);
    return true;
}

int create(const fs::path& folder, const fs::path& out, std::uint64_t max_size, bool quiet) {
    std::error_code ec;
    if (fs::is_directory(out, ec))
        return cannot_write(out, std::strerror(EISDIR));
    // A refused payload leaves no pack behind: the build must not go on with an old one.
    fs::remove(out, ec);
    // Written beside the target and renamed, so that a pack file is always a whole one.
    fs::path part = out;
    part += ".part";
    std::string reason;
    if (!can_write(part, reason))
        return cannot_write(out, reason);
    std::vector<PackSource> sources;
    std::string error;
    std::vector<std::string> warnings;
    if (!collect_payload(folder, sources, error, warnings)) {
        fs::remove(part, ec);
        return fail(error);
    }
    for (const std::string& warning : warnings) {
        if (!quiet)
            message_line("warning: " + warning);
    }
    const std::vector<std::uint8_t> pack = build_pack(sources);
    if (pack.empty()) {
        fs::remove(part, ec);
        return fail("cannot compress the payload: the compressor cannot be allocated");
    }
    if (pack.size() > max_size) {
        fs::remove(part, ec);
        return fail(short_name(out.string()) + ": the pack would be " +
                    std::to_string(pack.size()) + " bytes, more than the " +
                    std::to_string(max_size) +
                    (max_size == max_pack_size ? " (2 GiB) an installer can carry"
                                               : " allowed by --max-pack-size"));
    }
    if (!write_file(part, pack.data(), pack.size(), reason) || (fs::rename(part, out, ec), ec)) {
        fs::remove(part, ec);
        return cannot_write(out, reason.empty() ? ec.message() : reason);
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
    std::string reason;
    if (!write_file(out, reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size(),
                    reason))
        return cannot_write(out, reason);
    return 0;
}

// Reads a pack file, or the pack inside an installer; `integrity` then says what its
// integrity record confirmed (empty without one).
bool open_pack(const fs::path& path, std::vector<std::uint8_t>& bytes,
               std::vector<PackEntry>& entries, std::string& error, std::string& integrity) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = short_name(path.string()) + ": not a file";
        return false;
    }
    if (!read_file(path, bytes)) {
        error = short_name(path.string()) + ": cannot read the file";
        return false;
    }
    const std::uint8_t* pack = bytes.data();
    std::size_t pack_size = bytes.size();
    std::string where;
    if (looks_like_pe(bytes)) {
        // An installer: the pack is its data resource, checked against the integrity record
        // beside it when it has one.
        std::size_t offset = 0;
        bool none = false;
        std::string problem;
        const std::string pack_id = std::to_string(pack_format::pack_resource_id);
        if (!find_rcdata(bytes, pack_format::pack_resource_id, offset, pack_size, problem, none)) {
            error = short_name(path.string()) + ": " +
                    (none ? "an executable without a pack (no data resource " + pack_id + ")"
                          : problem);
            return false;
        }
        pack = bytes.data() + offset;
        where = " in resource " + pack_id;
        std::size_t record_offset = 0, record_size = 0;
        if (find_rcdata(bytes, pack_format::integrity_resource_id, record_offset, record_size,
                        problem, none)) {
            problem = integrity_problem(bytes.data() + record_offset, record_size, pack, pack_size);
            if (!problem.empty()) {
                error = short_name(path.string()) + ": " + problem;
                return false;
            }
            integrity = "integrity record: " + std::to_string(pack_size) + " bytes, CRC-32 matches";
        } else if (!none) {
            error = short_name(path.string()) + ": " + problem;
            return false;
        }
    }
    if (!parse_pack(pack, pack_size, entries)) {
        error = short_name(path.string()) + ": not a whole ORPAK001 pack" + where;
        return false;
    }
    return true;
}

int list(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    std::string error, integrity;
    if (!open_pack(path, bytes, entries, error, integrity))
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
    if (!integrity.empty())
        std::printf("%s\n", integrity.c_str());
    return 0;
}

int extract(const fs::path& path, const fs::path& folder) {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    std::string error, integrity;
    if (!open_pack(path, bytes, entries, error, integrity))
        return fail(error);
    EntryBytes buffer;
    std::size_t skipped = 0;
    for (const PackEntry& e : entries) {
        // The installer's rule: never outside the folder, into a device, or under another name.
        const EntryNameCheck check = check_entry_name(e.name);
        if (is_skipped_problem(check.problem)) {
            fail("skipped " + short_name(e.name) + ": " + entry_name_message(check, e.name));
            ++skipped;
            continue;
        }
        if (!decompress_entry(e, buffer))
            return fail(short_name(e.name) + ": cannot inflate the entry");
        const fs::path target = folder / fs::u8path(e.name);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        std::string reason;
        if (!write_file(target, buffer.data(), buffer.size(), reason))
            return cannot_write(target, reason);
    }
    if (skipped > 0)
        return fail(std::to_string(skipped) + " of " + std::to_string(entries.size()) +
                    " entries skipped");
    return 0;
}

int assemble(const fs::path& out, int count, char** specs) {
    std::string reason;
    if (!can_write(out, reason))
        return cannot_write(out, reason);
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
    if (pack.empty())
        return fail("cannot compress the entries: the compressor cannot be allocated");
    if (!write_file(out, pack.data(), pack.size(), reason))
        return cannot_write(out, reason);
    return 0;
}

int checksum(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes))
        return fail(short_name(path.string()) + ": cannot read the file");
    if (!set_pe_checksum(bytes))
        return fail(short_name(path.string()) + ": not a Windows executable");
    std::string reason;
    if (!write_file(path, bytes.data(), bytes.size(), reason))
        return cannot_write(path, reason);
    return 0;
}

int write_integrity_record(const fs::path& pack, const fs::path& out) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!fs::is_regular_file(pack, ec) || !read_file(pack, bytes))
        return fail(short_name(pack.string()) + ": cannot read the file");
    std::array<std::uint8_t, pack_integrity::record_size> record;
    if (!make_pack_integrity_record(bytes.data(), bytes.size(), record))
        return fail(short_name(pack.string()) + ": 4 GiB or more, no record can describe it");
    std::string reason;
    if (!write_file(out, record.data(), record.size(), reason))
        return cannot_write(out, reason);
    return 0;
}

} // namespace

const char* const usage =
    "usage: orvelund-pack <command> <arguments>\n"
    "\n"
    "  create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>\n"
    "      Packs the folder's files: OrvelundLauncher.exe first, the others by the bytes of\n"
    "      their names; only names and contents enter the pack (no times). Refuses, naming\n"
    "      the item, what the installer could not install: a file over 256 MiB, a pack over\n"
    "      2 GiB (or <bytes>), names Windows cannot store or that differ only in case,\n"
    "      UninstallOrvelund.exe at the top, links out of the folder or to folders, anything\n"
    "      that is not a file or a folder. Warns about empty folders and missing fonts and\n"
    "      pictures of the setup window (not with --quiet).\n"
    "  list <pack or installer>\n"
    "      Prints every entry's raw and packed size and name, then the totals. Of an\n"
    "      installer (OrvelundSetup.exe) it lists the pack in its resource 201, checked\n"
    "      against its integrity record (resource 202) when it has one.\n"
    "  extract <pack or installer> <folder>\n"
    "      Writes every entry under the folder; entries whose names the installer skips\n"
    "      (leaving the folder, device names, names Windows cannot store, not UTF-8) are\n"
    "      skipped and reported (exit code 1).\n"
    "  assemble <out.pak> <name>=<file>...\n"
    "      Writes a pack of exactly the given entries, names and order as given, without\n"
    "      checks (test fixtures).\n"
    "  integrity <pack> <out.record>\n"
    "      Writes the pack's 16-byte integrity record (\"ORPKCRC1\", size, CRC-32), which\n"
    "      the build links beside the pack as data resource 202.\n"
    "  listing <payload-folder> <listing-file>\n"
    "      Writes a listing of the folder (names, kinds, sizes, times, file ids) when it\n"
    "      differs from the file's; the build packs again whenever the listing changes.\n"
    "  checksum <file.exe>\n"
    "      Writes the PE checksum into the executable's header (the build's last step).\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed (one message on stderr), 2 wrong arguments.\n";

const char* const short_usage =
    "usage: orvelund-pack create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>\n"
    "       orvelund-pack list <pack or installer>\n"
    "       orvelund-pack extract <pack or installer> <folder>\n"
    "       orvelund-pack assemble <out.pak> <name>=<file>...\n"
    "       orvelund-pack integrity <pack> <out.record>\n"
    "       orvelund-pack listing <payload-folder> <listing-file>\n"
    "       orvelund-pack checksum <file.exe>\n"
    "       orvelund-pack --help    (what each command does)\n";

// A wrong command line: what is wrong, then the short usage; exit code 2.
int wrong_arguments(const std::string& what) {
    message_line(what);
    std::fputs(short_usage, stderr);
    return 2;
}

// "<command>: expected <arguments>, got N arguments"
int wrong_count(const std::string& command, const char* expected, int got) {
    return wrong_arguments(command + ": expected " + expected + ", got " + std::to_string(got) +
                           (got == 1 ? " argument" : " arguments"));
}

// create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>
int create_command(int count, char** args) {
    bool quiet = false;
    std::uint64_t max_size = max_pack_size;
    int i = 0;
    for (; i < count && std::strncmp(args[i], "--", 2) == 0; ++i) {
        const std::string option = args[i];
        if (option == "--quiet") {
            quiet = true;
        } else if (option == "--max-pack-size") {
            if (i + 1 >= count)
                return wrong_arguments("create: --max-pack-size needs a number of bytes");
            char* end = nullptr;
            const char* text = args[++i];
            const unsigned long long limit = std::strtoull(text, &end, 10);
            if (end == text || *end != '\0' || *text == '-' || limit > max_pack_size)
                return fail(std::string("--max-pack-size: not a number of bytes up to ") +
                            std::to_string(max_pack_size) + ": " + text);
            max_size = limit;
        } else {
            return wrong_arguments("create: unknown option " + option);
        }
    }
    if (count - i != 2)
        return wrong_count("create", "<payload-folder> <out.pak> after the options", count - i);
    return create(args[i], args[i + 1], max_size, quiet);
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const int count = argc - 2;
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage;
        return 0;
    }
    if (command.empty())
        return wrong_arguments("no command given");
    if (command == "create")
        return create_command(count, argv + 2);
    if (command == "list")
        return count == 1 ? list(argv[2]) : wrong_count(command, "one <pack or installer>", count);
    if (command == "extract")
        return count == 2 ? extract(argv[2], argv[3])
                          : wrong_count(command, "<pack or installer> <folder>", count);
    if (command == "assemble")
        return count >= 1 ? assemble(argv[2], count - 1, argv + 3)
                          : wrong_count(command, "<out.pak> <name>=<file>...", count);
    if (command == "integrity")
        return count == 2 ? write_integrity_record(argv[2], argv[3])
                          : wrong_count(command, "<pack> <out.record>", count);
    if (command == "listing")
        return count == 2 ? write_listing(argv[2], argv[3])
                          : wrong_count(command, "<payload-folder> <listing-file>", count);
    if (command == "checksum")
        return count == 1 ? checksum(argv[2]) : wrong_count(command, "one <file.exe>", count);
    return wrong_arguments("unknown command " + printable_text(command));
}
