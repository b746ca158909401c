/*
 * Ties the name of a file in the temporary folder to a folder's volume and file id, so that a
 * later process can work out the same name from the same folder. The sweep goes the other way and
 * starts from the names it finds there. Its search pattern is looser than the form the path
 * builder writes, so each hit must also pass the name check and the program check before it is
 * deleted.
 */
#include "aside_copies.h"

#include "folder_rules.h"

#include <algorithm>
#include <cwchar>

namespace fs = std::filesystem;

fs::path aside_uninstaller_path(const FileIdentity& folder) {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    // On success the length leaves out the terminator; for a buffer that is too small it is the
    // size needed, which is larger than the buffer.
    if (length == 0 || length > temp.size())
        return {};
    temp.resize(length);
    wchar_t name[96];
    // Hex without padding, the id's high half directly before the low one: volume 0x1a2b, high 0
    // and id 0x5f give "OrvelundUninstall-1a2b-05f.exe".
    swprintf(name, 96, L"OrvelundUninstall-%llx-%llx%llx.exe",
             static_cast<unsigned long long>(folder.volume),
             static_cast<unsigned long long>(folder.file_id_high),
             static_cast<unsigned long long>(folder.file_id));
    return fs::path(temp) / name;
}

bool is_aside_uninstaller_name(const std::wstring& name) {
    const std::wstring head = L"OrvelundUninstall-";
    const std::wstring tail = L".exe";
    if (name.size() <= head.size() + tail.size() ||
        !same_name_ignoring_case(name.substr(0, head.size()), head) ||
        !same_name_ignoring_case(name.substr(name.size() - tail.size()), tail))
        return false;
    const std::wstring middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const std::size_t dash = middle.find(L'-');
    // One dash exactly, with text on both sides.
    if (dash == std::wstring::npos || dash == 0 || dash + 1 == middle.size() ||
        middle.find(L'-', dash + 1) != std::wstring::npos || middle.size() > 48)
        return false;
    return std::all_of(middle.begin(), middle.end(), [](wchar_t c) {
        return c == L'-' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
               (c >= L'A' && c <= L'F');
    });
}

void remove_stranded_aside_copies() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length > temp.size())
        return;
    temp.resize(length);
    const fs::path folder(temp);
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder / L"OrvelundUninstall-*.exe").c_str(),
                                         FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const fs::path copy = folder / data.cFileName;
        // The attributes come first, so that the program check is not run on a folder or through a
        // link.
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            is_aside_uninstaller_name(data.cFileName) && is_product_setup_program(copy))
            DeleteFileW(copy.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}
