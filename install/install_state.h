// What one installation is asked to do, and the progress record it reports through.
#pragma once

#include <mutex>
#include <string>

struct InstallOptions {
    std::wstring target_dir; // taken verbatim: not validated or normalised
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
    std::string status = "Paruošta diegimui · Reikalinga vieta: ~25 MB";
    std::string error;
};
