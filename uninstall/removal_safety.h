// Decisions of the uninstaller about the installation folder: whether the folder that holds
// the running executable may be removed as a whole, and the command line that removes it.
// Plain functions over path texts; nothing here changes anything on disk.
#pragma once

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

// True when `exe` is the uninstaller of an installation: its file name is
// "UninstallOrvelund.exe" (letter case ignored) and "OrvelundLauncher.exe" stands beside it
// as a regular file.
bool is_installed_uninstaller(const std::filesystem::path& exe);

// The folder holding `exe` when that folder is an installation that may be removed, else an
// empty path.
std::filesystem::path
removable_installation_folder(const std::filesystem::path& exe,
                              const std::vector<std::filesystem::path>& protected_folders);

// True when the command interpreter reads `folder` between double quotes as exactly its own
// text: no '%' or '!' (variable expansion happens even inside quotes), no '"' (it would end
// the quoted argument) and no control characters.
bool can_quote_for_interpreter(const std::filesystem::path& folder);

// cmd.exe /C ping 127.0.0.1 -n 3 >nul & rmdir /s /q "<folder>" — the deferred removal of
// `folder`; empty when the folder is empty or cannot be quoted safely.
std::wstring removal_command_line(const std::filesystem::path& folder);
