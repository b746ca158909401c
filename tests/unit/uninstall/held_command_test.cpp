// The deferred removal's process: held suspended, ended with its holder, running once
// handed over.
#include "../../../uninstall/held_command.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(HeldCommand, HeldOnlyWhenItCannotOutliveTheUninstaller) {
    struct Row {
        HoldFacts facts;
        bool held;
    };
    const Row rows[] = {
        {{true, true, true}, true},
        {{true, true, false}, false}, // the job would not end it: a killed uninstaller leaves it
        {{true, false, true}, false}, // outside the job
        {{false, false, true}, false},
        {{false, false, false}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(command_is_held(row.facts), row.held)
            << row.facts.created << row.facts.in_job << row.facts.ends_with_holder;
}

TEST(HeldCommand, HandedOverOutsideTheLimitOrStartedAgain) {
    EXPECT_EQ(hand_over_step(true), HandOver::resume);
    // Resumed while the job still ends it, it would die with the uninstaller a moment later.
    EXPECT_EQ(hand_over_step(false), HandOver::start_again);
}

// A command that writes a file, so that whether it ran shows.
std::wstring writing_command(const fs::path& file) {
    return L"cmd.exe /C echo ran>\"" + file.wstring() + L"\"";
}

HANDLE own_handle(HANDLE process) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
    return copy;
}

bool appears(const fs::path& file, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (fs::exists(file))
            return true;
        Sleep(50);
    }
    return fs::exists(file);
}

TEST(HeldCommand, EndsWithItsHolderUnlessHandedOver) {
    const fs::path folder = test_support::scratch_dir("held-command");
    // Held: the command is in a job that ends every process in it when its last handle
    // closes, as the system closes those of a holder that was killed, and so is its holder;
    // it was created there, so there was no moment outside it. (The end itself, the holder
    // killed, is the uninstall kill table's; Wine answers a query of the job's limits with
    // none, so the limit is seen there too.)
    {
        const fs::path file = folder / L"held.txt";
        HeldCommand command = hold_command(writing_command(file));
        ASSERT_NE(command.process, nullptr);
        BOOL in_job = FALSE;
        EXPECT_TRUE(IsProcessInJob(command.process, command.job, &in_job) && in_job);
        EXPECT_TRUE(IsProcessInJob(GetCurrentProcess(), command.job, &in_job) && in_job);
        EXPECT_EQ(WaitForSingleObject(command.process, 200), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the held command ran";
        end_held(command);
        EXPECT_FALSE(fs::exists(file)) << "the held command ran";
    }
    // Handed over, it runs to its end, its job's last handle closed.
    {
        const fs::path file = folder / L"handed over.txt";
        HeldCommand command = hold_command(writing_command(file));
        ASSERT_NE(command.process, nullptr);
        const HANDLE watch = own_handle(command.process);
        ASSERT_TRUE(hand_over(command));
        EXPECT_EQ(command.job, nullptr);
        EXPECT_EQ(WaitForSingleObject(watch, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
        DWORD code = 1;
        EXPECT_TRUE(GetExitCodeProcess(watch, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(watch);
        EXPECT_TRUE(appears(file, 10000)) << "the handed-over command did not run";
    }
    // Ended on purpose: it never runs.
    {
        const fs::path file = folder / L"ended.txt";
        HeldCommand command = hold_command(writing_command(file));
        ASSERT_NE(command.process, nullptr);
        const HANDLE watch = own_handle(command.process);
        end_held(command);
        EXPECT_EQ(WaitForSingleObject(watch, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(watch);
        EXPECT_FALSE(fs::exists(file));
    }
}

// The handle a command is given lives on in it until the command ends, after its holder has
// closed its own; no other inheritable handle of the holder goes with it.
TEST(HeldCommand, KeepsThePassedObjectAliveAndNothingElse) {
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    const std::wstring passed_name = L"Local\\OrvelundTestPassed-" + id;
    const std::wstring other_name = L"Local\\OrvelundTestNotPassed-" + id;
    const HANDLE passed = CreateMutexW(nullptr, FALSE, passed_name.c_str());
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const HANDLE other = CreateEventW(&inheritable, TRUE, FALSE, other_name.c_str());
    ASSERT_NE(passed, nullptr);
    ASSERT_NE(other, nullptr);
    // A second's pause: it runs on well after the checks below.
    HeldCommand command = hold_command(L"cmd.exe /C ping 127.0.0.1 -n 2 >nul", passed);
    ASSERT_NE(command.process, nullptr);
    const HANDLE watch = own_handle(command.process);
    ASSERT_TRUE(hand_over(command));
    CloseHandle(passed);
    CloseHandle(other);
    const HANDLE alive = OpenMutexW(SYNCHRONIZE, FALSE, passed_name.c_str());
    const HANDLE leaked = OpenEventW(SYNCHRONIZE, FALSE, other_name.c_str());
    const bool running = WaitForSingleObject(watch, 0) == WAIT_TIMEOUT;
    if (alive != nullptr)
        CloseHandle(alive);
    if (leaked != nullptr)
        CloseHandle(leaked);
    EXPECT_TRUE(running) << "the command ended before it was looked at";
    EXPECT_NE(alive, nullptr) << "the passed object went with its holder's handle";
    EXPECT_EQ(leaked, nullptr) << "the command inherited a handle it was not given";
    // The command ends within seconds (and a second command started in its place when the
    // job's limit could not be lifted, with it); then nothing holds the object any more.
    EXPECT_EQ(WaitForSingleObject(watch, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(watch);
    bool gone = false;
    for (int waited = 0; !gone && waited <= 10000; waited += 50) {
        const HANDLE after = OpenMutexW(SYNCHRONIZE, FALSE, passed_name.c_str());
        gone = after == nullptr;
        if (!gone) {
            CloseHandle(after);
            Sleep(50);
        }
    }
    EXPECT_TRUE(gone) << "the passed object outlived the command by 10 s";
}

} // namespace
