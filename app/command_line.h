// The installer's command line: options, grammar and the default installation folder.
#pragma once

#include "../install/install_state.h"
#include "../uninstall/removal_safety.h"

#include <filesystem>
#include <optional>
#include <string>

struct CommandLineOptions {
    InstallOptions install;
    bool silent = false;
    bool uninstall = false;
    std::filesystem::path capture_out;
};

// Applies arguments 1..count-1 to `options` (whose target_dir already holds the default).
// Unknown arguments are ignored; parsing never fails.
void parse_command_line(wchar_t** argv, int count, CommandLineOptions& options);

// The user's local application-data folder joined with "Orvelund", else "C:\Orvelund".
std::wstring default_install_dir();

// The program a command line starts: its first word, without its quotes
// ("\"C:\A B\UninstallOrvelund.exe\" --uninstall" gives C:\A B\UninstallOrvelund.exe). Empty
// when there is none or its opening quote is never closed.
std::wstring command_program(const std::wstring& command);

// The folder a run installs into unless --dir says otherwise. The copy that is the
// registered uninstaller of an installation (the file the installed-programs record's
// UninstallString starts: the same file, by volume and file id, whatever name either is
// reached by) repairs that installation in place, in the folder the record names it in
// (the parent of `registered_exe`, the program the UninstallString names), instead of
// installing a second copy beside it and moving the record away: also when the run was
// started by another name of that file in another folder (a hard link). Any other copy, and
// any copy when either file cannot be identified: `default_dir`.
std::wstring run_default_dir(const std::wstring& default_dir,
                             const std::filesystem::path& registered_exe,
                             const std::optional<FileIdentity>& running,
                             const std::optional<FileIdentity>& registered);

// run_default_dir with the facts of this run: the running program's identity, and the file
// the current user's record registers as the uninstaller.
std::wstring default_target_dir();
