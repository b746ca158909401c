#include "install_checks.h"

#include "../pack/entry_name.h"
#include "../toolkit/text_encoding.h"
#include "folder_rules.h"

#include <windows.h>

#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

} // namespace

std::uint64_t install_bytes_needed(const std::vector<PlannedFile>& files) {
    std::uint64_t needed = install_space_margin;
    for (const PlannedFile& file : files) {
        if (!file.skipped && file.new_size > file.existing_size)
            needed = saturating_add(needed, file.new_size - file.existing_size);
    }
    return needed;
}

std::uint64_t megabytes_rounded_up(std::uint64_t bytes) {
    return bytes / 1000000 + (bytes % 1000000 != 0 ? 1 : 0);
}

std::uint64_t megabytes_rounded_down(std::uint64_t bytes) {
    return bytes / 1000000;
}

std::string no_space_error(std::uint64_t needed, std::uint64_t free) {
    return "Diske nepakanka vietos (reikia " + std::to_string(megabytes_rounded_up(needed)) +
           " MB, laisva " + std::to_string(megabytes_rounded_down(free)) + " MB): ";
}

fs::path nearest_existing_folder(const fs::path& folder) {
    fs::path at = folder;
    while (!at.empty()) {
        std::error_code ec;
        if (fs::is_directory(at, ec))
            return at;
        const fs::path parent = at.parent_path();
        if (parent == at)
            break;
        at = parent;
    }
    return fs::path();
}

bool volume_free_bytes(const fs::path& folder, std::uint64_t& free) {
    const fs::path existing = nearest_existing_folder(folder);
    if (existing.empty())
        return false;
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr))
        return false;
    free = available.QuadPart;
    return true;
}

bool is_in_use_error(unsigned long error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

const PlannedFile* first_file_in_use(const std::vector<PlannedFile>& files) {
    for (const PlannedFile& file : files) {
        if (file.skipped || !file.exists)
            continue;
        HANDLE handle = CreateFileW(file.path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            continue;
        }
        if (is_in_use_error(GetLastError()))
            return &file;
    }
    return nullptr;
}
