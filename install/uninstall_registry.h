// The product's record in the current user's list of installed programs.
#pragma once

#include "install_list.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Registry key of the record under HKEY_CURRENT_USER.
constexpr const wchar_t* uninstall_registry_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvelund";

// Writes (or rewrites) the record's ten values. Failures are silent: the record is a
// convenience, not a condition of a working installation.
void write_uninstall_registry(const std::filesystem::path& install_dir,
                              const std::filesystem::path& uninstaller,
                              const std::filesystem::path& launcher, std::uint64_t size_kib);

// What the installation takes, in whole KiB (rounded down), as "EstimatedSize" gives it:
// every file of `files` that is written (entries the installer skips are not), the
// uninstaller copy also when it is already in place (run from the installed uninstaller),
// and the ownership record of `record_bytes` (0 when the folder has none).
std::uint64_t installed_size_kib(const std::vector<PlannedFile>& files, std::uint64_t record_bytes);

// "EstimatedSize": the size in KiB, at least 1024 (1 MiB), cut to its low 32 bits.
std::uint32_t estimated_size_value(std::uint64_t size_kib);

// "UninstallString": the uninstaller's path in double quotes, then " --uninstall".
std::wstring uninstall_command(const std::filesystem::path& uninstaller);

// The record's "InstallLocation" as written; empty when there is no record or no such value.
std::wstring registered_install_location();

// Deletes the record with all its values (nothing else under HKEY_CURRENT_USER).
void delete_uninstall_registry();

// One value of the record, as stored.
struct RegistryValue {
    std::wstring name;
    unsigned long type = 0;
    std::vector<unsigned char> data;
};

// Every value of the record as it is now; empty when there is no record or it cannot be read
// whole.
std::vector<RegistryValue> saved_uninstall_registry();

// Writes the record again with exactly these values; false when any could not be written.
bool restore_uninstall_registry(const std::vector<RegistryValue>& values);
