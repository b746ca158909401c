// Shortcut files written through the shell-link object and loaded back through it.
#include "../../../install/file_identity.h"
#include "../../../install/shortcuts.h"
#include "../../../toolkit/text_encoding.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

// What load_link read back from a link file. When loaded is false, the other members hold their
// defaults and say nothing about the file.
struct LinkProperties {
    bool loaded = false;
    std::wstring target;
    std::wstring working_dir;
    std::wstring description;
    std::wstring icon;
    // Starts at -1 so that a test expecting icon 0 passes only if GetIconLocation really stored an
    // index.
    int icon_index = -1;
    std::wstring arguments;
};

// The shell-link object is created empty and then filled from the file through its IPersistFile
// interface. COM must already be initialised on this thread, as the fixture's SetUp does; a failed
// creation or load returns with loaded still false.
LinkProperties load_link(const fs::path& file) {
    LinkProperties p;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(link.GetAddressOf()))))
        return p;
    ComPtr<IPersistFile> persist;
    if (FAILED(link.As(&persist)) || FAILED(persist->Load(file.c_str(), STGM_READ)))
        return p;
    p.loaded = true;
    wchar_t text[MAX_PATH * 4] = {};
    // SLGP_RAWPATH asks for the path as the link stores it, with environment variables left
    // unexpanded.
    if (SUCCEEDED(link->GetPath(text, MAX_PATH * 4, nullptr, SLGP_RAWPATH)))
        p.target = text;
    // One buffer serves all the getters. Emptying it before each call keeps a getter that succeeds
    // without writing from passing off the previous property's text as its own.
    text[0] = 0;
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 4)))
        p.working_dir = text;
    text[0] = 0;
    if (SUCCEEDED(link->GetDescription(text, MAX_PATH * 4)))
        p.description = text;
    text[0] = 0;
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH * 4, &p.icon_index)))
        p.icon = text;
    text[0] = 0;
    if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 4)))
        p.arguments = text;
    return p;
}

// Gives each test a COM apartment, a scratch folder and a launcher file for links to point at. The
// folder name holds a space and a non-ASCII letter, so every link written here has to carry both.
class Shortcuts : public ::testing::Test {
  protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        dir = test_support::scratch_dir("shortcuts");
        folder = dir / L"Orvelund \u0161";
        launcher = folder / L"OrvelundLauncher.exe";
        // Two bytes are enough for a target, since these tests only write and read links and never
        // run the launcher.
        test_support::write_bytes(launcher, test_support::bytes_of("MZ"));
    }
    // COM objects must be released before this point; load_link keeps its pointers local, so they
    // are gone when it returns.
    void TearDown() override { CoUninitialize(); }

    fs::path dir, folder, launcher;
};

TEST_F(Shortcuts, LinkLoadsBackWithItsProperties) {
    // The test does not make the "links" folder itself: the link can load below only if its parent
    // was created along the way.
    const fs::path link = dir / L"links" / L"Orvelund.lnk";
    create_shortcut(link, launcher, folder, launcher);

    const LinkProperties p = load_link(link);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(fs::path(p.target), launcher);
    EXPECT_EQ(fs::path(p.working_dir), folder);
    EXPECT_EQ(p.description, L"Orvelund \u2014 Rizeveriro Varovidoza MMORPG");
    EXPECT_EQ(fs::path(p.icon), launcher);
    EXPECT_EQ(p.icon_index, 0);
    EXPECT_EQ(p.arguments, L"");
}

TEST_F(Shortcuts, EmptyIconSetsNoIconLocation) {
    const fs::path link = dir / L"Orvelund.lnk";
    create_shortcut(link, launcher, folder, fs::path());

    const LinkProperties p = load_link(link);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(fs::path(p.target), launcher);
    EXPECT_EQ(p.icon, L"");
}

TEST_F(Shortcuts, RewritingALinkReplacesItWholeAndLeavesNothingBeside) {
    const fs::path link = dir / L"Orvelund.lnk";
    // The first link points into "old", so the target check after the second call tells a replaced
    // link from one left as it was.
    create_shortcut(link, dir / L"old" / L"OrvelundLauncher.exe", folder, launcher);
    // A leftover of an installation stopped while it wrote the link is written over.
    test_support::write_bytes(link_being_written(link), test_support::bytes_of("half"));
    create_shortcut(link, launcher, folder, launcher);

    EXPECT_EQ(fs::path(load_link(link).target), launcher);
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().wstring());
    // Names are counted one by one because the scratch folder also holds the launcher's folder, so
    // the total number of entries would not show a leftover.
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Orvelund.lnk.new"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Orvelund.lnk"), 1);
}

// The decision rests on the attribute bits alone, so no file is needed. A directory or
// reparse-point bit rules deletion out whatever else is set, while archive with hidden (0x20 | 0x2
// = 0x22) still counts as a plain file.
TEST(LeftoverLinkCopy, OnlyAPlainFileIsDeleted) {
    const struct {
        DWORD attributes;
        bool deleted;
    } cases[] = {
        {INVALID_FILE_ATTRIBUTES, false}, // nothing there
        {FILE_ATTRIBUTE_NORMAL, true},
        {FILE_ATTRIBUTE_ARCHIVE, true},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_ATTRIBUTE_DIRECTORY, false},
        {FILE_ATTRIBUTE_REPARSE_POINT, false}, // a link to somebody else's file
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(is_leftover_link_copy(c.attributes), c.deleted);
    }
}

TEST_F(Shortcuts, ParentThatCannotBeAFolderMeansNoLink) {
    const fs::path blocker = dir / L"file";
    test_support::write_bytes(blocker, test_support::bytes_of("x"));
    // The parent is an existing file, so no folder can be made there. The call has to return
    // normally, as an escaping exception would fail the test.
    create_shortcut(blocker / L"Orvelund.lnk", launcher, folder, launcher);
    EXPECT_FALSE(fs::exists(blocker / L"Orvelund.lnk"));
    EXPECT_EQ(test_support::read_bytes(blocker), test_support::bytes_of("x"));
}

TEST_F(Shortcuts, OneLinkObjectSavesEveryShortcutPastOneThatCannotBeMade) {
    const fs::path blocker = dir / L"blocker";
    test_support::write_bytes(blocker, test_support::bytes_of("x"));
    // The impossible link stands in the middle on purpose: links[2] can exist only if the run went
    // on after links[1] failed.
    const std::vector<fs::path> links = {dir / L"desk" / L"Orvelund.lnk", blocker / L"Orvelund.lnk",
                                         dir / L"menu" / L"Orvelund" / L"Orvelund.lnk"};
    create_shortcuts(links, launcher, folder, launcher);

    EXPECT_FALSE(fs::exists(links[1]));
    for (const fs::path& link : {links[0], links[2]}) {
        SCOPED_TRACE(link.u8string());
        const LinkProperties p = load_link(link);
        ASSERT_TRUE(p.loaded);
        EXPECT_EQ(fs::path(p.target), launcher);
        EXPECT_EQ(fs::path(p.working_dir), folder);
        EXPECT_EQ(p.description, L"Orvelund \u2014 Rizeveriro Varovidoza MMORPG");
        EXPECT_EQ(fs::path(p.icon), launcher);
    }
}

// True when both paths name one existing file.
bool same_existing_file(const fs::path& a, const fs::path& b) {
    const auto first = file_identity(a);
    const auto second = file_identity(b);
    // Both identities must exist before they are compared, so two missing files do not count as
    // the same file.
    return first && second && same_file(*first, *second);
}

TEST_F(Shortcuts, TargetOutsideTheAnsiCodePageIsStartedAndReadExactly) {
    // Letters the ANSI code page lacks (a with ogonek, e with dot above) and one it has.
    for (const wchar_t* name : {L"\u0104\u017euolas", L"\u0117gl\u0117", L"Caf\u00e9"}) {
        SCOPED_TRACE(orvelund::to_utf8(name));
        const fs::path other = dir / name;
        const fs::path program = other / L"OrvelundLauncher.exe";
        test_support::write_bytes(program, test_support::bytes_of("MZ"));
        // Each round uses the same link path, so the later rounds also replace an existing link,
        // and a stale one would name the previous round's program.
        const fs::path link = dir / L"exact" / L"Orvelund.lnk";
        create_shortcut(link, program, other, program);

        // What the shell starts names the program, whatever form the text takes.
        const LinkProperties p = load_link(link);
        ASSERT_TRUE(p.loaded);
        // Compared by file identity because the stored text may be a short 8.3 form, which differs
        // from the program's path yet opens the same file.
        EXPECT_TRUE(same_existing_file(p.target, program)) << orvelund::to_utf8(p.target);
        EXPECT_EQ(fs::path(p.working_dir), other);
        // The exact reading gives the program's own path, every name as it is.
        EXPECT_EQ(shortcut_target(link), program);
    }
}

// Covers both ways to have no link, a file with other content and no file at all; each gives an
// empty path instead of an exception.
TEST_F(Shortcuts, ExactReadingOfWhatIsNoLinkIsEmpty) {
    const fs::path not_link = dir / L"not.lnk";
    test_support::write_bytes(not_link, test_support::bytes_of("not a link"));
    EXPECT_EQ(shortcut_target(not_link), fs::path());
    EXPECT_EQ(shortcut_target(dir / L"missing.lnk"), fs::path());
}

TEST(LinkTargetText, TheFullPathUnlessOnlyTheShortFormReadsBack) {
    const std::wstring full = L"C:\\Games\\\u0104\u017euolas\\OrvelundLauncher.exe";
    const std::wstring short_form = L"C:\\Games\\__UO~LNV\\OrvelundLauncher.exe";
    const struct {
        const char* what;
        // In the order used below: the full path, whether it reads back, the short form, whether
        // that reads back. The short form wins only if the full path fails, the short text is not
        // empty and its own flag is set; every other mix falls back to the full path.
        LinkTargetFacts facts;
        std::wstring chosen;
    } cases[] = {
        {"the full path reads back (Windows, or names in the ANSI code page)",
         {full, true, L"", false},
         full},
        {"it reads back, whatever a short form does", {full, true, short_form, true}, full},
        {"only the short form reads back (a shell keeping ANSI text)",
         {full, false, short_form, true},
         short_form},
        {"no short form (8.3 names off)", {full, false, L"", false}, full},
        {"a short form that does not read back either", {full, false, short_form, false}, full},
        {"the flag of a short form that is not there", {full, false, L"", true}, full},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_target_text(c.facts), c.chosen) << c.what;
}

TEST(ShortcutPaths, LiveInTheUsersDesktopAndProgramsFolders) {
    const fs::path desktop = desktop_shortcut_path();
    const fs::path start_menu = start_menu_shortcut_path();
    ASSERT_FALSE(desktop.empty());
    ASSERT_FALSE(start_menu.empty());
    EXPECT_EQ(desktop.filename(), L"Orvelund.lnk");
    // Only the desktop folder has to exist already; the product's folder in the start menu may be
    // missing until a link is written.
    EXPECT_TRUE(fs::is_directory(desktop.parent_path()));
    EXPECT_EQ(start_menu.filename(), L"Orvelund.lnk");
    EXPECT_EQ(start_menu.parent_path().filename(), L"Orvelund");
    EXPECT_EQ(start_menu.parent_path().parent_path().filename(), L"Programs");
}

TEST_F(Shortcuts, StartMenuFolderIsCreatedWhenMissing) {
    const fs::path link = start_menu_shortcut_path();
    // Stops here on an empty path, because the parent taken from it is handed to remove_all next.
    ASSERT_FALSE(link.empty());
    const fs::path product_folder = link.parent_path();
    fs::remove_all(product_folder);
    // Without this check, a folder left from before would make the is_directory test below pass
    // with nothing created.
    ASSERT_FALSE(fs::exists(product_folder));

    create_shortcut(link, launcher, folder, launcher);

    EXPECT_TRUE(fs::is_directory(product_folder));
    EXPECT_TRUE(load_link(link).loaded);
    // This folder lies outside the scratch folder, so the test removes it itself.
    fs::remove_all(product_folder);
}

} // namespace
