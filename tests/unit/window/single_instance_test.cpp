// The session-wide locks of the setup window and of the installation.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

TEST(WindowClaim, OnlyTheFirstClaimOwnsTheWindowUntilItEnds) {
    WindowClaim first = claim_setup_window();
    ASSERT_NE(first.mutex, nullptr);
    EXPECT_FALSE(first.another_open);
    WindowClaim second = claim_setup_window();
    EXPECT_TRUE(second.another_open);
    CloseHandle(second.mutex);
    CloseHandle(first.mutex);
    WindowClaim later = claim_setup_window();
    EXPECT_FALSE(later.another_open);
    CloseHandle(later.mutex);
}

TEST(WindowClaim, TheOtherWindowIsRestoredWhenMinimised) {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OrvelundFrontTestClass";
    RegisterClassExW(&window_class);
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, L"OrvelundFrontTestClass", L"front",
                                  WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 10, 10, 200, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    EXPECT_TRUE(bring_setup_window_to_front(L"OrvelundFrontTestClass"));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
    UnregisterClassW(L"OrvelundFrontTestClass", GetModuleHandleW(nullptr));
}

TEST(InstallLock, ASecondInstallationWaitsAndSaysSo) {
    InstallState state;
    state.status = "Paruošta";
    std::atomic<bool> second_has_lock{false};
    std::thread second;
    bool waiting_shown = false;
    {
        const InstallLock first(nullptr);
        second = std::thread([&] {
            const InstallLock lock(&state);
            second_has_lock = true;
        });
        // No check may leave the test here: the thread must be joined first, or a failure
        // would end the whole run instead of this test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!waiting_shown && std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                waiting_shown = state.status == waiting_for_other_install;
            }
            if (!waiting_shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(second_has_lock) << "both installations hold the lock";
    }
    second.join();
    EXPECT_TRUE(waiting_shown) << "no waiting status";
    EXPECT_TRUE(second_has_lock);
    // A free lock is taken at once and leaves the status alone.
    InstallState idle;
    idle.status = "Paruošta";
    { const InstallLock lock(&idle); }
    EXPECT_EQ(idle.status, "Paruošta");
}

} // namespace
