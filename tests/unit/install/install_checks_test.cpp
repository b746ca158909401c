// The checks before an installation's first write: the room it needs, and files in use.
#include "../../../install/install_checks.h"
#include "../../../install/exe_path.h"
#include "../../../install/install_pipeline.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
// The margin that every needed-space result below includes: with no files at all
// install_bytes_needed still answers one mib.
constexpr std::uint64_t mib = 1024 * 1024;
// The ceiling for sums of sizes: a total that would pass it has to stay here, because unsigned
// arithmetic would wrap round to a small number and make a huge installation seem to fit.
constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// The installation's list placed in `folder`, as the installation does it.
std::vector<PlannedFile> placed(const std::vector<PackEntry>& entries, const fs::path& folder,
                                const fs::path& exe) {
    // The order matters: install_list makes the list from the pack alone, and place_in_folder then
    // adds what depends on the target folder and on the running program, such as full paths and
    // the sizes of files already there.
    std::vector<PlannedFile> files = install_list(entries);
    place_in_folder(files, folder, exe);
    return files;
}

// An existing size of 0 stands for "no such file", so this helper cannot describe an existing
// empty file. Marks such as staged and skipped keep their defaults and are set by the tests that
// need them.
PlannedFile sized(std::uint64_t new_size, std::uint64_t existing_size = 0) {
    PlannedFile file;
    file.name = "f";
    file.new_size = new_size;
    file.exists = existing_size != 0;
    file.existing_size = existing_size;
    return file;
}

// A file adds its new size less its old one, but not less than 0: 100 bytes over 900000 add 0, so
// with a new file of 3000 the answer is 3000 + mib. At the top of the range, most - mib + 1 plus
// the margin would wrap to 0 and is held at most, while most - mib - 5 plus 5 plus the margin
// comes to exactly most without overflowing.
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
    // The call leaves out the cluster size and the counts of folders and small files. Sizes such
    // as 1000 come back unrounded, so the defaults must add nothing of their own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install_bytes_needed(c.files), c.needed);
    }
}

// Here sizes are rounded up to whole clusters, and a folder or a small file to be made costs one
// cluster. A staged copy of 5000 bytes with clusters of 4096 takes 8192, its new folder 4096 more,
// then the margin.
TEST(InstallSpace, AtItsFullestAStagedCopyAndTheRecordAreCountedWhole) {
    // Without the staged mark this file would add 0, since its size does not change. With it the
    // whole 2 mib count, because the old copy still takes its room while the new one is written.
    PlannedFile copy = sized(2 * mib, 2 * mib); // the uninstaller over an equal one
    copy.staged = true;
    PlannedFile new_copy = sized(5000);
    new_copy.staged = true;
    const struct Case {
        const char* what;
        std::vector<PlannedFile> files;
        std::uint64_t cluster, folders, small_files, needed;
    } cases[] = {
        {"a reinstall of the same sizes needs the copy's room beside the old one",
         {sized(5000, 5000), copy},
         1,
         0,
         0,
         2 * mib + mib},
        {"a staged copy into a new folder", {new_copy}, 4096, 1, 0, 8192 + 4096 + mib},
        {"the record of a folder made", {sized(10)}, 4096, 1, 1, 4096 + 4096 + 4096 + mib},
        {"the record in whole units of a unit of one byte", {}, 1, 0, 1, 1 + mib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install_bytes_needed(c.files, c.cluster, c.folders, c.small_files), c.needed);
    }
}

// creation_probes picks the names to try out before anything is written. Files that are skipped or
// will be replaced give no probe, and a folder that several new files share gives one, for the
// first of them in list order.
TEST(WritableBeforeTheFirstWrite, ProbesAreTheFirstNewNameInEachExistingFolder) {
    const fs::path folder = L"C:\\G\\Orvelund";
    // Builds a planned file as the real list would hold it: a name with forward slashes, as in the
    // pack, and a full path below the folder. The defaults describe a new file, with nothing of
    // that name there yet.
    const auto file = [&](const wchar_t* relative, bool listed = false, bool exists = false) {
        PlannedFile f;
        f.name = fs::path(relative).generic_u8string();
        f.path = folder / relative;
        f.listed = listed;
        f.exists = exists;
        return f;
    };
    PlannedFile copy = file(L"UninstallOrvelund.exe", true, true);
    copy.staged = true;
    PlannedFile skipped = file(L"skipped.txt");
    skipped.skipped = true;
    const std::vector<PlannedFile> files = {
        file(L"OrvelundLauncher.exe", true, true), // replaced: opened for writing instead
        skipped,
        file(L"data\\new.dat"),        // a new file in an existing folder
        file(L"data\\other.dat"),      // the same folder: probed once
        file(L"assets\\fonts\\a.ttf"), // below two folders to make
        file(L"assets\\fonts\\b.ttf"),
        file(L"top.txt"),
        copy,
    };
    // Stands in for the disk, so that no real folders are needed. The inner lambda copies the list
    // because it outlives the parameter; a reference would dangle. Paths are compared as exact
    // text, so the spelling in the cases must match the one creation_probes asks about.
    const auto existing = [&](std::vector<std::wstring> folders) {
        return [folders](const fs::path& dir) {
            return std::find(folders.begin(), folders.end(), dir.native()) != folders.end();
        };
    };
    // In the first case a.ttf lies below two missing folders, so the probe is the topmost missing
    // name, "assets", inside the product folder. That also covers top.txt, whose folder is the
    // same. Once assets\fonts exists, a.ttf is probed itself and top.txt becomes the first new
    // name at the top. If the product folder is missing too, there is nothing to probe.
    const struct Case {
        const char* what;
        std::vector<std::wstring> folders;
        std::vector<std::wstring> probes;
    } cases[] = {
        {"an earlier installation",
         {folder.native(), (folder / L"data").native()},
         {(folder / L"data" / L"new.dat").native(), (folder / L"assets").native()}},
        {"a folder of its own made new", {}, {}},
        {"every folder there",
         {folder.native(), (folder / L"data").native(), (folder / L"assets").native(),
          (folder / L"assets" / L"fonts").native()},
         {(folder / L"data" / L"new.dat").native(),
          (folder / L"assets" / L"fonts" / L"a.ttf").native(), (folder / L"top.txt").native()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> probes;
        // The probes are compared in the order they are returned, so the test also fixes that they
        // follow the order of the file list.
        for (const CreationProbe& probe : creation_probes(files, folder, existing(c.folders)))
            probes.push_back(probe.path.native());
        EXPECT_EQ(probes, c.probes);
    }
    // With "data" missing, the text shown still names the file that needs the folder, in the
    // pack's spelling, and not the folder that has to be made.
    EXPECT_EQ(creation_probes(files, folder, existing({folder.native()}))[0].shown, "data/new.dat");
}

// A name is taken when the listing found it but it is no regular file: listed without exists. A
// skipped entry in that same state does not count, as nothing will be written there, and of two
// taken names the earlier one is returned.
TEST(WritableBeforeTheFirstWrite, ANameTakenByAFolderOrALinkIsFound) {
    PlannedFile plain, taken, link, skipped;
    plain.listed = plain.exists = true;
    taken.name = "a folder";
    taken.listed = true; // listed, not a regular file
    link.name = "a link";
    link.listed = true;
    skipped.listed = true;
    skipped.skipped = true;
    const std::vector<PlannedFile> files = {plain, skipped, taken, link};
    const PlannedFile* found = first_taken_by_other(files);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "a folder");
    EXPECT_EQ(first_taken_by_other({plain, skipped}), nullptr);
}

// A megabyte here is 1000000 bytes, not a mib, which is why mib itself gives 2 and 1. The last row
// guards the rounding up: adding 999999 to the largest value before dividing would wrap and give
// 0.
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
    // Rounding the two numbers apart keeps the message from contradicting itself: a need of
    // 1000001 bytes with 1000000 free reads as 2 against 1, not as 1 against 1.
    EXPECT_EQ(no_space_error(130000001, 49999999),
              "Diske nepakanka vietos (reikia 131 MB, laisva 49 MB): ");
}

// For the checks that need a real disk. Tests that mark a file read-only take the mark off
// themselves, since Windows refuses to delete such a file and the scratch folder could not be
// cleared.
class InstallChecks : public ::testing::Test {
  protected:
    void SetUp() override { dir = test_support::scratch_dir("install-checks"); }
    fs::path dir;
};

TEST_F(InstallChecks, PlannedFilesAreTheWrittenEntriesAndTheUninstaller) {
    const fs::path folder = dir / L"Orvelund";
    // Names in other letter cases are the same files to Windows.
    test_support::write_bytes(folder / L"orvelundlauncher.exe", Bytes(700, 1));
    // The size differs from the running setup's 1234 bytes, so the two cannot be mistaken for each
    // other in the expected row.
    test_support::write_bytes(folder / L"UninstallOrvelund.exe", Bytes(40, 2));
    test_support::write_bytes(folder / L"DATA" / L"Old.txt", Bytes(30, 2));
    SetFileAttributesW((folder / L"DATA" / L"Old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directories(folder / L"data" / L"sub.bin"); // a folder in a file's place
    // The second entry would land outside the folder. It is marked skipped but stays in the list,
    // so positions still follow the pack, with the uninstaller added after the last entry.
    const auto pack = test_support::make_pack({{"OrvelundLauncher.exe", Bytes(900, 3)},
                                               {"../outside.txt", Bytes(5, 4)},
                                               {"data/sub.bin", Bytes(60, 5)},
                                               {"data/new.txt", Bytes(8, 6)},
                                               {"data/old.txt", Bytes(10, 6)}});
    const fs::path exe = dir / L"OrvelundSetup.exe";
    test_support::write_bytes(exe, Bytes(1234, 7));

    const std::vector<PlannedFile> files = placed(pack.entries, folder, exe);
    // The facts were gathered inside placed, so the mark can come off at once, before a failed
    // assertion could leave the test early. The list still carries the attribute as it was found.
    SetFileAttributesW((folder / L"DATA" / L"Old.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    struct Expected {
        const char* name;
        const wchar_t* relative;
        bool skipped, listed, exists;
        std::uint64_t new_size, existing_size;
    } expected[] = {
        {"OrvelundLauncher.exe", L"OrvelundLauncher.exe", false, true, true, 900, 700},
        {"../outside.txt", L"", true, false, false, 5, 0},
        {"data/sub.bin", L"data\\sub.bin", false, true, false, 60, 0},
        {"data/new.txt", L"data\\new.txt", false, false, false, 8, 0},
        {"data/old.txt", L"data\\old.txt", false, true, true, 10, 30},
        {"UninstallOrvelund.exe", L"UninstallOrvelund.exe", false, true, true, 1234, 40},
    };
    // This has to stop the test when it fails, because the loop indexes expected by the position
    // in files.
    ASSERT_EQ(files.size(), std::size(expected));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(files[i].name, e.name);
        EXPECT_EQ(files[i].relative, e.relative);
        EXPECT_EQ(files[i].skipped, e.skipped);
        EXPECT_EQ(files[i].listed, e.listed);
        EXPECT_EQ(files[i].exists, e.exists);
        EXPECT_EQ(files[i].new_size, e.new_size);
        EXPECT_EQ(files[i].existing_size, e.existing_size);
        if (!e.skipped) {
            EXPECT_EQ(files[i].path, folder / e.relative);
        }
        // The uninstaller, last in the list, comes from the running program and not from the pack,
        // so it is the one file without a pack entry.
        EXPECT_EQ(files[i].entry == nullptr, i + 1 == files.size());
    }
    // The read-only mark is carried for the checks that decide about it.
    EXPECT_NE(files[4].attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_NE(files[2].attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // The uninstaller copy is written whole beside the one it replaces: the old one frees
    // nothing before the new one is complete.
    EXPECT_EQ(install_bytes_needed(files), 200 + 60 + 8 + 1234 + mib);
    // Skipped entries and the uninstaller are left out, and the paths keep the pack's spelling,
    // "data\old.txt", even though the disk has "DATA\Old.txt".
    EXPECT_EQ(written_entry_paths(files),
              (std::vector<std::wstring>{L"OrvelundLauncher.exe", L"data\\sub.bin",
                                         L"data\\new.txt", L"data\\old.txt"}));

    // Run from the installed uninstaller itself, there is no copy to make.
    const std::vector<PlannedFile> in_place =
        placed(pack.entries, folder, folder / L"UninstallOrvelund.exe");
    // The uninstaller keeps its place at the end and is only marked skipped, so its 1234 bytes
    // drop out of the sum.
    EXPECT_TRUE(in_place.back().skipped);
    EXPECT_EQ(install_bytes_needed(in_place), 200 + 60 + 8 + mib);

    // Into a folder that is not there yet, nothing is listed: every file is created as new.
    for (const PlannedFile& file : placed(pack.entries, dir / L"fresh" / L"Orvelund", exe)) {
        EXPECT_FALSE(file.listed) << file.name;
        // An entry of the pack may be skipped here, as "../outside.txt" is; the uninstaller, known
        // by its null entry, may not, because the setup runs from another folder.
        EXPECT_FALSE(file.skipped && file.entry == nullptr);
    }
}

// What one listing found, joined to the list: made-up facts for the kinds of entry Wine
// cannot make (junctions, other reparse points).
TEST(InstallList, WhatTheListingFoundMarksTheFilesOfThatName) {
    const auto pack = test_support::make_pack({{"a.dll", Bytes(10, 1)},
                                               {"Sub/B.dat", Bytes(20, 1)},
                                               {"link.exe", Bytes(30, 1)},
                                               {"junction", Bytes(40, 1)},
                                               {"dedup.pak", Bytes(50, 1)},
                                               {"untagged.bin", Bytes(60, 1)},
                                               {"x/../y", Bytes(70, 1)},
                                               {"new.txt", Bytes(80, 1)}});
    // place_in_folder is not called, so nothing is read from the disk: mark_found gets its facts
    // from the list below, and the paths relative to the folder are what it matches by.
    std::vector<PlannedFile> files = install_list(pack.entries);
    const std::uint32_t reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    // Each row has a relative path with backslashes, the attributes, the reparse tag and the size.
    // The rows for "sub" and "other.txt" belong to no planned file and must be ignored, and the
    // row for "x\..\y" matches its entry by name, to show that a skipped entry stays unmarked all
    // the same.
    const std::vector<FoundFile> found = {
        {L"A.DLL", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0, 11},
        {L"sub", FILE_ATTRIBUTE_DIRECTORY, 0, 0},
        {L"sub\\b.dat", FILE_ATTRIBUTE_NORMAL, 0, 22},
        {L"link.exe", reparse, IO_REPARSE_TAG_SYMLINK, 0},
        {L"junction", FILE_ATTRIBUTE_DIRECTORY | reparse, IO_REPARSE_TAG_MOUNT_POINT, 0},
        {L"dedup.pak", FILE_ATTRIBUTE_ARCHIVE | reparse, IO_REPARSE_TAG_DEDUP, 55},
        {L"untagged.bin", reparse, 0, 66},
        {L"x\\..\\y", FILE_ATTRIBUTE_NORMAL, 0, 77},
        {L"other.txt", FILE_ATTRIBUTE_NORMAL, 0, 99},
    };
    mark_found(files, found);
    // listed says that something has the name, exists that it is a file to be replaced. A size is
    // taken over only with exists: untagged.bin was found with 66 bytes but must report 0, or the
    // space check would subtract room that is not freed.
    struct Expected {
        const char* name;
        bool listed, exists;
        std::uint64_t existing_size;
    } expected[] = {
        {"a.dll", true, true, 11},        // another letter case, read-only
        {"Sub/B.dat", true, true, 22},    // below the top
        {"link.exe", true, false, 0},     // a symbolic link is no file to replace
        {"junction", true, false, 0},     // nor is a junction
        {"dedup.pak", true, true, 55},    // a reparse point that is no link is a file
        {"untagged.bin", true, false, 0}, // a reparse point of unknown kind counts as a link
        {"x/../y", false, false, 0},      // skipped: never looked up
        {"new.txt", false, false, 0},     {"UninstallOrvelund.exe", false, false, 0},
    };
    ASSERT_EQ(files.size(), std::size(expected));
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(files[i].name, expected[i].name);
        EXPECT_EQ(files[i].listed, expected[i].listed);
        EXPECT_EQ(files[i].exists, expected[i].exists);
        EXPECT_EQ(files[i].existing_size, expected[i].existing_size);
    }
    EXPECT_EQ(files[0].attributes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // The tag and the attributes are kept even for an entry that is no file to replace.
    EXPECT_EQ(files[3].reparse_tag, IO_REPARSE_TAG_MOUNT_POINT);
    EXPECT_TRUE(files[6].skipped);
}

// first_uncreatable tries the names on the real disk. The first can be created and is removed
// again, the second is already there and is passed over, and the third fails because its folder is
// missing.
TEST_F(InstallChecks, AProbeLeavesNothingAndAFolderThatCannotTakeANameIsFound) {
    test_support::write_bytes(dir / L"there.txt", Bytes(3, 1));
    const std::vector<CreationProbe> probes = {
        {dir / L"new.txt", "new.txt"},
        {dir / L"there.txt", "there.txt"}, // taken meanwhile: proves nothing
        {dir / L"missing" / L"x.txt", "missing/x.txt"},
    };
    const CreationProbe* refused = first_uncreatable(probes);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->shown, "missing/x.txt");
    EXPECT_FALSE(fs::exists(dir / L"new.txt"));
    // The probe must create without overwriting: a file that appeared under the name in the
    // meantime keeps its content.
    EXPECT_EQ(test_support::read_bytes(dir / L"there.txt"), Bytes(3, 1));
    EXPECT_EQ(first_uncreatable({probes[0], probes[1]}), nullptr);
}

TEST_F(InstallChecks, FreeSpaceIsAskedOfTheNearestExistingFolder) {
    // Three levels are missing, so the search climbs from Orvelund past b and a to the scratch
    // folder. A folder that exists is its own answer.
    EXPECT_EQ(nearest_existing_folder(dir / L"a" / L"b" / L"Orvelund"), dir);
    EXPECT_EQ(nearest_existing_folder(dir), dir);
    std::uint64_t free = 0;
    // A target that does not exist yet is no failure: the volume is asked through the nearest
    // folder above it.
    EXPECT_TRUE(volume_free_bytes(dir / L"not" / L"yet", free));
    EXPECT_GT(free, 0u);
}

TEST_F(InstallChecks, AFolderOnNoDiskHasNoFreeSpaceToAskAndTheInstallationGoesOn) {
    // Looks for a letter with no drive behind it and stops at the first one, so that even the root
    // of the path is missing.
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
    // The climb ends at the root, which is missing too, so the answer is an empty path and there
    // is no volume to ask.
    EXPECT_TRUE(nearest_existing_folder(folder).empty());
    EXPECT_FALSE(volume_free_bytes(folder, free));
    // Not asked, not refused for space: the folder step fails as it did before.
    const auto pack = test_support::make_pack({{"a.txt", Bytes(10, 1)}});
    InstallState state;
    // Free space that cannot be asked must not be taken for 0 bytes. If it were, the error below
    // would be the one about space and not the one about creating the folder.
    EXPECT_FALSE(perform_install(pack.entries, test_support::files_only(folder), &state));
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_EQ(state.error, "Nepavyko sukurti aplanko: " + folder.u8string());
}

TEST_F(InstallChecks, AFileHeldOpenIsInUseOthersAreNot) {
    const fs::path folder = dir / L"Orvelund";
    for (const wchar_t* name : {L"free.dll", L"held.dll", L"shared.dll", L"readonly.txt"})
        test_support::write_bytes(folder / name, test_support::bytes_of("old"));
    // A read-only file refuses to be opened for writing as well, but nobody holds it, so it must
    // not be reported as in use.
    SetFileAttributesW((folder / L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const auto pack = test_support::make_pack({{"free.dll", Bytes(3, 1)},
                                               {"readonly.txt", Bytes(3, 1)},
                                               {"missing.txt", Bytes(3, 1)},
                                               {"shared.dll", Bytes(3, 1)},
                                               {"held.dll", Bytes(3, 1)}});
    // The test program itself serves as the setup, so the list also has an uninstaller that is not
    // in the folder yet. Like missing.txt, it must not count as in use.
    const std::vector<PlannedFile> files = placed(pack.entries, folder, get_exe_path());

    EXPECT_EQ(first_file_in_use(files), nullptr);

    // A running program reading its own file (sharing reads only), and one holding a file
    // with no sharing at all: the first of them in the installation's order is named.
    HANDLE shared = CreateFileW((folder / L"shared.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE held = CreateFileW((folder / L"held.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The three answers are gathered while the handles are closed one by one, and checked only
    // afterwards: a failing ASSERT returns at once and would leave files held open and the
    // read-only mark in place. The answer moves from shared.dll to held.dll and then to none.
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
