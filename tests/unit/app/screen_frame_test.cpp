// Whole frames of the setup screen in a GUI context without a window: clicks at the
// screen's fixed places and what they do in each phase.
#include "app/command_line.h"
#include "app/screen_requests.h"
#include "app/setup_screen.h"
#include "toolkit/text_encoding.h"
#include "toolkit/text_fit.h"
#include "toolkit/theme.h"

#include "screen_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <windows.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Centres of the fixed buttons, in window pixels.
const ImVec2 minimise_button(698 + 16, 8 + 14);
const ImVec2 close_button(736 + 16, 8 + 14);
const ImVec2 action_button(504 + 105, 396 + 22);

class ScreenFrames : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        options.install.desktop_shortcut = false;
        options.install.start_menu_shortcut = false;
        options.install.write_registry = false;
        init_setup_screen(screen, options.install);
        frame();
    }

    // One frame; returns the texts it drew, as the library's log writes them to a file (the
    // log ends with the screen's root window).
    std::string frame_text() {
        const std::filesystem::path log =
            test_support::scratch_dir("screen-frames-log") / "log.txt";
        ImGui::NewFrame();
        ImGui::LogToFile(-1, log.string().c_str());
        act(draw_setup_screen(screen, resources.look, state, options.install, input));
        ImGui::LogFinish();
        ImGui::Render();
        const auto bytes = test_support::read_bytes(log);
        return std::string(bytes.begin(), bytes.end());
    }

    void set_state(bool started, bool running, bool finished, bool succeeded) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = started;
        state.running = running;
        state.finished = finished;
        state.succeeded = succeeded;
        if (finished && !succeeded)
            state.error = "Nepavyko sukurti aplanko: C:\\x";
    }
};

struct PhaseCase {
    const char* label;
    bool started, running, finished, succeeded;
    bool closes;
};

const PhaseCase close_cases[] = {
    {"ready", false, false, false, false, true},
    {"installing", true, true, false, false, false},
    {"succeeded", true, false, true, true, true},
    {"failed", true, false, true, false, true},
};

TEST_F(ScreenFrames, CloseButtonIsIgnoredOnlyWhileRunning) {
    for (const PhaseCase& c : close_cases) {
        set_state(c.started, c.running, c.finished, c.succeeded);
        host.close = false;
        click(close_button);
        EXPECT_EQ(host.close, c.closes) << c.label;
        // The request lasts only for the frame of the press.
        frame();
        EXPECT_FALSE(host.close) << c.label;
    }
}

// "_" minimises the real window handed to the screen, in every phase.
TEST_F(ScreenFrames, MinimiseButtonWorksInEveryPhase) {
    HWND window =
        CreateWindowExW(0, L"STATIC", L"screen-minimise", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    host.window = window;
    for (const PhaseCase& c : close_cases) {
        set_state(c.started, c.running, c.finished, c.succeeded);
        ASSERT_FALSE(IsIconic(window)) << c.label;
        click(minimise_button);
        EXPECT_TRUE(IsIconic(window)) << c.label;
        EXPECT_FALSE(host.close) << c.label;
        ShowWindow(window, SW_RESTORE);
    }
    host.window = nullptr;
    DestroyWindow(window);
}

TEST_F(ScreenFrames, ActionButtonByPhase) {
    options.install.launch_after = false; // the finish button then only closes
    const PhaseCase cases[] = {
        {"installing", true, true, false, false, false},
        {"succeeded", true, false, true, true, true},
        {"failed", true, false, true, false, true},
    };
    for (const PhaseCase& c : cases) {
        set_state(c.started, c.running, c.finished, c.succeeded);
        click(action_button);
        EXPECT_EQ(host.close, c.closes) << c.label;
        EXPECT_FALSE(host.worker.joinable()) << c.label;
    }
}

TEST_F(ScreenFrames, InstallButtonStartsTheWorkerOnce) {
    const std::filesystem::path dir = test_support::scratch_dir("screen-frames") / "Orvelund";
    options.install.target_dir = dir.wstring();
    init_setup_screen(screen, options.install);
    click(action_button);
    EXPECT_FALSE(host.close);
    ASSERT_TRUE(host.worker.joinable());
    EXPECT_TRUE(take_snapshot(state).started);
    EXPECT_EQ(options.install.target_dir, dir.wstring());
    host.worker.join();
    EXPECT_EQ(screen_phase(take_snapshot(state)), ScreenPhase::succeeded);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "UninstallOrvelund.exe"));
    // The finish button stands where the install button was; with launching cleared it
    // closes the window.
    options.install.launch_after = false;
    click(action_button);
    EXPECT_TRUE(host.close);
}

// A typed folder that is not a full path: the installation uses its full path, the field
// shows that path once the installation has started, and the finish button starts the
// launcher from it even after the current folder has changed.
TEST_F(ScreenFrames, TypedRelativeFolderIsUsedAndShownAsItsFullPath) {
    namespace fs = std::filesystem;
    const fs::path dir = test_support::scratch_dir("screen-frames-relative");
    const char* build = std::getenv("ORVELUND_BUILD_DIR");
    const fs::path launcher = fs::path("Z:" + std::string(build != nullptr ? build : "")) /
                              "payload" / "OrvelundLauncher.exe";
    const auto pack =
        test_support::make_pack({{"OrvelundLauncher.exe", test_support::read_bytes(launcher)}});
    entries = pack.entries;
    const fs::path record = dir / L"launch.txt";
    SetEnvironmentVariableW(L"ORVELUND_LAUNCH_RECORD", record.c_str());
    const fs::path previous = fs::current_path();
    fs::current_path(dir);

    set_dir_text(screen.dir_buffer, "rel\\Orvelund ");
    click(action_button);
    ASSERT_TRUE(host.worker.joinable());
    host.worker.join();
    frame();
    fs::current_path(dir / L"rel");
    options.install.launch_after = true;
    click(action_button);
    fs::current_path(previous);

    const fs::path full = dir / L"rel" / L"Orvelund";
    EXPECT_EQ(screen_phase(take_snapshot(state)), ScreenPhase::succeeded);
    EXPECT_EQ(std::string(screen.dir_buffer), orvelund::to_utf8(full.wstring()));
    EXPECT_TRUE(fs::is_regular_file(full / L"OrvelundLauncher.exe"));
    EXPECT_TRUE(host.close);
    std::string first_line;
    for (int i = 0; i < 300 && first_line.empty(); ++i) {
        if (fs::exists(record)) {
            const auto bytes = test_support::read_bytes(record);
            const std::string text(bytes.begin(), bytes.end());
            first_line = text.substr(0, text.find('\n'));
        }
        if (first_line.empty())
            Sleep(100);
    }
    SetEnvironmentVariableW(L"ORVELUND_LAUNCH_RECORD", nullptr);
    EXPECT_EQ(first_line, orvelund::to_utf8(full.wstring())) << "the launcher did not start there";
}

// The folder in use is shown in every phase after the start, once the installation has
// decided it, and only then.
TEST_F(ScreenFrames, FolderInUseLineByPhase) {
    const std::string typed = "C:\\Games";
    const std::wstring used = L"C:\\Games\\Orvelund";
    set_dir_text(screen.dir_buffer, typed);
    struct Case {
        const char* label;
        bool started, running, finished, succeeded;
        bool decided;
        bool shown;
    };
    const Case cases[] = {
        {"ready", false, false, false, false, false, false},
        {"installing, folder not decided yet", true, true, false, false, false, false},
        {"installing", true, true, false, false, true, true},
        {"succeeded", true, false, true, true, true, true},
        {"failed", true, false, true, false, true, true},
        {"failed before a folder was decided", true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        set_state(c.started, c.running, c.finished, c.succeeded);
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.install_dir = c.decided ? used : L"";
        }
        const std::string text = frame_text();
        EXPECT_EQ(text.find("Diegimo aplankas: C:\\Games\\Orvelund") != std::string::npos, c.shown)
            << c.label << ":\n"
            << text;
    }
}

// The line with the folder in use: its label, then the folder cut in the middle so that
// the whole line fits the width given and the last folder stays readable.
TEST_F(ScreenFrames, FolderInUseLineFitsWithItsLabel) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const float size = font.FontSize;
    const std::string short_folder = "C:\\Games\\Orvelund";
    EXPECT_EQ(folder_used_text(font, size, short_folder, 400.0f),
              std::string("Diegimo aplankas: ") + short_folder);
    const std::string long_folder =
        "C:\\Users\\Jonas\\AppData\\Local\\" + std::string(80, 'x') + "\\Orvelund";
    const std::string line = folder_used_text(font, size, long_folder, 400.0f);
    EXPECT_EQ(line.rfind("Diegimo aplankas: ", 0), 0u) << line;
    EXPECT_LE(font.CalcTextSizeA(size, FLT_MAX, 0.0f, line.c_str()).x, 400.0f) << line;
    EXPECT_NE(line.find(orvelund::ellipsis), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 9), "\\Orvelund") << line;
}

// The folder rule puts the game into a folder of its own inside a folder that holds other
// files: the line shows that folder, not the one typed.
TEST_F(ScreenFrames, FolderInUseIsTheOneTheInstallationChose) {
    namespace fs = std::filesystem;
    const fs::path typed = test_support::scratch_dir("screen-frames-folder-used") / L"Žaidimai";
    fs::create_directories(typed);
    { std::ofstream(typed / "kita.txt") << "kito failas"; }
    const auto pack = test_support::make_pack({{"OrvelundLauncher.exe", {'M', 'Z'}}});
    entries = pack.entries;
    set_dir_text(screen.dir_buffer, orvelund::to_utf8(typed.wstring()));
    click(action_button);
    ASSERT_TRUE(host.worker.joinable());
    host.worker.join();
    const std::string text = frame_text();
    ASSERT_EQ(screen_phase(take_snapshot(state)), ScreenPhase::succeeded);
    const std::string expected = folder_used_text(
        *ImGui::GetFont(), ImGui::GetFontSize(), orvelund::to_utf8((typed / L"Orvelund").wstring()),
        setup_layout::folder_used_max_width);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_TRUE(fs::is_regular_file(typed / L"Orvelund" / L"OrvelundLauncher.exe"));
}

} // namespace
