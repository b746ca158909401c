/*
 * Measures the disk space an installation needs and tries, before the first write, the names it
 * will replace or create. The space side runs from volume_cluster_bytes and folders_to_create into
 * install_bytes_needed, with volume_free_bytes as the figure to set against it. The name checks
 * each return a pointer into the caller's vector, so that vector must stay alive and unchanged
 * while the result is used. first_kept_read_only has to come before first_file_in_use, which would
 * otherwise report a read-only file as one that cannot be replaced. Nothing is remembered between
 * calls.
 */
#include "install_checks.h"
#include "install_texts.h"

#include "../pack/entry_name.h"
#include "../toolkit/text_encoding.h"
#include "folder_rules.h"
#include "staged_file.h"

#include <windows.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The room left above a is compared with b, because a + b itself would already have wrapped by the
// time it could be tested.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

} // namespace

std::uint64_t install_bytes_needed(const std::vector<PlannedFile>& files, std::uint64_t cluster,
                                   std::uint64_t new_folders, std::uint64_t new_small_files) {
    // Zero would divide by zero below; with 1 the sizes are counted to the byte.
    if (cluster == 0)
        cluster = 1;
    // Rounds a size up to whole clusters: with 4096, 5000 bytes make 1 + 1 units, 8192 bytes, and
    // an empty file takes none. Adding cluster - 1 before dividing could wrap for a huge size.
    const auto taken = [cluster](std::uint64_t size) {
        const std::uint64_t units = size / cluster + (size % cluster != 0 ? 1 : 0);
        return units > std::numeric_limits<std::uint64_t>::max() / cluster
                   ? std::numeric_limits<std::uint64_t>::max()
                   : units * cluster;
    };
    std::uint64_t needed = install_space_margin;
    for (const PlannedFile& file : files) {
        if (file.skipped)
            continue;
        const std::uint64_t grows = taken(file.new_size);
        // With 4096-byte clusters, 10000 bytes over an existing 5000 add 12288 - 8192 = 4096; the
        // same file staged adds the full 12288.
        const std::uint64_t frees = file.exists && !file.staged ? taken(file.existing_size) : 0;
        // Besides leaving shrinking files out, this test keeps the unsigned subtraction from
        // wrapping.
        if (grows > frees)
            needed = saturating_add(needed, grows - frees);
    }
    for (std::uint64_t i = 0; i < new_folders; ++i)
        needed = saturating_add(needed, cluster);
    for (std::uint64_t i = 0; i < new_small_files; ++i)
        needed = saturating_add(needed, cluster);
    return needed;
}

std::uint64_t folders_to_create(const std::vector<PlannedFile>& files, const fs::path& folder) {
    // Each folder is looked at once, however many files it holds.
    std::set<std::wstring> seen;
    std::uint64_t made = 0;
    std::error_code ec;
    const auto add = [&](const fs::path& dir) {
        // The set is asked first, so the disk is read only for a folder not seen yet. A folder
        // that cannot be looked at counts as one to create, which errs towards asking for more
        // room.
        if (seen.insert(dir.native()).second && !fs::is_directory(dir, ec))
            ++made;
    };
    add(folder);
    for (const PlannedFile& file : files) {
        if (file.skipped)
            continue;
        // Comparing lengths is enough only because the files lie under the folder. For E:\Orvelund
        // and E:\Orvelund\a\b\c.txt it adds a\b, then a, and stops at the folder, which was added
        // above. The second condition ends the walk at a root, whose parent is itself.
        for (fs::path dir = file.path.parent_path();
             dir.native().size() > folder.native().size() && dir != dir.parent_path();
             dir = dir.parent_path())
            add(dir);
    }
    return made;
}

bool volume_cluster_bytes(const fs::path& folder, std::uint64_t& cluster) {
    const fs::path existing = nearest_existing_folder(folder);
    if (existing.empty())
        return false;
    // The root comes back with a closing backslash, so a mount folder D:\mnt gives D:\mnt\, one
    // longer than the path asked about; the other extra place is for the terminating zero.
    std::wstring root(existing.native().size() + 2, L'\0');
    if (!GetVolumePathNameW(existing.c_str(), root.data(), static_cast<DWORD>(root.size())))
        return false;
    root.resize(wcslen(root.c_str()));
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free_clusters, &clusters) ||
        sectors == 0 || bytes == 0)
        return false;
    // Widened before multiplying, as two 32-bit values could overflow; 8 sectors of 512 bytes give
    // 4096.
    cluster = static_cast<std::uint64_t>(sectors) * bytes;
    return true;
}

std::uint64_t megabytes_rounded_up(std::uint64_t bytes) {
    return bytes / 1000000 + (bytes % 1000000 != 0 ? 1 : 0);
}

std::uint64_t megabytes_rounded_down(std::uint64_t bytes) {
    return bytes / 1000000;
}

// The opposite roundings keep the message consistent: 1,500,000 needed with 1,400,000 free reads 2
// and 1, where rounding both down would show 1 and 1.
std::string no_space_error(std::uint64_t needed, std::uint64_t free) {
    return install_text::no_space_head + std::to_string(megabytes_rounded_up(needed)) +
           install_text::no_space_middle + std::to_string(megabytes_rounded_down(free)) +
           install_text::no_space_tail;
}

fs::path nearest_existing_folder(const fs::path& folder) {
    fs::path at = folder;
    while (!at.empty()) {
        std::error_code ec;
        if (fs::is_directory(at, ec))
            return at;
        const fs::path parent = at.parent_path();
        // A root is its own parent, so without this a path on an absent drive would loop forever.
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
    // The final path of each folder, asked once.
    std::map<std::wstring, std::wstring> folders;
    for (const PlannedFile& file : files) {
        if (file.skipped || !file.exists)
            continue;
        // Sharing nothing makes the open fail even when another program only reads the file. The
        // reparse flag opens a link itself, not its target.
        HANDLE handle = CreateFileW(file.path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            // Listed as a plain file, yet opened elsewhere: a link the system shows as a file
            // (Wine's symbolic links), never written through.
            const fs::path parent = file.path.parent_path();
            auto at = folders.find(parent.native());
            if (at == folders.end())
                at = folders.emplace(parent.native(), folder_final_path(parent)).first;
            // The handle must still be open for this question, and it is closed before either way
            // out.
            const bool own = is_named_in(handle, at->second, file.path.filename().native());
            CloseHandle(handle);
            if (!own)
                return &file;
            continue;
        }
        const DWORD error = GetLastError();
        // A file gone since the listing leaves nothing to replace, so it does not count.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return &file; // in use, read-only, no permission...: it could not be replaced
    }
    return nullptr;
}

const PlannedFile* first_kept_read_only(const std::vector<PlannedFile>& files) {
    for (const PlannedFile& file : files) {
        // The listing's attributes: only a file it found read-only is touched.
        if (file.skipped || !file.exists || (file.attributes & FILE_ATTRIBUTE_READONLY) == 0)
            continue;
        // Other attributes are kept: 0x21 becomes 0x20, while 0x01 alone becomes 0, for which
        // FILE_ATTRIBUTE_NORMAL stands. Files cleared before a refusal stay writable.
        DWORD cleared = file.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (cleared == 0)
            cleared = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileAttributesW(file.path.c_str(), cleared))
            return &file;
    }
    return nullptr;
}

const PlannedFile* first_taken_by_other(const std::vector<PlannedFile>& files) {
    for (const PlannedFile& file : files)
        if (!file.skipped && file.listed && !file.exists)
            return &file;
    return nullptr;
}

std::vector<CreationProbe> creation_probes(const std::vector<PlannedFile>& files,
                                           const fs::path& folder,
                                           const std::function<bool(const fs::path&)>& is_folder) {
    std::vector<CreationProbe> probes;
    // Each folder once: whether it exists, and whether it has its probe.
    std::set<std::wstring> probed;
    std::set<std::wstring> missing;
    // A folder in `probed` was found to exist before it was put there, so neither set needs the
    // disk asked again.
    const auto exists = [&](const fs::path& dir) {
        if (missing.count(dir.native()) != 0)
            return false;
        if (probed.count(dir.native()) != 0 || is_folder(dir))
            return true;
        missing.insert(dir.native());
        return false;
    };
    for (const PlannedFile& file : files) {
        if (file.skipped || file.staged || file.listed || file.path.empty())
            continue;
        // The highest name it creates: the file, or the first missing folder above it.
        fs::path created = file.path;
        fs::path parent = created.parent_path();
        // With only E:\Orvelund there, E:\Orvelund\a\b\c.txt climbs to a\b and then to a, so the
        // probe is E:\Orvelund\a, shown under the file's name. A later new file under the same
        // existing folder adds no second probe.
        while (parent.native().size() > folder.native().size() && parent != parent.parent_path() &&
               !exists(parent)) {
            created = parent;
            parent = parent.parent_path();
        }
        if (parent.native().size() < folder.native().size() || !exists(parent))
            continue; // the installation folder itself is made: everything in it is new
        if (probed.insert(parent.native()).second)
            probes.push_back({created, file.name});
    }
    return probes;
}

const CreationProbe* first_uncreatable(const std::vector<CreationProbe>& probes) {
    for (const CreationProbe& probe : probes) {
        // DELETE access is what delete-on-close requires, and CREATE_NEW never opens something
        // already there. A name meant for a folder is tried as a file too, and closing it frees
        // the name again.
        const HANDLE handle =
            CreateFileW(probe.path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            continue;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return &probe;
    }
    return nullptr;
}
