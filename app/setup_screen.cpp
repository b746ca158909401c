#include "setup_screen.h"

#include "build_settings.h"
#include "../toolkit/text_encoding.h"
#include "../toolkit/text_fit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>

namespace {

namespace layout = setup_layout;

// Root window: NoTitleBar | NoResize | NoMove | NoScrollbar | NoCollapse (47).
constexpr ImGuiWindowFlags root_window_flags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;

// Draw-list colours, 0xAABBGGRR.
constexpr ImU32 hero_tint = 0xBEFFFFFF;
constexpr ImU32 gradient_upper_left = 0xE1120C0A;
constexpr ImU32 gradient_upper_right = 0x82120C0A;
constexpr ImU32 gradient_lower_right = 0xB9120C0A;
constexpr ImU32 gradient_lower_left = 0xF2120C0A;
constexpr ImU32 title_bar_colour = 0xFA140D0A;
constexpr ImU32 title_line_colour = 0x504AA8D4;
constexpr ImU32 icon_tint = 0xFFFFFFFF;
constexpr ImU32 title_text_colour = 0xFF5CC9F2;

// Widget colours.
const ImVec4 close_button_colour(0.55f, 0.14f, 0.14f, 0.85f);
const ImVec4 close_button_hovered(0.75f, 0.18f, 0.18f, 1.0f);
const ImVec4 card_background(0.055f, 0.072f, 0.115f, 0.90f);
const ImVec4 card_title_colour(0.95f, 0.80f, 0.36f, 1.0f);
const ImVec4 card_subtitle_colour(0.72f, 0.77f, 0.86f, 1.0f);
const ImVec4 error_colour(0.96f, 0.36f, 0.36f, 1.0f);
const ImVec4 footer_colour(0.58f, 0.65f, 0.76f, 1.0f);
const ImVec4 action_colour(0.86f, 0.65f, 0.22f, 1.0f);
const ImVec4 action_hovered(0.96f, 0.75f, 0.30f, 1.0f);
const ImVec4 action_text(0.06f, 0.05f, 0.02f, 1.0f);

ImTextureID texture_id(const orvelund::GpuTexture& texture) {
    return static_cast<ImTextureID>(texture.srv);
}

// Describes the item the library drew last: its rectangle and whether it has the keyboard
// focus (the focus frame shows, or it is being edited).
ScreenItem last_item(ItemKind kind, ItemRole role, std::string name) {
    ScreenItem item;
    item.kind = kind;
    item.role = role;
    item.name = std::move(name);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    item.x = min.x;
    item.y = min.y;
    item.width = max.x - min.x;
    item.height = max.y - min.y;
    item.focused = ImGui::IsItemFocused() && (ImGui::IsAnyItemFocused() || ImGui::IsItemActive());
    return item;
}

bool pressed_by_reader(const ScreenInput& input, ItemKind kind) {
    return input.press && input.press_kind == kind;
}

void draw_background_and_title_bar(const ScreenLook& look) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 below_title(0.0f, layout::title_bar_height);
    const ImVec2 window_end(layout::window_width, layout::window_height);
    if (look.hero_texture.srv != nullptr) {
        draw->AddImage(texture_id(look.hero_texture), below_title, window_end, ImVec2(0, 0),
                       ImVec2(1, 1), hero_tint);
        draw->AddRectFilledMultiColor(below_title, window_end, gradient_upper_left,
                                      gradient_upper_right, gradient_lower_right,
                                      gradient_lower_left);
    }

    draw->AddRectFilled(ImVec2(0, 0), ImVec2(layout::window_width, layout::title_bar_height),
                        title_bar_colour, 0.0f, 0);
    draw->AddLine(below_title, ImVec2(layout::window_width, layout::title_bar_height),
                  title_line_colour, 1.0f);

    if (look.icon_texture.srv != nullptr) {
        draw->AddImage(
            texture_id(look.icon_texture), ImVec2(layout::icon_x, layout::icon_y),
            ImVec2(layout::icon_x + layout::icon_size, layout::icon_y + layout::icon_size),
            ImVec2(0, 0), ImVec2(1, 1), icon_tint);
    }

    if (look.heading_font != nullptr)
        ImGui::PushFont(look.heading_font);
    draw->AddText(ImVec2(layout::title_text_x, layout::title_text_y), title_text_colour,
                  window_text::band_title);
    if (look.heading_font != nullptr)
        ImGui::PopFont();
}

// The caption buttons; their items are kept for the end of the list (after the card's).
ScreenRequest draw_caption_buttons(InstallState& state, const ScreenKeys& keys,
                                   const ScreenInput& input, std::vector<ScreenItem>& caption) {
    ScreenRequest request = ScreenRequest::none;
    const ImVec2 size(layout::caption_button_width, layout::caption_button_height);
    // Tab goes through the card only; the caption buttons are the mouse's.
    ImGui::PushTabStop(false);
    ImGui::SetCursorPos(ImVec2(layout::minimise_x, layout::caption_button_y));
    if (ImGui::Button(window_text::minimise_glyph, size) ||
        pressed_by_reader(input, ItemKind::minimise))
        request = ScreenRequest::minimise;
    caption.push_back(
        last_item(ItemKind::minimise, ItemRole::push_button, window_text::minimise_name));

    ImGui::SameLine(0.0f, layout::caption_button_gap);
    ImGui::PushStyleColor(ImGuiCol_Button, close_button_colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, close_button_hovered);
    bool close = ImGui::Button(window_text::close_glyph, size);
    ImGui::PopStyleColor(2);
    caption.push_back(last_item(ItemKind::close, ItemRole::push_button, window_text::close_name));
    ImGui::PopTabStop();
    if (keys.escape || pressed_by_reader(input, ItemKind::close))
        close = true;
    if (close) {
        bool running = false;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            running = state.running;
        }
        // "X" and Escape are ignored while the worker runs; closing through the system is
        // not blocked.
        if (!running)
            request = ScreenRequest::close;
    }
    return request;
}

// Whether the library activates the item in this frame because Tab moved onto it.
bool entered_by_tabbing(ImGuiID id) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != id && g.NavActivateId == id &&
           (g.NavActivateFlags & ImGuiActivateFlags_FromTabbing) != 0;
}

// A check box bound to an option; a screen reader's press toggles it as a click does.
void draw_check_box(ItemKind kind, const char* label, bool& option, const ScreenInput& input,
                    std::vector<ScreenItem>& items) {
    ImGui::Checkbox(label, &option);
    if (pressed_by_reader(input, kind))
        option = !option;
    ScreenItem item = last_item(kind, ItemRole::check_box, label);
    item.focusable = true;
    item.checked = option;
    items.push_back(item);
}

// The ready phase's block; true when "Naršyti..." was pressed.
bool draw_ready_block(SetupScreen& screen, InstallOptions& options, const ScreenInput& input) {
    std::vector<ScreenItem>& items = screen.items;
    ImGui::Text("%s", window_text::folder_label);
    items.push_back(
        last_item(ItemKind::folder_label, ItemRole::static_text, window_text::folder_label));
    ImGui::SetNextItemWidth(layout::folder_field_width);
    const ImGuiID field_id = ImGui::GetID("##DirInput");
    if (input.set_folder) {
        // As typing would: a field being edited takes the new text too.
        if (ImGui::GetActiveID() == field_id)
            ImGui::ClearActiveID();
        set_dir_text(screen.dir_buffer, input.folder_text);
    }
    // Tabbing into the field selects its whole text, so that typing replaces the folder.
    // (The library would otherwise keep the caret of an earlier visit, which an Escape
    // leaves at the end of the text.)
    const ImGuiInputTextFlags field_flags =
        entered_by_tabbing(field_id) ? ImGuiInputTextFlags_AutoSelectAll : 0;
    ImGui::InputText("##DirInput", screen.dir_buffer, dir_buffer_size, field_flags, nullptr);
    ScreenItem field =
        last_item(ItemKind::folder_field, ItemRole::editable_text, window_text::folder_label);
    field.focusable = true;
    field.value = screen.dir_buffer;
    items.push_back(field);
    ImGui::SameLine(0.0f, -1.0f);
    const bool browse =
        ImGui::Button(window_text::browse, ImVec2(layout::browse_width, layout::browse_height)) ||
        pressed_by_reader(input, ItemKind::browse);
    ScreenItem browse_item =
        last_item(ItemKind::browse, ItemRole::push_button, window_text::browse);
    browse_item.focusable = true;
    items.push_back(browse_item);
    ImGui::Spacing();
    draw_check_box(ItemKind::desktop_shortcut, window_text::desktop_shortcut,
                   options.desktop_shortcut, input, items);
    draw_check_box(ItemKind::start_menu_shortcut, window_text::start_menu_shortcut,
                   options.start_menu_shortcut, input, items);
    draw_check_box(ItemKind::launch_after, window_text::launch_after, options.launch_after, input,
                   items);
    return browse;
}

void draw_progress_block(const StateSnapshot& snapshot, std::vector<ScreenItem>& items) {
    ImGui::Spacing();
    ImGui::Text("%s", snapshot.status.c_str());
    items.push_back(last_item(ItemKind::status, ItemRole::static_text, snapshot.status));
    ImGui::Spacing();
    ImGui::ProgressBar(snapshot.progress, ImVec2(-1.0f, layout::progress_height), nullptr);
    ScreenItem bar = last_item(ItemKind::progress, ItemRole::progress_bar, "");
    bar.value = progress_value_text(snapshot.progress);
    items.push_back(bar);
    if (!snapshot.error.empty()) {
        ImGui::Spacing();
        // Wrapped at the card's content edge, so that a long folder path stays readable.
        const float width = ImGui::GetContentRegionAvail().x;
        const std::string lines =
            orvelund::wrap_text(*ImGui::GetFont(), ImGui::GetFontSize(), snapshot.error, width,
                                layout::error_max_lines);
        ImGui::TextColored(error_colour, "%s", lines.c_str());
        items.push_back(last_item(ItemKind::error, ItemRole::static_text, snapshot.error));
    }
}

// The folder the installation uses, once it has decided it (the folder rule may have put a
// folder of the product's own inside the one typed).
void draw_folder_used(const StateSnapshot& snapshot, std::vector<ScreenItem>& items) {
    if (snapshot.install_dir.empty())
        return;
    ImGui::SetCursorPos(ImVec2(layout::folder_used_x, layout::folder_used_y));
    const std::string folder = orvelund::to_utf8(snapshot.install_dir);
    const std::string line = folder_used_text(*ImGui::GetFont(), ImGui::GetFontSize(), folder,
                                              layout::folder_used_max_width);
    ImGui::TextColored(footer_colour, "%s", line.c_str());
    items.push_back(last_item(ItemKind::folder_used, ItemRole::static_text,
                              window_text::folder_used_label + folder));
}

// Draws the footer; returns its item (listed after the action button).
ScreenItem draw_footer() {
    ImGui::SetCursorPos(ImVec2(layout::footer_x, layout::footer_separator_y));
    ImGui::Separator();
    ImGui::SetCursorPos(ImVec2(layout::footer_x, layout::footer_text_y));
    const std::string footer =
        footer_text(build_settings::game_server_address, build_settings::content_server_address);
    const std::string shown = orvelund::fit_text(*ImGui::GetFont(), ImGui::GetFontSize(), footer,
                                                 layout::footer_max_width);
    ImGui::TextColored(footer_colour, "%s", shown.c_str());
    return last_item(ItemKind::footer, ItemRole::static_text, footer);
}

// Draws the phase's action button; returns whether it was pressed.
bool draw_action_button(ScreenPhase phase, const ScreenLook& look, const ScreenInput& input,
                        std::vector<ScreenItem>& items) {
    ImGui::SetCursorPos(ImVec2(layout::action_x, layout::action_y));
    const ImVec2 size(layout::action_width, layout::action_height);
    // One identity in every phase, so that keyboard focus stays on the button when its
    // label changes (the text after "###" is not drawn).
    char label[64];
    std::snprintf(label, sizeof(label), "%s###action", action_label(phase));
    bool pressed = false;
    if (phase == ScreenPhase::installing) {
        ImGui::BeginDisabled(true);
        ImGui::Button(label, size);
        ImGui::EndDisabled();
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, action_colour);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, action_hovered);
        ImGui::PushStyleColor(ImGuiCol_Text, action_text);
        if (look.heading_font != nullptr)
            ImGui::PushFont(look.heading_font);
        pressed = ImGui::Button(label, size) || pressed_by_reader(input, ItemKind::action);
        if (look.heading_font != nullptr)
            ImGui::PopFont();
        ImGui::PopStyleColor(3);
    }
    ScreenItem item = last_item(ItemKind::action, ItemRole::push_button, action_label(phase));
    item.disabled = phase == ScreenPhase::installing;
    item.focusable = !item.disabled;
    item.is_default = !item.disabled;
    items.push_back(item);
    return pressed;
}

} // namespace

void configure_gui(ImGuiIO& io) {
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGuiContext& context = *ImGui::GetCurrentContext();
    context.ConfigNavWindowingKeyNext = 0;
    context.ConfigNavWindowingKeyPrev = 0;
}

ScreenKeys read_screen_keys(const SetupScreen& screen) {
    ScreenKeys keys;
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
                       ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    // A focused item takes Enter itself (the library activates it); an item being edited
    // takes Enter and Escape to end the editing.
    keys.enter = enter && !screen.item_was_active && !screen.item_was_focused;
    keys.escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !screen.item_was_active;
    return keys;
}

void init_setup_screen(SetupScreen& screen, const InstallOptions& options) {
    std::fill(std::begin(screen.dir_buffer), std::end(screen.dir_buffer), '\0');
    set_dir_text(screen.dir_buffer, orvelund::to_utf8(options.target_dir));
}

StateSnapshot take_snapshot(InstallState& state) {
    StateSnapshot snapshot;
    std::lock_guard<std::mutex> lock(state.mutex);
    snapshot.started = state.started;
    snapshot.progress = state.progress;
    snapshot.finished = state.finished;
    snapshot.succeeded = state.succeeded;
    snapshot.status = state.status;
    snapshot.error = state.error;
    snapshot.install_dir = state.install_dir;
    return snapshot;
}

ScreenPhase screen_phase(const StateSnapshot& snapshot) {
    if (!snapshot.started)
        return ScreenPhase::ready;
    if (!snapshot.finished)
        return ScreenPhase::installing;
    return snapshot.succeeded ? ScreenPhase::succeeded : ScreenPhase::failed;
}

const char* action_label(ScreenPhase phase) {
    switch (phase) {
    case ScreenPhase::ready:
        return window_text::install;
    case ScreenPhase::installing:
        return window_text::installing;
    case ScreenPhase::succeeded:
        return window_text::finish;
    case ScreenPhase::failed:
        return window_text::close_after_failure;
    }
    return "";
}

std::string folder_used_text(const ImFont& font, float size, const std::string& folder,
                             float max_width) {
    const float label_width =
        font.CalcTextSizeA(size, FLT_MAX, 0.0f, window_text::folder_used_label).x;
    return window_text::folder_used_label +
           orvelund::fit_text_middle(font, size, folder, max_width - label_width);
}

std::string footer_text(const std::string& game_server, const std::string& content_server) {
    return "Serveris: " + game_server + " · CDN: " + content_server;
}

ScreenRequest draw_setup_screen(SetupScreen& screen, const ScreenLook& look, InstallState& state,
                                InstallOptions& options, const ScreenInput& input) {
    screen.items.clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_None, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(layout::window_width, layout::window_height), ImGuiCond_None);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##SetupRoot", nullptr, root_window_flags);
    ImGui::PopStyleVar(1);

    const ScreenKeys keys = read_screen_keys(screen);
    draw_background_and_title_bar(look);
    std::vector<ScreenItem> caption;
    ScreenRequest request = draw_caption_buttons(state, keys, input, caption);

    ImGui::SetCursorPos(ImVec2(layout::card_x, layout::card_y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, card_background);
    // The card's items take part in the root window's keyboard navigation, so that Tab
    // goes straight to them instead of stopping at the card as a whole.
    ImGui::BeginChild("##SetupCard", ImVec2(layout::card_width, layout::card_height),
                      ImGuiChildFlags_Border, ImGuiWindowFlags_NavFlattened);

    if (look.title_font != nullptr)
        ImGui::PushFont(look.title_font);
    ImGui::TextColored(card_title_colour, "%s", window_text::card_title);
    if (look.title_font != nullptr)
        ImGui::PopFont();
    screen.items.push_back(
        last_item(ItemKind::card_title, ItemRole::static_text, window_text::card_title));
    ImGui::TextColored(card_subtitle_colour, "%s", window_text::card_subtitle);
    screen.items.push_back(
        last_item(ItemKind::card_subtitle, ItemRole::static_text, window_text::card_subtitle));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    const StateSnapshot snapshot = take_snapshot(state);
    const ScreenPhase phase = screen_phase(snapshot);
    // Once the installation has decided its folder, the field holds that folder.
    if (snapshot.started && !snapshot.install_dir.empty())
        set_dir_text(screen.dir_buffer, orvelund::to_utf8(snapshot.install_dir));
    if (phase == ScreenPhase::ready) {
        if (draw_ready_block(screen, options, input))
            request = ScreenRequest::browse;
    } else {
        draw_progress_block(snapshot, screen.items);
        draw_folder_used(snapshot, screen.items);
    }

    const ScreenItem footer = draw_footer();

    const bool enter_acts = keys.enter && phase != ScreenPhase::installing;
    if (draw_action_button(phase, look, input, screen.items) || enter_acts) {
        switch (phase) {
        case ScreenPhase::ready:
            request = ScreenRequest::install;
            break;
        case ScreenPhase::succeeded:
            request = options.launch_after && !snapshot.install_dir.empty()
                          ? ScreenRequest::launch_and_close
                          : ScreenRequest::close;
            break;
        case ScreenPhase::failed:
            request = ScreenRequest::close;
            break;
        case ScreenPhase::installing:
            break;
        }
    }
    screen.items.push_back(footer);
    screen.items.insert(screen.items.end(), caption.begin(), caption.end());

    ImGui::EndChild();
    ImGui::PopStyleColor(1);
    screen.item_was_active = ImGui::IsAnyItemActive();
    // The library keeps its focus on an item that has gone (a control of the ready phase,
    // or the card itself after Escape); such a focus does not take Enter.
    screen.item_was_focused = ImGui::IsAnyItemFocused() && ImGui::GetCurrentContext()->NavIdIsAlive;
    ImGui::End();
    return request;
}
