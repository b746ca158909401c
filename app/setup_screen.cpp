#include "setup_screen.h"

#include "build_settings.h"
#include "single_instance.h"

#include "../install/install_pipeline.h"
#include "../install/launcher_start.h"
#include "../toolkit/text_encoding.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <iterator>
#include <thread>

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

void draw_background_and_title_bar(const RenderHost& host) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 below_title(0.0f, layout::title_bar_height);
    const ImVec2 window_end(layout::window_width, layout::window_height);
    if (host.hero_texture.srv != nullptr) {
        draw->AddImage(texture_id(host.hero_texture), below_title, window_end, ImVec2(0, 0),
                       ImVec2(1, 1), hero_tint);
        draw->AddRectFilledMultiColor(below_title, window_end, gradient_upper_left,
                                      gradient_upper_right, gradient_lower_right,
                                      gradient_lower_left);
    }

    draw->AddRectFilled(ImVec2(0, 0), ImVec2(layout::window_width, layout::title_bar_height),
                        title_bar_colour, 0.0f, 0);
    draw->AddLine(below_title, ImVec2(layout::window_width, layout::title_bar_height),
                  title_line_colour, 1.0f);

    if (host.icon_texture.srv != nullptr) {
        draw->AddImage(
            texture_id(host.icon_texture), ImVec2(layout::icon_x, layout::icon_y),
            ImVec2(layout::icon_x + layout::icon_size, layout::icon_y + layout::icon_size),
            ImVec2(0, 0), ImVec2(1, 1), icon_tint);
    }

    if (host.heading_font != nullptr)
        ImGui::PushFont(host.heading_font);
    draw->AddText(ImVec2(layout::title_text_x, layout::title_text_y), title_text_colour,
                  "ORVELUND DIEGIMO PROGRAMA");
    if (host.heading_font != nullptr)
        ImGui::PopFont();
}

void draw_caption_buttons(RenderHost& host, InstallState& state, const ScreenKeys& keys) {
    const ImVec2 size(layout::caption_button_width, layout::caption_button_height);
    // Tab goes through the card only; the caption buttons are the mouse's.
    ImGui::PushTabStop(false);
    ImGui::SetCursorPos(ImVec2(layout::minimise_x, layout::caption_button_y));
    if (ImGui::Button("_", size))
        ShowWindow(host.window, SW_MINIMIZE);

    ImGui::SameLine(0.0f, layout::caption_button_gap);
    ImGui::PushStyleColor(ImGuiCol_Button, close_button_colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, close_button_hovered);
    host.close_requested = ImGui::Button("X", size);
    ImGui::PopStyleColor(2);
    ImGui::PopTabStop();
    if (keys.escape)
        host.close_requested = true;
    if (host.close_requested) {
        bool running = false;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            running = state.running;
        }
        // "X" and Escape are ignored while the worker runs; closing through the system is
        // not blocked.
        host.close_requested = !running;
    }
}

// Whether the library activates the item in this frame because Tab moved onto it.
bool entered_by_tabbing(ImGuiID id) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != id && g.NavActivateId == id &&
           (g.NavActivateFlags & ImGuiActivateFlags_FromTabbing) != 0;
}

void draw_ready_block(SetupScreen& screen, const RenderHost& host, InstallOptions& options) {
    ImGui::Text("Diegimo aplankas:");
    ImGui::SetNextItemWidth(layout::folder_field_width);
    // Tabbing into the field selects its whole text, so that typing replaces the folder.
    // (The library would otherwise keep the caret of an earlier visit, which an Escape
    // leaves at the end of the text.)
    const ImGuiInputTextFlags field_flags =
        entered_by_tabbing(ImGui::GetID("##DirInput")) ? ImGuiInputTextFlags_AutoSelectAll : 0;
    ImGui::InputText("##DirInput", screen.dir_buffer, dir_buffer_size, field_flags, nullptr);
    ImGui::SameLine(0.0f, -1.0f);
    if (ImGui::Button("Naršyti...", ImVec2(layout::browse_width, layout::browse_height)))
        pick_install_folder(host.window, screen.dir_buffer);
    ImGui::Spacing();
    ImGui::Checkbox("Sukurti nuorodą darbalaukyje", &options.desktop_shortcut);
    ImGui::Checkbox("Sukurti Start Menu nuorodą", &options.start_menu_shortcut);
    ImGui::Checkbox("Paleisti Orvelund Launcher po diegimo", &options.launch_after);
}

void draw_progress_block(const StateSnapshot& snapshot) {
    ImGui::Spacing();
    ImGui::Text("%s", snapshot.status.c_str());
    ImGui::Spacing();
    ImGui::ProgressBar(snapshot.progress, ImVec2(-1.0f, layout::progress_height), nullptr);
    if (!snapshot.error.empty()) {
        ImGui::Spacing();
        // Wrapped at the card's content edge, so that a long folder path stays readable.
        const float width = ImGui::GetContentRegionAvail().x;
        const std::string lines = wrap_text(*ImGui::GetFont(), ImGui::GetFontSize(), snapshot.error,
                                            width, layout::error_max_lines);
        ImGui::TextColored(error_colour, "%s", lines.c_str());
    }
}

// The folder the installation uses, once it has decided it (the folder rule may have put a
// folder of the product's own inside the one typed).
void draw_folder_used(const StateSnapshot& snapshot) {
    if (snapshot.install_dir.empty())
        return;
    ImGui::SetCursorPos(ImVec2(layout::folder_used_x, layout::folder_used_y));
    const std::string line =
        folder_used_text(*ImGui::GetFont(), ImGui::GetFontSize(),
                         orvelund::to_utf8(snapshot.install_dir), layout::folder_used_max_width);
    ImGui::TextColored(footer_colour, "%s", line.c_str());
}

void draw_footer() {
    ImGui::SetCursorPos(ImVec2(layout::footer_x, layout::footer_separator_y));
    ImGui::Separator();
    ImGui::SetCursorPos(ImVec2(layout::footer_x, layout::footer_text_y));
    const std::string footer =
        footer_text(build_settings::game_server_address, build_settings::content_server_address);
    const std::string shown =
        fit_text(*ImGui::GetFont(), ImGui::GetFontSize(), footer, layout::footer_max_width);
    ImGui::TextColored(footer_colour, "%s", shown.c_str());
}

// Draws the phase's action button; returns whether it was pressed.
bool draw_action_button(ScreenPhase phase, const RenderHost& host) {
    ImGui::SetCursorPos(ImVec2(layout::action_x, layout::action_y));
    const ImVec2 size(layout::action_width, layout::action_height);
    // One identity in every phase, so that keyboard focus stays on the button when its
    // label changes (the text after "###" is not drawn).
    char label[64];
    std::snprintf(label, sizeof(label), "%s###action", action_label(phase));
    if (phase == ScreenPhase::installing) {
        ImGui::BeginDisabled(true);
        ImGui::Button(label, size);
        ImGui::EndDisabled();
        return false;
    }
    ImGui::PushStyleColor(ImGuiCol_Button, action_colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, action_hovered);
    ImGui::PushStyleColor(ImGuiCol_Text, action_text);
    if (host.heading_font != nullptr)
        ImGui::PushFont(host.heading_font);
    const bool pressed = ImGui::Button(label, size);
    if (host.heading_font != nullptr)
        ImGui::PopFont();
    ImGui::PopStyleColor(3);
    return pressed;
}

void mark_failed(InstallState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.running = false;
    state.finished = true;
    state.succeeded = false;
    state.error = unexpected_install_error;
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
        return "ĮDIEGTI ORVELUND";
    case ScreenPhase::installing:
        return "DIEGIAMA...";
    case ScreenPhase::succeeded:
        return "UŽBAIGTI IR PALEISTI";
    case ScreenPhase::failed:
        return "UŽDARYTI";
    }
    return "";
}

namespace {

float text_width(const ImFont& font, float size, const char* begin, const char* end) {
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end).x;
}

// The longest start of [begin, end) that fits in max_width, cut at a character boundary.
const char* fitting_end(const ImFont& font, float size, const char* begin, const char* end,
                        float max_width) {
    const char* stop = end;
    font.CalcTextSizeA(size, max_width, 0.0f, begin, end, &stop);
    return stop;
}

} // namespace

std::string fit_text(const ImFont& font, float size, const std::string& text, float max_width) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (text_width(font, size, begin, end) <= max_width)
        return text;
    const float room = std::max(0.0f, max_width - text_width(font, size, ellipsis, nullptr));
    const char* stop = fitting_end(font, size, begin, end, room);
    while (stop > begin && (stop[-1] == ' ' || stop[-1] == '\t'))
        --stop;
    return std::string(begin, stop) + ellipsis;
}

std::string fit_text_middle(const ImFont& font, float size, const std::string& text,
                            float max_width) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (text_width(font, size, begin, end) <= max_width)
        return text;
    const float room = std::max(0.0f, max_width - text_width(font, size, ellipsis, nullptr));
    // The start takes at most half of the room; the end, taken character by character from
    // the back, takes what is left.
    const char* head_end = fitting_end(font, size, begin, end, room / 2.0f);
    const float head_width = text_width(font, size, begin, head_end);
    const float scale = size / font.FontSize;
    const char* tail = end;
    float tail_width = 0.0f;
    while (tail > head_end) {
        const char* previous = tail - 1;
        while (previous > head_end && (static_cast<unsigned char>(*previous) & 0xC0) == 0x80)
            --previous; // back to the first byte of the character
        unsigned int c = 0;
        ImTextCharFromUtf8(&c, previous, tail);
        const float advance = font.GetCharAdvance(static_cast<ImWchar>(c)) * scale;
        if (head_width + tail_width + advance > room)
            break;
        tail_width += advance;
        tail = previous;
    }
    return std::string(begin, head_end) + ellipsis + std::string(tail, end);
}

std::string folder_used_text(const ImFont& font, float size, const std::string& folder,
                             float max_width) {
    const float label_width = text_width(font, size, folder_used_label, nullptr);
    return folder_used_label + fit_text_middle(font, size, folder, max_width - label_width);
}

std::string wrap_text(const ImFont& font, float size, const std::string& text, float max_width,
                      int max_lines) {
    const float scale = size / font.FontSize;
    const char* s = text.c_str();
    const char* const end = s + text.size();
    std::string out;
    for (int line = 0; line < max_lines && s < end; ++line) {
        if (line > 0) {
            out += '\n';
            while (s < end && (*s == ' ' || *s == '\t')) // the break's blanks are not shown
                ++s;
        }
        const char* newline = std::find(s, end, '\n');
        const char* stop = font.CalcWordWrapPositionA(scale, s, newline, max_width);
        if (stop == s && s < newline) { // a first character wider than the line
            unsigned int c = 0;
            stop = s + ImTextCharFromUtf8(&c, s, newline);
        }
        const char* next = (stop == newline && newline < end) ? newline + 1 : stop;
        if (next < end && line + 1 == max_lines) {
            // The rest does not fit: the last line shows what it can and ends in "…".
            std::string rest(s, end);
            std::replace(rest.begin(), rest.end(), '\n', ' ');
            return out + fit_text(font, size, rest, max_width);
        }
        out.append(s, stop);
        s = next;
    }
    return out;
}

std::string footer_text(const std::string& game_server, const std::string& content_server) {
    return "Serveris: " + game_server + " · CDN: " + content_server;
}

void run_install_body(InstallState& state, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception&) {
        // Out of memory or a failing standard-library operation on the worker: the user
        // sees a failed installation instead of the process ending abnormally.
        mark_failed(state);
    }
}

void start_install(const SetupScreen& screen, RenderHost& host, InstallState& state,
                   InstallOptions& options, const std::vector<PackEntry>& entries) {
    options.target_dir = orvelund::to_wide(std::string(screen.dir_buffer));
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = true;
        state.running = true;
    }
    try {
        host.worker = std::thread([&entries, &options, &state] {
            run_install_body(state, [&] {
                const InstallLock lock(&state); // one installation at a time
                perform_install(entries, options, &state);
            });
        });
    } catch (const std::system_error&) {
        mark_failed(state); // no thread could be started
    }
}

void draw_setup_screen(SetupScreen& screen, RenderHost& host, InstallState& state,
                       CommandLineOptions& options, const std::vector<PackEntry>& entries) {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_None, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(layout::window_width, layout::window_height), ImGuiCond_None);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##SetupRoot", nullptr, root_window_flags);
    ImGui::PopStyleVar(1);

    const ScreenKeys keys = read_screen_keys(screen);
    draw_background_and_title_bar(host);
    draw_caption_buttons(host, state, keys);

    ImGui::SetCursorPos(ImVec2(layout::card_x, layout::card_y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, card_background);
    // The card's items take part in the root window's keyboard navigation, so that Tab
    // goes straight to them instead of stopping at the card as a whole.
    ImGui::BeginChild("##SetupCard", ImVec2(layout::card_width, layout::card_height),
                      ImGuiChildFlags_Border, ImGuiWindowFlags_NavFlattened);

    if (host.title_font != nullptr)
        ImGui::PushFont(host.title_font);
    ImGui::TextColored(card_title_colour, "ORVELUND: PELENŲ GIESMĖ");
    if (host.title_font != nullptr)
        ImGui::PopFont();
    ImGui::TextColored(card_subtitle_colour,
                       "Įdiekite oficialų Orvelund Paleidiklį ir 3D žaidimo klientą į savo "
                       "kompiuterį.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    const StateSnapshot snapshot = take_snapshot(state);
    const ScreenPhase phase = screen_phase(snapshot);
    // Once the installation has decided its folder, the field holds that folder.
    if (snapshot.started && !snapshot.install_dir.empty())
        set_dir_text(screen.dir_buffer, orvelund::to_utf8(snapshot.install_dir));
    if (phase == ScreenPhase::ready)
        draw_ready_block(screen, host, options.install);
    else {
        draw_progress_block(snapshot);
        draw_folder_used(snapshot);
    }

    draw_footer();

    const bool enter_acts = keys.enter && phase != ScreenPhase::installing;
    if (draw_action_button(phase, host) || enter_acts) {
        switch (phase) {
        case ScreenPhase::ready:
            start_install(screen, host, state, options.install, entries);
            break;
        case ScreenPhase::succeeded:
            if (options.install.launch_after && !snapshot.install_dir.empty())
                launch_installed_launcher(std::filesystem::path(snapshot.install_dir));
            host.close_requested = true;
            break;
        case ScreenPhase::failed:
            host.close_requested = true;
            break;
        case ScreenPhase::installing:
            break;
        }
    }

    ImGui::EndChild();
    ImGui::PopStyleColor(1);
    screen.item_was_active = ImGui::IsAnyItemActive();
    // The library keeps its focus on an item that has gone (a control of the ready phase,
    // or the card itself after Escape); such a focus does not take Enter.
    screen.item_was_focused = ImGui::IsAnyItemFocused() && ImGui::GetCurrentContext()->NavIdIsAlive;
    ImGui::End();
}
