// What one installation is asked to do, and the progress record it reports through.
#pragma once

#include "install_texts.h"

#include <windows.h>

#include <mutex>
#include <string>

struct InstallOptions {
    std::wstring target_dir; // as the user gave it; the installation forms the full path
    bool desktop_shortcut = true;
    bool start_menu_shortcut = true;
    bool write_registry = true;
    bool launch_after = true;
};

// Shared by the setup screen and the install worker; `mutex` guards every other field.
struct InstallState {
    std::mutex mutex;
    bool started = false;
    bool running = false;
    bool finished = false;
    bool succeeded = false;
    float progress = 0.0f;
    std::string status = install_text::ready;
    std::string error;
    // The folder the installation actually uses (a full path), set as soon as it is decided;
    // empty before that and when no folder could be decided.
    std::wstring install_dir;
    // An event set after every change (once the mutex is released), so that a frame loop
    // waiting out its refresh period draws the change at once; null when nobody waits. Set
    // before the worker starts and cleared only after it has ended.
    HANDLE changed_event = nullptr;
};

// Wakes whoever waits on the state's changes; call with the mutex released.
inline void signal_state_changed(const InstallState& state) {
    if (state.changed_event != nullptr)
        SetEvent(state.changed_event);
}
