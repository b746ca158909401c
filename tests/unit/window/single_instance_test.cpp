// The session-wide claim of the setup window.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(WindowClaim, OnlyTheFirstClaimOwnsTheWindowUntilItEnds) {
    WindowClaim first = claim_setup_window();
    // Fatal, because without a mutex handle the later expectations and CloseHandle calls have
    // nothing to work on.
    ASSERT_NE(first.mutex, nullptr);
    EXPECT_FALSE(first.another_open);
    WindowClaim second = claim_setup_window();
    EXPECT_TRUE(second.another_open);
    // A kernel object lives until its last handle is closed, so both claims must be closed before
    // a third can count as the first.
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
    // Asserted so that the check after the call proves a restore; a window that was never
    // minimised would pass it too.
    ASSERT_TRUE(IsIconic(window));
    EXPECT_TRUE(bring_setup_window_to_front(L"OrvelundFrontTestClass"));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(window);
    // Comes after DestroyWindow, since a class cannot be unregistered while a window of it still
    // exists.
    UnregisterClassW(L"OrvelundFrontTestClass", GetModuleHandleW(nullptr));
}

} // namespace
