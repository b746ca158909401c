// Starting the installed launcher through the shell; the demo launcher records its start.
#include "../../../install/launcher_start.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// Every process this test program starts joins its job: the job's count of processes ever
// started in it shows whether a call started anything, however briefly it ran.
class StartedProcesses {
  public:
    StartedProcesses() {
        job = CreateJobObjectW(nullptr, nullptr);
        joined = job != nullptr && AssignProcessToJobObject(job, GetCurrentProcess());
    }
    ~StartedProcesses() {
        if (job != nullptr)
            CloseHandle(job);
    }
    StartedProcesses(const StartedProcesses&) = delete;
    StartedProcesses& operator=(const StartedProcesses&) = delete;

    bool ready() const { return joined; }

    DWORD total() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info,
                                       sizeof(info), nullptr))
            return 0;
        return info.TotalProcesses;
    }

    // Ends every process this test program started, so that nothing a faulty start opened
    // outlives the test (it would keep the test's output open).
    static void end_children() {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return;
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID != GetCurrentProcessId())
                continue;
            HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
            if (process != nullptr) {
                TerminateProcess(process, 1);
                CloseHandle(process);
            }
        }
        CloseHandle(snapshot);
    }

  private:
    HANDLE job = nullptr;
    bool joined = false;
};

// Top-level windows of other processes, to see a window that a start would open.
std::vector<HWND> foreign_windows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid != GetCurrentProcessId() && IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

TEST_F(LauncherStart, StartsNothingWithoutARegularLauncherFile) {
    StartedProcesses processes;
    ASSERT_TRUE(processes.ready()) << "no job object for this test";
    const fs::path missing = dir / L"missing";
    fs::create_directories(missing);
    const fs::path folder_in_place = dir / L"folder";
    fs::create_directories(folder_in_place / L"OrvelundLauncher.exe");
    // Names the system cannot look up at all; the query must neither throw nor start.
    const fs::path odd_paths[] = {dir / L"a*b?", fs::path(std::wstring(40000, L'a')),
                                  fs::path(L"\\\\no-such-server\\share")};
    struct Case {
        const char* what;
        fs::path folder;
    };
    std::vector<Case> cases = {{"no launcher file", missing},
                               {"a folder in the launcher's place", folder_in_place}};
    for (const fs::path& odd : odd_paths)
        cases.push_back({"a name the system cannot look up", odd});

    for (const Case& c : cases) {
        const DWORD before = processes.total();
        const std::vector<HWND> windows_before = foreign_windows();
        launch_installed_launcher(c.folder);
        // A start would have been counted by now; a window gets a moment to appear.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(processes.total(), before) << c.what << ": a process was started";
        EXPECT_EQ(foreign_windows().size(), windows_before.size())
            << c.what << ": a window was opened";
        StartedProcesses::end_children();
    }
    EXPECT_FALSE(wait_for_file(record, 1));

    // The same count does see a start: the launcher itself, from a folder where it is a file.
    const fs::path real = dir / L"real";
    fs::create_directories(real);
    ASSERT_TRUE(fs::copy_file(demo_launcher(), real / L"OrvelundLauncher.exe"));
    const DWORD before = processes.total();
    launch_installed_launcher(real);
    EXPECT_GT(processes.total(), before);
    EXPECT_TRUE(wait_for_file(record, 30));
    StartedProcesses::end_children();
}

} // namespace
