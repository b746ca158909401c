// The session-wide claim of the setup window.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

// A claim lasts while a handle to it is open, the second claimant's included. Both handles are
// therefore closed before the third claim, which must then count as the first again.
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

// A stand-in for the setup window: answers the front request as the setup window does,
// and counts the requests it got.
int front_requests = 0;

LRESULT CALLBACK front_test_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == front_request_message()) {
        ++front_requests;
        come_to_front(window);
        return front_request_done;
    }
    // Minimizing and restoring rely on the default handling, so every other message must go there.
    return DefWindowProcW(window, message, wparam, lparam);
}

class FrontRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is a global that outlives the fixture, so each test starts it from zero.
        front_requests = 0;
        WNDCLASSEXW window_class = {};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = front_test_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = class_name;
        RegisterClassExW(&window_class);
    }
    void TearDown() override {
        // Windows go first: a class cannot be unregistered while a window of it still exists.
        for (HWND window : windows)
            DestroyWindow(window);
        UnregisterClassW(class_name, GetModuleHandleW(nullptr));
    }
    // Records the window for TearDown, so callers never destroy it themselves. Without WS_VISIBLE
    // it stays a window that was never shown.
    HWND make(const wchar_t* title, bool visible) {
        HWND window =
            CreateWindowExW(WS_EX_APPWINDOW, class_name, title,
                            WS_POPUP | WS_MINIMIZEBOX | (visible ? WS_VISIBLE : 0), 10, 10, 200,
                            100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        windows.push_back(window);
        return window;
    }
    const wchar_t* const class_name = L"OrvelundFrontTestClass";
    std::vector<HWND> windows;
};

TEST_F(FrontRequest, TheVisibleWindowIsRestoredAndTakesTheForeground) {
    // Only a window never shown, as a capture run's: nothing to bring to the front.
    HWND hidden = make(L"hidden", false);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(find_visible_window(class_name), nullptr);

    HWND shown = make(L"shown", true);
    ASSERT_NE(shown, nullptr);
    // Another hidden one made later, so first in the z-order.
    HWND later_hidden = make(L"hidden later", false);
    // FindWindowW takes the first match in z-order, visible or not. This proves that a plain
    // search would pick the wrong window, without which the next check would show little.
    EXPECT_EQ(FindWindowW(class_name, nullptr), later_hidden) << "the fixture's z-order";
    EXPECT_EQ(find_visible_window(class_name), shown);

    // A minimized window still has WS_VISIBLE, so the search for a visible one must still find it.
    ShowWindow(shown, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(shown));
    EXPECT_TRUE(bring_setup_window_to_front(class_name));
    // All three windows share the counting procedure, so exactly one request means the hidden ones
    // got none. The test runs no message loop of its own; the answer has to come within the call.
    EXPECT_EQ(front_requests, 1);
    EXPECT_FALSE(IsIconic(shown));
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(IsWindowVisible(later_hidden));
    EXPECT_EQ(GetForegroundWindow(), shown);
}

} // namespace
