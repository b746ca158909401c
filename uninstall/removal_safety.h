// Decisions of the uninstaller about the installation folder: whether the folder that holds
// the running executable is an installation that may be removed, what happens to each entry
// found in it, and the command line that removes the rest. Plain functions over path texts
// and file identities; nothing here changes anything on disk.
#pragma once

#include "../install/file_identity.h"
#include "../install/folder_rules.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// True when the command interpreter reads `folder` between double quotes as exactly its own
// text: no '%' or '!' (variable expansion happens even inside quotes), no '"' (it would end
// the quoted argument) and no control characters.
bool can_quote_for_interpreter(const std::filesystem::path& folder);

// The longest command line the command interpreter runs.
constexpr std::size_t interpreter_line_limit = 8191;

// `path` as the interpreter's del (a file) or rmdir (a `folder`) is to be given it: as it is
// while it is shorter than the limit the interpreter keeps to for plain paths (MAX_PATH for a
// file, 12 less for a folder); beyond, its "\\?\" form, which the interpreter of Windows
// hands to the system untouched (paths there are limited only by the system's 32767
// characters). Empty when a long path has no such form (it is not full), or when the
// interpreter does not take it (`long_form_taken` false: Wine's cmd.exe stops, deleting
// nothing, at any path of 260 characters or more, in either form).
std::wstring interpreter_path(const std::wstring& path, bool folder, bool long_form_taken);

// cmd.exe /C for /L %i in (1,1,10) do (ping 127.0.0.1 -n 2 >nul & del /f /q "<copy>" 2>nul &
//     if not exist "<copy>" (rmdir "<folder>" & exit))
// — the deferred removal of what the running uninstaller cannot delete itself: its own copy,
// by the one name it gave that copy (retired_uninstaller_name, <copy> its path in the
// folder), tried after a second's pause and again each second while it is there (the
// uninstaller may still be ending, or something else have it open), removal_tries times at
// most; once it is gone, the folder if that is empty by then (never a whole tree; without
// `remove_folder`, not even that). Each path in
// the form the interpreter takes (interpreter_path). Empty when the folder is empty, cannot
// be quoted safely, or the command would not run as a whole (a path without a form the
// interpreter takes, a line past interpreter_line_limit): then nothing could remove the
// copy after the uninstaller has ended, and no success is told.
constexpr unsigned removal_tries = 10;
std::wstring removal_command_line(const std::filesystem::path& folder,
                                  const std::wstring& copy_name = uninstaller_file_name,
                                  bool remove_folder = true, bool long_form_taken = true);

// The name the uninstaller gives its own copy before it ends (retired_uninstaller_name):
// "UninstallOrvelund-<n>.exe" for the first n from `process_id` on that nothing at the
// folder's top (`top`, letter case ignored) has, whatever it is (a file, a folder, a link):
// whatever the user keeps at such a name is never in its way, nor deleted by its removal.
// Empty when none of the next retired_name_tries is free.
constexpr unsigned long retired_name_tries = 64;
std::wstring free_retired_name(unsigned long process_id, const std::vector<ListedEntry>& top);

// Whether an entry below the installation folder is the folder's own: `parent` is the held
// folder it was listed in; `final_parent` the identity of the folder its final path names as
// its parent (nothing when that cannot be opened); `reopened` the identity of what its final
// path opens (nothing when it opens nothing). Only when its final path names exactly it, and
// that path's folder is the held one, by identity.
//
// Wine forms final paths without the trailing dots and spaces of their names ("Orvelund."
// comes back as "Orvelund"), and opens a link to a file as that file. So a final path is
// evidence only with `twins` in mind: `walked_lossy` (a name of the walked path ends in a dot
// or a space; then the final path must name the walked path but for those dots and spaces,
// `final_is_lossy_walk`), and `found_elsewhere` (the same file also opens by a path through a
// twin: a name beside one on the walked path that differs from it only by trailing dots or
// spaces; then it may be a link into that twin, and is never the folder's own).
struct TwinEvidence {
    bool walked_lossy = false;
    bool final_is_lossy_walk = false;
    bool found_elsewhere = false;
};
bool is_own_entry(const FileIdentity& entry, const FileIdentity& parent,
                  const std::optional<FileIdentity>& final_parent,
                  const std::optional<FileIdentity>& reopened, const TwinEvidence& twins = {});

// True when `exe` is the file "UninstallOrvelund.exe" (letter case ignored) directly inside
// `folder`, both by their final paths.
bool is_uninstaller_in(const FileIdentity& exe, const FileIdentity& folder);

// What the uninstaller knows about the folder it runs from before it decides: the folder's
// identity and its own file's (nothing when either cannot be opened), the identities of the
// protected folders and of every folder above them (guarded_identities), and the folder's
// top (nothing when it cannot be listed).
struct InstallationFacts {
    std::optional<FileIdentity> folder;
    std::optional<FileIdentity> exe;
    std::vector<FileIdentity> guarded;
    std::optional<std::vector<ListedEntry>> top;
    bool owned = false; // the folder's ownership record names it
};

// Why the folder is, or is not, an installation the uninstaller may empty: the first test
// that fails, in this order.
enum class InstallationVerdict {
    installation,
    unknown_folder,      // the folder or the running program cannot be identified
    not_its_folder,      // the running program is not this folder's "UninstallOrvelund.exe"
    protected_folder,    // a root, a protected folder or one above it (is_protected_identity)
    unreadable,          // the folder cannot be listed
    not_an_installation, // not owned, and neither the launcher nor only the uninstaller
                         // (holds_installation)
};
InstallationVerdict installation_verdict(const InstallationFacts& facts);

// How much of its folder an uninstall removes.
enum class RemovalScope {
    nothing,                   // not an installation: nothing at all, not even a shortcut
    whole_tree,                // a folder the product owns: everything in it, then the folder
    product_files,             // an adopted folder (no record naming it): the pack's files and the
                               // product's own names, then the folders that became empty, bottom up
    product_files_keep_folder, // a protected folder: the same, but never the folder itself
};
RemovalScope removal_scope(InstallationVerdict verdict, bool owned);

// True when the entry at `relative` ('\' separated, below the installation folder) is one
// the product wrote: a file the pack names (`pack_paths`, letter case ignored), a folder
// above one of them, or at the top one of the product's own names (is_product_own_name).
bool is_product_entry(const std::wstring& relative, bool directory,
                      const std::vector<std::wstring>& pack_paths);

// True when `target_folder` (the folder holding a shortcut's target, or the record's
// InstallLocation) is the same folder as `folder`: directly in it, never below it (a copy
// started from a parent folder owns nothing of the installation inside it).
bool points_into(const FileIdentity& target_folder, const FileIdentity& folder);

// True when a reparse point with this tag is a link to somewhere else (a name surrogate:
// symbolic link, junction, mount point). Other reparse points (files compressed by the
// system, deduplicated files, cloud placeholders) are the files and folders they hold.
bool is_link_tag(bool reparse_point, std::uint32_t tag);

// How a handle is marked for deletion: FileDispositionInfoEx (POSIX semantics, read-only
// ignored) first; the older FileDispositionInfo only when the system or the file system does
// not know the newer call (the error it gave), never after a refusal of the deletion itself.
bool falls_back_to_plain_disposition(unsigned long error);

// What the file system says of the emptied installation folder, asked by marking it for
// deletion (without the uninstaller in it): empty, not empty (an entry the listing did not
// show), or not asked.
enum class Emptiness { empty, not_empty, unknown };

// True when the deferred removal may be scheduled and success told: the listing shows
// nothing but the uninstaller, and the file system does not say otherwise.
bool removal_may_follow(bool listing_only_uninstaller, Emptiness confirmed);

// What the uninstaller learns about one entry below the installation folder before it
// touches it.
struct EntryFacts {
    bool listed_as_link = false; // the directory listing marks it as a reparse point
    bool opened_as_link = false; // opened without following links, it still is one
    bool directory = false;      // what the opened handle names is a folder
    bool inside = false;      // it is the own entry of the folder it was listed in (is_own_entry)
    bool same_volume = false; // ... and on the installation's volume
    bool seen = false;        // a folder already walked (reached a second time)
};

enum class EntryAction {
    remove,      // a file: delete it
    descend,     // a folder of the installation: empty it, then delete it
    remove_link, // the link itself (never what it points to): delete it without descending
    leave,       // not the installation's own: do not touch it, nor anything it leads to
};

EntryAction removal_action(const EntryFacts& facts);
