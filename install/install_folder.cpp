#include "install_folder.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t product_folder_name[] = L"Orvelund";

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

bool usable(FolderContents contents) {
    return contents == FolderContents::missing || contents == FolderContents::empty ||
           contents == FolderContents::installation;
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

FolderContents folder_contents(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found)
        return FolderContents::missing;
    if (ec)
        return FolderContents::other; // cannot tell: not ours to use
    if (!fs::is_directory(status))
        return FolderContents::not_a_folder;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return FolderContents::other;
    if (it == fs::directory_iterator())
        return FolderContents::empty;
    for (const wchar_t* marker : {L"OrvelundLauncher.exe", L"UninstallOrvelund.exe"})
        if (fs::is_regular_file(fs::symlink_status(folder / marker, ec)))
            return FolderContents::installation;
    return FolderContents::other;
}

std::wstring owned_install_folder(const std::wstring& folder,
                                  const std::function<FolderContents(const std::wstring&)>& look) {
    const FolderContents here = look(folder);
    if (usable(here) || here == FolderContents::not_a_folder)
        return folder;
    const std::wstring own = with_product_folder(folder);
    if (own == folder)
        return {};
    const FolderContents there = look(own);
    if (usable(there) || there == FolderContents::not_a_folder)
        return own;
    return {};
}
