// One installation from start to end: folder, files, uninstaller, shortcuts, registration.
#pragma once

#include "../pack/pack_reader.h"
#include "install_state.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Performs the installation described by `options`. `state` may be null (the silent run);
// otherwise every step is reported through it. Returns true when the installation completed.
// Entries whose names the installer skips (is_skipped_entry_name, pack/entry_name.h) are
// passed over without a trace (no status, no file, no progress); their raw size still counts
// in the total.
// The folder actually used is decided once, at the start (see full_install_path); it goes to
// `state->install_dir` and, when `used_folder` is not null, to `*used_folder` as soon as it
// is decided, also when a later step fails. Allocation failures and a failing mutex lock are
// not caught here.
bool perform_install(const std::vector<PackEntry>& entries, const InstallOptions& options,
                     InstallState* state, std::filesystem::path* used_folder = nullptr);

// The full path of an installation folder as the system forms it (GetFullPathNameW): a
// relative folder is taken from the current folder, a rooted one ("\x") from the current
// drive, trailing spaces and dots of the last component are dropped, and a surrogate without
// its pair becomes U+FFFD (as the setup screen's UTF-8 field has it). Empty when
// `target_dir` is empty or no full path can be formed.
std::wstring full_install_path(const std::wstring& target_dir);

// The size an entry adds to the installation's total: its raw size, capped at the largest
// entry the reader inflates, so that no sum of them can wrap.
std::uint64_t counted_size(const PackEntry& entry);

// The bar's value after `written` of `total` raw bytes are on disk: 0.05 to 0.90 (a written
// sum above the total counts as the total).
float extraction_progress(std::uint64_t written, std::uint64_t total);

// Writes `size` bytes to `target`, in pieces of 1 MiB: created as new when `as_new` (nothing
// of that name was there when the folder was listed; a file that has appeared since is
// replaced all the same), otherwise created or replaced. False when the file cannot be
// opened, or cannot be written or closed completely (a full disk, for example); a file that
// failed part-way is left as far as it came.
bool write_entry_file(const std::filesystem::path& target, const std::uint8_t* bytes,
                      std::size_t size, bool as_new = false);

// True when `copy` is a regular file of exactly `source_size` bytes (the uninstaller copy
// came through whole).
bool is_complete_copy(const std::filesystem::path& copy, std::uintmax_t source_size);
