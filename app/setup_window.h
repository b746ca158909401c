// The interactive mode: the setup window, its Direct3D 11 device and the frame loop.
#pragma once

#include "command_line.h"
#include "setup_screen.h"

#include "../pack/pack_reader.h"

#include <windows.h>

#include <cstdint>
#include <vector>

// Exit code when no Direct3D 11 device (hardware or WARP) could be created.
constexpr int exit_no_graphics = 3;

// The window's size in pixels, as the screen's layout has it.
constexpr int window_width = static_cast<int>(setup_layout::window_width);
constexpr int window_height = static_cast<int>(setup_layout::window_height);

// The window class of the setup window ("OrvelundSetupClass"), and of the window of a
// capture run ("OrvelundSetupCaptureClass"), which the one-copy rule does not look for.
extern const wchar_t* const setup_window_class;
extern const wchar_t* const capture_window_class;

struct WindowOrigin {
    int x = 0;
    int y = 0;
};

// Top-left corner that centres the window on a screen of the given size (truncating
// division: a screen narrower than the window gives a negative coordinate).
WindowOrigin window_origin(int screen_width, int screen_height);

// HTCAPTION for client points in the layout's drag band (setup_layout::drag_band_bottom,
// drag_band_right), else HTCLIENT.
LRESULT caption_hit_test(int client_x, int client_y);

// Milliseconds the frame loop waits before its next frame after a presentation with this
// result: an occluded window (minimised, screen locked) presents at once, without waiting
// for the vertical sync, so the loop would otherwise take a whole core.
DWORD frame_wait_after_present(HRESULT present_result);

// One refresh period of the display, in microseconds, from its refresh rate in hertz
// (EnumDisplaySettingsW's dmDisplayFrequency). 0 and 1 stand for the hardware's default
// rate, and a rate above 1000 Hz is no real one: both count as unknown, that is 60 Hz.
std::int64_t refresh_period_us(DWORD refresh_hz);

// Microseconds the frame loop waits after a presentation so that no frame comes sooner than
// one refresh period after the one before: the period less the time from the frame's start
// to the present's return (both on one clock, in microseconds). 0 when the frame took the
// period or longer (the present waited for the vertical sync, or the frame was slow); never
// more than the period (a clock that went backwards).
std::int64_t frame_pace_wait_us(std::int64_t frame_start_us, std::int64_t present_done_us,
                                std::int64_t period_us);

// The seconds one frame counts for in the GUI library: the time since the frame before, but
// never more than longest_gui_frame_s. The library takes a key seen down in two frames as
// held for the time between them, and repeats a key held past its repeat delay (0.275 s):
// one slow frame between a key's press and its release (a busy computer) would otherwise
// turn one Tab into two. A key held for real still repeats, after that many more frames.
constexpr float longest_gui_frame_s = 1.0f / 30.0f;
float gui_frame_seconds(float since_last_frame_s);

// Whether a press on the caption band (WM_NCLBUTTONDOWN with HTCAPTION) starts the system's
// move of the window: only while the button is still down. A press the window takes only
// after its release (a slow frame) is a click: a move started then would be left waiting
// for a release that has already happened (under Wine the window manager's move then keeps
// the window on the pointer until the next click).
bool caption_press_starts_move(WPARAM hit, bool button_still_down);

// The window procedure of "OrvelundSetupClass".
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the setup window until it closes; returns the process exit code (0, or
// exit_no_graphics when the graphics could not be started).
int run_setup_window(HINSTANCE instance, int show_command, const std::vector<PackEntry>& entries,
                     CommandLineOptions& options);
