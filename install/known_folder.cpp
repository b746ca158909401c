#include "known_folder.h"

#include <objbase.h>
#include <shlobj.h>

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &text);
    std::filesystem::path result;
    if (SUCCEEDED(hr) && text != nullptr)
        result = std::filesystem::path(text);
    // The shell may hand back a text even when it fails; it is ours to free either way.
    CoTaskMemFree(text);
    return result;
}
