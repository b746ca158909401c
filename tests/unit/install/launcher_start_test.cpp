// Starting the installed launcher through the shell; the demo launcher records its start.
#include "../../../install/launcher_start.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

fs::path demo_launcher() {
    const char* build = std::getenv("ORVELUND_BUILD_DIR");
    return fs::path("Z:" + std::string(build != nullptr ? build : "")) / "payload" /
           "OrvelundLauncher.exe";
}

bool wait_for_file(const fs::path& file, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (fs::exists(file) && fs::file_size(file) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class LauncherStart : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test_support::scratch_dir("launcher_start");
        record = dir / L"launch.txt";
        SetEnvironmentVariableW(L"ORVELUND_LAUNCH_RECORD", record.c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"ORVELUND_LAUNCH_RECORD", nullptr); }

    fs::path dir, record;
};

TEST_F(LauncherStart, StartsTheLauncherInTheInstallationFolder) {
    const fs::path folder = dir / L"\u017daidimai Orvelund";
    fs::create_directories(folder);
    ASSERT_TRUE(fs::copy_file(demo_launcher(), folder / L"OrvelundLauncher.exe"));

    launch_installed_launcher(folder);

    ASSERT_TRUE(wait_for_file(record, 30)) << "the launcher did not start";
    const auto bytes = test_support::read_bytes(record);
    const std::string text(bytes.begin(), bytes.end());
    const std::string first_line = text.substr(0, text.find('\n'));
    EXPECT_EQ(fs::u8path(first_line), folder);
}

TEST_F(LauncherStart, StartsNothingWithoutARegularLauncherFile) {
    const fs::path missing = dir / L"missing";
    fs::create_directories(missing);
    const fs::path folder_in_place = dir / L"folder";
    fs::create_directories(folder_in_place / L"OrvelundLauncher.exe");
    // Names the system cannot look up at all; the query must neither throw nor start.
    const fs::path odd_paths[] = {dir / L"a*b?", fs::path(std::wstring(40000, L'a')),
                                  fs::path(L"\\\\no-such-server\\share")};

    launch_installed_launcher(missing);
    launch_installed_launcher(folder_in_place);
    for (const fs::path& odd : odd_paths)
        launch_installed_launcher(odd);

    EXPECT_FALSE(wait_for_file(record, 3));
}

} // namespace
