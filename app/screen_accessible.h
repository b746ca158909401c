// The setup window for screen readers: its own accessible object (IAccessible) for the
// client area, answering from the item list of the last complete frame, and the window
// events that tell what changed. Everything here runs on the window's thread.
#pragma once

#include "screen_items.h"

#include <windows.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// Posted to the window by the accessible object: a press of the item kind in wparam, or the
// folder text kept in ScreenAccess::posted_folder_text. Acted on by the next frame.
constexpr UINT reader_press_message = WM_APP + 1;
constexpr UINT reader_folder_message = WM_APP + 2;

struct ScreenAccess {
    HWND window = nullptr;
    std::vector<ScreenItem> items; // the last complete frame's list
    ProgressPacing pacing;
    ScreenInput input;              // what a screen reader asked of the next frame
    std::string posted_folder_text; // set by put_accValue, taken with reader_folder_message
    Microsoft::WRL::ComPtr<IAccessible> object; // made at the first WM_GETOBJECT
};

// WM_GETOBJECT: the object for OBJID_CLIENT (made once, kept until end_screen_access);
// false for any other object id, which the default window procedure answers.
bool answer_get_object(ScreenAccess& access, WPARAM wparam, LPARAM lparam, LRESULT& result);

// reader_press_message / reader_folder_message: moves the request into access.input.
void take_reader_message(ScreenAccess& access, UINT message, WPARAM wparam);

// After a frame: sends the events for what changed since the last list, then keeps the new
// list as the one the object answers from. `now_ms` is a millisecond tick.
void publish_screen_items(ScreenAccess& access, const std::vector<ScreenItem>& items, DWORD now_ms);

// At teardown, before the window goes: the object answers nothing more, remote clients are
// disconnected, and this run's reference is released.
void end_screen_access(ScreenAccess& access);
