// The setup screen drawn inside the window every frame.
#pragma once

#include "command_line.h"
#include "folder_picker.h"
#include "render_host.h"

#include "../install/install_state.h"
#include "../pack/pack_reader.h"

#include <functional>
#include <string>
#include <vector>

struct SetupScreen {
    char dir_buffer[dir_buffer_size] = {}; // the folder field, NUL-terminated UTF-8
};

// The screen's per-frame copy of the installation's progress.
struct StateSnapshot {
    bool started = false;
    bool finished = false;
    bool succeeded = false;
    float progress = 0.0f;
    std::string status;
    std::string error;
    std::wstring install_dir; // the folder the installation uses, once decided
};

enum class ScreenPhase { ready, installing, succeeded, failed };

// Fixed layout of the screen in window pixels (card contents in card-local pixels).
namespace setup_layout {
constexpr float window_width = 780.0f;
constexpr float window_height = 490.0f;
constexpr float title_bar_height = 44.0f;
constexpr float icon_x = 14.0f, icon_y = 9.0f, icon_size = 26.0f;
constexpr float title_text_x = 50.0f, title_text_y = 12.0f;
constexpr float minimise_x = 698.0f, caption_button_y = 8.0f;
constexpr float caption_button_width = 32.0f, caption_button_height = 28.0f;
constexpr float caption_button_gap = 6.0f; // "X" lands at 736
constexpr float card_x = 34.0f, card_y = 72.0f, card_width = 712.0f, card_height = 386.0f;
constexpr float folder_field_width = 560.0f;
constexpr float browse_width = 110.0f, browse_height = 32.0f;
constexpr float progress_height = 26.0f;
constexpr float footer_x = 18.0f, footer_separator_y = 318.0f, footer_text_y = 334.0f;
constexpr float action_x = 470.0f, action_y = 324.0f; // (504, 396) in the window
constexpr float action_width = 210.0f, action_height = 44.0f;
} // namespace setup_layout

// Shown when the installation worker ends through an exception (out of memory or a
// failing standard-library operation) instead of returning.
inline constexpr char unexpected_install_error[] =
    "Diegimas nutrūko dėl netikėtos sistemos klaidos (galbūt pritrūko atminties).";

// Fills the folder field from the options' target_dir (cut to 519 bytes).
void init_setup_screen(SetupScreen& screen, const InstallOptions& options);

// Builds one frame of the screen, between ImGui::NewFrame() and ImGui::Render().
void draw_setup_screen(SetupScreen& screen, RenderHost& host, InstallState& state,
                       CommandLineOptions& options, const std::vector<PackEntry>& entries);

// Copies the fields the screen draws from, under the state's mutex.
StateSnapshot take_snapshot(InstallState& state);

ScreenPhase screen_phase(const StateSnapshot& snapshot);

// The action button's label in a phase.
const char* action_label(ScreenPhase phase);

// "Serveris: <game> · CDN: <content>".
std::string footer_text(const std::string& game_server, const std::string& content_server);

// Runs the worker's body; an exception escaping it ends the installation as failed
// (running false, finished true, succeeded false, unexpected_install_error) instead of
// ending the process.
void run_install_body(InstallState& state, const std::function<void()>& body);

// The install button: moves the folder text into target_dir, marks the state started and
// running, and starts host.worker on perform_install. A thread that cannot be started
// ends the installation as failed.
void start_install(const SetupScreen& screen, RenderHost& host, InstallState& state,
                   InstallOptions& options, const std::vector<PackEntry>& entries);
