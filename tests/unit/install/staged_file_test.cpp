// The product's temporary names: what may be done at one from what is there, and the files
// written under one and given their own name.
#include "../../../install/staged_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::read_bytes;
using test_support::write_bytes;

// Checks how the product treats its temporary names, first as a pure decision on facts about a
// name, then with real files in a scratch folder. The facts for the tables are built by hand here,
// so those cases need nothing on disk. The fixture's tests take a StagedFile through staging, an
// optional write or copy, and then a commit, a discard or the end of its scope. The outcome is
// judged by what the folder holds afterwards: which names are left and which bytes they have.
NameFacts found(std::uint32_t attributes, std::uint32_t tag = 0) {
    NameFacts facts;
    facts.present = true;
    facts.attributes = attributes;
    facts.reparse_tag = tag;
    return facts;
}

TEST(TemporaryNameUse, OnlyAPlainFileAtTheNameIsTakenForALeftover) {
    // Attributes of 0 show neither a folder nor a reparse point, so known = false is the one fact
    // here that speaks for a refusal.
    NameFacts unknown = found(0);
    unknown.known = false;
    // The same attributes as the plain file's row: leads_elsewhere alone turns remove_leftover
    // into refuse.
    NameFacts followed = found(FILE_ATTRIBUTE_ARCHIVE);
    followed.leads_elsewhere = true;
    const struct {
        const char* what;
        NameFacts facts;
        TemporaryNameUse use;
    } cases[] = {
        {"nothing", NameFacts{}, TemporaryNameUse::create},
        {"a plain file", found(FILE_ATTRIBUTE_ARCHIVE), TemporaryNameUse::remove_leftover},
        {"a read-only hidden file", found(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
         TemporaryNameUse::remove_leftover},
        {"a folder", found(FILE_ATTRIBUTE_DIRECTORY), TemporaryNameUse::refuse},
        {"a symbolic link to a file",
         found(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_SYMLINK),
         TemporaryNameUse::refuse},
        {"a junction",
         found(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, IO_REPARSE_TAG_MOUNT_POINT),
         TemporaryNameUse::refuse},
        {"a reparse point that is no link (deduplicated)",
         found(FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_DEDUP), TemporaryNameUse::refuse},
        {"a reparse point that tells no tag", found(FILE_ATTRIBUTE_REPARSE_POINT),
         TemporaryNameUse::refuse},
        {"a link shown as a plain file that leads elsewhere", followed, TemporaryNameUse::refuse},
        {"something that cannot be looked at", unknown, TemporaryNameUse::refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(temporary_name_use(c.facts), c.use);
    }
}

TEST(TemporaryNameUse, TheFirstRefusedNameIsTheOneReported) {
    const std::vector<TemporaryName> names = {
        {L"a", "nothing", NameFacts{}},
        {L"b", "leftover", found(FILE_ATTRIBUTE_NORMAL)},
        {L"c", "folder", found(FILE_ATTRIBUTE_DIRECTORY)},
        {L"d", "link", found(FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK)},
    };
    // Both "c" and "d" would be refused, so the answer also depends on the list being searched in
    // order.
    const TemporaryName* refused = first_refused_name(names);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->shown, "folder");
    // A free name and a leftover are both usable, and a list without a refused name gives a null
    // pointer.
    EXPECT_EQ(first_refused_name({names[0], names[1]}), nullptr);
}

TEST(TemporaryNameUse, NtPathsForTheRenameThroughAHandle) {
    const struct {
        const wchar_t* path;
        const wchar_t* nt;
    } cases[] = {
        {L"C:\\Games\\Orvelund\\a.exe", L"\\??\\C:\\Games\\Orvelund\\a.exe"},
        {L"c:/Games/a.exe", L"\\??\\c:\\Games\\a.exe"},
        {L"\\\\?\\C:\\Games\\a.exe", L"\\??\\C:\\Games\\a.exe"},
        {L"\\\\?\\UNC\\srv\\share\\a.exe", L"\\??\\UNC\\srv\\share\\a.exe"},
        {L"\\\\srv\\share\\a.exe", L"\\??\\UNC\\srv\\share\\a.exe"},
        {L"\\??\\C:\\a.exe", L"\\??\\C:\\a.exe"},
        {L"Games\\a.exe", L""},
        {L"\\Games\\a.exe", L""},
        {L"C:a.exe", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(nt_path(c.path), c.nt);
    }
}

class StagedFiles : public ::testing::Test {
  protected:
    void SetUp() override { dir = test_support::scratch_dir("staged-file"); }
    fs::path dir;

    std::vector<std::wstring> names() const {
        std::vector<std::wstring> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename().wstring());
        // A directory_iterator promises no order; without the sort, comparing with a fixed list
        // could fail by chance.
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(StagedFiles, WhatIsAtANameIsLookedAtAsItself) {
    write_bytes(dir / L"file.new", bytes_of("x"));
    fs::create_directories(dir / L"folder.new");
    write_bytes(dir / L"plain", bytes_of("y"));

    EXPECT_FALSE(look_at_name(dir / L"nothing.new").present);
    // Below a file: no such name, not an unknown.
    const NameFacts below = look_at_name(dir / L"plain" / L"x.new");
    EXPECT_FALSE(below.present);
    EXPECT_EQ(temporary_name_use(below), TemporaryNameUse::create);
    // Attributes read from the disk now go through the same decision as the hand-made ones above.
    EXPECT_EQ(temporary_name_use(look_at_name(dir / L"file.new")),
              TemporaryNameUse::remove_leftover);
    EXPECT_EQ(temporary_name_use(look_at_name(dir / L"folder.new")), TemporaryNameUse::refuse);
}

TEST_F(StagedFiles, ACommittedFileReplacesTheOneThereAndLeavesNoTemporaryName) {
    write_bytes(dir / L"a.exe", bytes_of("old"));
    // Longer than the new text, so leftover bytes that survived staging would show in the final
    // comparison.
    write_bytes(dir / L"a.exe.new", bytes_of("a leftover of a stopped run"));
    const std::string text = "the new one";
    {
        StagedFile staged;
        ASSERT_TRUE(stage_file(staged, dir / L"a.exe.new"));
        ASSERT_TRUE(
            write_staged(staged, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        ASSERT_TRUE(commit_staged(staged, dir / L"a.exe"));
        // After a commit the object holds no handle. The checks below the block run once it is
        // destroyed, so they also prove that its end does not take the committed file away.
        EXPECT_EQ(staged.handle, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(read_bytes(dir / L"a.exe"), bytes_of(text));
    EXPECT_EQ(names(), std::vector<std::wstring>{L"a.exe"});
}

TEST_F(StagedFiles, AFileNotCommittedIsDeleted) {
    write_bytes(dir / L"a.exe", bytes_of("old"));
    {
        StagedFile dropped;
        ASSERT_TRUE(stage_file(dropped, dir / L"a.exe.new"));
        // The temporary from bytes_of lives until the whole call is over, so its pointer stays
        // valid; 4 is the length of "half".
        ASSERT_TRUE(write_staged(dropped, bytes_of("half").data(), 4));
    } // out of scope
    {
        StagedFile discarded;
        ASSERT_TRUE(stage_file(discarded, dir / L"b.exe.new"));
        // The object still goes out of scope after this, so a discard followed by the destructor
        // is covered too.
        discard_staged(discarded);
    }
    {
        // Its final name taken by a folder: the rename fails, and the file goes.
        fs::create_directories(dir / L"c.exe");
        StagedFile refused;
        ASSERT_TRUE(stage_file(refused, dir / L"c.exe.new"));
        EXPECT_FALSE(commit_staged(refused, dir / L"c.exe"));
    }
    EXPECT_EQ(read_bytes(dir / L"a.exe"), bytes_of("old"));
    // c.exe is the folder made above. None of the three .new names is left, whichever way its file
    // was given up.
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"a.exe", L"c.exe"}));
}

TEST_F(StagedFiles, AFolderAtTheNameIsNeitherUsedNorDeleted) {
    fs::create_directories(dir / L"a.exe.new");
    // A file inside makes the folder's loss visible, and its content is compared after all three
    // attempts.
    write_bytes(dir / L"a.exe.new" / L"kept.txt", bytes_of("somebody's"));
    StagedFile staged;
    EXPECT_FALSE(stage_file(staged, dir / L"a.exe.new"));
    EXPECT_FALSE(clear_leftover(dir / L"a.exe.new"));
    EXPECT_FALSE(write_own_file(dir / L"a.exe.new", "x"));
    EXPECT_EQ(read_bytes(dir / L"a.exe.new" / L"kept.txt"), bytes_of("somebody's"));
}

TEST_F(StagedFiles, ACopyTakesTheWholeSource) {
    // 2 MiB and 17 bytes: a copy in blocks of 1 MiB, for example, needs two full blocks and a
    // short last one, so a lost or padded tail is noticed.
    std::vector<std::uint8_t> source((std::size_t(1) << 20) * 2 + 17);
    // The factor 7 is odd, so the bytes repeat only after 256 positions: 0, 7, 14 and so on, with
    // index 37 giving 259, stored as 3. Data shifted by a few bytes cannot compare equal.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7);
    write_bytes(dir / L"setup.exe", source);
    StagedFile staged;
    ASSERT_TRUE(stage_file(staged, dir / L"copy.new"));
    ASSERT_TRUE(copy_into_staged(staged, dir / L"setup.exe"));
    ASSERT_TRUE(commit_staged(staged, dir / L"copy.exe"));
    EXPECT_EQ(read_bytes(dir / L"copy.exe"), source);
    StagedFile missing;
    // Staging succeeds, so the failure below can only come from the source that is not there.
    ASSERT_TRUE(stage_file(missing, dir / L"missing.new"));
    EXPECT_FALSE(copy_into_staged(missing, dir / L"no such file"));
}

TEST_F(StagedFiles, AnOwnFileIsWrittenWholeInPlace) {
    // The old content must be longer: if the file were overwritten without being cut, its tail
    // would follow "new".
    write_bytes(dir / L"record.id", bytes_of("an older record, longer than the new one"));
    EXPECT_TRUE(write_own_file(dir / L"record.id", "new"));
    EXPECT_EQ(read_bytes(dir / L"record.id"), bytes_of("new"));
    EXPECT_TRUE(write_own_file(dir / L"fresh.id", "made"));
    EXPECT_EQ(read_bytes(dir / L"fresh.id"), bytes_of("made"));
}

} // namespace
