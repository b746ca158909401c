// The setup screen in a GUI context without a window, set up as the window sets up its GUI:
// the library's configuration, the theme and the fonts from the payload's own font files.
// Its frames act on the screen's requests as the window's loop does.
#pragma once

#include "app/command_line.h"
#include "app/screen_requests.h"
#include "app/setup_screen.h"
#include "app/ui_resources.h"
#include "toolkit/theme.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class ScreenFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        configure_gui(io);
        io.DisplaySize = ImVec2(780, 490);
        io.DeltaTime = 1.0f / 60.0f;
        orvelund::apply_orvelund_theme();
        fonts = test_support::make_pack({
            {"launcher_assets/fonts/NotoSans-Regular.ttf",
             payload_file("launcher_assets/fonts/NotoSans-Regular.ttf")},
            {"launcher_assets/fonts/NotoSans-Bold.ttf",
             payload_file("launcher_assets/fonts/NotoSans-Bold.ttf")},
        });
        load_ui_fonts(fonts.entries, io, resources);
        ASSERT_NE(resources.look.title_font, nullptr) << "the payload's fonts did not load";
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override {
        if (host.worker.joinable())
            host.worker.join();
        ImGui::DestroyContext();
    }

    static std::vector<std::uint8_t> payload_file(const std::string& relative) {
        const char* build = std::getenv("ORVELUND_BUILD_DIR");
        return test_support::read_bytes(
            std::filesystem::path("Z:" + std::string(build ? build : "")) / "payload" / relative);
    }

    // One frame drawn with `with`; the request it made, not acted on.
    ScreenRequest draw(const ScreenInput& with = {}) {
        ImGui::NewFrame();
        const ScreenRequest request =
            draw_setup_screen(screen, resources.look, state, options.install, with);
        ImGui::Render();
        return request;
    }

    // Acts on the frame's request as the window's loop does; a close asked for lasts only
    // for the frame that asked.
    void act(ScreenRequest request) {
        input = {};
        host.close = false;
        act_on_request(request, screen, state, options.install, entries, host);
    }

    // One frame with the reader's input of this frame, acted on.
    void frame() { act(draw(input)); }

    // Moves, presses and releases the left button: three frames, as a real click.
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
    }

    // Presses and releases a key (with Shift when asked): two frames, as a real key.
    void press(ImGuiKey key, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        if (shift)
            io.AddKeyEvent(ImGuiMod_Shift, true);
        io.AddKeyEvent(key, true);
        frame();
        io.AddKeyEvent(key, false);
        if (shift)
            io.AddKeyEvent(ImGuiMod_Shift, false);
        frame();
    }

    test_support::MemoryPack fonts;
    UiResources resources;
    std::vector<PackEntry> entries;
    SetupScreen screen;
    ScreenInput input;
    WindowRun host;
    InstallState state;
    CommandLineOptions options;
};
