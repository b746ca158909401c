// Helpers shared by the unit tests: scratch folders, files and pack fixtures.
#pragma once

#include "../../install/install_state.h"
#include "../../pack/pack_reader.h"
#include "../../tools/pack_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// A fresh, empty folder for one test, under the build tree (removed on the next run).
std::filesystem::path scratch_dir(const std::string& name);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytes_of(const std::string& text);
// An inflated entry's bytes as a plain byte vector, for comparisons.
std::vector<std::uint8_t> bytes_of(const EntryBytes& inflated);

// A pack held in memory with its parsed entries (the entries point into `bytes`).
struct MemoryPack {
    std::vector<std::uint8_t> bytes;
    std::vector<PackEntry> entries;
};
MemoryPack make_pack(const std::vector<PackSource>& sources);

// Options of an installation into `folder` that writes files only: no shortcut, no record.
InstallOptions files_only(const std::filesystem::path& folder);

} // namespace test_support
