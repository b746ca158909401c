// The product's record in the current user's list of installed programs.
#pragma once

#include <cstdint>
#include <filesystem>

// Registry key of the record under HKEY_CURRENT_USER.
constexpr const wchar_t* uninstall_registry_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvelund";

void write_uninstall_registry(const std::filesystem::path& install_dir,
                              const std::filesystem::path& uninstaller,
                              const std::filesystem::path& launcher, std::uint64_t size_kib);
