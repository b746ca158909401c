// orvelund-pack: writes, lists and extracts ORPAK001 packs (`orvelund-pack --help`).
#include "../pack/pack_format.h"
#include "../pack/pack_integrity.h"
#include "../pack/pack_reader.h"
#include "extract_places.h"
#include "pack_writer.h"
#include "payload_folder.h"
#include "payload_listing.h"
#include "payload_names.h"
#include "pe_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Replaces what out held with the file's bytes. An empty file gives true and an empty vector, so
// the result, not the size, tells success.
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
    // Mode "wb" empties an existing file at once, so after a failure its old content is gone and a
    // partial file may remain for the caller to remove.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    // Saved before fclose, which may set errno itself and hide why the write fell short.
    const int write_error = errno;
    // fclose stands first in the condition so that it runs after a short write too. Its own result
    // counts because buffered bytes may reach the disk only then, for example when the disk is
    // full.
    if (std::fclose(out) != 0 || !written) {
        reason = std::strerror(written ? errno : write_error);
        return false;
    }
    return true;
}

// Writes a file that does not exist yet (never through a link, never over a file): 0, or
// the system's error number, with nothing left of the file.
int write_new_file(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    // The "x" makes the open exclusive: a name that is taken, even by a dangling link, fails with
    // EEXIST, which extract_into uses to try another name.
    std::FILE* out = std::fopen(path.c_str(), "wbx");
    if (out == nullptr)
        return errno;
    // Cleared so that a short write that sets no error number is seen as 0 and turned into EIO; a
    // return of 0 must mean success.
    errno = 0;
    const bool written = std::fwrite(bytes, 1, size, out) == size;
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    // The file is closed in either case, but an error from the write is kept over one from the
    // close, as it came first.
    if (std::fclose(out) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    // The exclusive open proved that this call created the file, so removing it cannot take away
    // somebody else's.
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

// One message line on stderr, in one write, so that no other program's output running
// into the same log (a parallel build) can land inside it. Bytes that are not UTF-8 (from
// a file name) are shown as \xNN, so the line stays text.
void message_line(const std::string& text) {
    const std::string line = "orvelund-pack: " + printable_text(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Returns the exit code for refused or failed work, so that a command can print and leave in one
// statement.
int fail(const std::string& message) {
    message_line(message);
    return 1;
}

// Shared wording for output failures; the result is fail's 1.
int cannot_write(const fs::path& path, const std::string& reason) {
    return fail("cannot write " + short_name(path.string()) + ": " + reason);
}

// Checks before any work that the output can be written: creates the file beside it.
bool can_write(const fs::path& part, std::string& reason) {
    // A file already there is emptied, and the empty file stays until write_file fills it. That is
    // why create removes the part file on every path that stops after this check.
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    std::fclose(out);
    return true;
}

// The most refused items named one by one; the rest are counted.
constexpr std::size_t refusals_shown = 20;

// A payload refused: a refusal of the folder itself (it names the folder, no item in it)
// as one line; refused items as a line that counts them, then one line each (at most
// refusals_shown, then "and N more").
int refuse(const fs::path& folder, const std::vector<std::string>& refusals) {
    // rfind with position 0 is a test for the beginning. With the folder "game", a single refusal
    // that starts with "game: " speaks of the folder itself and needs no counting line.
    if (refusals.size() == 1 && refusals.front().rfind(short_name(folder.string()) + ": ", 0) == 0)
        return fail(refusals.front());
    message_line(short_name(folder.string()) + ": " + std::to_string(refusals.size()) +
                 (refusals.size() == 1 ? " item" : " items") + " of the payload cannot be packed:");
    // With 23 refusals this prints 20 of them, and the line after the loop says "and 3 more".
    for (std::size_t i = 0; i < refusals.size() && i < refusals_shown; ++i)
        message_line(refusals[i]);
    if (refusals.size() > refusals_shown)
        message_line("and " + std::to_string(refusals.size() - refusals_shown) + " more");
    return 1;
}

// Checks the output, drops the old pack, then collects, builds, measures and writes. Each step
// that fails returns 1 with neither a pack nor a part file meant to stay behind.
int create(const fs::path& folder, const fs::path& out, std::uint64_t max_size, bool quiet) {
    std::error_code ec;
    // This must come before the removal below, because fs::remove also deletes an empty folder.
    if (fs::is_directory(out, ec))
        return cannot_write(out, std::strerror(EISDIR));
    // A refused payload leaves no pack behind: the build must not go on with an old one.
    fs::remove(out, ec);
    // Written beside the target and renamed, so that a pack file is always a whole one.
    fs::path part = out;
    // Appends to the file name without a separator: "game.pak" becomes "game.pak.part". Both lie
    // in the same folder, so the rename stays on one file system.
    part += ".part";
    std::string reason;
    if (!can_write(part, reason))
        return cannot_write(out, reason);
    std::vector<PackSource> sources;
    std::vector<std::string> refusals;
    std::vector<std::string> warnings;
    // The three lists are filled in one pass. Warnings are printed after this test, so a refused
    // payload shows its refusals alone.
    if (!collect_payload(folder, sources, refusals, warnings)) {
        fs::remove(part, ec);
        return refuse(folder, refusals);
    }
    for (const std::string& warning : warnings) {
        if (!quiet)
            message_line("warning: " + warning);
    }
    // The whole pack is built in memory, which lets its size be checked before a byte of it is
    // written. An empty vector is the sign of failure.
    const std::vector<std::uint8_t> pack = build_pack(sources);
    if (pack.empty()) {
        fs::remove(part, ec);
        return fail("cannot compress the payload: the compressor cannot be allocated");
    }
    // The limit is inclusive: a pack of exactly max_size bytes passes. The message names 2 GiB
    // when the limit is the default one, else the option that set it.
    if (pack.size() > max_size) {
        fs::remove(part, ec);
        return fail(short_name(out.string()) + ": the pack would be " +
                    std::to_string(pack.size()) + " bytes, more than the " +
                    std::to_string(max_size) +
                    (max_size == max_pack_size ? " (2 GiB) an installer can carry"
                                               : " allowed by --max-pack-size"));
    }
    // The comma expression runs the rename and then yields its ec, so a failed rename enters the
    // same branch as a failed write. The || keeps an incomplete part file from being renamed over
    // the target.
    if (!write_file(part, pack.data(), pack.size(), reason) || (fs::rename(part, out, ec), ec)) {
        fs::remove(part, ec);
        return cannot_write(out, reason.empty() ? ec.message() : reason);
    }
    return 0;
}

// The listing is made in full and compared byte for byte with the file, as the build watches that
// file for changes.
int write_listing(const fs::path& folder, const fs::path& out) {
    const std::string listing = payload_listing(folder);
    std::vector<std::uint8_t> old;
    std::error_code ec;
    // A file that is absent or cannot be read counts as different and is simply written; no error
    // is reported from the comparison.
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
    // This test follows links, so a link to a pack is accepted, while a folder is refused before
    // anything tries to read it.
    if (!fs::is_regular_file(path, ec)) {
        error = short_name(path.string()) + ": not a file";
        return false;
    }
    if (!read_file(path, bytes)) {
        error = short_name(path.string()) + ": cannot read the file";
        return false;
    }
    // A plain pack is the whole file. For an executable, the pointer and the size are narrowed
    // below to the resource, and the parse at the end serves both cases.
    const std::uint8_t* pack = bytes.data();
    std::size_t pack_size = bytes.size();
    std::string where;
    if (looks_like_pe(bytes)) {
        // An installer: the pack is its data resource, checked against the integrity record
        // beside it when it has one.
        std::size_t offset = 0;
        // Tells a resource that is absent from an executable that cannot be read properly; in the
        // second case problem holds the text to show.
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
        // The record is optional: when the lookup fails and none is set, the pack goes on to the
        // parse unchecked and integrity stays as the caller passed it. Any other failed lookup
        // refuses the file.
        std::size_t record_offset = 0, record_size = 0;
        if (find_rcdata(bytes, pack_format::integrity_resource_id, record_offset, record_size,
                        problem, none)) {
            // The check covers exactly the range found for the pack, not the whole executable. An
            // empty text means that the record and the pack agree.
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
    // Parsed after the record check, so a changed pack in an installer is reported as a mismatch
    // with its record rather than as a malformed pack. For a plain pack, where is empty.
    if (!parse_pack(pack, pack_size, entries)) {
        error = short_name(path.string()) + ": not a whole ORPAK001 pack" + where;
        return false;
    }
    return true;
}

// Prints the sizes that the parsed entries carry, without inflating them, so listing is quick but
// says less about the data than extract does.
int list(const fs::path& path) {
    // bytes lives as long as entries here and in extract. Keep it so: parse_pack gets just a
    // pointer to these bytes.
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    std::string error, integrity;
    if (!open_pack(path, bytes, entries, error, integrity))
        return fail(error);
    std::uint64_t raw = 0, packed = 0;
    std::printf("%12s %12s  %s\n", "raw size", "packed size", "name");
    for (const PackEntry& e : entries) {
        // The casts fit %llu on platforms where the 64-bit type is another one. The width of 12
        // matches the heading and the totals, so the columns line up.
        std::printf("%12llu %12llu  %s\n", static_cast<unsigned long long>(e.raw_size),
                    static_cast<unsigned long long>(e.packed_size), e.name.c_str());
        raw += e.raw_size;
        packed += e.packed_size;
    }
    std::printf("%12llu %12llu  %zu entries\n", static_cast<unsigned long long>(raw),
                static_cast<unsigned long long>(packed), entries.size());
    // Empty for a plain pack and for an installer without a record; then there is no confirmation
    // to print.
    if (!integrity.empty())
        std::printf("%s\n", integrity.c_str());
    return 0;
}

// What stands at `path`, never looked at through a link.
Place place_at(const fs::path& path) {
    // Returns a Place by value with its default kind, missing, for every lstat failure, which also
    // ends the walk in entry_places.
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return {}; // missing (or not to be looked at: the write there tells why)
    Place place;
    // Set for whatever exists, since extract_refusal compares a file's device with that of its
    // folder to find a file mounted on its own.
    place.device = static_cast<std::uint64_t>(status.st_dev);
    if (S_ISLNK(status.st_mode))
        place.kind = PlaceKind::link;
    else if (S_ISDIR(status.st_mode))
        place.kind = PlaceKind::folder;
    else if (S_ISREG(status.st_mode))
        place.kind = PlaceKind::file;
    else
        place.kind = PlaceKind::other;
    return place;
}

// The places of an entry's path below `folder`, up to the first that is missing.
EntryPlaces entry_places(const fs::path& folder, const std::string& name) {
    EntryPlaces entry{name, {}};
    fs::path at = folder;
    // Iterating a path gives its parts in order: for "sub/a.txt" first "sub", then "a.txt". The
    // places therefore line up with the parts that extract_refusal splits from the name.
    for (const fs::path& part : fs::u8path(name)) {
        at /= part;
        entry.places.push_back(place_at(at));
        // The missing place is pushed before the loop ends. For "new/x/a.txt" with no "new" in the
        // folder, the list holds one place, and nothing below it is looked at.
        if (entry.places.back().kind == PlaceKind::missing)
            break;
    }
    return entry;
}

// A folder that cannot be looked into counts as not empty, so without --force it is refused rather
// than written into. The call stands before the test of ec because it sets it.
bool is_empty_folder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_empty(folder, ec) && !ec;
}

// Writes the entries into `folder`, which exists: every place looked at and judged first
// (extract_refusal), then the missing folders made and every file written under a name of
// its own beside its target, and only then each renamed over its target. Until the renames,
// a failure removes what was written and made, and nothing of the folder is replaced.
int extract_into(const fs::path& folder, const std::vector<const PackEntry*>& entries) {
    // One list per entry, in the order of the entries, so that the refusal names the first one in
    // pack order. All are gathered before the first change to the folder.
    std::vector<EntryPlaces> places;
    places.reserve(entries.size());
    for (const PackEntry* e : entries)
        places.push_back(entry_places(folder, e->name));
    // The folder's own device is the starting point for the mount check: a file directly in the
    // folder is compared with it.
    const std::string refusal = extract_refusal(folder.string(), place_at(folder).device, places);
    if (!refusal.empty())
        return fail(refusal);

    // A parent is made, and so listed, before its children. Removal must go through the list
    // backwards.
    std::vector<fs::path> made;                        // folders made, in the order made
    std::vector<std::pair<fs::path, fs::path>> staged; // (written file, its target)
    // For use before the first rename, as its message promises that nothing was written. Files go
    // first, because fs::remove deletes a folder only when it is empty; for the same reason, a
    // folder that another program has put something into stays.
    const auto give_up = [&](const fs::path& what, const std::string& reason) {
        std::error_code ignored;
        for (const auto& file : staged)
            fs::remove(file.first, ignored);
        for (auto folder_made = made.rbegin(); folder_made != made.rend(); ++folder_made)
            fs::remove(*folder_made, ignored); // empty again: only what this run made
        return fail("cannot write " + short_name(what.string()) + ": " + reason +
                    "; nothing was written");
    };
    // Collected for all entries before the first file is written, so that a temporary name can be
    // compared with targets that come later as well.
    std::set<fs::path> targets;
    for (const PackEntry* e : entries)
        targets.insert(folder / fs::u8path(e->name));
    EntryBytes buffer;
    // Runs on across the entries and across failed tries, so a name is not tried twice in one run.
    unsigned counter = 0;
    for (const PackEntry* e : entries) {
        const fs::path target = folder / fs::u8path(e->name);
        fs::path at = folder;
        // For a name without a slash the parent path is empty and the loop does nothing.
        for (const fs::path& part : fs::u8path(e->name).parent_path()) {
            at /= part;
            // Trying mkdir and reading its result leaves no gap between a check and the making.
            // EEXIST means that the folder was there or was made for an earlier entry; it is not
            // recorded again, so give_up does not remove a folder that this run did not make.
            if (::mkdir(at.c_str(), 0777) == 0)
                made.push_back(at);
            else if (errno != EEXIST)
                return give_up(at, std::strerror(errno));
        }
        // Inflated a second time after extract's check, because just one buffer is kept rather
        // than every entry's content.
        if (!decompress_entry(*e, buffer))
            return give_up(target, "the entry no longer inflates");
        // A name of its own in the target's folder: nothing there, and no entry's target.
        for (;;) {
            // With process 4711 the third name is ".orvelund-pack-4711-3". It lies in the target's
            // own folder so that the rename below does not cross file systems.
            const fs::path part =
                target.parent_path() /
                (".orvelund-pack-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
            // An entry may itself carry such a name. The counter has already moved on, so the next
            // round tries another.
            if (targets.count(part) != 0)
                continue;
            const int error = write_new_file(part, buffer.data(), buffer.size());
            if (error == 0) {
                // Recorded after a complete write; on failure write_new_file has already removed
                // its own file, so give_up has nothing to find for it.
                staged.emplace_back(part, target);
                break;
            }
            // A name that is taken, perhaps left by an earlier run, leads to the next number. Any
            // other error would repeat for each name, so it ends the work.
            if (error != EEXIST)
                return give_up(target, std::strerror(error));
        }
    }
    // Starts when every file is completely written. rename replaces a target in one step, so a
    // reader sees either the old file or the new one.
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (::rename(staged[i].first.c_str(), staged[i].second.c_str()) != 0) {
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            // If the rename of file 3 of 5 fails, files 3 to 5 are removed, while the first two
            // targets keep their new content. That is why cannot_write reports it and not give_up,
            // whose message says that nothing was written.
            for (std::size_t j = i; j < staged.size(); ++j)
                fs::remove(staged[j].first, ignored);
            return cannot_write(staged[i].second, reason);
        }
    }
    return 0;
}

// Extracts so that nothing is written unless the whole pack is sound and every entry can be
// placed: the pack is checked first (its integrity record when it is an installer's, every
// entry inflated, which checks its size and checksum). A new folder is written whole beside
// the target and renamed to it; into a folder that exists (empty, or with --force one that
// holds files) the files are placed by extract_into.
int extract(const fs::path& path, const fs::path& folder, bool force) {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
    std::string error, integrity;
    if (!open_pack(path, bytes, entries, error, integrity))
        return fail(error);
    EntryBytes buffer;
    std::vector<const PackEntry*> written;
    std::vector<std::string> skipped;
    for (const PackEntry& e : entries) {
        // The first pass inflates each entry just to prove it sound and lets the next one
        // overwrite the buffer, so no more than one is held inflated. It also covers entries that
        // are skipped below.
        if (!decompress_entry(e, buffer))
            return fail(short_name(path.string()) + ": the entry " + short_name(e.name) +
                        " is damaged (it does not inflate to its size and checksum); nothing "
                        "was written");
        // The installer's rule: never outside the folder, into a device, under another name,
        // or where the installer keeps its own files.
        const EntryNameCheck check = check_entry_name(e.name);
        // Empty when the name is not one of the installer's own. A problem from check_entry_name
        // is reported first when both apply.
        const std::string own = own_name_message(e.name);
        if (is_skipped_problem(check.problem))
            skipped.push_back("skipped " + short_name(e.name) + ": " +
                              entry_name_message(check, e.name));
        else if (!own.empty())
            skipped.push_back("skipped " + short_name(e.name) + ": " + own);
        else
            written.push_back(&e);
    }
    std::error_code ec;
    // Looks at the path itself and not through a link, so a link given as the folder has a type
    // other than directory and is refused below.
    const fs::file_status status = fs::symlink_status(folder, ec);
    const bool exists = status.type() != fs::file_type::not_found && !ec;
    if (exists && status.type() != fs::file_type::directory)
        return fail(short_name(folder.string()) + ": not a folder");
    // An existing empty folder is accepted without --force. It goes through extract_into like a
    // filled one, so the folder itself is kept and not replaced.
    if (exists && !force && !is_empty_folder(folder))
        return fail(short_name(folder.string()) +
                    ": the folder is not empty; give --force to write the entries into it");
    if (exists) {
        // A failure returns before the skipped entries are reported; its own message is the last
        // word.
        const int code = extract_into(folder, written);
        if (code != 0)
            return code;
    } else {
        fs::path absolute = fs::absolute(folder, ec);
        if (ec)
            return cannot_write(folder, ec.message());
        // A path such as "/work/out/" has no file name, and its parent path is "/work/out".
        // Removing that trailing slash first makes the parent "/work" and the staging folder
        // "/work/.out.extracting-4711" for process 4711.
        absolute = absolute.lexically_normal();
        if (!absolute.has_filename())
            absolute = absolute.parent_path();
        // The error is not looked at here: without the parent folder, making the staging folder
        // below fails and is reported.
        fs::create_directories(absolute.parent_path(), ec);
        const fs::path staging =
            absolute.parent_path() /
            ("." + absolute.filename().string() + ".extracting-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process number may have left, since the next
        // call must create the folder new.
        fs::remove_all(staging, ec);
        // create_directory returns false without an error when the folder already exists, so
        // EEXIST is put in as the reason for that case.
        if (!fs::create_directory(staging, ec))
            return cannot_write(staging, ec ? ec.message() : std::strerror(EEXIST));
        // Removing the staging folder takes every file written so far with it, and the target has
        // not appeared yet. Parent folders made above stay.
        const auto give_up = [&](const fs::path& what, const std::string& reason) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
            return cannot_write(what, reason);
        };
        for (const PackEntry* e : written) {
            if (!decompress_entry(*e, buffer))
                return give_up(staging / fs::u8path(e->name), "the entry no longer inflates");
            const fs::path target = staging / fs::u8path(e->name);
            // A failure shows in the write that follows, which cannot open its file without the
            // folder.
            fs::create_directories(target.parent_path(), ec);
            std::string reason;
            // The message names the place under the folder the user gave, not the staging path,
            // which is gone by then.
            if (!write_file(target, buffer.data(), buffer.size(), reason))
                return give_up(folder / fs::u8path(e->name), reason);
        }
        // Both names share a parent folder, so the complete tree appears under its final name in
        // one step.
        fs::rename(staging, folder, ec);
        if (ec)
            return give_up(folder, ec.message());
    }
    // Reported once the other files are in place. The exit code is then 1 although they were
    // written, for example with "2 of 40 entries skipped".
    for (const std::string& line : skipped)
        message_line(line);
    if (!skipped.empty())
        return fail(std::to_string(skipped.size()) + " of " + std::to_string(entries.size()) +
                    " entries skipped");
    return 0;
}

// Takes count strings of the form name=file and packs them in that order. Names go in as given, so
// a test can build a pack that create would refuse.
int assemble(const fs::path& out, int count, char** specs) {
    std::string reason;
    if (!can_write(out, reason))
        return cannot_write(out, reason);
    std::vector<PackSource> sources;
    for (int i = 0; i < count; ++i) {
        // The first "=" divides the two: "a=b=c" is the entry "a" from the file "b=c". A file path
        // may therefore hold the sign, but an entry name may not.
        const char* eq = std::strchr(specs[i], '=');
        if (eq == nullptr)
            return fail(std::string("expected name=file: ") + specs[i]);
        PackSource source{std::string(specs[i], static_cast<std::size_t>(eq - specs[i])), {}};
        if (!read_file(eq + 1, source.data))
            return fail(std::string("cannot read ") + (eq + 1));
        // Moved, since the source holds the whole content of the file and is not used again.
        sources.push_back(std::move(source));
    }
    const std::vector<std::uint8_t> pack = build_pack(sources);
    if (pack.empty())
        return fail("cannot compress the entries: the compressor cannot be allocated");
    if (!write_file(out, pack.data(), pack.size(), reason))
        return cannot_write(out, reason);
    return 0;
}

// Changes the header in memory and writes the whole file back to the same path. A null time_stamp
// leaves the stamp as it is.
int checksum(const fs::path& path, const std::uint32_t* time_stamp) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes))
        return fail(short_name(path.string()) + ": cannot read the file");
    // The stamp must be set before the checksum, which is computed over the file including that
    // field; the other order would leave a checksum that no longer matches.
    if ((time_stamp != nullptr && !set_pe_time_stamp(bytes, *time_stamp)) ||
        !set_pe_checksum(bytes))
        return fail(short_name(path.string()) + ": not a Windows executable");
    std::string reason;
    if (!write_file(path, bytes.data(), bytes.size(), reason))
        return cannot_write(path, reason);
    return 0;
}

// Always eight upper-case digits, padded with zeros: 0x1A2B gives "00001A2B". The buffer has room
// for them and the closing zero.
std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// integrity <pack> [<out.record>]: the record of a whole pack, written to the file (or
// printed without one). integrity <installer> [<out.record>]: the installer's own record
// (resource 202), printed, checked against its pack and copied to the file when given.
int integrity(const fs::path& input, const fs::path* out) {
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (!fs::is_regular_file(input, ec) || !read_file(input, bytes))
        return fail(short_name(input.string()) + ": cannot read the file");
    std::array<std::uint8_t, pack_integrity::record_size> record;
    std::string described;
    // Both branches leave a complete record and a phrase saying where it came from; the code after
    // them does not depend on which one ran.
    if (looks_like_pe(bytes)) {
        std::size_t pack_offset = 0, pack_size = 0, offset = 0, size = 0;
        bool none = false;
        std::string problem;
        const std::string pack_id = std::to_string(pack_format::pack_resource_id);
        const std::string record_id = std::to_string(pack_format::integrity_resource_id);
        // Unlike in open_pack, both resources are required here: without a pack there is nothing
        // to check, and without a record nothing to show.
        if (!find_rcdata(bytes, pack_format::pack_resource_id, pack_offset, pack_size, problem,
                         none))
            return fail(short_name(input.string()) + ": " +
                        (none ? "an executable without a pack (no data resource " + pack_id + ")"
                              : problem));
        if (!find_rcdata(bytes, pack_format::integrity_resource_id, offset, size, problem, none))
            return fail(short_name(input.string()) + ": " +
                        (none ? "an installer without an integrity record (no data resource " +
                                    record_id + ")"
                              : problem));
        problem =
            integrity_problem(bytes.data() + offset, size, bytes.data() + pack_offset, pack_size);
        if (!problem.empty())
            return fail(short_name(input.string()) + ": " + problem);
        // Copies size bytes into an array of record_size, so this must stay behind the
        // integrity_problem check, which is given that size.
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(offset + size), record.begin());
        described = "resource " + record_id + ", matching the pack in resource " + pack_id;
    } else {
        std::vector<PackEntry> entries;
        // Parsed to make sure that the input is a pack before a record vouches for it; the entries
        // themselves are not used.
        if (!parse_pack(bytes.data(), bytes.size(), entries))
            return fail(short_name(input.string()) +
                        ": not an ORPAK001 pack nor an installer carrying one");
        // The record holds the pack's size in 32 bits, which sets the limit that the message
        // names.
        if (!make_pack_integrity_record(bytes.data(), bytes.size(), record))
            return fail(short_name(input.string()) + ": 4 GiB or more, no record can describe it");
        described = "of the pack";
    }
    PackIntegrityRecord parsed;
    // Read back from the bytes rather than kept from the making, so the printed size and CRC are
    // those the record really holds.
    parse_pack_integrity_record(record.data(), record.size(), parsed);
    // An installer's record is printed with or without an output file. A pack's record is printed
    // only when there is no file to receive it.
    if (out == nullptr || looks_like_pe(bytes))
        std::printf("ORPKCRC1 record (%s): pack size %u bytes, CRC-32 %s\n", described.c_str(),
                    static_cast<unsigned>(parsed.pack_size), hex32(parsed.crc32).c_str());
    if (out != nullptr) {
        std::string reason;
        if (!write_file(*out, record.data(), record.size(), reason))
            return cannot_write(*out, reason);
    }
    return 0;
}

} // namespace

// The help text names the two resource numbers; the build stops when they change.
static_assert(pack_format::pack_resource_id == 201 && pack_format::integrity_resource_id == 202,
              "the usage text below names the installer's resource numbers");
// Printed on stdout by the help command. A change to a command or option has to be made here, in
// short_usage and in the dispatch in main.
const char* const usage =
    "usage: orvelund-pack <command> <arguments>\n"
    "\n"
    "  create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>\n"
    "      Packs the folder's files: OrvelundLauncher.exe first, the others by the bytes of\n"
    "      their names; only names and contents enter the pack (no times). Refuses, with a\n"
    "      count and then one line for each item it names (the first 20), what the installer\n"
    "      could not install, and writes nothing: a file over 256 MiB, a pack over\n"
    "      2 GiB (or <bytes>), names Windows cannot store or that differ only in case, the\n"
    "      installer's own names at the top (UninstallOrvelund.exe, UninstallOrvelund.exe.new,\n"
    "      UninstallOrvelund.id, UninstallOrvelund-<n>.exe, in any case or as a short name),\n"
    "      links out of the folder or to folders, anything that is not a file or a folder.\n"
    "      Warns about empty folders and missing fonts and pictures of the setup window (not\n"
    "      with --quiet).\n"
    "  list <pack or installer>\n"
    "      Prints every entry's raw and packed size and name, then the totals. Of an\n"
    "      installer (OrvelundSetup.exe) it lists the pack in its resource 201, checked\n"
    "      against its integrity record (resource 202) when it has one.\n"
    "  extract [--force] <pack or installer> <folder>\n"
    "      Writes every entry under the folder, after checking the whole pack (the\n"
    "      installer's integrity record, every entry's size and checksum): a damaged pack\n"
    "      writes nothing. A folder that holds anything is refused unless --force is given\n"
    "      (its other files stay; links in it are never followed): every place is checked\n"
    "      and every file written beside its target before the first is replaced, so that a\n"
    "      refusal or a failed write replaces nothing. Entries whose names the installer\n"
    "      skips (leaving the folder, device names, names Windows cannot store, not UTF-8,\n"
    "      the installer's own names) are skipped and reported (exit code 1).\n"
    "  assemble <out.pak> <name>=<file>...\n"
    "      Writes a pack of exactly the given entries, names and order as given, without\n"
    "      checks (test fixtures).\n"
    "  integrity <pack> [<out.record>]\n"
    "      Writes the pack's 16-byte integrity record (\"ORPKCRC1\", size, CRC-32), which\n"
    "      the build links beside the pack as data resource 202; prints it without a file.\n"
    "  integrity <installer> [<out.record>]\n"
    "      Prints the installer's own record (resource 202), checked against its pack, and\n"
    "      copies it to the file when one is given.\n"
    "  listing <payload-folder> <listing-file>\n"
    "      Writes a listing of the folder (names, kinds, sizes, times, file ids) when it\n"
    "      differs from the file's; the build packs again whenever the listing changes.\n"
    "  checksum [--time-stamp <seconds>] <file.exe>\n"
    "      Writes the time stamp (when given) and the PE checksum into the executable's\n"
    "      header (the build's last step).\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed (the message on stderr), 2 wrong arguments.\n";

// Follows the message about a wrong command line on stderr, short enough to leave that message in
// sight.
const char* const short_usage =
    "usage: orvelund-pack create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>\n"
    "       orvelund-pack list <pack or installer>\n"
    "       orvelund-pack extract [--force] <pack or installer> <folder>\n"
    "       orvelund-pack assemble <out.pak> <name>=<file>...\n"
    "       orvelund-pack integrity <pack or installer> [<out.record>]\n"
    "       orvelund-pack listing <payload-folder> <listing-file>\n"
    "       orvelund-pack checksum [--time-stamp <seconds>] <file.exe>\n"
    "       orvelund-pack --help    (what each command does)\n";

// A wrong command line: what is wrong, then the short usage; exit code 2.
int wrong_arguments(const std::string& what) {
    message_line(what);
    std::fputs(short_usage, stderr);
    return 2;
}

// "<command>: expected <arguments>, got N arguments"
int wrong_count(const std::string& command, const char* expected, int got) {
    // got counts what was left after the command and any options already taken, and the wording
    // follows it: "got 1 argument", "got 3 arguments".
    return wrong_arguments(command + ": expected " + expected + ", got " + std::to_string(got) +
                           (got == 1 ? " argument" : " arguments"));
}

// create [--quiet] [--max-pack-size <bytes>] <payload-folder> <out.pak>
int create_command(int count, char** args) {
    bool quiet = false;
    std::uint64_t max_size = max_pack_size;
    int i = 0;
    // Options end at the first argument that does not begin with "--", so they must stand before
    // the folder. When --max-pack-size is repeated, the last value holds.
    for (; i < count && std::strncmp(args[i], "--", 2) == 0; ++i) {
        const std::string option = args[i];
        if (option == "--quiet") {
            quiet = true;
        } else if (option == "--max-pack-size") {
            if (i + 1 >= count)
                return wrong_arguments("create: --max-pack-size needs a number of bytes");
            char* end = nullptr;
            // The increment takes the number as well, so the loop goes on behind it.
            const char* text = args[++i];
            const unsigned long long limit = std::strtoull(text, &end, 10);
            // No digits at all, or anything after them as in "12k", is refused. The minus sign
            // needs its own test because strtoull accepts it and wraps the value; a number too
            // large for the type comes back as its maximum and fails the limit.
            if (end == text || *end != '\0' || *text == '-' || limit > max_pack_size)
                return fail(std::string("--max-pack-size: not a number of bytes up to ") +
                            std::to_string(max_pack_size) + ": " + text);
            max_size = limit;
        } else {
            return wrong_arguments("create: unknown option " + option);
        }
    }
    // What remains must be exactly the folder and the output, so an option placed after them is
    // refused as an extra argument.
    if (count - i != 2)
        return wrong_count("create", "<payload-folder> <out.pak> after the options", count - i);
    return create(args[i], args[i + 1], max_size, quiet);
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // Counts the arguments behind the command. It is -1 when there is no command, but that case
    // returns before count is used.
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
    if (command == "extract") {
        // Recognised as the first argument alone; the count and the pointer below both move past
        // it when it is there.
        const bool force = count >= 1 && std::strcmp(argv[2], "--force") == 0;
        const int rest = count - (force ? 1 : 0);
        char** args = argv + 2 + (force ? 1 : 0);
        // Catches a misspelt option, or a second --force, before it could be taken for the pack's
        // path.
        if (rest >= 1 && std::strncmp(args[0], "--", 2) == 0)
            return wrong_arguments("extract: unknown option " + printable_text(args[0]));
        return rest == 2 ? extract(args[0], args[1], force)
                         : wrong_count(command, "[--force] <pack or installer> <folder>", rest);
    }
    if (command == "assemble")
        return count >= 1 ? assemble(argv[2], count - 1, argv + 3)
                          : wrong_count(command, "<out.pak> <name>=<file>...", count);
    if (command == "integrity") {
        if (count == 1)
            return integrity(argv[2], nullptr);
        // A named object, because integrity takes a pointer that must stay valid during the call.
        // With a count other than 2 it is empty and not used.
        const fs::path out = count == 2 ? fs::path(argv[3]) : fs::path();
        return count == 2 ? integrity(argv[2], &out)
                          : wrong_count(command, "<pack or installer> [<out.record>]", count);
    }
    if (command == "listing")
        return count == 2 ? write_listing(argv[2], argv[3])
                          : wrong_count(command, "<payload-folder> <listing-file>", count);
    if (command == "checksum") {
        if (count >= 1 && std::strcmp(argv[2], "--time-stamp") == 0) {
            // The option, its number and the file make three. With the option present, a missing
            // file is reported here instead of the option being read as a file name.
            if (count != 3)
                return wrong_count(command, "--time-stamp <seconds> <file.exe>", count);
            char* end = nullptr;
            const char* text = argv[3];
            const unsigned long long value = std::strtoull(text, &end, 10);
            // The same tests as for --max-pack-size, with the largest 32-bit value as the limit;
            // the cast below then loses nothing.
            if (end == text || *end != '\0' || *text == '-' || value > 0xFFFFFFFFull)
                return wrong_arguments(std::string("checksum: --time-stamp: not a number of "
                                                   "seconds up to 4294967295: ") +
                                       printable_text(text));
            const std::uint32_t stamp = static_cast<std::uint32_t>(value);
            // The pointer to the local stamp is enough, as checksum uses it during the call and
            // keeps no copy of it.
            return checksum(argv[4], &stamp);
        }
        return count == 1 ? checksum(argv[2], nullptr)
                          : wrong_count(command, "[--time-stamp <seconds>] <file.exe>", count);
    }
    // Reached when no command above matched, since each of those branches returns.
    return wrong_arguments("unknown command " + printable_text(command));
}
