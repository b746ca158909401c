#include "single_instance.h"

const wchar_t* const window_mutex_name = L"Local\\OrvelundSetupWindow";

namespace {

constexpr int find_window_attempts = 100; // 10 s in steps of 100 ms
constexpr DWORD find_window_step_ms = 100;

} // namespace

WindowClaim claim_setup_window() {
    WindowClaim claim;
    claim.mutex = CreateMutexW(nullptr, FALSE, window_mutex_name);
    claim.another_open = claim.mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    return claim;
}

bool bring_setup_window_to_front(const wchar_t* class_name) {
    for (int attempt = 0; attempt < find_window_attempts; ++attempt) {
        HWND window = FindWindowW(class_name, nullptr);
        if (window != nullptr) {
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
            // On top of the other windows, and active (this process was just started by
            // the user, so it may hand the foreground on).
            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetForegroundWindow(window);
            return true;
        }
        Sleep(find_window_step_ms);
    }
    return false;
}
