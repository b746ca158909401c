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
    // The uninstaller itself proves an installation only by its version block (the caller's
    // `uninstaller_is_product`); the product's other own names are its traces.
    if (!entry.directory && is_product_own_name(entry.name) &&
        !same_name_ignoring_case(entry.name, uninstaller_file_name))
        return true;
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

std::wstring retired_uninstaller_name(unsigned long process_id) {
    return L"UninstallOrvelund-" + std::to_wstring(process_id) + L".exe";
}

bool is_retired_uninstaller_name(const std::wstring& name) {
    const std::wstring head = L"UninstallOrvelund-";
    const std::wstring tail = L".exe";
    if (name.size() <= head.size() + tail.size() ||
        !same_name_ignoring_case(name.substr(0, head.size()), head) ||
        !same_name_ignoring_case(name.substr(name.size() - tail.size()), tail))
        return false;
    const std::wstring digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return digits.size() <= 10 && std::all_of(digits.begin(), digits.end(),
                                              [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool is_product_own_name(const std::wstring& top_name) {
    return same_name_ignoring_case(top_name, uninstaller_file_name) ||
           same_name_ignoring_case(top_name, uninstaller_partial_name) ||
           same_name_ignoring_case(top_name, owner_record_file_name) ||
           is_retired_uninstaller_name(top_name);
}

bool holds_only_product_own_names(const std::vector<ListedEntry>& tree) {
    return std::all_of(tree.begin(), tree.end(), [](const ListedEntry& e) {
        return !e.directory && !e.link && is_product_own_name(e.name) &&
               !same_name_ignoring_case(e.name, uninstaller_file_name);
    });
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
