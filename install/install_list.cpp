#include "install_list.h"

#include "../pack/entry_name.h"
#include "../toolkit/text_encoding.h"
#include "folder_rules.h"
#include "own_names.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// The key under which Windows sees a name as the same one: upper case, locale-independent.
std::wstring name_key(const std::wstring& name) {
    if (name.empty())
        return name;
    std::wstring key(name.size(), L'\0');
    // The length is passed explicitly, so no terminating zero is mapped or counted and a buffer as
    // long as the name is enough.
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(),
                                     static_cast<int>(name.size()), key.data(),
                                     static_cast<int>(key.size()), nullptr, nullptr, 0);
    if (length <= 0)
        return name;
    key.resize(static_cast<std::size_t>(length));
    return key;
}

std::wstring parent_of(const std::wstring& relative) {
    const std::size_t separator = relative.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : relative.substr(0, separator);
}

// The folders below the top that `paths` (relative, '\' separated) write into, every level
// of each, by key.
std::unordered_set<std::wstring> folders_written(const std::vector<std::wstring>& paths) {
    std::unordered_set<std::wstring> wanted;
    for (const std::wstring& path : paths) {
        for (std::wstring parent = parent_of(path); !parent.empty(); parent = parent_of(parent)) {
            if (!wanted.insert(name_key(parent)).second)
                break; // its parents are in already
        }
    }
    return wanted;
}

// One listing under way: which folders it enters, how far it goes, what it found.
struct Listing {
    const std::vector<std::wstring>& written;
    std::optional<std::unordered_set<std::wstring>> wanted; // worked out at the first folder
    FolderListing reach;
    std::size_t limit;
    std::vector<FoundFile>& found;
};

bool enters(Listing& listing, const FoundFile& file) {
    if ((file.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        is_link(file.attributes, file.reparse_tag))
        return false;
    if (listing.reach == FolderListing::every_folder)
        return true;
    if (!listing.wanted)
        listing.wanted = folders_written(listing.written);
    return listing.wanted->count(name_key(file.name)) != 0;
}

// Lists `folder` (whose path under the top is `relative`) into the listing, and the folders
// in it that the listing enters. False when this folder cannot be read, or a folder below it
// when every folder is listed (the listing goes on with the others), or more than the limit
// of entries are met (the listing stops there).
bool list_level(const std::wstring& folder, const std::wstring& relative, Listing& listing) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    std::vector<std::wstring> below;
    bool ok = true;
    bool over = false;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FoundFile file;
        file.name = relative.empty() ? name : relative + L"\\" + name;
        file.attributes = data.dwFileAttributes;
        file.reparse_tag =
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
        file.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (enters(listing, file))
            below.push_back(name);
        listing.found.push_back(std::move(file));
        over = listing.found.size() > listing.limit;
    } while (!over && FindNextFileW(find, &data));
    if (over || GetLastError() != ERROR_NO_MORE_FILES)
        ok = false;
    FindClose(find);
    for (std::size_t i = 0; !over && i < below.size(); ++i) {
        if (!list_level(folder + L"\\" + below[i],
                        relative.empty() ? below[i] : relative + L"\\" + below[i], listing) &&
            listing.reach == FolderListing::every_folder)
            ok = false;
        over = listing.found.size() > listing.limit;
    }
    return ok;
}

} // namespace

std::vector<PlannedFile> install_list(const std::vector<PackEntry>& entries) {
    std::vector<PlannedFile> files;
    files.reserve(entries.size() + 1);
    for (const PackEntry& entry : entries) {
        PlannedFile file;
        file.name = entry.name;
        file.entry = &entry;
        file.new_size = entry.raw_size;
        // Never a pack file where the product keeps its own (its uninstaller, the record).
        file.skipped =
            is_skipped_entry_name(entry.name) || product_own_entry(entry.name).own != nullptr;
        if (!file.skipped) {
            file.relative = orvelund::to_wide(entry.name);
            std::replace(file.relative.begin(), file.relative.end(), L'/', L'\\');
        }
        files.push_back(std::move(file));
    }
    PlannedFile uninstaller;
    uninstaller.name = orvelund::to_utf8(uninstaller_file_name);
    uninstaller.relative = uninstaller_file_name;
    uninstaller.staged = true;
    files.push_back(std::move(uninstaller));
    return files;
}

std::vector<std::wstring> written_entry_paths(const std::vector<PlannedFile>& files) {
    std::vector<std::wstring> paths;
    paths.reserve(files.size());
    for (const PlannedFile& file : files)
        if (file.entry != nullptr && !file.skipped)
            paths.push_back(file.relative);
    return paths;
}

bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag) {
    // A reparse point whose tag is no name surrogate still counts as an ordinary file or folder,
    // so such a folder is entered.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

void mark_found(std::vector<PlannedFile>& files, const std::vector<FoundFile>& found) {
    if (found.empty())
        return; // a new folder: nothing to look up
    std::unordered_map<std::wstring, const FoundFile*> by_key;
    by_key.reserve(found.size());
    // The map points into `found`, which must not change meanwhile; of two names with the same
    // key, the first one listed is kept.
    for (const FoundFile& f : found)
        by_key.emplace(name_key(f.name), &f);
    for (PlannedFile& file : files) {
        if (file.skipped)
            continue;
        const auto at = by_key.find(name_key(file.relative));
        if (at == by_key.end())
            continue;
        const FoundFile& f = *at->second;
        file.listed = true;
        file.attributes = f.attributes;
        file.reparse_tag = f.reparse_tag;
        // A folder or link under a planned name leaves the file listed but not existing, with an
        // existing size of 0.
        file.exists =
            (f.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !is_link(f.attributes, f.reparse_tag);
        file.existing_size = file.exists ? f.size : 0;
    }
}

bool list_install_folder(const fs::path& folder, const std::vector<std::wstring>& written_paths,
                         FolderListing reach, std::size_t limit, std::vector<FoundFile>& found) {
    Listing listing{written_paths, std::nullopt, reach, limit, found};
    return list_level(folder.wstring(), L"", listing);
}

std::vector<FoundFile> list_found_files(const fs::path& folder,
                                        const std::vector<PlannedFile>& files) {
    std::vector<std::wstring> written;
    written.reserve(files.size());
    for (const PlannedFile& file : files)
        if (!file.skipped)
            written.push_back(file.relative);
    std::vector<FoundFile> found;
    list_install_folder(folder, written, FolderListing::written_folders, SIZE_MAX, found);
    return found;
}

void place_in_folder(std::vector<PlannedFile>& files, const fs::path& folder, const fs::path& exe,
                     const std::vector<FoundFile>* listing) {
    for (PlannedFile& file : files)
        if (!file.skipped)
            file.path = folder / file.relative;
    if (listing != nullptr)
        mark_found(files, *listing);
    else
        mark_found(files, list_found_files(folder, files));

    PlannedFile& uninstaller = files.back();
    std::error_code ec;
    const std::uintmax_t exe_size = fs::file_size(exe, ec);
    uninstaller.new_size = ec ? 0 : exe_size;
    // Run from the installed uninstaller itself, the file is already in place.
    if (uninstaller.listed) {
        const bool same = fs::equivalent(exe, uninstaller.path, ec) && !ec;
        uninstaller.skipped = same;
    }
}
