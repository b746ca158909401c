// The product's own names in an installation folder: which pack entries would stand where
// the installer keeps its uninstaller, its copy in progress, a retired copy or the ownership
// record (the pack tool refuses them, the installer skips them), and that every name the
// system itself takes for one of them is among those.
#include "../../../install/folder_rules.h"
#include "../../../install/install_list.h"
#include "../../../install/own_names.h"
#include "../../../toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EntryCase {
    const char* entry; // a pack entry's UTF-8 name
    bool own;          // stands where the product writes its own file
    OwnNameRole role;  // when `own`: whose place
    bool short_alias;  // when `own`: by a short 8.3 name
};

class OwnEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(OwnEntry, IsFoundByItsFirstPart) {
    const EntryCase& c = GetParam();
    const OwnNameMatch match = product_own_entry(c.entry);
    ASSERT_EQ(match.own != nullptr, c.own) << c.entry;
    if (c.own) {
        EXPECT_EQ(match.own->role, c.role) << c.entry;
        EXPECT_EQ(match.short_alias, c.short_alias) << c.entry;
    }
}

constexpr OwnNameRole uninstaller = OwnNameRole::uninstaller;
constexpr OwnNameRole partial = OwnNameRole::uninstaller_partial;
constexpr OwnNameRole record = OwnNameRole::owner_record;
constexpr OwnNameRole retired = OwnNameRole::retired_uninstaller;

INSTANTIATE_TEST_SUITE_P(
    Names, OwnEntry,
    ::testing::Values(
        EntryCase{"UninstallOrvelund.exe", true, uninstaller, false},
        EntryCase{"UninstallOrvelund.exe.new", true, partial, false},
        EntryCase{"UninstallOrvelund.id", true, record, false},
        EntryCase{"UninstallOrvelund-4242.exe", true, retired, false},
        EntryCase{"UninstallOrvelund-1234567890.exe", true, retired, false},
        // Windows compares names without letter case...
        EntryCase{"uninstallorvelund.ID", true, record, false},
        EntryCase{"UNINSTALLORVELUND.EXE.NEW", true, partial, false},
        EntryCase{"uninstallORVELUND-7.Exe", true, retired, false},
        // ...in some tables with these letters taken for ASCII ones...
        EntryCase{"Un\xC4\xB1nstallOrvelund.id", true, record, false},       // dotless ı
        EntryCase{"Un\xC4\xB0nstallOrvelund.id", true, record, false},       // dotted İ
        EntryCase{"Uninstall\xC5\xBFOrvelund.id", false, record, false},     // ſ where no s is
        EntryCase{"Unin\xC5\xBFtallOrvelund.exe", true, uninstaller, false}, // ſ for s
        // ...and drops trailing dots and spaces...
        EntryCase{"UninstallOrvelund.id.", true, record, false},
        EntryCase{"UninstallOrvelund.exe. . ", true, uninstaller, false},
        // ...and opens a file by its short 8.3 name (Windows' two forms, Wine's).
        EntryCase{"UNINST~1.ID", true, record, true},
        EntryCase{"uninst~2.exe", true, uninstaller, true},
        EntryCase{"UN3F2A~1.NEW", true, partial, true},
        EntryCase{"UNIN~A1B.ID", true, record, true},
        // An entry in a folder of such a name: the folder stands in the file's place.
        EntryCase{"UninstallOrvelund.id/readme.txt", true, record, false},
        EntryCase{"UninstallOrvelund.exe.new/x", true, partial, false},
        EntryCase{"UNINST~1.EXE/x", true, uninstaller, true},
        // Names the product does not write.
        EntryCase{"data/UninstallOrvelund.id", false, record, false},
        EntryCase{"bin/UninstallOrvelund.exe", false, record, false},
        EntryCase{"UninstallOrvelund.txt", false, record, false},
        EntryCase{"UninstallOrvelund.exe.old", false, record, false},
        EntryCase{"UninstallOrvelund.ids", false, record, false},
        EntryCase{"UninstallOrvelund-.exe", false, record, false},
        EntryCase{"UninstallOrvelund-12a.exe", false, record, false},
        EntryCase{"UninstallOrvelund-12345678901.exe", false, record, false},
        EntryCase{"xUninstallOrvelund.id", false, record, false},
        EntryCase{" UninstallOrvelund.id", false, record, false},
        EntryCase{"OrvelundLauncher.exe", false, record, false},
        EntryCase{"SETUP~1.EXE", false, record, false},
        EntryCase{"UNINST~1.TXT", false, record, false},
        EntryCase{"UNINSTALL~1.ID", false, record, false},
        EntryCase{"UNINST~1.ID.X", false, record, false},
        EntryCase{"UninstallOrvelund\xE9.id", false, record, false})); // not UTF-8

// Every variant the system's own comparison takes for one of the product's names (the
// installer's and uninstaller's view of a folder, folder_rules.h) is found by the wider
// comparison that guards the pack.
TEST(OwnNames, EverythingTheSystemTakesForOneIsFound) {
    const std::vector<std::wstring> variants{
        L"UninstallOrvelund.exe",
        L"uninstallorvelund.exe",
        L"UNINSTALLORVELUND.EXE",
        L"UninstallOrvelund.exe.new",
        L"uninstallorvelund.EXE.New",
        L"UninstallOrvelund.id",
        L"UNINSTALLORVELUND.ID",
        L"uNiNsTaLlOrVeLuNd.Id",
        L"UninstallOrvelund-1.exe",
        L"uninstallorvelund-99.EXE",
        L"UninstallOrvelund-4294967295.exe",
        L"Un\u0131nstallOrvelund.id",
        L"Un\u0130nstallOrvelund.id",
        L"Unin\u017FtallOrvelund.exe",
    };
    int taken = 0;
    for (const std::wstring& name : variants) {
        if (!is_product_own_name(name))
            continue;
        ++taken;
        const std::u32string points(name.begin(), name.end());
        EXPECT_NE(may_be_product_own_name(points).own, nullptr)
            << "the system takes it for the product's: " << orvelund::to_utf8(name);
    }
    EXPECT_GE(taken, 10) << "the system's comparison takes the plain letter-case variants";
}

TEST(OwnNames, TheListHoldsEveryNameTheProductWritesInTheFolder) {
    EXPECT_TRUE(is_product_own_name(uninstaller_file_name));
    EXPECT_TRUE(is_product_own_name(uninstaller_partial_name));
    EXPECT_TRUE(is_product_own_name(owner_record_file_name));
    EXPECT_TRUE(is_product_own_name(retired_uninstaller_name(4242)));
    EXPECT_EQ(retired_uninstaller_name(4242), L"UninstallOrvelund-4242.exe");
    EXPECT_FALSE(is_product_own_name(L"OrvelundLauncher.exe"));
    EXPECT_FALSE(is_product_own_name(L"UninstallOrvelund.exe.old"));
}

// The installer writes nothing of a pack at one of its own names: such an entry is passed
// over, as the pack tool's extract passes it over.
TEST(OwnNames, TheInstallListSkipsEntriesAtTheProductsNames) {
    const std::vector<PackEntry> entries{
        {"OrvelundLauncher.exe", 1, 1, nullptr},      {"UninstallOrvelund.id", 1, 1, nullptr},
        {"uninstallorvelund.exe", 1, 1, nullptr},     {"UNINST~1.ID", 1, 1, nullptr},
        {"UninstallOrvelund-3.exe/x", 1, 1, nullptr}, {"data/UninstallOrvelund.id", 1, 1, nullptr},
    };
    const std::vector<PlannedFile> files = install_list(entries);
    ASSERT_EQ(files.size(), entries.size() + 1);
    std::vector<bool> skipped;
    for (std::size_t i = 0; i < entries.size(); ++i)
        skipped.push_back(files[i].skipped);
    EXPECT_EQ(skipped, (std::vector<bool>{false, true, true, true, true, false}));
    EXPECT_FALSE(files.back().skipped) << "the uninstaller copy itself is written";
    EXPECT_EQ(written_entry_paths(files),
              (std::vector<std::wstring>{L"OrvelundLauncher.exe", L"data\\UninstallOrvelund.id"}));
}

} // namespace
