// Desktop and Start-menu shortcuts to the installed launcher.
#pragma once

#include <filesystem>
#include <vector>

// <desktop>\Orvelund.lnk, or empty when the desktop folder is unknown.
std::filesystem::path desktop_shortcut_path();
// <programs>\Orvelund\Orvelund.lnk, or empty when the programs folder is unknown.
std::filesystem::path start_menu_shortcut_path();

// Writes a shell link; COM must be initialised on the calling thread.
void create_shortcut(const std::filesystem::path& shortcut, const std::filesystem::path& target,
                     const std::filesystem::path& working_dir, const std::filesystem::path& icon);

// Writes the same shell link to each of `shortcuts`, in order, from one shell-link object
// (COM must be initialised on the calling thread). One that cannot be saved does not keep
// the others from being saved.
void create_shortcuts(const std::vector<std::filesystem::path>& shortcuts,
                      const std::filesystem::path& target, const std::filesystem::path& working_dir,
                      const std::filesystem::path& icon);

// True when a shell link can name `target`: its path fits MAX_PATH with its terminating zero
// (a longer one is stored empty, a shortcut that starts nothing).
bool shortcut_can_name(const std::filesystem::path& target);
