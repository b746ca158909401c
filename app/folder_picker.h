// "Naršyti...": the system's folder dialog for the installation folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Size of the setup screen's folder field: at most 519 bytes of UTF-8 text and the NUL.
constexpr std::size_t dir_buffer_size = 520;

// Writes `text` into the folder field through a bounded "%s" format: a longer text keeps
// its first 519 bytes (even inside a multi-byte character) and the field stays terminated.
void set_dir_text(char* dir_buffer, const std::string& text);

// Opens the folder dialog starting at the field's folder; on a confirmed choice writes it
// (ending in "Orvelund") into `dir_buffer` (520 bytes). Cancel or failure leaves it alone.
void pick_install_folder(HWND owner, char* dir_buffer);
