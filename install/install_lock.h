// One installation at a time per user session, and never while the uninstaller runs: the
// session's installation mutex, taken by every installation and by the uninstaller.
#pragma once

#include "install_state.h"

#include <windows.h>

#include <string>

extern const wchar_t* const install_mutex_name;
// Exists while an uninstall holds the installation mutex, and after it for as long as its
// deferred removal has not run (the removal's command holds a handle of it): it tells the
// others what they wait for.
extern const wchar_t* const uninstall_marker_name;

// How long an installation that holds the mutex waits for an uninstall's deferred removal
// (a pause of about two seconds, then the removal itself) before it is refused.
inline constexpr unsigned long removal_wait_ms = 30000;

// What an installation does once it holds the installation mutex, from what it finds:
// whether an uninstall's deferred removal is still to run (the marker exists), whether the
// wait for it has lasted removal_wait_ms, and whether the running installer's own file has
// gone from its path since the installation started (an uninstall took it; it could not copy
// itself as the uninstaller). A pending removal may be removing the very folder asked for:
// the installation waits for it, so that the folder is looked at only once the removal has
// run, and never while it may vanish. An installer whose file has gone is refused at once,
// before the removal comes to that file, so that the removal finds nothing of it running.
enum class LockStep { install, wait_for_removal, refuse_removal_runs, refuse_installer_removed };
struct LockFacts {
    bool removal_pending = false;
    bool waited_out = false;
    bool installer_removed = false;
};
LockStep lock_step(const LockFacts& facts);

// Holds the session's installation mutex while it lives; waits for it on creation, and then
// for an uninstall's deferred removal (lock_step). While another installation holds it, the
// state (when given) shows install_text::waiting_for_other_install; while an uninstall holds it or
// its removal is pending, install_text::waiting_for_uninstall. `refusal` is empty when the
// installation may go on, otherwise the text that tells why not (nothing has been changed).
struct InstallLock {
    HANDLE mutex = nullptr;
    std::string refusal;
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
