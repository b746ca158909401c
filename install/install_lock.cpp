#include "install_lock.h"

#include <mutex>

const wchar_t* const install_mutex_name = L"Local\\OrvelundSetupInstallation";

InstallLock::InstallLock(InstallState* state) {
    mutex = CreateMutexW(nullptr, FALSE, install_mutex_name);
    if (mutex == nullptr)
        return; // no lock to be had: install without it
    // An abandoned mutex (its holder ended without releasing it) is owned all the same.
    if (WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT)
        return;
    if (state != nullptr) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->status = waiting_for_other_install;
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
