#include "folder_rules.h"

#include <windows.h>

#include <algorithm>

namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The path names that `pack_paths` puts into a folder: every file and every folder above one.
bool is_pack_name(const ListedEntry& entry, const std::vector<std::wstring>& pack_paths) {
    if (entry.link)
        return false;
    for (const std::wstring& path : pack_paths) {
        if (!entry.directory) {
            if (same_name_ignoring_case(entry.name, path))
                return true;
            continue;
        }
        if (path.size() > entry.name.size() && is_separator(path[entry.name.size()]) &&
            same_name_ignoring_case(entry.name, path.substr(0, entry.name.size())))
            return true;
    }
    return false;
}

} // namespace

bool same_name_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool is_earlier_installation(const std::vector<ListedEntry>& tree, bool uninstaller_is_product,
                             const std::vector<std::wstring>& pack_paths) {
    if (tree.empty())
        return false;
    if (uninstaller_is_product) {
        for (const ListedEntry& e : tree)
            if (!e.directory && !e.link && same_name_ignoring_case(e.name, uninstaller_file_name))
                return true;
    }
    return std::all_of(tree.begin(), tree.end(),
                       [&](const ListedEntry& e) { return is_pack_name(e, pack_paths); });
}

bool holds_launcher(const std::vector<ListedEntry>& top) {
    for (const ListedEntry& e : top)
        if (!e.directory && !e.link && same_name_ignoring_case(e.name, launcher_file_name))
            return true;
    return false;
}

bool holds_only_uninstaller(const std::vector<ListedEntry>& top) {
    return top.empty() || (top.size() == 1 && !top[0].directory && !top[0].link &&
                           same_name_ignoring_case(top[0].name, uninstaller_file_name));
}

bool holds_installation(const std::vector<ListedEntry>& top) {
    return holds_launcher(top) || (!top.empty() && holds_only_uninstaller(top));
}

bool may_use_empty_folder(const std::wstring& folder) {
    std::wstring name = folder;
    if (name.empty() || is_separator(name.back()))
        return false;
    const std::size_t separator = name.find_last_of(L"\\/:");
    if (separator != std::wstring::npos)
        name = name.substr(separator + 1);
    return same_name_ignoring_case(name, product_folder_name);
}
