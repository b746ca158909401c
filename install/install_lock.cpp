#include "install_lock.h"
#include "install_texts.h"

#include "exe_path.h"
#include "file_identity.h"

#include <mutex>
#include <optional>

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

void show_status(InstallState* state, const char* status) {
    if (state == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->status = status;
    }
    signal_state_changed(*state);
}

// True when `exe` no longer opens the file `own` was.
bool has_gone(const std::filesystem::path& exe, const FileIdentity& own) {
    const std::optional<FileIdentity> now = file_identity(exe);
    return !now || !same_file(*now, own);
}

constexpr DWORD removal_poll_ms = 50;

} // namespace

LockStep lock_step(const LockFacts& facts) {
    if (facts.installer_removed)
        return LockStep::refuse_installer_removed;
    if (!facts.removal_pending)
        return LockStep::install;
    return facts.waited_out ? LockStep::refuse_removal_runs : LockStep::wait_for_removal;
}

InstallLock::InstallLock(InstallState* state) {
    // The installer's own file as it is before any wait (nothing when it cannot be opened:
    // then nothing is concluded from it).
    const std::filesystem::path exe = get_exe_path();
    const std::optional<FileIdentity> own = file_identity(exe);

    // A refused installation leaves the status as it found it: it waits no more.
    std::string status_before;
    if (state != nullptr) {
        std::lock_guard<std::mutex> lock(state->mutex);
        status_before = state->status;
    }

    mutex = CreateMutexW(nullptr, FALSE, install_mutex_name);
    // Without a mutex to be had, the installation goes on without it. An abandoned mutex (its
    // holder ended without releasing it) is owned all the same.
    if (mutex != nullptr && WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) {
        show_status(state, uninstall_runs() ? install_text::waiting_for_uninstall
                                            : install_text::waiting_for_other_install);
        WaitForSingleObject(mutex, INFINITE);
    }

    const ULONGLONG start = GetTickCount64();
    bool told = false;
    for (;;) {
        LockFacts facts;
        facts.removal_pending = uninstall_runs();
        facts.waited_out = GetTickCount64() - start >= removal_wait_ms;
        facts.installer_removed = own && has_gone(exe, *own);
        const LockStep step = lock_step(facts);
        switch (step) {
        case LockStep::install:
            return;
        case LockStep::refuse_removal_runs:
        case LockStep::refuse_installer_removed:
            refusal = step == LockStep::refuse_removal_runs
                          ? install_text::refused_removal_runs
                          : install_text::refused_installer_removed;
            show_status(state, status_before.c_str());
            return;
        case LockStep::wait_for_removal:
            if (!told)
                show_status(state, install_text::waiting_for_uninstall);
            told = true;
            Sleep(removal_poll_ms);
            break;
        }
    }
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
