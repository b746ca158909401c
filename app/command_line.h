// The installer's command line: options, grammar and the default installation folder.
#pragma once

#include "../install/install_state.h"

#include <filesystem>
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
