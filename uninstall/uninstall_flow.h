// Removing an installation: shortcuts, registration and (deferred) the installation folder.
#pragma once

#include <filesystem>
#include <vector>

// Asks for confirmation, removes the shortcuts and the registration and schedules the
// removal of the installation folder that holds the running uninstaller.
void run_uninstall();

// The user's profile and the shell's known folders that an uninstall must never remove
// (desktop, documents, downloads, program files, Windows, application data, programs...),
// as the shell resolves them now; folders it cannot resolve are left out.
std::vector<std::filesystem::path> protected_known_folders();
