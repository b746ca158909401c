// The current user's known folders (Desktop, Programs, Local AppData, ...).
#pragma once

#include <windows.h>
#include <shtypes.h>

#include <filesystem>

// A known folder of the current user (FOLDERID_...), resolved now; empty when the shell
// cannot say.
std::filesystem::path known_folder(REFKNOWNFOLDERID id);
