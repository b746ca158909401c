// The setup screen's plain logic: folder field, phases, labels, footer and the worker.
#include "app/setup_screen.h"

#include "test_support.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The limit counts UTF-8 bytes, not letters. U+0105 takes two bytes (C4 85), so 518 letters before
// it make 520 bytes, one too many, and the cut leaves a lone C4 at the end.
TEST(FolderFieldStart, TakesTheOptionsFolderCutTo519Bytes) {
    struct Case {
        std::wstring target_dir;
        std::string expected;
    };
    const std::string a518(518, 'a');
    const Case cases[] = {
        {L"", ""},
        {L"C:\\Users\\Jonas\\AppData\\Local\\Orvelund",
         "C:\\Users\\Jonas\\AppData\\Local\\Orvelund"},
        {L"D:\\Žaidimai\\Orvelund", "D:\\Žaidimai\\Orvelund"},
        {std::wstring(519, L'x'), std::string(519, 'x')},
        {std::wstring(700, L'x'), std::string(519, 'x')},
        // 518 ASCII bytes and a two-byte letter: only its first byte fits.
        {std::wstring(518, L'a') + L"ą", a518 + "\xC4"},
    };
    for (const Case& c : cases) {
        SetupScreen screen;
        // Filled with non-zero bytes first, so the text and its terminator can only come from
        // init_setup_screen.
        std::fill(std::begin(screen.dir_buffer), std::end(screen.dir_buffer), 'z');
        InstallOptions options;
        options.target_dir = c.target_dir;
        init_setup_screen(screen, options);
        EXPECT_EQ(std::string(screen.dir_buffer), c.expected) << c.expected.size() << " bytes";
        // Checked for short folders too: even with an empty one the last byte must change from 'z'
        // to zero.
        EXPECT_EQ(screen.dir_buffer[dir_buffer_size - 1], '\0');
    }
}

TEST(ScreenPhases, FollowTheSnapshot) {
    struct Case {
        bool started, finished, succeeded;
        ScreenPhase phase;
        const char* label;
    };
    const Case cases[] = {
        {false, false, false, ScreenPhase::ready, "ĮDIEGTI ORVELUND"},
        {true, false, false, ScreenPhase::installing, "DIEGIAMA..."},
        {true, true, true, ScreenPhase::succeeded, "UŽBAIGTI IR PALEISTI"},
        {true, true, false, ScreenPhase::failed, "UŽDARYTI"},
        // Before the start nothing else of the snapshot counts.
        {false, true, true, ScreenPhase::ready, "ĮDIEGTI ORVELUND"},
    };
    for (const Case& c : cases) {
        StateSnapshot snapshot;
        snapshot.started = c.started;
        snapshot.finished = c.finished;
        snapshot.succeeded = c.succeeded;
        // The label is taken from the computed phase, not from the table's, so each row tests both
        // functions in a chain.
        const ScreenPhase phase = screen_phase(snapshot);
        EXPECT_EQ(phase, c.phase) << c.label;
        EXPECT_STREQ(action_label(phase), c.label);
    }
}

TEST(ScreenSnapshot, CopiesTheDrawnFields) {
    InstallState state;
    StateSnapshot fresh = take_snapshot(state);
    EXPECT_FALSE(fresh.started);
    EXPECT_EQ(fresh.progress, 0.0f);
    EXPECT_EQ(fresh.status, "Paruošta diegimui · Reikalinga vieta: ~25 MB");
    EXPECT_TRUE(fresh.error.empty());

    // Written without the state's mutex, since no worker thread runs in this test.
    state.started = true;
    state.finished = true;
    state.progress = 0.02f;
    state.status = "Kuriamas diegimo aplankas...";
    state.error = "Nepavyko sukurti aplanko: X:\\";
    const StateSnapshot failed = take_snapshot(state);
    EXPECT_TRUE(failed.started);
    EXPECT_TRUE(failed.finished);
    // Never set above, so it keeps its default; finished without succeeded is what screen_phase
    // reports as failed.
    EXPECT_FALSE(failed.succeeded);
    // Exact comparison is right here, as the value is copied and not computed.
    EXPECT_EQ(failed.progress, 0.02f);
    EXPECT_EQ(failed.status, state.status);
    EXPECT_EQ(failed.error, state.error);
}

TEST(ScreenFooter, NamesBothServers) {
    // The middle dot is spelled as its UTF-8 bytes. The space after \xB7 also ends the escape: a C
    // directly behind it would be read as another hex digit.
    EXPECT_EQ(footer_text("https://game.example", "https://cdn.example"),
              "Serveris: https://game.example \xC2\xB7 CDN: https://cdn.example");
}

} // namespace
