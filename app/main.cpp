// OrvelundSetup.exe: the entry point and its three run modes (uninstall, silent, window).
#include "command_line.h"
#include "setup_window.h"
#include "single_instance.h"

#include "../install/install_lock.h"
#include "../install/install_pipeline.h"
#include "../install/launcher_start.h"
#include "../pack/pack_reader.h"
#include "../uninstall/uninstall_flow.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <vector>

namespace {

// Exit codes of the silent installation. The window's own codes come from run_setup_window.
constexpr int exit_ok = 0;
constexpr int exit_damaged_pack = 1;
constexpr int exit_install_failed = 2;

int run_silent(const std::vector<PackEntry>& entries, const InstallOptions& options) {
    bool ok = false;
    std::filesystem::path used_folder;
    try {
        // One installation at a time: a silent run waits for one that runs (in a window or
        // silently) to end, and for an uninstall and its deferred removal. Refused after the
        // wait, it fails without having changed anything.
        const InstallLock lock(nullptr);
        ok = lock.refusal.empty() && perform_install(entries, options, nullptr, &used_folder);
    } catch (const std::exception&) {
        // Out of memory or a failing standard-library operation: report it as a failed
        // installation rather than ending the process abnormally.
        ok = false;
    }
    if (!ok)
        return exit_install_failed;
    if (options.launch_after)
        launch_installed_launcher(used_folder);
    return exit_ok;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
    // An installer runs from download folders: never load a DLL from beside the executable.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr)
        count = 0;

    CommandLineOptions options;
    // The default folder; for the registered uninstaller's copy, its own installation.
    options.install.target_dir = default_target_dir();
    if (count >= 2)
        parse_command_line(argv, count, options);
    if (argv != nullptr)
        LocalFree(argv);

    if (options.uninstall) {
        run_uninstall();
        return exit_ok;
    }

    std::vector<PackEntry> entries;
    if (!load_embedded_pack(entries)) {
        MessageBoxW(nullptr, L"Diegimo paketas sugadintas arba nepilnas (ORPAK001).", L"Orvelund",
                    MB_ICONERROR);
        return exit_damaged_pack;
    }

    if (options.silent)
        return run_silent(entries, options.install);

    // One setup window at a time: a second start brings the first window to the front. The
    // capture mode draws no window anyone sees and is not held back.
    WindowClaim claim;
    if (options.capture_out.empty()) {
        claim = claim_setup_window();
        if (claim.another_open) {
            bring_setup_window_to_front(setup_window_class);
            CloseHandle(claim.mutex);
            return exit_ok;
        }
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const int code = run_setup_window(instance, show_command, entries, options);
    CoUninitialize();
    if (claim.mutex != nullptr)
        CloseHandle(claim.mutex);
    return code;
}
