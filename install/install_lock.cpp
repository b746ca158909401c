/*
 * Keeps installations and uninstalls of one session apart with two named mutexes. The first is
 * owned by whoever is working; the second is never waited on, its mere existence says that an
 * uninstall runs. An installation waits for its turn, while an uninstall gives up at once and
 * reports who is in the way.
 */
#include "install_lock.h"

#include <mutex>

const wchar_t* const install_mutex_name = L"Local\\OrvelundSetupInstallation";
const wchar_t* const uninstall_marker_name = L"Local\\OrvelundSetupUninstall";

namespace {

bool uninstall_runs() {
    const HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, uninstall_marker_name);
    if (marker == nullptr)
        return false;
    // The marker exists while any handle to it is open, so this one must not be kept.
    CloseHandle(marker);
    return true;
}

} // namespace

InstallLock::InstallLock(InstallState* state) {
    mutex = CreateMutexW(nullptr, FALSE, install_mutex_name);
    if (mutex == nullptr)
        return; // no lock to be had: install without it
    // An abandoned mutex (its holder ended without releasing it) is owned all the same.
    if (WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT)
        return;
    if (state != nullptr) {
        {
            // Released before the endless wait below, so that readers of the state are not
            // blocked.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->status = uninstall_runs() ? waiting_for_uninstall : waiting_for_other_install;
        }
        signal_state_changed(*state);
    }
    WaitForSingleObject(mutex, INFINITE);
}

InstallLock::~InstallLock() {
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

UninstallLock::UninstallLock() {
    if (uninstall_runs()) {
        busy = LockHolder::uninstall;
        return;
    }
    mutex = CreateMutexW(nullptr, FALSE, install_mutex_name);
    if (mutex == nullptr)
        return; // no lock to be had: uninstall without it
    if (WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        // Cleared so that the destructor does not release a mutex this object never owned.
        mutex = nullptr;
        busy = uninstall_runs() ? LockHolder::uninstall : LockHolder::installation;
        return;
    }
    marker = CreateMutexW(nullptr, FALSE, uninstall_marker_name);
}

UninstallLock::~UninstallLock() {
    // The marker goes first: the next owner of the mutex must not find it.
    if (marker != nullptr)
        CloseHandle(marker);
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}
