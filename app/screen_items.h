// What the setup screen shows, item by item, as it draws it: the one description that the
// window's accessible object answers from. Plain records and decisions, no Windows calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every item the screen can show; the same kind keeps its identity across frames.
enum class ItemKind {
    card_title,
    card_subtitle,
    folder_label,
    folder_field,
    browse,
    desktop_shortcut,
    start_menu_shortcut,
    launch_after,
    status,
    progress,
    error,
    folder_used,
    action,
    footer,
    minimise,
    close,
};

enum class ItemRole { static_text, editable_text, push_button, check_box, progress_bar };

struct ScreenItem {
    ItemKind kind = ItemKind::card_title;
    ItemRole role = ItemRole::static_text;
    std::string name;  // UTF-8, the text drawn (whole where the drawing shortens it)
    std::string value; // the folder field's text, the progress bar's "NN %"
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f; // window pixels
    bool focusable = false;                                // in the Tab order
    bool focused = false; // has the keyboard focus (the drawn focus frame, or being edited)
    bool disabled = false;
    bool checked = false;
    bool is_default = false; // Enter presses it when nothing else takes the key
};

// What a screen reader asked for, handed to the next frame. A press acts as a click on the
// item, under the same rules (nothing while the item is disabled or not on the screen).
struct ScreenInput {
    bool press = false;
    ItemKind press_kind = ItemKind::action;
    bool set_folder = false; // the folder field's text, as if typed
    std::string folder_text;
};

// Whether an item of this kind does something when pressed.
bool item_can_be_pressed(ItemKind kind);

// The progress bar's value as a screen reader reads it: the number the bar draws, and " %".
std::string progress_value_text(float fraction);

// The window events that tell a screen reader what changed between two frames' lists.
enum class ItemEventType { focus, state, name, value, reorder };

struct ItemEvent {
    ItemEventType type = ItemEventType::focus;
    int child = 0; // 1-based position in the new list; 0 is the screen itself (reorder)
};

// The progress value last announced, so that a moving bar is announced at most a few times
// a second (its end at once).
struct ProgressPacing {
    bool announced = false;
    std::string value;
    std::uint32_t at_ms = 0;
};

// Least time between two announcements of a moving progress bar.
constexpr std::uint32_t progress_event_interval_ms = 250;

// The events from `before` to `after` at time `now_ms` (a millisecond tick). Nothing when
// nothing changed. Items are matched by kind; the list's shape changing (a phase change)
// gives one reorder event first.
std::vector<ItemEvent> item_events(const std::vector<ScreenItem>& before,
                                   const std::vector<ScreenItem>& after, ProgressPacing& pacing,
                                   std::uint32_t now_ms);
