// A listing of a payload folder, which the build compares to decide whether to pack again.
#pragma once

#include <filesystem>
#include <string>

// One line per item under the folder (kind, size, modification and change times, file id,
// name, link target), sorted; any added, removed, renamed or rewritten item changes it,
// also a rewrite that keeps the old size and restores the old modification time.
std::string payload_listing(const std::filesystem::path& folder);
