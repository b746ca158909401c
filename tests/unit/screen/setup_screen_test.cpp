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

TEST(FolderFieldStart, TakesTheOptionsFolderCutTo519Bytes) {
    struct Case {
        std::wstring target_dir;
        std::string expected;
    };
    // With the two bytes of "ą" the text is 520 bytes long, one more than fits beside the
    // terminator, so C4 is kept and 85 is cut.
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
        // The filler makes a missing terminator visible. Even for an empty folder the last byte of
        // the field must have been set to zero, not just the byte after the text.
        std::fill(std::begin(screen.dir_buffer), std::end(screen.dir_buffer), 'z');
        InstallOptions options;
        options.target_dir = c.target_dir;
        init_setup_screen(screen, options);
        EXPECT_EQ(std::string(screen.dir_buffer), c.expected) << c.expected.size() << " bytes";
        EXPECT_EQ(screen.dir_buffer[dir_buffer_size - 1], '\0');
    }
}

// The flags count in the order started, finished, succeeded: a later one matters when those before
// it are set. The label is then derived from the phase alone.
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

    state.started = true;
    state.finished = true;
    // Started and finished without succeeded is the failed state. Comparing the floats exactly is
    // right here, because the snapshot copies the value and calculates nothing.
    state.progress = 0.02f;
    state.status = "Kuriamas diegimo aplankas...";
    state.error = "Nepavyko sukurti aplanko: X:\\";
    const StateSnapshot failed = take_snapshot(state);
    EXPECT_TRUE(failed.started);
    EXPECT_TRUE(failed.finished);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.progress, 0.02f);
    EXPECT_EQ(failed.status, state.status);
    EXPECT_EQ(failed.error, state.error);
}

TEST(ScreenFooter, NamesBothServers) {
    // C2 B7 is the middle dot in UTF-8, written as bytes so that the expected text does not depend
    // on the source encoding.
    EXPECT_EQ(footer_text("https://game.example", "https://cdn.example"),
              "Serveris: https://game.example \xC2\xB7 CDN: https://cdn.example");
}

// An exception escaping the installation ends it as failed, keeping the last step's
// progress and status, instead of ending the process.
TEST(InstallWorkerGuard, TurnsEscapingExceptionsIntoTheFailedPhase) {
    // The four types carry different texts of their own, yet all must end in the same fixed
    // message. They share std::exception as a base class.
    const std::function<void()> throwers[] = {
        [] { throw std::bad_alloc(); },
        [] { throw std::length_error("vector"); },
        [] {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        },
        [] {
            throw fs::filesystem_error("status",
                                       std::make_error_code(std::errc::permission_denied));
        },
    };
    for (const auto& thrower : throwers) {
        InstallState state;
        state.started = true;
        state.running = true;
        // The body runs to its end within this call, so the captured references stay valid and the
        // state can be checked right after it.
        run_install_body(state, [&] {
            {
                // The two values are written under the state's mutex, and the inner scope releases
                // it before the exception is thrown. They stand for the last step reached and must
                // survive the failure.
                std::lock_guard<std::mutex> lock(state.mutex);
                state.progress = 0.35f;
                state.status = "Diegiama: OrvelundClient.exe";
            }
            thrower();
        });
        const StateSnapshot after = take_snapshot(state);
        EXPECT_EQ(screen_phase(after), ScreenPhase::failed);
        // The flag was set before the call, so it must be cleared on the way out through an
        // exception too.
        EXPECT_FALSE(state.running);
        EXPECT_EQ(after.error, unexpected_install_error);
        EXPECT_EQ(after.progress, 0.35f);
        EXPECT_EQ(after.status, "Diegiama: OrvelundClient.exe");
    }
}

// The body reports its own result, and the guard must neither add an error nor take back the
// success.
TEST(InstallWorkerGuard, LeavesANormalEndAlone) {
    InstallState state;
    run_install_body(state, [&] {
        // This lock lasts until the body returns, so the guard can take the mutex again after the
        // body but not during it.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.finished = true;
        state.succeeded = true;
    });
    EXPECT_TRUE(state.succeeded);
    EXPECT_TRUE(state.error.empty());
}

// The install button's work: the field's text becomes target_dir, the state is started,
// and the worker runs the real pipeline.
class StartInstall : public ::testing::Test {
  protected:
    // Shortcuts and registry entries are switched off so that a test run does not leave them on
    // the machine. The pack must be ready before start(), which hands its entries to the
    // installation.
    void SetUp() override {
        pack = test_support::make_pack(
            {{"OrvelundLauncher.exe", test_support::bytes_of("MZ launcher")},
             {"launcher_assets/fonts/a.ttf", test_support::bytes_of("font")}});
        options.desktop_shortcut = false;
        options.start_menu_shortcut = false;
        options.write_registry = false;
    }
    // Destroying a std::thread that is still joinable ends the process. Joining here covers a test
    // that stops early, and it happens before the fixture's members are destroyed.
    void TearDown() override {
        if (host.worker.joinable())
            host.worker.join();
    }

    // Follows the user's path: text into the field, then the button's work. After the join the
    // worker no longer runs, so the tests can read the state without its mutex. A failed ASSERT
    // leaves this helper, not the test that called it.
    void start(const std::string& field) {
        set_dir_text(screen.dir_buffer, field);
        start_install(screen, host, state, options, pack.entries);
        ASSERT_TRUE(host.worker.joinable());
        host.worker.join();
    }

    // The members are destroyed in reverse order, options and state before host, so the worker
    // thread has to be finished by then.
    test_support::MemoryPack pack;
    SetupScreen screen;
    RenderHost host;
    InstallState state;
    InstallOptions options;
};

TEST_F(StartInstall, InstallsIntoTheFieldsFolder) {
    const fs::path dir = test_support::scratch_dir("screen-start") / L"Žaidimai" / L"Orvelund";
    // The folder goes into the field as UTF-8 and must come back as the same wide path, including
    // the letters outside ASCII.
    start(orvelund::to_utf8(dir.wstring()));
    EXPECT_EQ(options.target_dir, dir.wstring());
    const StateSnapshot after = take_snapshot(state);
    EXPECT_EQ(screen_phase(after), ScreenPhase::succeeded) << after.error;
    EXPECT_FALSE(state.running);
    EXPECT_EQ(after.progress, 1.0f);
    EXPECT_EQ(test_support::read_bytes(dir / "OrvelundLauncher.exe"),
              test_support::bytes_of("MZ launcher"));
    // The pack has no such entry, so the installation itself must create this file.
    EXPECT_TRUE(fs::is_regular_file(dir / "UninstallOrvelund.exe"));
}

TEST_F(StartInstall, AFolderNamingAFileFails) {
    const fs::path file = test_support::scratch_dir("screen-start-file") / "taken";
    test_support::write_bytes(file, test_support::bytes_of("x"));
    start(orvelund::to_utf8(file.wstring()));
    const StateSnapshot after = take_snapshot(state);
    EXPECT_EQ(screen_phase(after), ScreenPhase::failed);
    EXPECT_EQ(after.error, "Nepavyko sukurti aplanko: " + orvelund::to_utf8(file.wstring()));
    EXPECT_EQ(after.progress, 0.02f);
}

TEST_F(StartInstall, AnEmptyFieldStillStartsWithAnEmptyFolder) {
    // An earlier folder must not serve as a fallback: the empty field replaces it. The
    // installation still starts, then fails when it creates the folder, so the message ends after
    // the colon and space with no path.
    options.target_dir = L"C:\\previous";
    start("");
    EXPECT_TRUE(options.target_dir.empty());
    const StateSnapshot after = take_snapshot(state);
    EXPECT_TRUE(after.started);
    EXPECT_EQ(screen_phase(after), ScreenPhase::failed);
    EXPECT_EQ(after.error, "Nepavyko sukurti aplanko: ");
}

} // namespace
