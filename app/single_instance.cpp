/*
 * Coordinates separately started copies of the program through named mutexes and a registered
 * window message. The window mutex is only tested for existence and is not waited on here, while
 * the installation mutex is really owned, so installations run one after another. To raise the
 * open window, one process finds it by class and sends the message; WndProc in the other process
 * calls come_to_front and replies with front_request_done.
 */
#include "single_instance.h"

#include <mutex>

const wchar_t* const window_mutex_name = L"Local\\OrvelundSetupWindow";
const wchar_t* const install_mutex_name = L"Local\\OrvelundSetupInstallation";

namespace {

constexpr int find_window_attempts = 100; // 10 s in steps of 100 ms
constexpr DWORD find_window_step_ms = 100;
constexpr UINT front_request_wait_ms = 2000;

} // namespace

WindowClaim claim_setup_window() {
    WindowClaim claim;
    claim.mutex = CreateMutexW(nullptr, FALSE, window_mutex_name);
    // GetLastError must be read directly after CreateMutexW: opening an existing mutex also
    // succeeds, and only the error code tells the two cases apart.
    claim.another_open = claim.mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    return claim;
}

UINT front_request_message() {
    // Registered on the first call and kept; 0 means the registration failed, so callers test for
    // it.
    static const UINT message = RegisterWindowMessageW(L"OrvelundSetupBringToFront");
    return message;
}

HWND find_visible_window(const wchar_t* class_name) {
    HWND window = nullptr;
    // Passing the last window found resumes the search behind it; null starts at the top.
    while ((window = FindWindowExW(nullptr, window, class_name, nullptr)) != nullptr) {
        if (IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

bool bring_setup_window_to_front(const wchar_t* class_name) {
    const UINT message = front_request_message();
    for (int attempt = 0; attempt < find_window_attempts; ++attempt) {
        HWND window = find_visible_window(class_name);
        if (window != nullptr && message != 0) {
            DWORD process = 0;
            // The right must be granted before the send, because the other process calls
            // SetForegroundWindow while handling the message.
            GetWindowThreadProcessId(window, &process);
            if (process != 0)
                AllowSetForegroundWindow(process);
            DWORD_PTR answer = 0;
            // A window that does not answer in time (its process hangs, or it is being
            // destroyed) is looked for again.
            if (SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, front_request_wait_ms,
                                    &answer) != 0 &&
                answer == static_cast<DWORD_PTR>(front_request_done))
                return true;
        }
        Sleep(find_window_step_ms);
    }
    return false;
}

void come_to_front(HWND window) {
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
}

InstallLock::InstallLock(InstallState* state) {
    mutex = CreateMutexW(nullptr, FALSE, install_mutex_name);
    if (mutex == nullptr)
        return; // no lock to be had: install without it
    // An abandoned mutex (its holder ended without releasing it) is owned all the same.
    if (WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT)
        return;
    if (state != nullptr) {
        // This lock ends with the block, before the endless wait below, so the state stays
        // readable meanwhile.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->status = waiting_for_other_install;
    }
    WaitForSingleObject(mutex, INFINITE);
}

InstallLock::~InstallLock() {
    if (mutex != nullptr) {
        // A mutex belongs to the thread that waited for it, so the lock must be destroyed on the
        // thread that created it.
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}
