#include "removal_safety.h"

#include <windows.h>

#include <cstddef>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A path text split into its root and its folder names, as Windows resolves it.
struct FolderName {
    bool absolute = false;
    std::wstring root;               // "C:" or "\\server\share"
    std::vector<std::wstring> parts; // the names below the root
};

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::wstring> split_names(const std::wstring& text) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring name = text.substr(start, end - start);
        if (name == L"..") {
            if (!names.empty())
                names.pop_back();
        } else if (name != L".") {
            // Windows drops trailing dots and spaces of a name: "Users." is "Users".
            while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
                name.pop_back();
            if (!name.empty())
                names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

FolderName parse_folder(const fs::path& path) {
    std::wstring text = path.wstring();
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    if (starts_with(text, L"\\\\?\\UNC\\"))
        text = L"\\\\" + text.substr(8);
    else if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        text = text.substr(4);

    FolderName folder;
    if (starts_with(text, L"\\\\")) {
        std::vector<std::wstring> names = split_names(text.substr(2));
        folder.absolute = !names.empty();
        folder.root = L"\\\\";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i < 2)
                folder.root += (i == 0 ? L"" : L"\\") + names[i];
            else
                folder.parts.push_back(names[i]);
        }
        return folder;
    }
    const bool drive =
        text.size() >= 2 && text[1] == L':' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
    if (!drive)
        return folder; // relative, or rooted without a drive: not absolute
    const std::wstring rest = text.substr(2);
    folder.absolute = rest.empty() || rest[0] == L'\\';
    folder.root = text.substr(0, 2);
    folder.parts = split_names(rest);
    return folder;
}

// True when `outer` is `inner` or one of the folders above it.
bool is_same_or_above(const FolderName& outer, const FolderName& inner) {
    if (!outer.absolute || !inner.absolute || !equal_ignoring_case(outer.root, inner.root))
        return false;
    if (outer.parts.size() > inner.parts.size())
        return false;
    for (std::size_t i = 0; i < outer.parts.size(); ++i)
        if (!equal_ignoring_case(outer.parts[i], inner.parts[i]))
            return false;
    return true;
}

} // namespace

bool is_protected_folder(const fs::path& folder, const std::vector<fs::path>& protected_folders) {
    const FolderName name = parse_folder(folder);
    if (!name.absolute || name.parts.empty())
        return true;
    for (const fs::path& p : protected_folders) {
        if (p.empty())
            continue;
        if (is_same_or_above(name, parse_folder(p)))
            return true;
    }
    return false;
}

bool is_installed_uninstaller(const fs::path& exe) {
    if (!equal_ignoring_case(exe.filename().wstring(), uninstaller_file_name))
        return false;
    std::error_code ec;
    return fs::is_regular_file(exe.parent_path() / launcher_file_name, ec);
}

fs::path removable_installation_folder(const fs::path& exe,
                                       const std::vector<fs::path>& protected_folders) {
    if (!is_installed_uninstaller(exe))
        return {};
    fs::path folder = exe.parent_path();
    if (is_protected_folder(folder, protected_folders))
        return {};
    return folder;
}

bool can_quote_for_interpreter(const fs::path& folder) {
    for (wchar_t c : folder.native())
        if (c == L'%' || c == L'!' || c == L'"' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::wstring removal_command_line(const fs::path& folder) {
    if (folder.empty() || !can_quote_for_interpreter(folder))
        return {};
    return L"cmd.exe /C ping 127.0.0.1 -n 3 >nul & rmdir /s /q \"" + folder.native() + L"\"";
}
