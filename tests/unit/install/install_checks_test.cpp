// The checks before an installation's first write: the room it needs, and files in use.
#include "../../../install/install_checks.h"
#include "../../../install/exe_path.h"
#include "../../../install/install_pipeline.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <limits>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t mib = 1024 * 1024;
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

PlannedFile sized(std::uint64_t new_size, std::uint64_t existing_size = 0) {
    PlannedFile file;
    file.name = "f";
    file.new_size = new_size;
    file.exists = existing_size != 0;
    file.existing_size = existing_size;
    return file;
}

TEST(InstallSpace, NeededIsTheGrowthOfEachFilePlusTheMargin) {
    struct Case {
        const char* what;
        std::vector<PlannedFile> files;
        std::uint64_t needed;
    } cases[] = {
        {"nothing to write", {}, mib},
        {"new files", {sized(1000), sized(0), sized(2 * mib)}, 1000 + 3 * mib},
        {"an older installation of the same sizes", {sized(5000, 5000), sized(7, 7)}, mib},
        {"a file growing", {sized(9000, 4000)}, 5000 + mib},
        {"a larger old file frees nothing for the others",
         {sized(100, 900000), sized(3000)},
         3000 + mib},
        {"sizes beyond 64 bits stop at the largest value", {sized(most - 10), sized(most)}, most},
        {"the margin and one file beyond 64 bits", {sized(most - mib + 1)}, most},
        {"just below the largest value", {sized(most - mib - 5), sized(5)}, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install_bytes_needed(c.files), c.needed);
    }
}

TEST(InstallSpace, MegabytesAreRoundedUpForNeededAndDownForFree) {
    struct Case {
        std::uint64_t bytes, up, down;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 0},
        {999999, 1, 0},
        {1000000, 1, 1},
        {1000001, 2, 1},
        {mib, 2, 1},
        {130000000, 130, 130},
        {most, 18446744073710u, 18446744073709u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(megabytes_rounded_up(c.bytes), c.up);
        EXPECT_EQ(megabytes_rounded_down(c.bytes), c.down);
    }
    EXPECT_EQ(no_space_error(130000001, 49999999),
              "Diske nepakanka vietos (reikia 131 MB, laisva 49 MB): ");
}

class InstallChecks : public ::testing::Test {
  protected:
    void SetUp() override { dir = test_support::scratch_dir("install-checks"); }
    fs::path dir;
};

TEST_F(InstallChecks, PlannedFilesAreTheWrittenEntriesAndTheUninstaller) {
    const fs::path folder = dir / L"Orvelund";
    test_support::write_bytes(folder / L"OrvelundLauncher.exe", Bytes(700, 1));
    test_support::write_bytes(folder / L"UninstallOrvelund.exe", Bytes(40, 2));
    fs::create_directories(folder / L"data" / L"sub.bin"); // a folder in a file's place
    const auto pack = test_support::make_pack({{"OrvelundLauncher.exe", Bytes(900, 3)},
                                               {"../outside.txt", Bytes(5, 4)},
                                               {"data/sub.bin", Bytes(60, 5)},
                                               {"data/new.txt", Bytes(8, 6)}});
    const fs::path exe = dir / L"OrvelundSetup.exe";
    test_support::write_bytes(exe, Bytes(1234, 7));

    const std::vector<PlannedFile> files = planned_files(pack.entries, folder, exe);

    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].name, "OrvelundLauncher.exe");
    EXPECT_EQ(files[0].path, folder / L"OrvelundLauncher.exe");
    EXPECT_TRUE(files[0].exists);
    EXPECT_EQ(files[0].new_size, 900u);
    EXPECT_EQ(files[0].existing_size, 700u);
    EXPECT_EQ(files[1].name, "data/sub.bin");
    EXPECT_FALSE(files[1].exists);
    EXPECT_EQ(files[2].name, "data/new.txt");
    EXPECT_FALSE(files[2].exists);
    EXPECT_EQ(files[3].name, "UninstallOrvelund.exe");
    EXPECT_EQ(files[3].path, folder / L"UninstallOrvelund.exe");
    EXPECT_EQ(files[3].new_size, 1234u);
    EXPECT_EQ(files[3].existing_size, 40u);
    EXPECT_EQ(install_bytes_needed(files), 200 + 60 + 8 + 1194 + mib);

    // Run from the installed uninstaller itself, there is no copy to make.
    const std::vector<PlannedFile> in_place =
        planned_files(pack.entries, folder, folder / L"UninstallOrvelund.exe");
    ASSERT_EQ(in_place.size(), 3u);
    EXPECT_EQ(in_place.back().name, "data/new.txt");
}

TEST_F(InstallChecks, FreeSpaceIsAskedOfTheNearestExistingFolder) {
    EXPECT_EQ(nearest_existing_folder(dir / L"a" / L"b" / L"Orvelund"), dir);
    EXPECT_EQ(nearest_existing_folder(dir), dir);
    std::uint64_t free = 0;
    EXPECT_TRUE(volume_free_bytes(dir / L"not" / L"yet", free));
    EXPECT_GT(free, 0u);
}

TEST_F(InstallChecks, AFolderOnNoDiskHasNoFreeSpaceToAskAndTheInstallationGoesOn) {
    std::wstring drive;
    for (wchar_t letter = L'Q'; letter <= L'Y' && drive.empty(); ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR)
            drive = root;
    }
    if (drive.empty())
        GTEST_SKIP() << "no drive letter from Q: to Y: is free";
    const fs::path folder = drive + L"Orvelund";
    std::uint64_t free = 0;
    EXPECT_TRUE(nearest_existing_folder(folder).empty());
    EXPECT_FALSE(volume_free_bytes(folder, free));
    // Not asked, not refused for space: the folder step fails as it did before.
    const auto pack = test_support::make_pack({{"a.txt", Bytes(10, 1)}});
    InstallState state;
    EXPECT_FALSE(perform_install(pack.entries, test_support::files_only(folder), &state));
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_EQ(state.error, "Nepavyko sukurti aplanko: " + folder.u8string());
}

TEST_F(InstallChecks, AFileHeldOpenIsInUseOthersAreNot) {
    const fs::path folder = dir / L"Orvelund";
    for (const wchar_t* name : {L"free.dll", L"held.dll", L"shared.dll", L"readonly.txt"})
        test_support::write_bytes(folder / name, test_support::bytes_of("old"));
    SetFileAttributesW((folder / L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const auto pack = test_support::make_pack({{"free.dll", Bytes(3, 1)},
                                               {"readonly.txt", Bytes(3, 1)},
                                               {"missing.txt", Bytes(3, 1)},
                                               {"shared.dll", Bytes(3, 1)},
                                               {"held.dll", Bytes(3, 1)}});
    const std::vector<PlannedFile> files = planned_files(pack.entries, folder, get_exe_path());

    EXPECT_EQ(first_file_in_use(files), nullptr);

    // A running program reading its own file (sharing reads only), and one holding a file
    // with no sharing at all: the first of them in the installation's order is named.
    HANDLE shared = CreateFileW((folder / L"shared.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE held = CreateFileW((folder / L"held.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const PlannedFile* first = first_file_in_use(files);
    CloseHandle(shared);
    const PlannedFile* second = first_file_in_use(files);
    CloseHandle(held);
    const PlannedFile* none = first_file_in_use(files);
    SetFileAttributesW((folder / L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "shared.dll");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->name, "held.dll");
    EXPECT_EQ(none, nullptr);
    // The probe changed nothing.
    EXPECT_EQ(test_support::read_bytes(folder / L"held.dll"), test_support::bytes_of("old"));
}

} // namespace
