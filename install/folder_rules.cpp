#include "folder_rules.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// The path names that `pack_paths` puts into a folder: every file and every folder above one.
bool is_pack_name(const ListedEntry& entry, const std::vector<std::wstring>& pack_paths) {
    // A link is refused even under a pack file's name, because what it leads to may lie outside
    // the folder.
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
        // A folder matches when a pack path starts with its whole name and a separator comes next.
        // For "launcher_assets\fonts\a.ttf", the folder "launcher_assets" matches at index 15, but
        // "launcher" does not, since index 8 holds '_'. The size test keeps that index inside the
        // path.
        if (path.size() > entry.name.size() && is_separator(path[entry.name.size()]) &&
            same_name_ignoring_case(entry.name, path.substr(0, entry.name.size())))
            return true;
    }
    return false;
}

// The version-information calls, from the system folder only: an installer runs from
// download folders, where a planted version.dll would otherwise be loaded in their place.
struct VersionCalls {
    using SizeCall = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoCall = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryCall = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    // Each pointer stays null when the library or its export is missing, so all three must be
    // checked before version_string is called.
    SizeCall size = nullptr;
    InfoCall info = nullptr;
    QueryCall query = nullptr;
};

const VersionCalls& version_calls() {
    // Filled once, on the first call. The library is never freed, which keeps the pointers valid
    // for the rest of the process.
    static const VersionCalls calls = [] {
        VersionCalls c;
        if (HMODULE dll = LoadLibraryExW(L"version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            c.size = reinterpret_cast<VersionCalls::SizeCall>(
                reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoSizeW")));
            c.info = reinterpret_cast<VersionCalls::InfoCall>(
                reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoW")));
            c.query = reinterpret_cast<VersionCalls::QueryCall>(
                reinterpret_cast<void*>(GetProcAddress(dll, "VerQueryValueW")));
        }
        return c;
    }();
    return calls;
}

// Reads one named string from a loaded version block, using the block's first translation only.
// The query returns pointers into `block`, so the text is copied out before returning. A missing
// translation or name gives an empty string.
std::wstring version_string(const std::vector<unsigned char>& block, const wchar_t* name) {
    struct Translation {
        WORD language;
        WORD code_page;
    };
    Translation* translations = nullptr;
    UINT size = 0;
    if (!version_calls().query(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation))
        return {};
    wchar_t query[64];
    // Language 0x0409 with code page 0x04b0 gives "\StringFileInfo\040904b0\ProductName". The
    // longest name asked for here, "FileDescription", makes 40 characters, which fits the buffer.
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
             translations[0].code_page, name);
    wchar_t* value = nullptr;
    if (!version_calls().query(block.data(), query, reinterpret_cast<void**>(&value), &size) ||
        value == nullptr)
        return {};
    // For a string value the size counts characters and may include the terminator; stopping at
    // the terminator keeps it out of the result, which is later compared with ==.
    return std::wstring(value, wcsnlen(value, size));
}

} // namespace

bool same_name_ignoring_case(const std::wstring& a, const std::wstring& b) {
    // Ordinal comparison does not depend on the user's language. A failed call returns 0, which is
    // not CSTR_EQUAL, so failure reads as "different".
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

namespace {

bool same_text_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool is_retired_uninstaller_name(const std::wstring& name) {
    return std::any_of(std::begin(product_own_names), std::end(product_own_names),
                       [&](const OwnName& own) {
                           return own.role == OwnNameRole::retired_uninstaller &&
                                  is_own_name(name, own, same_text_ignoring_case);
                       });
}

bool is_product_own_name(const std::wstring& top_name) {
    return std::any_of(
        std::begin(product_own_names), std::end(product_own_names),
        [&](const OwnName& own) { return is_own_name(top_name, own, same_text_ignoring_case); });
}

bool holds_only_product_own_names(const std::vector<ListedEntry>& tree,
                                  bool uninstaller_is_product) {
    return std::all_of(tree.begin(), tree.end(), [&](const ListedEntry& e) {
        return !e.directory && !e.link && is_product_own_name(e.name) &&
               (uninstaller_is_product || !same_name_ignoring_case(e.name, uninstaller_file_name));
    });
}

bool is_earlier_installation(const std::vector<ListedEntry>& tree, bool uninstaller_is_product,
                             const std::vector<std::wstring>& pack_paths) {
    // all_of is true for an empty range, so without this test an empty folder would count as an
    // installation.
    if (tree.empty())
        return false;
    // The flag alone is not enough: the listing must also show the uninstaller as a regular file
    // at the top. Otherwise the stricter rule below decides, where a single foreign entry is
    // enough to refuse the folder.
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
    // holds_only_uninstaller accepts an empty listing, so emptiness is excluded here; a folder
    // with nothing in it is no installation.
    return holds_launcher(top) || (!top.empty() && holds_only_uninstaller(top));
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

std::wstring last_component(const std::wstring& path) {
    if (path.empty() || is_separator(path.back()))
        return {};
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == L':')
        start = 2; // "E:" names a drive, not a folder
    const std::size_t separator = path.find_last_of(L"\\/");
    // "C:\Games\Orvelund" has its last separator at index 8, so the component starts at 9. Without
    // a separator the start stays after the drive: "E:Orvelund" gives "Orvelund" and "E:" gives
    // nothing.
    if (separator != std::wstring::npos && separator + 1 > start)
        start = separator + 1;
    return path.substr(start);
}

bool is_product_folder(const std::wstring& path) {
    return same_name_ignoring_case(last_component(path), product_folder_name);
}

std::wstring append_product_folder(const std::wstring& folder) {
    std::wstring result = folder;
    if (!result.empty() && result.back() != L'\\')
        result += L'\\';
    return result + product_folder_name;
}

std::wstring with_product_folder(const std::wstring& folder) {
    // Applying this twice changes nothing more: "D:\Games" becomes "D:\Games\Orvelund", whose last
    // component then matches.
    if (folder.empty() || is_product_folder(folder))
        return folder;
    return append_product_folder(folder);
}

bool is_product_setup_program(const std::filesystem::path& file) {
    const VersionCalls& calls = version_calls();
    if (calls.size == nullptr || calls.info == nullptr || calls.query == nullptr)
        return false;
    DWORD ignored = 0;
    const DWORD size = calls.size(file.c_str(), &ignored);
    // Zero means no version data could be found, for instance because the file does not exist, so
    // callers need not check for the file first.
    if (size == 0)
        return false;
    std::vector<unsigned char> block(size);
    if (!calls.info(file.c_str(), 0, size, block.data()))
        return false;
    // Unlike file names, these strings must match exactly, letter case included. A string that
    // could not be read comes back empty and fails the comparison.
    return version_string(block, L"ProductName") == L"Orvelund" &&
           version_string(block, L"FileDescription") == L"Orvelund Installer";
}
