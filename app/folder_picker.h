// "Naršyti...": the system's folder dialog for the installation folder.
#pragma once

#include <windows.h>

#include <string>

// Opens the folder dialog starting at the field's folder; on a confirmed choice writes it
// (ending in "Orvelund") into `dir_buffer` (520 bytes).
void pick_install_folder(HWND owner, char* dir_buffer);

// The picked folder with "Orvelund" appended unless its last component is exactly that.
std::wstring with_product_folder(const std::wstring& picked);
