// One setup window and one installation at a time, per user session.
#pragma once

#include "../install/install_state.h"

#include <windows.h>

// Names of the two session-wide mutexes.
extern const wchar_t* const window_mutex_name;
extern const wchar_t* const install_mutex_name;

// Shown while an installation waits for another one to end.
inline constexpr char waiting_for_other_install[] =
    "Laukiama, kol baigsis kitas Orvelund diegimas...";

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

// Holds the session's installation mutex while it lives; waits for it on creation. While
// another installation holds it, the state (when given) shows waiting_for_other_install.
struct InstallLock {
    HANDLE mutex = nullptr;
    explicit InstallLock(InstallState* state);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
};
