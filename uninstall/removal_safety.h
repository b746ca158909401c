// Decisions of the uninstaller about the installation folder: whether the folder that holds
// the running executable is an installation that may be removed, what happens to each entry
// found in it, and the command line that removes the rest. Plain functions over path texts
// and file identities; nothing here changes anything on disk.
#pragma once

#include "../install/folder_rules.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// True when `folder` must never be removed: it is not an absolute path, it is a drive or
// share root, or it is one of `protected_folders` or contains one of them. Folders are
// compared by name as Windows resolves them: letter case ignored, '/' taken as '\',
// repeated and trailing separators, "." and ".." and trailing dots of names resolved.
bool is_protected_folder(const std::filesystem::path& folder,
                         const std::vector<std::filesystem::path>& protected_folders);

// True when the command interpreter reads `folder` between double quotes as exactly its own
// text: no '%' or '!' (variable expansion happens even inside quotes), no '"' (it would end
// the quoted argument) and no control characters.
bool can_quote_for_interpreter(const std::filesystem::path& folder);

// cmd.exe /C ping 127.0.0.1 -n 3 >nul & del /f /q "<folder>\UninstallOrvelund.exe" &
// rmdir "<folder>" — the deferred removal of what the running uninstaller cannot delete
// itself: its own file, then the folder if that is empty by then. Empty when the folder is
// empty or cannot be quoted safely.
std::wstring removal_command_line(const std::filesystem::path& folder);

// A file or folder as the file system identifies it, whatever name it was reached by: its
// final path (links resolved, "\\?\" form) and its volume serial number and file id. Where
// the system gives FILE_ID_INFO (`wide`), the volume serial has 64 bits and the id 128
// (ReFS needs both); otherwise the 32-bit serial and the 64-bit index stand in them.
struct FileIdentity {
    std::wstring final_path;
    std::uint64_t volume = 0;
    std::uint64_t file_id = 0;      // the id's low 64 bits (the whole index without `wide`)
    std::uint64_t file_id_high = 0; // its high 64 bits
    bool wide = false;
};

// The facts a handle gives about its identity: FILE_ID_INFO when the system has it, and the
// older BY_HANDLE_FILE_INFORMATION.
struct IdentityFacts {
    bool has_id_info = false;
    std::uint64_t id_info_volume = 0;
    std::uint64_t id_info_low = 0, id_info_high = 0;
    std::uint32_t serial = 0;
    std::uint64_t index = 0;
};
FileIdentity identity_from(const IdentityFacts& facts, const std::wstring& final_path);

// True when both name the same file by volume and file id. Nothing is the same file by its
// name: two names the text compares equal ("Orvelund", "ORVELUND", "Orvelund.") can be
// different folders. Without ids (zero) nothing is the same. An identity from FILE_ID_INFO
// compares with one from the older call by the parts both have.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// The final path of a handle: the DOS-name form when the system can form it, else the
// volume-GUID form (volumes the mount manager gives no letter: RAM disks, image mounts,
// some user-mode file systems), else the handle's path within its volume (`name_in_volume`)
// after the volume it was opened on (`prefix`, from volume_prefix; Wine forms neither form
// for a path longer than 260 characters). Empty when none can be formed.
std::wstring choose_final_path(const std::wstring& dos_form, const std::wstring& guid_form,
                               const std::wstring& prefix, const std::wstring& name_in_volume);

// The volume part of a full path, as it follows "\\?\": "C:", "UNC\srv\share",
// "Volume{guid}"; empty when the path names none.
std::wstring volume_prefix(const std::wstring& path);

// Whether an entry below the installation folder is the folder's own: `parent` is the held
// folder it was listed in; `final_parent` the identity of the folder its final path names as
// its parent (nothing when that cannot be opened); `reopened` the identity of what its final
// path opens (nothing when it opens nothing). Only when its final path names exactly it, and
// that path's folder is the held one, by identity.
bool is_own_entry(const FileIdentity& entry, const FileIdentity& parent,
                  const std::optional<FileIdentity>& final_parent,
                  const std::optional<FileIdentity>& reopened);

// `path` without a "\\?\" or "\\?\UNC\" prefix: the form a user and the command interpreter read.
std::wstring plain_path(const std::wstring& path);

// True when the folder must never be removed because of what it is, not of its name: its
// final path is a drive or share root, or it is the same folder as one of `guarded` (the
// protected folders and every folder above them).
bool is_protected_identity(const FileIdentity& folder, const std::vector<FileIdentity>& guarded);

// True when `exe` is the file "UninstallOrvelund.exe" (letter case ignored) directly inside
// `folder`, both by their final paths.
bool is_uninstaller_in(const FileIdentity& exe, const FileIdentity& folder);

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
