// One installation at a time per user session, and never while the uninstaller runs: the
// session's installation mutex, taken by every installation and by the uninstaller.
#pragma once

#include "install_state.h"

#include <windows.h>

extern const wchar_t* const install_mutex_name;

// Shown while an installation waits for another one to end.
inline constexpr char waiting_for_other_install[] =
    "Laukiama, kol baigsis kitas Orvelund diegimas...";

// Holds the session's installation mutex while it lives; waits for it on creation. While
// another installation holds it, the state (when given) shows waiting_for_other_install.
struct InstallLock {
    HANDLE mutex = nullptr;
    explicit InstallLock(InstallState* state);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
};
