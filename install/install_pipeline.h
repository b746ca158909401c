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
// Allocation failures and a failing mutex lock are not caught here.
bool perform_install(const std::vector<PackEntry>& entries, const InstallOptions& options,
                     InstallState* state);

// Full path of the running executable.
std::filesystem::path get_exe_path();

// True for a pack entry name that must never become a file: one holding "..", a rooted or
// absolute name ("/x", "\x", "//server/share/x"), a drive ("C:x") or any colon (a stream).
// Such entries are passed over without a trace.
bool is_skipped_entry_name(const std::string& name);

// The bar's value after `written` of `total` raw bytes are on disk: 0.05 to 0.90.
float extraction_progress(std::uint64_t written, std::uint64_t total);

// Writes `bytes` to `target` (created or truncated) with one write. False when the file
// cannot be opened, or cannot be written or closed completely (a full disk, for example).
bool write_entry_file(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes);
