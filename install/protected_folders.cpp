#include "protected_folders.h"

#include "folder_rules.h"
#include "known_folder.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

namespace {

// The long form of an existing path (no 8.3 short names), so that it compares with the
// known folders by text; the path itself when it has none.
fs::path long_form(const fs::path& path) {
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), buffer.data(), needed);
    if (length == 0 || length >= needed)
        return path;
    buffer.resize(length);
    return fs::path(buffer);
}

} // namespace

bool is_protected_identity(const FileIdentity& folder, const std::vector<FileIdentity>& guarded) {
    const FinalPath name = split_final_path(folder.final_path);
    if (!name.valid || name.parts.empty())
        return true; // a drive, share or volume root, or no final path at all
    for (const FileIdentity& g : guarded) {
        if (same_file(folder, g) || same_names(split_final_path(g.final_path), name))
            return true;
    }
    return false;
}

std::vector<fs::path> protected_known_folders() {
    // Every folder the system knows by a known-folder id (Saved Games, Public Documents,
    // SendTo... whatever this system has), not a list of some of them.
    std::vector<fs::path> folders;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        ComPtr<IKnownFolderManager> manager;
        KNOWNFOLDERID* ids = nullptr;
        UINT count = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&manager))) &&
            SUCCEEDED(manager->GetFolderIds(&ids, &count))) {
            for (UINT i = 0; i < count; ++i) {
                PWSTR text = nullptr;
                if (SUCCEEDED(SHGetKnownFolderPath(ids[i], KF_FLAG_DONT_VERIFY, nullptr, &text)) &&
                    text != nullptr && text[0] != L'\0')
                    folders.push_back(long_form(fs::path(text)));
                CoTaskMemFree(text);
            }
        }
        CoTaskMemFree(ids);
    }
    // The folders every system has, also when the enumeration gives nothing.
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_Profile, &FOLDERID_Desktop, &FOLDERID_Documents, &FOLDERID_LocalAppData,
          &FOLDERID_RoamingAppData, &FOLDERID_ProgramFiles, &FOLDERID_Windows}) {
        const fs::path folder = known_folder(*id);
        if (!folder.empty())
            folders.push_back(long_form(folder));
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return folders;
}

std::vector<FileIdentity> guarded_identities(const std::vector<fs::path>& folders) {
    std::vector<FileIdentity> guarded;
    // The known folders share the folders above them (the profile, the drive's root), and
    // some are named twice: each folder is looked at once, and a walk up stops where an
    // earlier walk has been, as everything above it is in already.
    std::vector<std::wstring> named, walked;
    const auto first_time = [](std::vector<std::wstring>& seen, const fs::path& path) {
        for (const std::wstring& text : seen)
            if (same_name_ignoring_case(text, path.native()))
                return false;
        seen.push_back(path.native());
        return true;
    };
    for (const fs::path& folder : folders) {
        if (!first_time(named, folder))
            continue;
        const std::optional<FileIdentity> identity = file_identity(folder);
        if (!identity)
            continue;
        guarded.push_back(*identity);
        // Every folder above a protected one holds it, and is protected too.
        fs::path above = fs::path(plain_path(identity->final_path));
        while (above.has_relative_path()) {
            above = above.parent_path();
            if (!first_time(walked, above))
                break;
            if (const std::optional<FileIdentity> outer = file_identity(above))
                guarded.push_back(*outer);
        }
    }
    return guarded;
}

bool is_protected_folder(const FileIdentity& folder) {
    return is_protected_identity(folder, guarded_identities(protected_known_folders()));
}
