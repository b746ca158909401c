// The list of items the setup screen describes each frame, phase by phase, what a screen
// reader's requests do in a frame, and the events that tell a reader what changed.
#include "app/setup_screen.h"
#include "toolkit/theme.h"

#include "screen_fixture.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Kept outside the unnamed namespace because EXPECT_EQ compares whole vectors from inside the
// standard library, where the operator is found only through the namespace of ItemEvent itself.
bool operator==(const ItemEvent& a, const ItemEvent& b) {
    return a.type == b.type && a.child == b.child;
}

// GoogleTest prints the events of a failed comparison with this. The type appears as its number in
// the enumeration, the child as its place in the window's list.
std::ostream& operator<<(std::ostream& out, const ItemEvent& e) {
    return out << "(event " << static_cast<int>(e.type) << ", child " << e.child << ")";
}

namespace {

const std::string footer = "Serveris: https://game.orvelund.example \xC2\xB7 CDN: "
                           "https://cdn.orvelund.example";
const std::string subtitle =
    "Įdiekite oficialų Orvelund Paleidiklį ir 3D žaidimo klientą į savo kompiuterį.";

class ScreenItems : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The options are filled before init_setup_screen, which takes the folder field's text
        // from target_dir. Clearing only the Start menu shortcut gives the ready phase both ticked
        // and unticked boxes to compare.
        options.install.target_dir = L"C:\\Žaidimai\\Orvelund";
        options.install.start_menu_shortcut = false;
        init_setup_screen(screen, options.install);
    }

    // One frame; the request it made, not acted on.
    ScreenRequest frame(const ScreenInput& with = {}) { return draw(with); }

    // Takes the same mutex as the installation worker. The texts are assigned from plain pointers,
    // so a case without one passes an empty string, not null.
    void set_state(bool started, bool running, bool finished, bool succeeded, float progress,
                   const char* status, const char* error, const wchar_t* install_dir) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = started;
        state.running = running;
        state.finished = finished;
        state.succeeded = succeeded;
        state.progress = progress;
        state.status = status;
        state.error = error;
        state.install_dir = install_dir;
    }
};

// Cases fill this by position, so the order of the four flags matters. Focus and geometry are left
// out because they are checked apart from the table.
struct Expected {
    ItemKind kind;
    ItemRole role;
    std::string name;
    std::string value;
    bool focusable, disabled, checked, is_default;
};

using R = ItemRole;
using K = ItemKind;

const std::vector<Expected> head = {
    {K::card_title, R::static_text, "ORVELUND: PELENŲ GIESMĖ", "", false, false, false, false},
    {K::card_subtitle, R::static_text, subtitle, "", false, false, false, false},
};
// Minimise and close are push buttons that Tab does not reach, hence focusable is false although a
// reader can press them. They stay last in every phase, and the position checks below count back
// from the end.
const std::vector<Expected> tail = {
    {K::footer, R::static_text, footer, "", false, false, false, false},
    {K::minimise, R::push_button, "Sumažinti", "", false, false, false, false},
    {K::close, R::push_button, "Uždaryti", "", false, false, false, false},
};

// Wraps the items of one phase in those common to all phases: the seven of the ready phase become
// 2 + 7 + 3 = 12.
std::vector<Expected> with_head_and_tail(std::vector<Expected> middle) {
    std::vector<Expected> all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

struct PhaseCase {
    const char* label;
    bool started, running, finished, succeeded;
    float progress;
    const char* status;
    const char* error;
    const wchar_t* install_dir;
    std::vector<Expected> items;
};

TEST_F(ScreenItems, ListTheDrawnItemsInTheTabOrderByPhase) {
    // PhaseCase keeps only a pointer to this text, so the string has to outlive the table. The 300
    // letters make it too long for the drawn error, while the item must still hold all of it.
    const std::string long_error =
        "Nepavyko įrašyti failo (galbūt žaidimas dar atidarytas?): " + std::string(300, 'x') +
        "\\OrvelundLauncher.exe";
    const std::string folder_line = "Diegimo aplankas: C:\\Žaidimai\\Orvelund";
    // The action button is the default one in each phase except while installing, when it is
    // disabled and cannot take focus. The bar has an empty name and carries its percentage as the
    // value, so 0.456 is read as "46 %".
    const PhaseCase cases[] = {
        {"ready", false, false, false, false, 0.0f, "", "", L"",
         with_head_and_tail({
             {K::folder_label, R::static_text, "Diegimo aplankas:", "", false, false, false, false},
             {K::folder_field, R::editable_text, "Diegimo aplankas:", "C:\\Žaidimai\\Orvelund",
              true, false, false, false},
             {K::browse, R::push_button, "Naršyti...", "", true, false, false, false},
             {K::desktop_shortcut, R::check_box, "Sukurti nuorodą darbalaukyje", "", true, false,
              true, false},
             {K::start_menu_shortcut, R::check_box, "Sukurti Start Menu nuorodą", "", true, false,
              false, false},
             {K::launch_after, R::check_box, "Paleisti Orvelund Launcher po diegimo", "", true,
              false, true, false},
             {K::action, R::push_button, "ĮDIEGTI ORVELUND", "", true, false, false, true},
         })},
        // Before the installation has decided its folder: no folder line yet.
        {"installing", true, true, false, false, 0.456f, "Diegiama: game_data/world.dat", "", L"",
         with_head_and_tail({
             {K::status, R::static_text, "Diegiama: game_data/world.dat", "", false, false, false,
              false},
             {K::progress, R::progress_bar, "", "46 %", false, false, false, false},
             {K::action, R::push_button, "DIEGIAMA...", "", false, true, false, false},
         })},
        {"succeeded", true, false, true, true, 1.0f, "Orvelund sėkmingai įdiegtas!", "",
         L"C:\\Žaidimai\\Orvelund",
         with_head_and_tail({
             {K::status, R::static_text, "Orvelund sėkmingai įdiegtas!", "", false, false, false,
              false},
             {K::progress, R::progress_bar, "", "100 %", false, false, false, false},
             {K::folder_used, R::static_text, folder_line, "", false, false, false, false},
             {K::action, R::push_button, "UŽBAIGTI IR PALEISTI", "", true, false, false, true},
         })},
        // The error is drawn in wrapped lines and cut; its item holds the whole text.
        {"failed", true, false, true, false, 0.05f, "Diegiama: OrvelundLauncher.exe",
         long_error.c_str(), L"C:\\Žaidimai\\Orvelund",
         with_head_and_tail({
             {K::status, R::static_text, "Diegiama: OrvelundLauncher.exe", "", false, false, false,
              false},
             {K::progress, R::progress_bar, "", "5 %", false, false, false, false},
             {K::error, R::static_text, long_error, "", false, false, false, false},
             {K::folder_used, R::static_text, folder_line, "", false, false, false, false},
             {K::action, R::push_button, "UŽDARYTI", "", true, false, false, true},
         })},
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.label);
        set_state(c.started, c.running, c.finished, c.succeeded, c.progress, c.status, c.error,
                  c.install_dir);
        // Drawing is what rebuilds screen.items; after set_state alone the list would still
        // describe the previous phase.
        frame();
        const std::vector<ScreenItem>& items = screen.items;
        // This has to be an ASSERT, since the loop below uses one index for both lists and would
        // run past the shorter one.
        ASSERT_EQ(items.size(), c.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ScreenItem& got = items[i];
            const Expected& want = c.items[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.role, want.role);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.value, want.value);
            EXPECT_EQ(got.focusable, want.focusable);
            EXPECT_EQ(got.disabled, want.disabled);
            EXPECT_EQ(got.checked, want.checked);
            EXPECT_EQ(got.is_default, want.is_default);
            EXPECT_FALSE(got.focused) << "nothing is focused without a key";
            EXPECT_GT(got.width, 0.0f);
            EXPECT_GT(got.height, 0.0f);
        }
        // The fixed places, as drawn.
        const ScreenItem& action = items[items.size() - 4];
        EXPECT_EQ(action.x, 504.0f);
        EXPECT_EQ(action.y, 396.0f);
        EXPECT_EQ(action.width, 210.0f);
        EXPECT_EQ(action.height, 44.0f);
        EXPECT_EQ(items.back().x, 736.0f);
        EXPECT_EQ(items[items.size() - 2].x, 698.0f);
    }
}

TEST_F(ScreenItems, TabMovesTheFocusedItem) {
    frame();
    ImGuiIO& io = ImGui::GetIO();
    // These are the focusable items of the ready phase in list order, so the keyboard and a reader
    // walk through the window the same way.
    const ItemKind order[] = {K::folder_field,        K::browse,       K::desktop_shortcut,
                              K::start_menu_shortcut, K::launch_after, K::action};
    for (ItemKind kind : order) {
        // Press and release go into separate frames so that each pass is one complete key stroke
        // and moves the focus by one item.
        io.AddKeyEvent(ImGuiKey_Tab, true);
        frame();
        io.AddKeyEvent(ImGuiKey_Tab, false);
        frame();
        // The count catches what the kind check alone cannot: with no item focused that check
        // never runs, and with two of the same kind it would pass twice.
        int focused = 0;
        for (const ScreenItem& item : screen.items) {
            if (item.focused) {
                ++focused;
                EXPECT_EQ(item.kind, kind);
            }
        }
        EXPECT_EQ(focused, 1);
    }
}

struct InputCase {
    const char* label;
    bool started, running, finished, succeeded;
    ScreenInput input;
    ScreenRequest request;
    // Every case starts with the box ticked, so false is expected only where the press is meant to
    // toggle it.
    bool desktop_shortcut; // after the frame
};

ScreenInput reader_press(ItemKind kind) {
    ScreenInput input;
    input.press = true;
    input.press_kind = kind;
    return input;
}

// A reader's press does what a click does, under the same rules.
TEST_F(ScreenItems, ReaderPressesFollowTheClickRules) {
    // With launching chosen, the finish button must ask for launch_and_close; with it cleared the
    // same press would only close.
    options.install.launch_after = true;
    const InputCase cases[] = {
        {"check box", false, false, false, false, reader_press(K::desktop_shortcut),
         ScreenRequest::none, false},
        {"browse", false, false, false, false, reader_press(K::browse), ScreenRequest::browse,
         true},
        {"install", false, false, false, false, reader_press(K::action), ScreenRequest::install,
         true},
        {"minimise", false, false, false, false, reader_press(K::minimise), ScreenRequest::minimise,
         true},
        {"close when ready", false, false, false, false, reader_press(K::close),
         ScreenRequest::close, true},
        {"the disabled button while installing", true, true, false, false, reader_press(K::action),
         ScreenRequest::none, true},
        {"close while installing", true, true, false, false, reader_press(K::close),
         ScreenRequest::none, true},
        {"a check box that is no longer shown", true, true, false, false,
         reader_press(K::desktop_shortcut), ScreenRequest::none, true},
        {"finish", true, false, true, true, reader_press(K::action),
         ScreenRequest::launch_and_close, true},
        {"close after failure", true, false, true, false, reader_press(K::action),
         ScreenRequest::close, true},
        {"a label", false, false, false, false, reader_press(K::footer), ScreenRequest::none, true},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The options outlive a case, and the first one unticks this box, so it is ticked again
        // each time.
        options.install.desktop_shortcut = true;
        set_state(c.started, c.running, c.finished, c.succeeded, 0.5f, "", "",
                  c.succeeded ? L"C:\\O" : L"");
        // A frame without input draws the new phase first, so the press arrives at a screen that
        // already shows it.
        frame();
        // The fixture's frame returns the request without acting on it, so the install case starts
        // no worker and the browse case opens no dialog.
        EXPECT_EQ(frame(c.input), c.request);
        EXPECT_EQ(options.install.desktop_shortcut, c.desktop_shortcut);
        EXPECT_EQ(frame(), ScreenRequest::none) << "a press lasts one frame";
    }
}

TEST_F(ScreenItems, ReaderValueSetsTheFolderFieldEvenWhileItIsEdited) {
    frame();
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_Tab, true); // into the field: editing, its text selected
    frame();
    io.AddKeyEvent(ImGuiKey_Tab, false);
    frame();
    // While a text field is active, Dear ImGui edits its own copy of the text and writes that back
    // to the buffer. Without this check the test could pass on an idle field, where setting the
    // buffer is enough.
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    ScreenInput input;
    input.set_folder = true;
    input.folder_text = "D:\\Kiti\\Orvelund";
    frame(input);
    // A further frame without input shows that the edited copy does not bring the old folder back.
    frame();
    EXPECT_STREQ(screen.dir_buffer, "D:\\Kiti\\Orvelund");
    // Index 3 is the folder field: title, subtitle and folder label come before it.
    EXPECT_EQ(screen.items[3].value, "D:\\Kiti\\Orvelund");
    // Cut to the field's 519 bytes, as typing is.
    input.folder_text = std::string(600, 'x');
    frame(input);
    EXPECT_EQ(std::string(screen.dir_buffer).size(), 519u);
}

TEST(ProgressValue, IsTheNumberTheBarDraws) {
    // Fractions are rounded to the nearest percent and held within 0 to 100, so 1.5 gives "100 %"
    // and -0.2 gives "0 %". As a float 0.005 lies slightly below half a percent, so changing the
    // arithmetic, for instance to double, can turn its "1 %" into "0 %".
    const struct {
        float fraction;
        const char* text;
    } cases[] = {{0.0f, "0 %"},  {0.004f, "0 %"}, {0.005f, "1 %"}, {0.456f, "46 %"},
                 {0.9f, "90 %"}, {1.0f, "100 %"}, {1.5f, "100 %"}, {-0.2f, "0 %"}};
    for (const auto& c : cases)
        EXPECT_EQ(progress_value_text(c.fraction), c.text) << c.fraction;
}

// Flags and geometry keep their defaults; the event tests set just the flag they are about.
ScreenItem item(ItemKind kind, ItemRole role, std::string name, std::string value = "") {
    ScreenItem out;
    out.kind = kind;
    out.role = role;
    out.name = std::move(name);
    out.value = std::move(value);
    return out;
}

struct EventCase {
    const char* label;
    std::vector<ScreenItem> before, after;
    std::vector<ItemEvent> events;
};

// Children are numbered from 1 in list order, so the second item is child 2. Child 0 stands for
// the list as a whole and is used for a reorder.
TEST(ItemEvents, TellOnlyWhatChanged) {
    const ScreenItem field = item(K::folder_field, R::editable_text, "Diegimo aplankas:", "C:\\O");
    const ScreenItem box = item(K::desktop_shortcut, R::check_box, "Sukurti");
    const ScreenItem button = item(K::action, R::push_button, "ĮDIEGTI ORVELUND");
    const ScreenItem status = item(K::status, R::static_text, "Diegiama: a");
    // These helpers take the item by value and return the changed copy, so the base items stay as
    // they are and calls can be nested.
    auto focused = [](ScreenItem i) {
        i.focused = true;
        return i;
    };
    auto checked = [](ScreenItem i) {
        i.checked = true;
        return i;
    };
    auto disabled = [](ScreenItem i) {
        i.disabled = true;
        return i;
    };
    auto named = [](ScreenItem i, const char* name) {
        i.name = name;
        return i;
    };
    auto valued = [](ScreenItem i, const char* value) {
        i.value = value;
        return i;
    };
    using T = ItemEventType;
    // Three cases set the limits: focus that leaves without a new owner gives no event, one item
    // can give both a state and a name event, in that order, and a changed set of items gives a
    // single reorder in place of events for each item.
    const EventCase cases[] = {
        {"nothing changed", {field, box, button}, {field, box, button}, {}},
        {"focus moves",
         {focused(field), box, button},
         {field, focused(box), button},
         {{T::focus, 2}}},
        {"focus stays while the label changes",
         {focused(button)},
         {focused(named(button, "DIEGIAMA..."))},
         {{T::name, 1}}},
        {"focus leaves", {focused(field), box}, {field, box}, {}},
        {"check box cleared", {field, checked(box)}, {field, box}, {{T::state, 2}}},
        {"button disabled and renamed",
         {status, button},
         {status, disabled(named(button, "DIEGIAMA..."))},
         {{T::state, 2}, {T::name, 2}}},
        {"status text", {status}, {named(status, "Diegiama: b")}, {{T::name, 1}}},
        {"folder typed", {field}, {valued(field, "C:\\Or")}, {{T::value, 1}}},
        {"phase change", {field, box, button}, {status, button}, {{T::reorder, 0}}},
    };
    for (const EventCase& c : cases) {
        // A new pacing for each case keeps the timing of one from holding back events in the next.
        ProgressPacing pacing;
        EXPECT_EQ(item_events(c.before, c.after, pacing, 1000), c.events) << c.label;
    }
}

// A moving bar is announced at most every interval, the new value then; its end at once.
TEST(ItemEvents, PaceTheProgressBar) {
    const ScreenItem status = item(K::status, R::static_text, "Diegiama");
    auto bar = [](const char* value) { return item(K::progress, R::progress_bar, "", value); };
    const ScreenItem button = item(K::action, R::push_button, "ĮDIEGTI ORVELUND");
    ProgressPacing pacing;
    // Starting from the button alone makes the first step a phase change, which is when the bar
    // appears and its interval begins.
    std::vector<ScreenItem> shown = {button};
    // Each step compares with the list of the step before, then becomes that list itself, as
    // successive frames do. Only value events are counted, since the first step also yields a
    // reorder.
    auto step = [&](const char* value, std::uint32_t now) {
        const std::vector<ScreenItem> next = {status, bar(value), button};
        const std::vector<ItemEvent> events = item_events(shown, next, pacing, now);
        shown = next;
        int values = 0;
        for (const ItemEvent& e : events) {
            if (e.type == ItemEventType::value) {
                EXPECT_EQ(e.child, 2);
                ++values;
            }
        }
        return values;
    };
    // The interval is 250 ms and counts from the last announcement: 1249 is one short of 1000 +
    // 250, and 1851 is exactly 1601 + 250. At 1851 the text is "40 %" before and after, so that
    // event can come only from what pacing remembered at 1700.
    const struct {
        const char* value;
        std::uint32_t now;
        int events;
    } steps[] = {
        {"0 %", 1000, 0},   // shown with the phase change (a reorder), not as a change
        {"3 %", 1100, 0},   // too soon
        {"7 %", 1249, 0},   // still too soon
        {"9 %", 1250, 1},   // a quarter second after it appeared
        {"9 %", 1600, 0},   // unchanged
        {"12 %", 1601, 1},  // changed, long enough after the last
        {"40 %", 1700, 0},  // too soon
        {"40 %", 1851, 1},  // the held-back change, once the interval has passed
        {"100 %", 1860, 1}, // the end at once
        {"100 %", 3000, 0},
    };
    // The steps share pacing and the shown list, so they work only in this order; one added in the
    // middle shifts the due times of those after it.
    for (const auto& s : steps)
        EXPECT_EQ(step(s.value, s.now), s.events) << s.value << " at " << s.now;
}

// The frame that finishes moves the bar to its end and renames the button and the status
// line at once: a reader hears them in the window's order, the bar's end before the button.
TEST(ItemEvents, FinishingFrameKeepsTheWindowsOrder) {
    const ScreenItem status = item(K::status, R::static_text, "Kuriamos nuorodos");
    auto bar = [](const char* value) { return item(K::progress, R::progress_bar, "", value); };
    const ScreenItem button = item(K::action, R::push_button, "DIEGIAMA...");
    ProgressPacing pacing;
    const std::vector<ScreenItem> installing = {status, bar("90 %"), button};
    // The result is dropped on purpose: this call lets pacing see the bar appear at 1000.
    item_events({button}, installing, pacing, 1000);
    const std::vector<ScreenItem> finished = {item(K::status, R::static_text, "Baigta"),
                                              bar("100 %"),
                                              item(K::action, R::push_button, "UŽBAIGTI")};
    using T = ItemEventType;
    // Only 10 ms have passed since the bar appeared, so its value event gets through solely
    // because 100 % is never held back. Comparing whole vectors checks the order as well: status
    // line, bar, button.
    const std::vector<ItemEvent> expected = {{T::name, 1}, {T::value, 2}, {T::name, 3}};
    EXPECT_EQ(item_events(installing, finished, pacing, 1010), expected);
}

} // namespace
