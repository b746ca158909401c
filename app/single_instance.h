// One setup window and one installation at a time, per user session.
#pragma once

#include "../install/install_state.h"

#include <windows.h>

// Names of the two session-wide mutexes.
extern const wchar_t* const window_mutex_name;
extern const wchar_t* const install_mutex_name;

// Shown while an installation waits for another one to end.
inline constexpr char waiting_for_other_install[] =
    "Laukiama, kol baigsis kitas Orvelund diegimas...";

// The claim of the interactive mode on the one setup window of the session.
struct WindowClaim {
    HANDLE mutex = nullptr;    // held until the process ends; null when it could not be made
    bool another_open = false; // another copy of the setup window runs
};

// Claims the setup window for this process. A mutex that cannot be made at all blocks
// nobody: the window opens.
WindowClaim claim_setup_window();

// The message a second start sends to the open setup window: the window restores itself
// when minimised and takes the foreground (registered once per session under
// "OrvelundSetupBringToFront"). The window answers it with front_request_done.
UINT front_request_message();
constexpr LRESULT front_request_done = 0x4F52;

// The first visible top-level window of the class, or null. A window not shown (a capture
// run's, or one whose first frame is not presented yet) is passed over.
HWND find_visible_window(const wchar_t* class_name);

// Brings the other copy's setup window to the front: lets its process take the foreground
// (AllowSetForegroundWindow) and sends it front_request_message, so that the window raises
// itself; the system refuses SetForegroundWindow from this process unless it holds the
// foreground right itself. Waits a few seconds for a visible window, since the other copy
// may just be starting. Returns whether a window answered.
bool bring_setup_window_to_front(const wchar_t* class_name);

// What the setup window does with front_request_message: restores itself when minimised,
// goes on top and takes the foreground.
void come_to_front(HWND window);

// Holds the session's installation mutex while it lives; waits for it on creation. While
// another installation holds it, the state (when given) shows waiting_for_other_install.
struct InstallLock {
    HANDLE mutex = nullptr;
    explicit InstallLock(InstallState* state);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
};
