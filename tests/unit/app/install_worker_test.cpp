// The installation worker of the setup window: exceptions end the installation as failed,
// and the install button's start runs the real pipeline on the field's folder.
#include "app/install_worker.h"
#include "app/setup_screen.h"
#include "app/window_texts.h"

#include "test_support.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An exception escaping the installation ends it as failed, keeping the last step's
// progress and status, instead of ending the process.
TEST(InstallWorkerGuard, TurnsEscapingExceptionsIntoTheFailedPhase) {
    // The exceptions come from separate branches of the standard hierarchy: bad_alloc directly
    // under std::exception, length_error under logic_error, the last two under runtime_error.
    // Handling just one of those branches would let another case escape.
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
        // The body is run here directly, without start_install, so the flags of a started
        // installation are set by hand.
        state.started = true;
        state.running = true;
        run_install_body(state, [&] {
            {
                // The inner block releases the mutex before the throw, so the exception leaves the
                // body with no lock held.
                std::lock_guard<std::mutex> lock(state.mutex);
                state.progress = 0.35f;
                state.status = "Diegiama: OrvelundClient.exe";
            }
            thrower();
        });
        const StateSnapshot after = take_snapshot(state);
        EXPECT_EQ(screen_phase(after), ScreenPhase::failed);
        EXPECT_FALSE(state.running);
        EXPECT_EQ(after.error, window_text::unexpected_install_error);
        // Exact comparison of floats works because the value is stored and copied, never computed.
        EXPECT_EQ(after.progress, 0.35f);
        EXPECT_EQ(after.status, "Diegiama: OrvelundClient.exe");
    }
}

// The body reports its own result, and run_install_body must neither overwrite it nor add an error
// when nothing was thrown.
TEST(InstallWorkerGuard, LeavesANormalEndAlone) {
    InstallState state;
    run_install_body(state, [&] {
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
    // The pack has one file at the top and one two folders down, so the pipeline has to create
    // subfolders. Shortcuts and the registry are switched off to keep the run to its target
    // folder.
    void SetUp() override {
        pack = test_support::make_pack(
            {{"OrvelundLauncher.exe", test_support::bytes_of("MZ launcher")},
             {"launcher_assets/fonts/a.ttf", test_support::bytes_of("font")}});
        options.desktop_shortcut = false;
        options.start_menu_shortcut = false;
        options.write_registry = false;
    }
    // Destroying a joinable std::thread ends the process. Members are destroyed in reverse order,
    // so state and options would also go before the worker that uses them; joining here prevents
    // both.
    void TearDown() override {
        if (worker.joinable())
            worker.join();
    }

    void start(const std::string& field) {
        start_install(field, worker, state, options, pack.entries);
        // A failed ASSERT returns from this helper alone, and the calling test goes on. After the
        // join no other thread touches state, so the tests may read its fields without the lock.
        ASSERT_TRUE(worker.joinable());
        worker.join();
    }

    test_support::MemoryPack pack;
    std::thread worker;
    InstallState state;
    InstallOptions options;
};

TEST_F(StartInstall, InstallsIntoTheFieldsFolder) {
    const fs::path dir = test_support::scratch_dir("screen-start") / L"Žaidimai" / L"Orvelund";
    start(orvelund::to_utf8(dir.wstring()));
    EXPECT_EQ(options.target_dir, dir.wstring());
    const StateSnapshot after = take_snapshot(state);
    EXPECT_EQ(screen_phase(after), ScreenPhase::succeeded) << after.error;
    EXPECT_FALSE(state.running);
    EXPECT_EQ(after.progress, 1.0f);
    EXPECT_EQ(test_support::read_bytes(dir / "OrvelundLauncher.exe"),
              test_support::bytes_of("MZ launcher"));
    // The uninstaller is not among the pack's entries; the pipeline has to add it itself.
    EXPECT_TRUE(fs::is_regular_file(dir / "UninstallOrvelund.exe"));
}

TEST_F(StartInstall, AFolderNamingAFileFails) {
    // A regular file already holds this path, so no folder can be created there and the progress
    // stays at the 0.02 of that early step.
    const fs::path file = test_support::scratch_dir("screen-start-file") / "taken";
    test_support::write_bytes(file, test_support::bytes_of("x"));
    start(orvelund::to_utf8(file.wstring()));
    const StateSnapshot after = take_snapshot(state);
    EXPECT_EQ(screen_phase(after), ScreenPhase::failed);
    EXPECT_EQ(after.error, "Nepavyko sukurti aplanko: " + orvelund::to_utf8(file.wstring()));
    EXPECT_EQ(after.progress, 0.02f);
}

TEST_F(StartInstall, AnEmptyFieldStillStartsWithAnEmptyFolder) {
    // An old value is put in first, to prove that the empty field replaces it instead of leaving
    // the previous folder in use.
    options.target_dir = L"C:\\previous";
    start("");
    EXPECT_TRUE(options.target_dir.empty());
    const StateSnapshot after = take_snapshot(state);
    EXPECT_TRUE(after.started);
    EXPECT_EQ(screen_phase(after), ScreenPhase::failed);
    EXPECT_EQ(after.error, "Nepavyko sukurti aplanko: ");
}

} // namespace
