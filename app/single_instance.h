// One setup window at a time, per user session (one installation at a time is
// install/install_lock.h).
#pragma once

#include <windows.h>

// Name of the session-wide mutex of the setup window.
extern const wchar_t* const window_mutex_name;

// The claim of the interactive mode on the one setup window of the session.
struct WindowClaim {
    HANDLE mutex = nullptr;    // held until the process ends; null when it could not be made
    bool another_open = false; // another copy of the setup window runs
};

// Claims the setup window for this process. A mutex that cannot be made at all blocks
// nobody: the window opens.
WindowClaim claim_setup_window();

// Brings the other copy's setup window to the front (restoring it when minimised). It
// waits a few seconds for that window to exist, since the other copy may just be starting.
// Returns whether a window was found.
bool bring_setup_window_to_front(const wchar_t* class_name);
