/*
 * Asks Windows for the running module's path, with room for the longest extended path.
 */
#include "exe_path.h"

#include <windows.h>

#include <string>

std::filesystem::path get_exe_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer);
}
