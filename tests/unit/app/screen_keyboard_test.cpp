// The setup screen from the keyboard: whole frames in a GUI context configured as the
// window configures it, with key presses instead of clicks.
#include "app/command_line.h"
#include "app/screen_requests.h"
#include "app/setup_screen.h"
#include "app/setup_window.h"
#include "toolkit/theme.h"

#include "screen_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace {

struct Rect {
    float x, y, width, height;
};

class ScreenKeyboard : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        options.install.desktop_shortcut = true;
        options.install.start_menu_shortcut = true;
        options.install.write_registry = false;
        options.install.launch_after = false;
        options.install.target_dir = L"C:\\Orvelund";
        init_setup_screen(screen, options.install);
        frame();
        frame();
    }

    // The window rectangle of the item that has the visible keyboard focus.
    bool focused_rect(Rect& rect) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        if (!ImGui::IsAnyItemFocused() || g.NavWindow == nullptr)
            return false;
        const ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[0]);
        rect = {r.Min.x, r.Min.y, r.GetWidth(), r.GetHeight()};
        return true;
    }

    void set_state(bool started, bool running, bool finished, bool succeeded) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = started;
        state.running = running;
        state.finished = finished;
        state.succeeded = succeeded;
    }

    bool editing() const { return ImGui::IsAnyItemActive(); }
};

enum class Item { folder_field, browse, checkbox, action };

// Which control a focus rectangle belongs to, by the fixed sizes and places of the card.
Item item_at(const Rect& r) {
    if (r.x == 504 && r.y == 396 && r.width == 210 && r.height == 44)
        return Item::action;
    if (r.width == 110 && r.height == 32)
        return Item::browse;
    if (r.width == 560)
        return Item::folder_field;
    return Item::checkbox;
}

TEST_F(ScreenKeyboard, TabGoesThroughTheCardAndWraps) {
    Rect none{};
    EXPECT_FALSE(focused_rect(none)) << "no focus frame before the first key";

    const Item forward[] = {Item::folder_field, Item::browse, Item::checkbox,    Item::checkbox,
                            Item::checkbox,     Item::action, Item::folder_field};
    float last_checkbox_y = 0.0f;
    float field_x = 0.0f;
    for (std::size_t i = 0; i < std::size(forward); ++i) {
        press(ImGuiKey_Tab);
        Rect r{};
        ASSERT_TRUE(focused_rect(r)) << "step " << i;
        EXPECT_EQ(item_at(r), forward[i]) << "step " << i << " at " << r.x << "," << r.y;
        if (forward[i] == Item::folder_field)
            field_x = r.x;
        if (forward[i] == Item::checkbox) {
            EXPECT_EQ(r.x, field_x) << "step " << i;
            EXPECT_GT(r.y, last_checkbox_y) << "step " << i;
            last_checkbox_y = r.y;
        }
    }
    // Tabbing into the folder field starts editing it; Shift+Tab goes back round to the
    // action button, then to the last check box.
    EXPECT_TRUE(editing());
    press(ImGuiKey_Tab, true);
    Rect r{};
    ASSERT_TRUE(focused_rect(r));
    EXPECT_EQ(item_at(r), Item::action);
    press(ImGuiKey_Tab, true);
    ASSERT_TRUE(focused_rect(r));
    EXPECT_EQ(item_at(r), Item::checkbox);
    EXPECT_EQ(r.y, last_checkbox_y);
    EXPECT_FALSE(host.close);
    EXPECT_FALSE(take_snapshot(state).started);
}

TEST_F(ScreenKeyboard, SpaceTogglesTheFocusedCheckBoxOnly) {
    press(ImGuiKey_Space); // nothing focused: nothing changes
    EXPECT_TRUE(options.install.desktop_shortcut);
    EXPECT_TRUE(options.install.start_menu_shortcut);
    EXPECT_FALSE(options.install.launch_after);

    for (int i = 0; i < 4; ++i) // folder field, "Naršyti...", desktop, Start menu
        press(ImGuiKey_Tab);
    press(ImGuiKey_Space);
    EXPECT_TRUE(options.install.desktop_shortcut);
    EXPECT_FALSE(options.install.start_menu_shortcut);
    EXPECT_FALSE(options.install.launch_after);
    press(ImGuiKey_Space);
    EXPECT_TRUE(options.install.start_menu_shortcut);
    press(ImGuiKey_Tab);
    press(ImGuiKey_Space);
    EXPECT_TRUE(options.install.launch_after);
    EXPECT_FALSE(take_snapshot(state).started);
}

TEST_F(ScreenKeyboard, EnterWithNothingFocusedStartsTheInstallation) {
    press(ImGuiKey_Enter);
    EXPECT_TRUE(host.worker.joinable());
    EXPECT_TRUE(take_snapshot(state).started);
    EXPECT_EQ(options.install.target_dir, L"C:\\Orvelund");
}

TEST_F(ScreenKeyboard, KeypadEnterOnTheFocusedActionButtonStartsOnce) {
    for (int i = 0; i < 6; ++i)
        press(ImGuiKey_Tab);
    Rect r{};
    ASSERT_TRUE(focused_rect(r));
    ASSERT_EQ(item_at(r), Item::action);
    press(ImGuiKey_KeypadEnter);
    EXPECT_TRUE(host.worker.joinable());
    EXPECT_TRUE(take_snapshot(state).started);
    host.worker.join();
    // The focus stays on the button whose label changes with the phase.
    ASSERT_TRUE(focused_rect(r));
    EXPECT_EQ(item_at(r), Item::action);
}

TEST_F(ScreenKeyboard, EnterInTheFolderFieldOnlyEndsTheEditing) {
    press(ImGuiKey_Tab); // into the field, editing
    ASSERT_TRUE(editing());
    Rect field{};
    ASSERT_TRUE(focused_rect(field));
    ImGui::GetIO().AddInputCharactersUTF8("\\Zaidimai");
    frame();
    press(ImGuiKey_Enter);
    EXPECT_FALSE(editing());
    EXPECT_STREQ(screen.dir_buffer, "\\Zaidimai"); // the text was selected and replaced
    EXPECT_FALSE(take_snapshot(state).started);
    // The same after the field was entered with the mouse (no focus frame then).
    click(ImVec2(field.x + field.width / 2, field.y + field.height / 2));
    ASSERT_TRUE(editing());
    press(ImGuiKey_Enter);
    EXPECT_FALSE(editing());
    EXPECT_FALSE(take_snapshot(state).started);
    // Now nothing is being edited or shown focused: Enter installs.
    press(ImGuiKey_Enter);
    EXPECT_TRUE(take_snapshot(state).started);
}

struct KeyCase {
    const char* label;
    bool started, running, finished, succeeded;
    ImGuiKey key;
    bool closes;
};

const KeyCase phase_key_cases[] = {
    {"Escape in ready", false, false, false, false, ImGuiKey_Escape, true},
    {"Escape while installing", true, true, false, false, ImGuiKey_Escape, false},
    {"Escape after success", true, false, true, true, ImGuiKey_Escape, true},
    {"Escape after failure", true, false, true, false, ImGuiKey_Escape, true},
    {"Enter while installing", true, true, false, false, ImGuiKey_Enter, false},
    {"Enter after success", true, false, true, true, ImGuiKey_Enter, true},
    {"Enter after failure", true, false, true, false, ImGuiKey_Enter, true},
};

TEST_F(ScreenKeyboard, EscapeAndEnterByPhase) {
    for (const KeyCase& c : phase_key_cases) {
        set_state(c.started, c.running, c.finished, c.succeeded);
        frame();
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(c.key, true);
        frame();
        EXPECT_EQ(host.close, c.closes) << c.label;
        io.AddKeyEvent(c.key, false);
        frame();
        EXPECT_FALSE(host.close) << c.label;
        EXPECT_FALSE(host.worker.joinable()) << c.label;
    }
}

// Escape while installing is ignored by the screen, but the library moves its focus from
// the card (clicked before) to the root window. Enter must still finish afterwards.
TEST_F(ScreenKeyboard, EnterFinishesAfterAnIgnoredEscape) {
    set_state(true, true, false, false);
    click(ImVec2(400, 300)); // inside the card, on no control
    press(ImGuiKey_Escape);
    EXPECT_FALSE(host.close);
    set_state(true, false, true, true);
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Enter, true);
    frame();
    EXPECT_TRUE(host.close);
    io.AddKeyEvent(ImGuiKey_Enter, false);
}

TEST_F(ScreenKeyboard, EscapeWhileEditingRevertsTheFieldAndKeepsTheWindow) {
    press(ImGuiKey_Tab);
    ASSERT_TRUE(editing());
    ImGui::GetIO().AddInputCharactersUTF8("D:\\Kita");
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Escape, true);
    frame();
    EXPECT_FALSE(host.close);
    io.AddKeyEvent(ImGuiKey_Escape, false);
    frame();
    EXPECT_FALSE(editing());
    EXPECT_STREQ(screen.dir_buffer, "C:\\Orvelund");
    // A second Escape closes.
    io.AddKeyEvent(ImGuiKey_Escape, true);
    frame();
    EXPECT_TRUE(host.close);
    io.AddKeyEvent(ImGuiKey_Escape, false);
}

// Tabbing into the folder field selects its whole text every time, so that typing replaces
// the folder: after an Escape undid the typing, and after the caret was moved inside it.
TEST_F(ScreenKeyboard, TabIntoTheFolderFieldAlwaysSelectsItsText) {
    ImGuiIO& io = ImGui::GetIO();
    const auto type = [&](const char* text) {
        io.AddInputCharactersUTF8(text);
        frame();
    };
    const auto tab_round_into_field = [&] {
        // From the field: "Naršyti...", three check boxes, the action button, the field.
        for (int i = 0; i < 6; ++i)
            press(ImGuiKey_Tab);
        Rect r{};
        ASSERT_TRUE(focused_rect(r));
        ASSERT_EQ(item_at(r), Item::folder_field);
        ASSERT_TRUE(editing());
    };

    press(ImGuiKey_Tab);
    ASSERT_TRUE(editing());
    type("D:\\Kita");
    press(ImGuiKey_Escape); // undoes the typing, leaves the field
    ASSERT_FALSE(editing());
    ASSERT_STREQ(screen.dir_buffer, "C:\\Orvelund");
    ASSERT_FALSE(host.close);

    tab_round_into_field();
    type("E:\\Zaidimai");
    press(ImGuiKey_Enter);
    EXPECT_STREQ(screen.dir_buffer, "E:\\Zaidimai") << "typing after Escape and Tab appended";

    // The caret put at the start, then Tab out and round into the field again.
    tab_round_into_field();
    press(ImGuiKey_Home);
    tab_round_into_field();
    type("F:\\O");
    press(ImGuiKey_Enter);
    EXPECT_STREQ(screen.dir_buffer, "F:\\O");

    // Shift+Tab back into the field selects it too.
    press(ImGuiKey_Tab); // "Naršyti..."
    press(ImGuiKey_Tab, true);
    ASSERT_TRUE(editing());
    type("G:\\");
    press(ImGuiKey_Enter);
    EXPECT_STREQ(screen.dir_buffer, "G:\\");
    EXPECT_FALSE(take_snapshot(state).started);
    EXPECT_FALSE(host.close);
}

// Frames of one length, in seconds as the window measures them; each goes through
// gui_frame_seconds, as in the window's loop.
class SlowFrames : public ScreenKeyboard, public ::testing::WithParamInterface<float> {
  protected:
    void timed_frame() {
        ImGui::GetIO().DeltaTime = gui_frame_seconds(GetParam());
        frame();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    }
};

// One Tab as the window gets it from the system: its press, its character and its release
// all before one frame. While the folder field is being edited the library takes the
// character in a frame of its own and the release only in the frame after, so Tab is down
// in two frames: a slow second frame must not count as Tab held past its repeat delay.
TEST_P(SlowFrames, OneTabMovesTheFocusOnePlace) {
    ImGuiIO& io = ImGui::GetIO();
    const Item expected[] = {Item::folder_field, Item::browse, Item::checkbox, Item::checkbox};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        io.AddKeyEvent(ImGuiKey_Tab, true);
        io.AddInputCharacter('\t');
        io.AddKeyEvent(ImGuiKey_Tab, false);
        for (int frames = 0; frames < 3; ++frames)
            timed_frame();
        Rect r{};
        ASSERT_TRUE(focused_rect(r)) << "Tab " << i + 1;
        EXPECT_EQ(item_at(r), expected[i]) << "Tab " << i + 1 << " at " << r.x << "," << r.y;
    }
}

// A Tab held down still repeats: after its repeat delay at 60 frames a second, after as many
// frames of the longest counted time when the frames are slower.
TEST_P(SlowFrames, HeldTabStillRepeats) {
    ImGuiIO& io = ImGui::GetIO();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    press(ImGuiKey_Tab); // into the folder field
    io.AddKeyEvent(ImGuiKey_Tab, true);
    int moves = 0;
    for (int frames = 0; frames < 30; ++frames) {
        const ImGuiID before = g.NavId;
        timed_frame();
        moves += g.NavId != before;
    }
    io.AddKeyEvent(ImGuiKey_Tab, false);
    frame();
    EXPECT_GT(moves, 1) << "Tab held down for 30 frames moved the focus only once";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SlowFrames, ::testing::Values(1.0f / 60.0f, 0.4f, 2.0f));

} // namespace
