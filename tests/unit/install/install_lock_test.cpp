// The session-wide lock of the installation.
#include "../../../install/install_lock.h"
#include "../../../install/install_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

TEST(InstallLock, ASecondInstallationWaitsAndSaysSo) {
    InstallState state;
    state.status = "Paruošta";
    std::atomic<bool> second_has_lock{false};
    std::thread second;
    bool waiting_shown = false;
    {
        const InstallLock first(nullptr);
        second = std::thread([&] {
            const InstallLock lock(&state);
            second_has_lock = true;
        });
        // No check may leave the test here: the thread must be joined first, or a failure
        // would end the whole run instead of this test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!waiting_shown && std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                waiting_shown = state.status == install_text::waiting_for_other_install;
            }
            if (!waiting_shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(second_has_lock) << "both installations hold the lock";
    }
    second.join();
    EXPECT_TRUE(waiting_shown) << "no waiting status";
    EXPECT_TRUE(second_has_lock);
    // A free lock is taken at once and leaves the status alone.
    InstallState idle;
    idle.status = "Paruošta";
    { const InstallLock lock(&idle); }
    EXPECT_EQ(idle.status, "Paruošta");
}

// While an uninstall holds the lock, a waiting installation says that an uninstall runs, and
// a second uninstaller is told so without taking it.
TEST(InstallLock, AnUninstallIsNamedAsSuch) {
    InstallState state;
    std::atomic<bool> installed{false};
    std::thread installation;
    bool uninstall_shown = false;
    LockHolder second = LockHolder::nobody;
    {
        const UninstallLock uninstall;
        EXPECT_EQ(uninstall.busy, LockHolder::nobody);
        {
            const UninstallLock again;
            second = again.busy;
        }
        installation = std::thread([&] {
            const InstallLock lock(&state);
            installed = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!uninstall_shown && std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                uninstall_shown = state.status == install_text::waiting_for_uninstall;
            }
            if (!uninstall_shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(installed) << "the installation ran beside the uninstall";
    }
    installation.join();
    EXPECT_EQ(second, LockHolder::uninstall);
    EXPECT_TRUE(uninstall_shown);
    EXPECT_TRUE(installed);
    // And an uninstaller beside an installation is told that one runs.
    {
        const InstallLock lock(nullptr);
        std::thread([] {
            const UninstallLock uninstall;
            EXPECT_EQ(uninstall.busy, LockHolder::installation);
        }).join();
    }
}

// Once it holds the mutex: an installer whose own file has gone is refused at once, whatever
// else; a pending removal is waited for, and refuses the installation only once the wait has
// run its course.
TEST(InstallLock, StepAfterTheMutex) {
    struct Row {
        LockFacts facts; // removal_pending, waited_out, installer_removed
        LockStep step;
    };
    const Row rows[] = {
        {{false, false, false}, LockStep::install},
        {{false, true, false}, LockStep::install}, // the removal ended as the wait ran out
        {{true, false, false}, LockStep::wait_for_removal},
        {{true, true, false}, LockStep::refuse_removal_runs},
        {{false, false, true}, LockStep::refuse_installer_removed},
        {{true, false, true}, LockStep::refuse_installer_removed}, // before the removal reaches it
        {{true, true, true}, LockStep::refuse_installer_removed},
    };
    for (const Row& row : rows)
        EXPECT_EQ(lock_step(row.facts), row.step)
            << row.facts.removal_pending << row.facts.waited_out << row.facts.installer_removed;
}

// An uninstall's deferred removal holds the marker after the uninstaller has let the mutex
// go: the installation takes the mutex, says that it waits for the uninstall, and goes on
// once the marker has gone.
TEST(InstallLock, WaitsForAPendingRemoval) {
    HANDLE removal = CreateMutexW(nullptr, FALSE, uninstall_marker_name);
    ASSERT_NE(removal, nullptr);
    InstallState state;
    std::atomic<bool> has_lock{false};
    std::string refusal = "not yet";
    std::thread installation([&] {
        const InstallLock lock(&state);
        refusal = lock.refusal;
        has_lock = true;
    });
    bool waiting_shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waiting_shown && std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            waiting_shown = state.status == install_text::waiting_for_uninstall;
        }
        if (!waiting_shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool early = has_lock;
    CloseHandle(removal); // the removal has run
    installation.join();
    EXPECT_TRUE(waiting_shown) << "no waiting status";
    EXPECT_FALSE(early) << "the installation went on beside a pending removal";
    EXPECT_TRUE(has_lock);
    EXPECT_EQ(refusal, "");
}

} // namespace
