#include "install_pipeline.h"
#include "install_texts.h"

#include "../toolkit/text_encoding.h"
#include "aside_copies.h"
#include "file_identity.h"
#include "ownership_record.h"
#include "folder_rules.h"
#include "exe_path.h"
#include "install_checks.h"
#include "install_folder.h"
#include "phase_times.h"
#include "shortcuts.h"
#include "staged_file.h"
#include "uninstall_registry.h"

#include <windows.h>
#include <objbase.h>

#include "../pack/pack_format.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Entry files are written in pieces of this size: one write of a whole large buffer now and
// then stalls for a long time while the system takes it in.
constexpr std::size_t entry_write_piece = std::size_t(1) << 20;

// One locked section of the state, or nothing in the silent run.
template <typename Assign> void update(InstallState* state, Assign assign) {
    if (state == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        assign(*state);
    }
    signal_state_changed(*state);
}

void fail(InstallState* state, const char* prefix, const std::string& subject) {
    update(state, [&](InstallState& s) {
        s.running = false;
        s.finished = true;
        s.succeeded = false;
        s.error = prefix + subject;
    });
}

// COM on this thread for as long as it lives (the shortcut step). Uninitialised only when
// this initialisation succeeded (also S_FALSE: already initialised here, counted again).
struct ComApartment {
    const bool active = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ~ComApartment() {
        if (active)
            CoUninitialize();
    }
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// An open handle of the installation folder, closed when the installation returns.
struct FolderHold {
    HANDLE handle;
    explicit FolderHold(HANDLE h) : handle(h) {}
    ~FolderHold() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;
};

// Deletes what an interrupted uninstall may have left of its own copy: a retired copy at the
// folder's top (is_retired_uninstaller_name, and the product's program: a file of the user's at
// such a name stays), and the copy it moves aside for a moment while
// it asks whether the folder is empty. Files only, never through a link; one still in use
// stays.
void remove_retired_uninstallers(const fs::path& folder,
                                 const std::optional<FileIdentity>& identity) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder / L"UninstallOrvelund-*.exe").c_str(),
                                         FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                is_retired_uninstaller_name(data.cFileName) &&
                is_product_setup_program(folder / data.cFileName))
                DeleteFileW((folder / data.cFileName).c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    if (identity) {
        const fs::path aside = aside_uninstaller_path(*identity);
        const DWORD attributes =
            aside.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(aside.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            is_product_setup_program(aside))
            DeleteFileW(aside.c_str());
    }
    // And what any other interrupted uninstall left there, whatever became of its folder.
    remove_stranded_aside_copies();
}

} // namespace

std::uint64_t counted_size(const PackEntry& entry) {
    return std::min(entry.raw_size, pack_format::max_raw_size);
}

float extraction_progress(std::uint64_t written, std::uint64_t total) {
    if (written > total)
        written = total;
    return 0.05f + (static_cast<float>(written) * 0.85f) / static_cast<float>(total);
}

bool write_entry_file(const fs::path& target, const std::uint8_t* bytes, std::size_t size,
                      bool as_new) {
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        const PhaseTimer timer(InstallPhase::creating);
        // Shared for reading and writing, as a C runtime's stream opens it. A new file is
        // created as new: replacing costs the system more (a truncation, a slower close).
        const auto open = [&](DWORD disposition) {
            return CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        file = open(as_new ? CREATE_NEW : CREATE_ALWAYS);
        // Something appeared there since it was looked at: replaced as an existing file.
        if (file == INVALID_HANDLE_VALUE && as_new && GetLastError() == ERROR_FILE_EXISTS)
            file = open(CREATE_ALWAYS);
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool written = true;
    {
        const PhaseTimer timer(InstallPhase::writing);
        while (written && size > 0) {
            const DWORD piece = static_cast<DWORD>(std::min(size, entry_write_piece));
            DWORD done = 0;
            written = WriteFile(file, bytes, piece, &done, nullptr) && done == piece;
            bytes += piece;
            size -= piece;
        }
    }
    // A close that fails (data the system could not put on the disk) fails the file too.
    const PhaseTimer timer(InstallPhase::closing);
    const bool closed = CloseHandle(file) != 0;
    return written && closed;
}

std::wstring full_install_path(const std::wstring& target_dir) {
    // A zero inside the text would end it early for the system: no folder is formed from it.
    if (target_dir.empty() || target_dir.find(L'\0') != std::wstring::npos)
        return std::wstring();
    // A surrogate without its pair is no character: it becomes U+FFFD, as the setup screen's
    // field turns it, so that the folder given on the command line, shown in the window and
    // every box, registered, linked and later removed is one folder, on every file system (one
    // that keeps UTF-8 names cannot take the unpaired one, another keeps it as a name apart).
    const std::wstring given = orvelund::to_wide(orvelund::to_utf8(target_dir));
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return std::wstring();
    full.resize(length);
    return full;
}

bool is_complete_copy(const fs::path& copy, std::uintmax_t source_size) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(copy, ec)) || ec)
        return false;
    const std::uintmax_t size = fs::file_size(copy, ec);
    return !ec && size == source_size;
}

namespace {

bool install(const std::vector<PackEntry>& entries, const InstallOptions& options,
             InstallState* state, fs::path* used_folder) {
    update(state, [](InstallState& s) {
        s.running = true;
        s.progress = 0.02f;
        s.status = install_text::creating_folder;
    });
    std::optional<PhaseTimer> planning(InstallPhase::planning);

    // The folder is decided here, once; everything after uses `folder` only.
    std::wstring decided = full_install_path(options.target_dir);
    if (decided.empty()) {
        fail(state, install_text::error_folder, orvelund::to_utf8(options.target_dir));
        return false;
    }

    // What the installation writes, decided once: every step below reads this list.
    std::vector<PlannedFile> files = install_list(entries);

    // Never somebody else's folder: a folder that holds other files gets a folder of the
    // product's own inside it, and the installation is refused when that too is taken.
    // What each folder looked at held: the one used decides whether the product owns it.
    // The listing a look read is the installation's own listing of the folder chosen: the
    // folder is walked once.
    std::map<std::wstring, FolderLook> looked;
    std::wstring owned;
    {
        // The paths the check compares a folder with, for as long as it runs.
        const std::vector<std::wstring> entry_paths = written_entry_paths(files);
        owned = owned_install_folder(decided, [&](const std::wstring& path) {
            return (looked[path] = look_at_folder(fs::path(path), entry_paths)).contents;
        });
    }
    if (owned.empty()) {
        fail(state, install_text::error_folder, orvelund::to_utf8(with_product_folder(decided)));
        return false;
    }
    decided = owned;
    const FolderLook& chosen = looked[decided];

    const fs::path folder(decided);
    if (used_folder != nullptr)
        *used_folder = folder;
    update(state, [&](InstallState& s) { s.install_dir = folder.wstring(); });

    // Before anything is created or changed: what is there now (one listing of the folder),
    // room on the disk for every file written, and no file that is replaced held open by a
    // running program.
    const fs::path exe = get_exe_path();
    place_in_folder(files, folder, exe, chosen.listing ? &*chosen.listing : nullptr);
    // What the files take on the volume: each one in whole allocation units, and the folders.
    std::uint64_t cluster = 1;
    if (!volume_cluster_bytes(folder, cluster))
        cluster = 1;
    // At its fullest: the uninstaller copy whole beside the one it replaces, and the
    // ownership record when the folder becomes the product's and holds none yet.
    const bool writes_new_record =
        takes_ownership(chosen.contents) && chosen.contents != FolderContents::owned;
    const std::uint64_t needed = install_bytes_needed(
        files, cluster, folders_to_create(files, folder), writes_new_record ? 1 : 0);
    std::uint64_t free = 0;
    if (volume_free_bytes(folder, free) && free < needed) {
        fail(state, no_space_error(needed, free).c_str(), orvelund::to_utf8(folder.wstring()));
        return false;
    }
    // A shortcut asked for must be able to name the launcher: stopped here, before anything
    // is written, never an installation whose shortcuts start nothing.
    if ((options.desktop_shortcut || options.start_menu_shortcut) &&
        !shortcut_can_name(folder / launcher_file_name)) {
        fail(state, install_text::error_path_too_long, orvelund::to_utf8(folder.wstring()));
        return false;
    }
    // Read-only files of the installation are the product's own: made writable here, so
    // that a file that cannot be replaced is found now, before the first write.
    if (const PlannedFile* kept = first_kept_read_only(files)) {
        fail(state, install_text::error_write, kept->name);
        return false;
    }
    if (const PlannedFile* in_use = first_file_in_use(files)) {
        fail(state, install_text::error_write, in_use->name);
        return false;
    }
    // The shortcuts' places, looked up once, before anything is written.
    std::vector<fs::path> links;
    if (options.desktop_shortcut || options.start_menu_shortcut) {
        const PhaseTimer timer(InstallPhase::known_folders);
        if (options.desktop_shortcut)
            links.push_back(desktop_shortcut_path());
        if (options.start_menu_shortcut)
            links.push_back(start_menu_shortcut_path());
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [](const fs::path& link) { return link.empty(); }),
                    links.end());
    }
    // The names the installation writes under for a moment: a link, a folder or anything
    // else but a plain file of the product's there is somebody else's, and stops it here.
    const PlannedFile& copy = files.back();
    const fs::path partial = folder / uninstaller_partial_name;
    {
        std::vector<TemporaryName> temporaries;
        if (!copy.skipped)
            temporaries.push_back({partial, orvelund::to_utf8(uninstaller_partial_name), {}});
        for (const fs::path& link : links) {
            const fs::path written = link_being_written(link);
            temporaries.push_back({written, orvelund::to_utf8(written.wstring()), {}});
        }
        for (TemporaryName& name : temporaries)
            name.facts = look_at_name(name.path);
        if (const TemporaryName* refused = first_refused_name(temporaries)) {
            fail(state, install_text::error_write, refused->shown);
            return false;
        }
    }
    // Every file written can be: no folder or link has a file's name, and every folder
    // the installation creates a name in lets it.
    if (const PlannedFile* taken = first_taken_by_other(files)) {
        fail(state, install_text::error_write, taken->name);
        return false;
    }
    std::error_code look_error;
    const bool folder_exists = fs::is_directory(folder, look_error);
    {
        const std::vector<CreationProbe> probes =
            creation_probes(files, folder, [](const fs::path& dir) {
                std::error_code ec;
                return fs::is_directory(fs::symlink_status(dir, ec));
            });
        if (const CreationProbe* refused = first_uncreatable(probes)) {
            fail(state, install_text::error_write, refused->shown);
            return false;
        }
    }
    // The uninstaller copy's own name is taken in a folder that exists now, the last check:
    // in a folder that lets nothing be created the installation stops here, before any
    // file of it is replaced.
    StagedFile staged_copy;
    if (!copy.skipped && folder_exists && !stage_file(staged_copy, partial)) {
        fail(state, install_text::error_write, orvelund::to_utf8(uninstaller_partial_name));
        return false;
    }

    planning.reset();
    std::error_code ec;
    {
        const PhaseTimer timer(InstallPhase::folders);
        fs::create_directories(folder, ec);
    }
    if (ec) {
        fail(state, install_text::error_folder, orvelund::to_utf8(folder.wstring()));
        return false;
    }
    // Held open, never shared for deletion, until the installation ends, where the system
    // allows it: the deferred removal of an uninstall that ended a moment before removes an
    // empty folder only, never this one once the installation has it. Where it cannot be
    // held now (that removal holds it for a moment), the writes below make it again.
    const FolderHold held{CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    // Ownership is recorded as soon as the folder is there, keyed to its identity: a folder
    // the product created (or took empty) is wholly its own; any other is adopted. A record
    // that already proves it is kept as it was written: rewritten, a run stopped half-way
    // would leave the folder owned by nobody.
    const std::optional<FileIdentity> identity = file_identity(folder);
    if (identity && takes_ownership(chosen.contents) && chosen.contents != FolderContents::owned)
        write_owner_record(*identity);
    remove_retired_uninstallers(folder, identity);

    std::uint64_t total = 0; // skipped entries count too
    for (const PlannedFile& file : files)
        if (file.entry != nullptr)
            total += counted_size(*file.entry);
    std::uint64_t written = 0;
    const bool report_progress = state != nullptr && total != 0;

    // The folders this run has made, the installation folder first: an entry's folder is
    // made once, not again for every file in it.
    std::set<std::wstring> made_folders{folder.native()};
    EntryBytes buffer;
    for (const PlannedFile& file : files) {
        if (file.entry == nullptr || file.skipped)
            continue;
        const PackEntry& entry = *file.entry;
        update(state, [&](InstallState& s) { s.status = install_text::installing + entry.name; });

        bool inflated = false;
        {
            const PhaseTimer timer(InstallPhase::inflating);
            inflated = decompress_entry(entry, buffer);
        }
        if (!inflated) {
            fail(state, install_text::error_inflate, entry.name);
            return false;
        }

        const fs::path parent = file.path.parent_path();
        if (made_folders.count(parent.native()) == 0) {
            // A folder that cannot be made shows as the file's failed write just below.
            const PhaseTimer timer(InstallPhase::folders);
            fs::create_directories(parent, ec);
            if (!ec)
                made_folders.insert(parent.native());
        }
        // Nothing of that name was there: the file is created as new. Once more after making
        // its folder again: the deferred removal of an uninstall that ended a moment before
        // may have removed the folder while it was still empty.
        bool written_whole =
            write_entry_file(file.path, buffer.data(), buffer.size(), !file.listed);
        if (!written_whole) {
            fs::create_directories(parent, ec);
            written_whole =
                !ec && write_entry_file(file.path, buffer.data(), buffer.size(), !file.listed);
        }
        if (!written_whole) {
            fail(state, install_text::error_write, entry.name);
            return false;
        }

        written += counted_size(entry);
        if (report_progress) {
            const float progress = extraction_progress(written, total);
            update(state, [&](InstallState& s) { s.progress = progress; });
        }
    }

    const fs::path launcher = folder / launcher_file_name;
    const fs::path& uninstaller = copy.path;
    // Copied under a name of its own, created as new, and given its name once whole, through
    // its own handle: stopped half-way, the installation never leaves a broken
    // "UninstallOrvelund.exe" that the next run cannot recognise, and a copy that failed or
    // came through short (a full disk) is deleted, never left beside the old one. The
    // registration points at this file, so such a copy fails the installation before any
    // shortcut or record is made. Run from the installed uninstaller itself, the file is
    // already in place.
    std::optional<PhaseTimer> copying(InstallPhase::uninstaller);
    std::error_code size_error;
    const std::uintmax_t exe_size = fs::file_size(exe, size_error);
    bool copied = !size_error;
    if (copied && !copy.skipped) {
        LARGE_INTEGER staged_size{};
        copied = (staged_copy.handle != INVALID_HANDLE_VALUE || stage_file(staged_copy, partial)) &&
                 copy_into_staged(staged_copy, exe) &&
                 GetFileSizeEx(staged_copy.handle, &staged_size) &&
                 static_cast<std::uintmax_t>(staged_size.QuadPart) == exe_size &&
                 commit_staged(staged_copy, uninstaller);
    }
    if (!copied || !is_complete_copy(uninstaller, exe_size)) {
        fail(state, install_text::error_write, orvelund::to_utf8(uninstaller_file_name));
        return false;
    }

    copying.reset();

    update(state, [](InstallState& s) {
        s.progress = 0.94f;
        s.status = install_text::integrating;
    });

    if (!links.empty()) {
        std::optional<PhaseTimer> com_start(InstallPhase::com_start);
        const ComApartment com;
        com_start.reset();
        // The desktop's first, then the Start menu's.
        create_shortcuts(links, launcher, folder, launcher);
        com_start.emplace(InstallPhase::com_start); // the apartment's end
    }
    if (options.write_registry) {
        const PhaseTimer timer(InstallPhase::registry);
        // What the folder holds now of the product's own: the record too, when there is one.
        std::error_code record_error;
        const std::uintmax_t record_bytes =
            fs::file_size(folder / owner_record_file_name, record_error);
        write_uninstall_registry(folder, uninstaller, launcher,
                                 installed_size_kib(files, record_error ? 0 : record_bytes));
    }

    update(state, [](InstallState& s) {
        s.succeeded = true;
        s.progress = 1.0f;
        s.running = false;
        s.finished = true;
        s.status = install_text::done;
    });
    return true;
}

} // namespace

bool perform_install(const std::vector<PackEntry>& entries, const InstallOptions& options,
                     InstallState* state, fs::path* used_folder) {
    bool installed = false;
    {
        const PhaseTimer timer(InstallPhase::whole);
        installed = install(entries, options, state, used_folder);
    }
    write_phase_times();
    return installed;
}
