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
// The folder actually used is decided once, at the start (see full_install_path); it goes to
// `state->install_dir` and, when `used_folder` is not null, to `*used_folder` as soon as it
// is decided, also when a later step fails. Allocation failures and a failing mutex lock are
// not caught here.
bool perform_install(const std::vector<PackEntry>& entries, const InstallOptions& options,
                     InstallState* state, std::filesystem::path* used_folder = nullptr);

// The full path of an installation folder as the system forms it (GetFullPathNameW): a
// relative folder is taken from the current folder, a rooted one ("\x") from the current
// drive, and trailing spaces and dots of the last component are dropped. Empty when
// `target_dir` is empty or no full path can be formed.
std::wstring full_install_path(const std::wstring& target_dir);

// Full path of the running executable.
std::filesystem::path get_exe_path();

// True for a pack entry name that must never become a file. Such entries are passed over
// without a trace (no status, no file, no progress); their raw size still counts in the
// total. The rule, on the name's bytes and again on its wide form (the file name used):
// - it holds ".." anywhere;
// - it is rooted or absolute ("/x", "\\x", "//server/share/x") or holds any colon (a drive
//   such as "C:x", or a stream);
// - it holds a zero byte (the system would cut the name there);
// - one of its components ('/' and '\\' both separate) is a reserved device name: CON, PRN,
//   AUX, NUL, COM1-COM9, LPT1-LPT9, or COM/LPT with the superscript digits U+00B9, U+00B2,
//   U+00B3; in any case of its letters, alone or before a dot ("aux.txt", "nul.tar.gz"), with
//   or without spaces before that dot ("con .txt").
bool is_skipped_entry_name(const std::string& name);

// The size an entry adds to the installation's total: its raw size, capped at the largest
// entry the reader inflates, so that no sum of them can wrap.
std::uint64_t counted_size(const PackEntry& entry);

// The bar's value after `written` of `total` raw bytes are on disk: 0.05 to 0.90 (a written
// sum above the total counts as the total).
float extraction_progress(std::uint64_t written, std::uint64_t total);

// Writes `size` bytes to `target` (created or truncated), in pieces of 1 MiB. False when the
// file cannot be opened, or cannot be written or closed completely (a full disk, for
// example); a file that failed part-way is left as far as it came.
bool write_entry_file(const std::filesystem::path& target, const std::uint8_t* bytes,
                      std::size_t size);

// True when `copy` is a regular file of exactly `source_size` bytes (the uninstaller copy
// came through whole).
bool is_complete_copy(const std::filesystem::path& copy, std::uintmax_t source_size);
