// Decisions of the uninstaller about the installation folder: whether the folder that holds
// the running executable is an installation that may be removed, what happens to each entry
// found in it, and the command line that removes the rest. Plain functions over path texts
// and file identities; nothing here changes anything on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The uninstaller's own file name and the launcher that marks an installation folder.
constexpr const wchar_t* uninstaller_file_name = L"UninstallOrvelund.exe";
constexpr const wchar_t* launcher_file_name = L"OrvelundLauncher.exe";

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
// final path (links resolved, "\\?\" form) and its volume serial number and file index.
struct FileIdentity {
    std::wstring final_path;
    std::uint32_t volume = 0;
    std::uint64_t file_index = 0;
};

// True when both name the same file: the same volume and file index, or the same final path.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// True when the final path `path` lies below `folder` (not `folder` itself); letter case
// ignored, compared name by name.
bool is_inside_folder(const std::wstring& path, const std::wstring& folder);

// `path` without a "\\?\" or "\\?\UNC\" prefix: the form a user and the command interpreter read.
std::wstring plain_path(const std::wstring& path);

// True when the folder must never be removed because of what it is, not of its name: its
// final path is a drive or share root, or it is the same folder as one of `guarded` (the
// protected folders and every folder above them).
bool is_protected_identity(const FileIdentity& folder, const std::vector<FileIdentity>& guarded);

// True when `exe` is the file "UninstallOrvelund.exe" (letter case ignored) directly inside
// `folder`, both by their final paths.
bool is_uninstaller_in(const FileIdentity& exe, const FileIdentity& folder);

// True when `target_folder` (the folder holding a shortcut's target, say) is `folder` or lies
// inside it.
bool points_into(const FileIdentity& target_folder, const FileIdentity& folder);

// One entry at the top of a folder, as a directory listing shows it.
struct ListedEntry {
    std::wstring name;
    bool directory = false;
    bool link = false; // a reparse point: junction, symbolic link, mount point
};

// True when a folder with these top entries is an installation the uninstaller may empty: it
// holds "OrvelundLauncher.exe" as a regular file, or nothing but "UninstallOrvelund.exe" (a
// removal already under way). Names compared ignoring letter case.
bool holds_installation(const std::vector<ListedEntry>& top);

// True when the folder holds the launcher "OrvelundLauncher.exe" as a regular file.
bool holds_launcher(const std::vector<ListedEntry>& top);

// True when nothing but the uninstaller's own file is left in the folder (or not even that).
bool holds_only_uninstaller(const std::vector<ListedEntry>& top);

// What the uninstaller learns about one entry below the installation folder before it
// touches it.
struct EntryFacts {
    bool listed_as_link = false; // the directory listing marks it as a reparse point
    bool opened_as_link = false; // opened without following links, it still is one
    bool directory = false;      // what the opened handle names is a folder
    bool inside = false;         // that handle's final path lies inside the installation
    bool same_volume = false;    // ... and on the installation's volume
    bool seen = false;           // a folder already walked (reached a second time)
};

enum class EntryAction {
    remove,      // a file: delete it
    descend,     // a folder of the installation: empty it, then delete it
    remove_link, // the link itself (never what it points to): delete it without descending
    leave,       // not the installation's own: do not touch it, nor anything it leads to
};

EntryAction removal_action(const EntryFacts& facts);
