// The setup screen drawn inside the window every frame.
#pragma once

#include "folder_picker.h"
#include "screen_items.h"
#include "ui_resources.h"
#include "window_texts.h"

#include "../install/install_state.h"

#include <imgui.h>

#include <string>
#include <vector>

struct SetupScreen {
    char dir_buffer[dir_buffer_size] = {}; // the folder field, NUL-terminated UTF-8
    // Whether an item (the folder field being edited, a held button) was active at the end
    // of the last frame: then Enter and Escape belong to that item, not to the screen.
    bool item_was_active = false;
    // Whether an item that is still on the screen showed the keyboard focus at the end of
    // the last frame: then Enter belongs to that item.
    bool item_was_focused = false;
    // What the last frame showed, item by item in the Tab order, with the texts, places and
    // states it drew them with; refilled by every frame.
    std::vector<ScreenItem> items;
};

// What a frame asks the window's loop to do, acted on after the frame.
enum class ScreenRequest {
    none,
    minimise,         // "_"
    browse,           // "Naršyti...": the folder dialog for the folder field
    install,          // "ĮDIEGTI ORVELUND": start the installation
    launch_and_close, // "UŽBAIGTI IR PALEISTI" with the launch chosen
    close,            // "X" or Escape when no installation runs, "UŽDARYTI", or the finish
                      // button without the launch
};

// The screen's own keys in one frame, read before any widget is drawn.
struct ScreenKeys {
    bool enter = false;  // Enter with no item focused or active: the action button
    bool escape = false; // Escape with no item active: the same as "X"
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
// The band the window is dragged by (its caption): rows 0..46, left of the caption buttons.
constexpr float drag_band_bottom = 46.0f, drag_band_right = 684.0f;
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
// The error text wraps at the card's content edge into at most this many lines.
constexpr int error_max_lines = 3;
// The line with the folder in use, once the installation has started: below the room of
// the longest error text, one item spacing above the footer separator.
constexpr float folder_used_x = footer_x, folder_used_y = 286.0f;
constexpr float folder_used_max_width = card_width - 2.0f * footer_x;
// The footer text ends one item spacing before the action button.
constexpr float footer_max_width = action_x - 10.0f - footer_x;
} // namespace setup_layout

// The GUI library's settings for the setup window: no settings file, keyboard navigation
// on (Tab / Shift+Tab, Space, Enter), no window switching by Ctrl+Tab.
void configure_gui(ImGuiIO& io);

// Reads Enter and Escape for the screen; call after ImGui::NewFrame(), before any widget.
ScreenKeys read_screen_keys(const SetupScreen& screen);

// Fills the folder field from the options' target_dir (cut to 519 bytes).
void init_setup_screen(SetupScreen& screen, const InstallOptions& options);

// Builds one frame of the screen, between ImGui::NewFrame() and ImGui::Render(): draws it
// with `look`, fills screen.items, applies a screen reader's `input` under the rules a click
// or typing follows, and returns what was asked. The check boxes edit `options` in place.
ScreenRequest draw_setup_screen(SetupScreen& screen, const ScreenLook& look, InstallState& state,
                                InstallOptions& options, const ScreenInput& input = {});

// Copies the fields the screen draws from, under the state's mutex.
StateSnapshot take_snapshot(InstallState& state);

ScreenPhase screen_phase(const StateSnapshot& snapshot);

// The action button's label in a phase.
const char* action_label(ScreenPhase phase);

// "Diegimo aplankas: <folder>", the folder cut in the middle to fit max_width in all.
std::string folder_used_text(const ImFont& font, float size, const std::string& folder,
                             float max_width);

// "Serveris: <game> · CDN: <content>".
std::string footer_text(const std::string& game_server, const std::string& content_server);
