#include "install_pipeline.h"

#include <windows.h>

// Not built yet: every installation fails.
bool perform_install(const std::vector<PackEntry>&, const InstallOptions&, InstallState*) {
    return false;
}

std::filesystem::path get_exe_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer);
}
