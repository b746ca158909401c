#include "install_folder.h"

#include "folder_identity.h"
#include "folder_rules.h"

#include <windows.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The last element of a path, or empty when the path ends in a separator or is only a
// drive or a root.
std::wstring last_component(const std::wstring& path) {
    if (path.empty() || is_separator(path.back()))
        return {};
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == L':')
        start = 2; // "E:" names a drive, not a folder
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring::npos && separator + 1 > start)
        start = separator + 1;
    return path.substr(start);
}

bool usable(const std::wstring& folder, FolderContents contents) {
    return contents == FolderContents::missing || contents == FolderContents::installation ||
           contents == FolderContents::owned || contents == FolderContents::not_a_folder ||
           (contents == FolderContents::empty && may_use_empty_folder(folder));
}

// Appends the entries below `folder` (names relative to the top, '\' separated) to `tree`,
// descending into no link (nor into any folder unless `deep`). False when a folder cannot be
// read or `limit` entries are passed.
bool list_tree(const std::wstring& folder, const std::wstring& relative,
               std::vector<ListedEntry>& tree, std::size_t limit, bool deep) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        ListedEntry entry;
        entry.name = relative.empty() ? name : relative + L"\\" + name;
        entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                     (data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0));
        tree.push_back(entry);
        if (tree.size() > limit)
            ok = false;
        else if (deep && entry.directory && !entry.link)
            ok = list_tree(folder + L"\\" + name, entry.name, tree, limit, deep);
    } while (ok && FindNextFileW(find, &data));
    if (ok && GetLastError() != ERROR_NO_MORE_FILES)
        ok = false;
    FindClose(find);
    return ok;
}

// The version-information calls, from the system folder only: an installer runs from
// download folders, where a planted version.dll would otherwise be loaded in their place.
struct VersionCalls {
    using SizeCall = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoCall = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryCall = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    SizeCall size = nullptr;
    InfoCall info = nullptr;
    QueryCall query = nullptr;
};

const VersionCalls& version_calls() {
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
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
             translations[0].code_page, name);
    wchar_t* value = nullptr;
    if (!version_calls().query(block.data(), query, reinterpret_cast<void**>(&value), &size) ||
        value == nullptr)
        return {};
    return std::wstring(value, wcsnlen(value, size));
}

} // namespace

std::wstring with_product_folder(const std::wstring& picked) {
    if (picked.empty())
        return {};
    if (last_component(picked) == product_folder_name)
        return picked;
    std::wstring result = picked;
    if (result.back() != L'\\')
        result += L'\\';
    result += product_folder_name;
    return result;
}

bool is_product_setup_program(const fs::path& file) {
    const VersionCalls& calls = version_calls();
    if (calls.size == nullptr || calls.info == nullptr || calls.query == nullptr)
        return false;
    DWORD ignored = 0;
    const DWORD size = calls.size(file.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<unsigned char> block(size);
    if (!calls.info(file.c_str(), 0, size, block.data()))
        return false;
    return version_string(block, L"ProductName") == L"Orvelund" &&
           version_string(block, L"FileDescription") == L"Orvelund Installer";
}

FolderContents folder_contents(const fs::path& folder,
                               const std::vector<std::wstring>& pack_paths) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FolderContents::missing
                   : FolderContents::other; // cannot tell: not ours to use
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return FolderContents::not_a_folder;
    const std::optional<FileIdentity> identity = file_identity(folder);
    if (!identity || is_protected_folder(*identity))
        return FolderContents::other;
    if (is_owned_folder(*identity))
        return FolderContents::owned;
    std::vector<ListedEntry> tree;
    if (is_product_setup_program(folder / uninstaller_file_name)) {
        // The product's uninstaller at the top decides: its top is all the rule needs, however
        // many saves and settings the game has written since.
        if (!list_tree(folder.wstring(), L"", tree, SIZE_MAX, false))
            return FolderContents::other;
        return is_earlier_installation(tree, true, pack_paths) ? FolderContents::installation
                                                               : FolderContents::other;
    }
    // More entries than the pack has files and folders cannot all be the pack's.
    if (!list_tree(folder.wstring(), L"", tree, 2 * pack_paths.size() + 8, true))
        return FolderContents::other;
    if (holds_only_product_own_names(tree))
        return FolderContents::empty;
    return is_earlier_installation(tree, false, pack_paths) ? FolderContents::installation
                                                            : FolderContents::other;
}

bool takes_ownership(FolderContents contents) {
    return contents == FolderContents::missing || contents == FolderContents::empty ||
           contents == FolderContents::owned;
}

std::wstring owned_install_folder(const std::wstring& folder,
                                  const std::function<FolderContents(const std::wstring&)>& look) {
    if (usable(folder, look(folder)))
        return folder;
    const std::wstring own = with_product_folder(folder);
    if (own == folder)
        return {};
    if (usable(own, look(own)))
        return own;
    return {};
}
