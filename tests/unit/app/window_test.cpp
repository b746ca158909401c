/*
 * Checks the setup window's arithmetic and its answers to the mouse. The tests before HitTest pass
 * plain values to functions and compare the results, so they need no window, graphics device or
 * clock: where the window goes, how long a frame waits, when a caption press starts a move, how
 * much time a frame counts for. HitTest registers a window class around WndProc, creates real
 * windows, sends them WM_NCHITTEST and asks caption_hit_test the same question. Every window has
 * to be destroyed before TearDown, since a class that still has windows cannot be unregistered.
 */
#include "app/setup_window.h"

#include <dxgi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(WindowOrigin, CentresOnTheScreen) {
    struct Case {
        int screen_width, screen_height, x, y;
    };
    // The origin is half of what the screen leaves over around a 780 by 490 window: 1920 - 780 =
    // 1140 gives x 570. An odd pixel is dropped (781 gives 0), and a smaller screen gives a
    // negative origin, (760 - 780) / 2 = -10, not one held at 0.
    const Case cases[] = {
        {1920, 1080, 570, 295}, {1366, 768, 293, 139}, {780, 490, 0, 0},
        {781, 491, 0, 0},       {760, 480, -10, -5},   {0, 0, -390, -245},
    };
    for (const Case& c : cases) {
        const WindowOrigin origin = window_origin(c.screen_width, c.screen_height);
        EXPECT_EQ(origin.x, c.x) << c.screen_width << " x " << c.screen_height;
        EXPECT_EQ(origin.y, c.y) << c.screen_width << " x " << c.screen_height;
    }
}

TEST(FrameWait, OnlyAnOccludedWindowWaits) {
    struct Case {
        HRESULT present_result;
        DWORD wait_ms;
    };
    // DXGI_STATUS_OCCLUDED is a success code, as DXGI_STATUS_CLIPPED is, so a SUCCEEDED check
    // could not pick it out: the wait hangs on that one value.
    const Case cases[] = {
        {S_OK, 0},
        {DXGI_STATUS_OCCLUDED, 10},
        {DXGI_STATUS_CLIPPED, 0},
        {DXGI_ERROR_DEVICE_REMOVED, 0},
        {DXGI_ERROR_WAS_STILL_DRAWING, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_wait_after_present(c.present_result), c.wait_ms)
            << std::hex << c.present_result;
}

TEST(FramePace, RefreshPeriodFromTheReportedRate) {
    struct Case {
        DWORD refresh_hz;
        std::int64_t period_us;
    };
    // The period is 1000000 / rate, cut to whole microseconds: 59 Hz gives 16949. Rates 0, 1 and
    // those above 1000 take the 60 Hz period instead, which also keeps a zero out of the division.
    const Case cases[] = {
        {60, 16666},  {144, 6944},   {30, 33333},         {59, 16949}, // what monitors report
        {0, 16666},   {1, 16666},                         // the hardware's default rate
        {1000, 1000}, {1001, 16666}, {0xFFFFFFFF, 16666}, // no real rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(refresh_period_us(c.refresh_hz), c.period_us) << c.refresh_hz << " Hz";
}

TEST(FramePace, WaitsOutTheRestOfTheRefreshPeriodOnly) {
    struct Case {
        const char* what;
        std::int64_t frame_start_us, present_done_us, period_us, wait_us;
    };
    // Too large for 32 bits, so a time narrowed on the way would show.
    const std::int64_t at = 5000000000; // a counter far from its start
    const std::int64_t hz60 = refresh_period_us(60);
    // The wait is the period less the time from frame start to the end of present, held between 0
    // and the period: at 144 Hz, 6944 - 1000 = 5944. Negative elapsed time counts as none, so a
    // clock that jumps back costs one period at most.
    const Case cases[] = {
        {"fast frame, present at once", at, at + 2000, hz60, hz60 - 2000},
        {"frame and present in no time", at, at, hz60, hz60},
        {"present waited for the vertical sync", at, at + hz60, hz60, 0},
        {"sync a little past the period", at, at + hz60 + 150, hz60, 0},
        {"slow frame", at, at + 90000, hz60, 0},
        {"unknown rate: 60 Hz", at, at + 4000, refresh_period_us(0), hz60 - 4000},
        {"144 Hz monitor", at, at + 1000, refresh_period_us(144), 5944},
        {"clock went backwards", at, at - 3000, hz60, hz60},
        {"clock went far backwards", at, 0, hz60, hz60},
        {"no period", at, at + 1000, 0, 0},
        {"the counter's first microseconds", 0, 10, hz60, hz60 - 10},
    };
    for (const Case& c : cases) {
        const std::int64_t wait =
            frame_pace_wait_us(c.frame_start_us, c.present_done_us, c.period_us);
        EXPECT_EQ(wait, c.wait_us) << c.what;
        EXPECT_GE(wait, 0) << c.what;
        EXPECT_LE(wait, c.period_us) << c.what;
    }
}

TEST(CaptionPress, MovesTheWindowOnlyWhileTheButtonIsDown) {
    struct Case {
        WPARAM hit;
        bool button_still_down, starts_move;
    };
    const Case cases[] = {
        {HTCAPTION, true, true},   // a press held to drag the window
        {HTCAPTION, false, false}, // taken after its release: a click on the band
        {HTCLIENT, false, true},   // not the band: the system's default, as before
        {HTMINBUTTON, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caption_press_starts_move(c.hit, c.button_still_down), c.starts_move)
            << "hit " << c.hit << ", button " << (c.button_still_down ? "down" : "up");
}

TEST(GuiFrameTime, ASlowFrameCountsForTheLongestFrameTimeOnly) {
    struct Case {
        float since_last_frame_s, counted_s;
    };
    // Equality is exact because a time below the cap must come back unchanged. NaN fails every
    // ordered comparison, so the cap has to be the result when the comparison is false.
    const Case cases[] = {
        {1.0f / 60.0f, 1.0f / 60.0f},
        {1.0f / 144.0f, 1.0f / 144.0f},
        {longest_gui_frame_s, longest_gui_frame_s},
        {0.3f, longest_gui_frame_s},
        {40.0f, longest_gui_frame_s},
        {std::nanf(""), longest_gui_frame_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui_frame_seconds(c.since_last_frame_s), c.counted_s) << c.since_last_frame_s;
}

// A real window of the setup window's class and size, answering through WndProc.
class HitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSEXW window_class = {};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = WndProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"OrvelundHitTestClass";
        RegisterClassExW(&window_class);
    }
    void TearDown() override {
        UnregisterClassW(L"OrvelundHitTestClass", GetModuleHandleW(nullptr));
    }
    // Without WS_VISIBLE the window stays hidden but still answers messages. A plain WS_POPUP has
    // no frame, so a client point becomes a screen point by adding the origin.
    static HWND create_at(int x, int y) {
        return CreateWindowExW(WS_EX_APPWINDOW, L"OrvelundHitTestClass", L"hit test",
                               WS_POPUP | WS_MINIMIZEBOX, x, y, window_width, window_height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
};

TEST_F(HitTest, CaptionBandAnswersHtCaptionEverythingElseHtClient) {
    struct Case {
        int client_x, client_y;
        LRESULT expected;
    };
    // The band covers x 0 to 683 and y 0 to 46; 684 and 47 are the first values outside it.
    const Case cases[] = {
        {10, 10, HTCAPTION}, {0, 0, HTCAPTION},    {683, 46, HTCAPTION}, {10, 47, HTCLIENT},
        {690, 10, HTCLIENT}, {700, 20, HTCLIENT},  {684, 0, HTCLIENT},   {10, -1, HTCLIENT},
        {10, -30, HTCLIENT}, {400, 300, HTCLIENT}, {779, 489, HTCLIENT},
    };
    // One window at a positive position, one partly off the screen's top left: the point's
    // coordinates are signed 16-bit values.
    const POINT origins[] = {{570, 295}, {-300, -100}};
    for (const POINT& origin : origins) {
        HWND window = create_at(origin.x, origin.y);
        ASSERT_NE(window, nullptr);
        for (const Case& c : cases) {
            // WM_NCHITTEST carries screen coordinates: -300 + 10 = -290 travels as 65246 and must
            // be read back as signed to land in the band.
            const LPARAM point = MAKELPARAM(static_cast<WORD>(origin.x + c.client_x),
                                            static_cast<WORD>(origin.y + c.client_y));
            EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, point), c.expected)
                << "client (" << c.client_x << ", " << c.client_y << ") of a window at ("
                << origin.x << ", " << origin.y << ")";
            EXPECT_EQ(caption_hit_test(c.client_x, c.client_y), c.expected);
        }
        DestroyWindow(window);
    }
    // The quit message that WM_DESTROY posts stays in this thread's queue: take it off.
    MSG message;
    // PeekMessageW returns true for WM_QUIT too, unlike GetMessageW, so this loop removes it; left
    // queued, it would end the next message loop on this thread.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
