// One installation at a time per user session, and never while the uninstaller runs: the
// session's installation mutex, taken by every installation and by the uninstaller.
#pragma once

#include "install_state.h"

#include <windows.h>

extern const wchar_t* const install_mutex_name;
// Exists while an uninstall holds the installation mutex: it tells the others what they
// wait for.
extern const wchar_t* const uninstall_marker_name;

// Shown while an installation waits for another one to end.
inline constexpr char waiting_for_other_install[] =
    "Laukiama, kol baigsis kitas Orvelund diegimas...";

// Shown while an installation waits for an uninstall to end.
inline constexpr char waiting_for_uninstall[] = "Laukiama, kol baigsis Orvelund šalinimas...";

// Holds the session's installation mutex while it lives; waits for it on creation. While
// another installation holds it, the state (when given) shows waiting_for_other_install;
// while an uninstall holds it, waiting_for_uninstall.
struct InstallLock {
    HANDLE mutex = nullptr;
    explicit InstallLock(InstallState* state);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
};

// Who holds the installation mutex when an uninstall cannot have it at once.
enum class LockHolder { nobody, installation, uninstall };

// The uninstaller's hold on the installation mutex: taken at once or not at all (it never
// waits), with the marker that tells a waiting installation, and a second uninstaller, that
// an uninstall runs. `busy` says who holds it when it was not taken.
struct UninstallLock {
    HANDLE mutex = nullptr;
    HANDLE marker = nullptr;
    LockHolder busy = LockHolder::nobody;
    UninstallLock();
    ~UninstallLock();
    UninstallLock(const UninstallLock&) = delete;
    UninstallLock& operator=(const UninstallLock&) = delete;
};
