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

// The name a link is written under beside its place before it is moved over the link there
// (`<link>.new`): a stopped installation leaves the earlier link whole, never an empty one.
std::filesystem::path link_being_written(const std::filesystem::path& shortcut);

// Whether what is found under a link_being_written name (its attributes, or
// INVALID_FILE_ATTRIBUTES for nothing) is a leftover of the product's own to delete: a plain
// file, never a folder or a link.
bool is_leftover_link_copy(unsigned long attributes);

// Deletes a leftover link_being_written of `shortcut` (a stopped installation's), if any.
void remove_leftover_link_copy(const std::filesystem::path& shortcut);

// True when a shell link can name `target`: its path fits MAX_PATH with its terminating zero
// (a longer one is stored empty, a shortcut that starts nothing).
bool shortcut_can_name(const std::filesystem::path& target);
