/*
 * Carries out one frame's request on the window's run; closing only sets a flag, which leaves the
 * ending to the loop.
 */
#include "screen_requests.h"

#include "folder_picker.h"
#include "install_worker.h"

#include "../install/launcher_start.h"

#include <filesystem>

void act_on_request(ScreenRequest request, SetupScreen& screen, InstallState& state,
                    InstallOptions& options, const std::vector<PackEntry>& entries,
                    WindowRun& run) {
    switch (request) {
    case ScreenRequest::none:
        break;
    case ScreenRequest::minimise:
        ShowWindow(run.window, SW_MINIMIZE);
        break;
    case ScreenRequest::browse:
        pick_install_folder(run.window, screen.dir_buffer);
        break;
    // A thread that has finished stays joinable until it is joined, so this test also refuses a
    // second start after a run has ended.
    case ScreenRequest::install:
        // The button exists only before the start, so no worker runs yet.
        if (!run.worker.joinable())
            start_install(screen.dir_buffer, run.worker, state, options, entries);
        break;
    case ScreenRequest::launch_and_close: {
        // The snapshot copies the folder under the mutex and releases it before the launcher
        // starts; with no folder decided, the window just closes.
        const std::wstring folder = take_snapshot(state).install_dir;
        if (!folder.empty())
            launch_installed_launcher(std::filesystem::path(folder));
        run.close = true;
        break;
    }
    case ScreenRequest::close:
        run.close = true;
        break;
    }
}
