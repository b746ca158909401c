#include "folder_picker.h"
#include "window_texts.h"

#include "../install/folder_rules.h"
#include "../toolkit/text_encoding.h"

#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

// Runs the dialog; returns the confirmed folder, or empty on cancel or any failure.
std::wstring run_folder_dialog(HWND owner, const std::wstring& start_folder) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog))) ||
        !dialog)
        return {};

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(window_text::folder_dialog_title);

    if (!start_folder.empty()) {
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(start_folder.c_str(), nullptr,
                                                  IID_PPV_ARGS(&folder))) &&
            folder)
            dialog->SetFolder(folder.Get());
    }

    if (FAILED(dialog->Show(owner)))
        return {}; // cancelled or failed

    ComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(&result)) || !result)
        return {};

    std::wstring picked;
    PWSTR text = nullptr;
    if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &text)) && text != nullptr)
        picked = text;
    CoTaskMemFree(text);
    return picked;
}

} // namespace

void set_dir_text(char* dir_buffer, const std::string& text) {
    std::snprintf(dir_buffer, dir_buffer_size, "%s", text.c_str());
}

void pick_install_folder(HWND owner, char* dir_buffer) {
    const std::wstring start_folder = orvelund::to_wide(std::string(dir_buffer));
    const std::wstring picked = run_folder_dialog(owner, start_folder);
    if (picked.empty())
        return;
    set_dir_text(dir_buffer, orvelund::to_utf8(with_product_folder(picked)));
}
