// The installation folder is always the product's own.
#include "../../../install/aside_copies.h"
#include "../../../install/file_identity.h"
#include "../../../install/ownership_record.h"
#include "../../../install/folder_rules.h"
#include "../../../install/install_folder.h"
#include "../../../install/install_list.h"
#include "../../../install/install_pipeline.h"
#include "../../../install/uninstall_registry.h"
#include "../../../toolkit/text_encoding.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using C = FolderContents;
using test_support::files_only;

namespace {

// Runs owned_install_folder over a table with a lookup that answers from memory, so the folders
// named here need not exist on the disk. The rows fix three outcomes: the asked folder itself, its
// Orvelund subfolder, or an empty string for a refusal.
TEST(OwnedInstallFolder, UsesTheFolderOnlyWhenItIsFreeOrAnInstallation) {
    struct Case {
        const char* what;
        std::wstring folder;
        std::map<std::wstring, C> contents; // paths not listed are missing
        std::wstring used;                  // empty: refused
    };
    const std::wstring games = L"C:\\Games";
    // The product folder inside `games`. Rows that give it no entry leave it missing, which makes
    // it free to take: `games` marked other, with nothing said of `own`, gives `own`.
    const std::wstring own = L"C:\\Games\\Orvelund";
    const Case cases[] = {
        {"a new folder", games, {}, games},
        {"an empty folder: not the product's by its name", games, {{games, C::empty}}, own},
        {"an empty folder named Orvelund", own, {{own, C::empty}}, own},
        {"... in another letter case",
         L"C:\\Games\\orvelund",
         {{L"C:\\Games\\orvelund", C::empty}},
         L"C:\\Games\\orvelund"},
        {"an empty known folder",
         L"C:\\Users\\ann\\Saved Games",
         {{L"C:\\Users\\ann\\Saved Games", C::empty}},
         L"C:\\Users\\ann\\Saved Games\\Orvelund"},
        {"an empty drive root", L"D:\\", {{L"D:\\", C::empty}}, L"D:\\Orvelund"},
        {"an empty folder whose product folder is taken",
         games,
         {{games, C::empty}, {own, C::other}},
         L""},
        {"an earlier installation", games, {{games, C::installation}}, games},
        {"an earlier installation in a folder it created", games, {{games, C::owned}}, games},
        {"a folder of other files", games, {{games, C::other}}, own},
        {"... whose product folder is empty", games, {{games, C::other}, {own, C::empty}}, own},
        {"... whose product folder is an installation",
         games,
         {{games, C::other}, {own, C::installation}},
         own},
        {"... whose product folder holds other files too",
         games,
         {{games, C::other}, {own, C::other}},
         L""},
        {"a folder named Orvelund holding other files", own, {{own, C::other}}, L""},
        {"... in another letter case: the same folder name",
         L"C:\\Games\\ORVELUND",
         {{L"C:\\Games\\ORVELUND", C::other}},
         L""},
        {"a file of that name: kept, so that creating it fails",
         games,
         {{games, C::not_a_folder}},
         games},
        {"a drive root of other files", L"D:\\", {{L"D:\\", C::other}}, L"D:\\Orvelund"},
    };
    for (const Case& c : cases) {
        // The map compares paths letter by letter, so a row must list a folder in exactly the
        // spelling the function will ask for. A different spelling would read as missing and
        // change the expected result.
        const auto look = [&](const std::wstring& path) {
            const auto it = c.contents.find(path);
            return it == c.contents.end() ? C::missing : it->second;
        };
        // The comparison is exact too: for C:\Games\orvelund the result keeps the caller's letter
        // case instead of being rewritten to Orvelund.
        EXPECT_EQ(owned_install_folder(c.folder, look), c.used) << c.what;
    }
}

// ORVELUND_BUILD_DIR must be set for the test run: _wgetenv returns null for an unset variable,
// and a path cannot be built from null.
fs::path product_setup() {
    return fs::path(_wgetenv(L"ORVELUND_BUILD_DIR")) / L"OrvelundSetup.exe";
}

TEST(OwnedInstallFolder, ContentsAreReadFromTheDisk) {
    const fs::path dir = test_support::scratch_dir("install_folder/contents");
    const auto mz = test_support::bytes_of("MZ");
    const std::vector<std::wstring> pack = {L"OrvelundLauncher.exe", L"data\\a.bin",
                                            L"data\\deep\\b.bin"};
    const auto put = [&](const wchar_t* name) { test_support::write_bytes(dir / name, mz); };
    // A run stopped before the uninstaller copy: nothing but the pack's own names.
    put(L"interrupted\\OrvelundLauncher.exe");
    put(L"interrupted\\data\\deep\\b.bin");
    // A portable copy unzipped among the user's files.
    put(L"games\\OrvelundLauncher.exe");
    put(L"games\\notes.txt");
    put(L"games-deeper\\OrvelundLauncher.exe");
    put(L"games-deeper\\data\\my-save.sav");
    // A file merely named like the uninstaller.
    put(L"named\\UninstallOrvelund.exe");
    put(L"named\\OrvelundLauncher.exe");
    // The product's own uninstaller, and the saves the game has written since.
    fs::create_directories(dir / L"installed");
    fs::copy_file(product_setup(), dir / L"installed" / L"uninstallorvelund.exe");
    put(L"installed\\saves\\slot1.sav");
    fs::create_directories(dir / L"folder-named" / L"OrvelundLauncher.exe");
    fs::create_directories(dir / L"empty");
    // What an uninstall leaves for its deferred removal, and a file of the user's merely
    // named like it: never as good as empty (an owned folder is removed whole, that file with
    // it); the installation goes in beside it as into a stopped run's folder.
    fs::create_directories(dir / L"retired");
    fs::copy_file(product_setup(), dir / L"retired" / L"UninstallOrvelund-4242.exe");
    put(L"retired-named\\UninstallOrvelund-7.exe");
    // An uninstall stopped once it had removed everything but its own program (and the
    // record): nothing of the user's is there.
    fs::create_directories(dir / L"uninstaller-alone");
    fs::copy_file(product_setup(), dir / L"uninstaller-alone" / L"UninstallOrvelund.exe");
    fs::create_directories(dir / L"uninstaller-and-record");
    fs::copy_file(product_setup(), dir / L"uninstaller-and-record" / L"UninstallOrvelund.exe");
    put(L"uninstaller-and-record\\UninstallOrvelund.id");
    put(L"file");
    struct Case {
        const wchar_t* name;
        C contents;
    };
    const Case cases[] = {
        {L"interrupted", C::installation},
        {L"games", C::other},
        {L"games-deeper", C::other},
        {L"named", C::other},
        {L"installed", C::installation},
        {L"folder-named", C::other},
        {L"empty", C::empty},
        {L"retired", C::empty},
        {L"retired-named", C::installation},
        {L"uninstaller-alone", C::empty},
        {L"uninstaller-and-record", C::empty},
        {L"file", C::not_a_folder},
        {L"absent", C::missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folder_contents(dir / c.name, pack), c.contents) << orvelund::to_utf8(c.name);
    EXPECT_TRUE(is_product_setup_program(product_setup()));
    EXPECT_FALSE(is_product_setup_program(dir / L"named" / L"UninstallOrvelund.exe"));
    EXPECT_FALSE(is_product_setup_program(fs::path(_wgetenv(L"ORVELUND_BUILD_DIR")) / L"payload" /
                                          L"OrvelundLauncher.exe"));
}

// The look's listing is the one the installation reads when that folder is chosen: it holds
// every folder the installation writes into, whichever way the folder was judged, and none
// is handed on when the look stopped early.
TEST(OwnedInstallFolder, TheLookHandsOnTheListingTheInstallationReads) {
    const fs::path dir = test_support::scratch_dir("install_folder/listing");
    const auto mz = test_support::bytes_of("MZ");
    const std::vector<std::wstring> pack = {L"OrvelundLauncher.exe", L"data\\a.bin",
                                            L"data\\deep\\b.bin"};
    const auto put = [&](const wchar_t* name) { test_support::write_bytes(dir / name, mz); };
    // Judged by the uninstaller at the top: the pack's folders are listed all the same.
    fs::create_directories(dir / L"installed");
    fs::copy_file(product_setup(), dir / L"installed" / L"UninstallOrvelund.exe");
    put(L"installed\\OrvelundLauncher.exe");
    put(L"installed\\Data\\Deep\\b.bin");
    put(L"installed\\saves\\slot1.sav");
    // Judged by reading it through.
    put(L"interrupted\\OrvelundLauncher.exe");
    put(L"interrupted\\data\\deep\\b.bin");
    // Somebody else's, far more than the pack could hold: the look stops early.
    for (int i = 0; i < 40; ++i)
        put((L"crowded\\file" + std::to_wstring(i) + L".txt").c_str());
    struct Case {
        const wchar_t* name;
        C contents;
        std::vector<std::wstring> listing; // sorted; empty: none handed on
    };
    const Case cases[] = {
        {L"installed",
         C::installation,
         {L"Data", L"Data\\Deep", L"Data\\Deep\\b.bin", L"OrvelundLauncher.exe",
          L"UninstallOrvelund.exe", L"saves"}},
        {L"interrupted",
         C::installation,
         {L"OrvelundLauncher.exe", L"data", L"data\\deep", L"data\\deep\\b.bin"}},
        {L"crowded", C::other, {}},
        {L"absent", C::missing, {}},
    };
    for (const Case& c : cases) {
        const FolderLook look = look_at_folder(dir / c.name, pack);
        EXPECT_EQ(look.contents, c.contents) << orvelund::to_utf8(c.name);
        std::vector<std::wstring> names;
        if (look.listing)
            for (const FoundFile& f : *look.listing)
                names.push_back(f.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.listing) << orvelund::to_utf8(c.name);
        EXPECT_EQ(look.listing.has_value(), !c.listing.empty()) << orvelund::to_utf8(c.name);
    }
    // The early stop: one entry past the limit is read, no more.
    std::vector<FoundFile> found;
    EXPECT_FALSE(
        list_install_folder(dir / L"crowded", pack, FolderListing::every_folder, 5, found));
    EXPECT_EQ(found.size(), 6u);
}

// The installer's rule, over made-up listings; the uninstaller's stricter rule is in the
// uninstall tests.
TEST(OwnedInstallFolder, AnEarlierInstallationIsProvedByItsUninstallerOrByPackNamesOnly) {
    const std::vector<std::wstring> pack = {L"OrvelundLauncher.exe", L"data\\a.bin"};
    // The two flags after the path say whether the entry is a folder and whether it is a link, as
    // the rows below use them: `data` sets the first, the link row sets the second.
    const ListedEntry launcher{L"OrvelundLauncher.exe", false, false};
    const ListedEntry uninstaller{L"UninstallOrvelund.exe", false, false};
    const ListedEntry data{L"data", true, false};
    const ListedEntry a_bin{L"data\\a.bin", false, false};
    const ListedEntry notes{L"notes.txt", false, false};
    struct Case {
        const char* what;
        std::vector<ListedEntry> tree;
        // The verdict on the uninstaller's content, handed in apart from the listing, which has
        // names and kinds but no bytes. It proves nothing by itself: the tree must also hold the
        // uninstaller as a regular file at its top level, so the empty tree with this flag set is
        // no installation.
        bool product_uninstaller;
        bool installation;
    };
    const Case cases[] = {
        {"the product's uninstaller and saves", {uninstaller, notes}, true, true},
        {"a file only named like the uninstaller", {uninstaller, launcher}, false, false},
        {"the product's uninstaller below the top",
         {{L"x\\UninstallOrvelund.exe", false, false}},
         true,
         false},
        {"a folder named like the uninstaller",
         {{L"UninstallOrvelund.exe", true, false}},
         true,
         false},
        {"an interrupted run: pack names only", {launcher, data, a_bin}, false, true},
        {"... in another letter case", {{L"orvelundlauncher.EXE", false, false}}, false, true},
        {"a loose launcher among the user's files", {launcher, notes}, false, false},
        {"a user's file inside a pack folder",
         {launcher, data, {L"data\\mine.sav", false, false}},
         false,
         false},
        {"a link named like a pack file", {{L"OrvelundLauncher.exe", false, true}}, false, false},
        {"a folder named like a pack file", {{L"OrvelundLauncher.exe", true, false}}, false, false},
        {"empty", {}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_earlier_installation(c.tree, c.product_uninstaller, pack), c.installation)
            << c.what;
}

// Pack entries are named with '/', while the name lists given to folder_contents and
// is_earlier_installation above use '\\'.
std::vector<PackSource> payload() {
    return {{"OrvelundLauncher.exe", test_support::bytes_of("launcher")},
            {"data/a.bin", test_support::bytes_of("a")}};
}

// The installation takes what exists from the listing handed to it, walking the folder no
// second time.
TEST(OwnedInstallFolder, ThePlacedListReadsTheListingHandedOn) {
    const fs::path dir = test_support::scratch_dir("install_folder/handed");
    const auto pack = test_support::make_pack(payload());
    std::vector<PlannedFile> files = install_list(pack.entries);
    FoundFile a_bin;
    a_bin.name = L"DATA\\A.BIN";
    a_bin.attributes = FILE_ATTRIBUTE_ARCHIVE;
    a_bin.size = 77;
    const std::vector<FoundFile> listing = {a_bin};
    place_in_folder(files, dir, product_setup(), &listing);
    const auto it = std::find_if(files.begin(), files.end(),
                                 [](const PlannedFile& f) { return f.relative == L"data\\a.bin"; });
    ASSERT_NE(it, files.end());
    EXPECT_EQ(it->path, dir / L"data\\a.bin");
    EXPECT_TRUE(it->exists);
    EXPECT_EQ(it->existing_size, 77u);
    EXPECT_FALSE(files.back().listed); // the uninstaller copy: not in the listing, not there
}

TEST(OwnedInstallFolder, AFolderOfOtherFilesGetsAFolderOfTheProductsOwn) {
    const fs::path games = test_support::scratch_dir("install_folder/games");
    // One foreign file turns the folder into one of other files, which is what sends the
    // installation to the Orvelund subfolder.
    test_support::write_bytes(games / L"notes.txt", test_support::bytes_of("mano"));
    const auto pack = test_support::make_pack(payload());
    InstallState state;
    fs::path used;

    ASSERT_TRUE(perform_install(pack.entries, files_only(games), &state, &used));

    EXPECT_EQ(used, games / L"Orvelund");
    // The decided folder is reported twice, through the state for the screen and through the last
    // argument for the caller. Both must name the subfolder and not the folder that was asked for.
    EXPECT_EQ(state.install_dir, (games / L"Orvelund").wstring());
    EXPECT_TRUE(fs::is_regular_file(games / L"Orvelund" / L"OrvelundLauncher.exe"));
    EXPECT_TRUE(fs::is_regular_file(games / L"Orvelund" / L"UninstallOrvelund.exe"));
    EXPECT_FALSE(fs::exists(games / L"OrvelundLauncher.exe"));
    // A second installation into the same folder goes to the same place: the folder's
    // uninstaller is the product's (here the test program stands in for the installer).
    fs::remove(games / L"Orvelund" / L"UninstallOrvelund.exe");
    // copy_file without an overwrite option fails when its target exists, hence the removal just
    // before.
    fs::copy_file(product_setup(), games / L"Orvelund" / L"UninstallOrvelund.exe");
    ASSERT_TRUE(perform_install(pack.entries, files_only(games), nullptr, &used));
    EXPECT_EQ(used, games / L"Orvelund");
    // The second run starts again from `games` and must recognise the subfolder as an
    // installation, not as a folder of other files that needs one more Orvelund inside.
    EXPECT_FALSE(fs::exists(games / L"Orvelund" / L"Orvelund"));
}

TEST(OwnedInstallFolder, TakenEvenInsideIsRefusedWithTheFolderMessage) {
    const fs::path games = test_support::scratch_dir("install_folder/taken");
    test_support::write_bytes(games / L"notes.txt", test_support::bytes_of("mano"));
    // With a foreign file here as well, both the asked folder and its product subfolder are in
    // use, so there is nowhere left to install.
    test_support::write_bytes(games / L"Orvelund" / L"fan-art.png", test_support::bytes_of("png"));
    const auto pack = test_support::make_pack(payload());
    InstallState state;

    EXPECT_FALSE(perform_install(pack.entries, files_only(games), &state));

    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_TRUE(state.finished);
    EXPECT_FALSE(state.succeeded);
    // The message names the subfolder that was refused, not the folder the user chose.
    EXPECT_EQ(state.error,
              "Nepavyko sukurti aplanko: " + orvelund::to_utf8((games / L"Orvelund").wstring()));
    // The failure leaves the bar at the value of the folder step, which shows that no extraction
    // had begun. It is a stored constant, so an exact comparison holds.
    EXPECT_EQ(state.progress, 0.02f);
    EXPECT_FALSE(fs::exists(games / L"OrvelundLauncher.exe"));
    EXPECT_FALSE(fs::exists(games / L"Orvelund" / L"OrvelundLauncher.exe"));
}

// Ownership is recorded when the installation creates the folder or takes it empty, never
// for a folder it found in use; a copied folder's record names another folder.
TEST(Ownership, RecordedForAFolderItCreatesOrTakesEmpty) {
    const fs::path root = test_support::scratch_dir("install_folder/ownership");
    const auto pack = test_support::make_pack(payload());
    const auto owned = [](const fs::path& folder) {
        const std::optional<FileIdentity> identity = file_identity(folder);
        return identity && is_owned_folder(*identity);
    };
    // Created.
    ASSERT_TRUE(perform_install(pack.entries, files_only(root / L"new" / L"Orvelund"), nullptr));
    EXPECT_TRUE(owned(root / L"new" / L"Orvelund"));
    EXPECT_EQ(folder_contents(root / L"new" / L"Orvelund", {}), C::owned);
    // Taken empty.
    fs::create_directories(root / L"empty" / L"Orvelund");
    ASSERT_TRUE(perform_install(pack.entries, files_only(root / L"empty" / L"Orvelund"), nullptr));
    EXPECT_TRUE(owned(root / L"empty" / L"Orvelund"));
    // An earlier installation found in a shared folder: adopted, no record.
    const fs::path shared = root / L"shared";
    test_support::write_bytes(shared / L"notes.txt", test_support::bytes_of("mano"));
    fs::copy_file(product_setup(), shared / L"UninstallOrvelund.exe");
    fs::path used;
    ASSERT_TRUE(perform_install(pack.entries, files_only(shared), nullptr, &used));
    EXPECT_EQ(used, shared);
    EXPECT_FALSE(fs::exists(shared / L"UninstallOrvelund.id"));
    // A copy of the created folder, record and all: not the folder it names.
    fs::create_directories(root / L"copy" / L"Orvelund");
    fs::copy_file(root / L"new" / L"Orvelund" / L"UninstallOrvelund.id",
                  root / L"copy" / L"Orvelund" / L"UninstallOrvelund.id",
                  fs::copy_options::overwrite_existing);
    EXPECT_FALSE(owned(root / L"copy" / L"Orvelund"));
    // Left by an uninstall that was stopped: its retired copy alone leaves the folder as good
    // as empty, and an installation deletes it; a file of the user's at such a name stays, and
    // the folder that holds it is not taken as the product's own (its uninstall would remove
    // the folder whole).
    const fs::path retired = root / L"retired" / L"Orvelund";
    fs::create_directories(retired);
    fs::copy_file(product_setup(), retired / L"UninstallOrvelund-77.exe");
    EXPECT_EQ(folder_contents(retired, {}), C::empty);
    test_support::write_bytes(retired / L"UninstallOrvelund-78.exe", test_support::bytes_of("MZ"));
    ASSERT_TRUE(perform_install(pack.entries, files_only(retired), nullptr));
    EXPECT_FALSE(fs::exists(retired / L"UninstallOrvelund-77.exe"));
    EXPECT_TRUE(fs::exists(retired / L"UninstallOrvelund-78.exe"));
    EXPECT_FALSE(owned(retired));
}

// The copy an uninstall moves aside for a moment, left in the temporary folder by a run that
// was stopped then, goes with the next installation into that folder.
TEST(Ownership, AStrandedAsideCopyGoesWithTheNextInstallation) {
    const fs::path folder = test_support::scratch_dir("install_folder/aside") / L"Orvelund";
    const auto pack = test_support::make_pack(payload());
    ASSERT_TRUE(perform_install(pack.entries, files_only(folder), nullptr));
    // The identity can be read only once the folder exists, so the first installation must come
    // before it. The folder then has to stay the same one, because the aside path is derived from
    // this identity.
    const std::optional<FileIdentity> identity = file_identity(folder);
    ASSERT_TRUE(identity.has_value());
    const fs::path aside = aside_uninstaller_path(*identity);
    ASSERT_FALSE(aside.empty());
    // The aside path is not under the scratch folder, so a copy from an earlier run may still be
    // there; overwriting keeps the test repeatable.
    fs::copy_file(product_setup(), aside, fs::copy_options::overwrite_existing);
    // Together with the copy above this gives the state in the middle of an uninstall: the program
    // is at the aside path and gone from the folder.
    fs::remove(folder / L"UninstallOrvelund.exe");
    ASSERT_TRUE(perform_install(pack.entries, files_only(folder), nullptr));
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_TRUE(fs::is_regular_file(folder / L"UninstallOrvelund.exe"));
}

// A copy set aside by an uninstall whose folder went meanwhile (its deletion was pending when
// the run was stopped) is found by its name alone: the next installation anywhere deletes it,
// and nothing else in the temporary folder.
TEST(Ownership, AsideCopiesOfGoneFoldersGoWithAnyInstallation) {
    wchar_t temp_text[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp_text);
    ASSERT_TRUE(length > 0 && length <= MAX_PATH);
    const fs::path temp(std::wstring(temp_text, length));
    const fs::path stranded = temp / L"OrvelundUninstall-7f-00ab.exe";
    const fs::path users = temp / L"OrvelundUninstall-7f-00ac.exe";
    const fs::path other = temp / L"OrvelundUninstall-notes.exe";
    fs::copy_file(product_setup(), stranded, fs::copy_options::overwrite_existing);
    fs::copy_file(product_setup(), other, fs::copy_options::overwrite_existing);
    test_support::write_bytes(users, test_support::bytes_of("MZ"));
    const fs::path folder = test_support::scratch_dir("install_folder/stranded") / L"Orvelund";
    const auto pack = test_support::make_pack(payload());
    ASSERT_TRUE(perform_install(pack.entries, files_only(folder), nullptr));
    EXPECT_FALSE(fs::exists(stranded));
    EXPECT_TRUE(fs::exists(users)) << "not the product's program";
    EXPECT_TRUE(fs::exists(other)) << "not an aside name";
    std::error_code ec;
    fs::remove(users, ec);
    fs::remove(other, ec);
}

TEST(Ownership, AsideNamesAreTheOnesTheUninstallerGives) {
    FileIdentity folder;
    folder.volume = 0x1234abcd;
    folder.file_id = 0x42;
    folder.file_id_high = 0x7;
    const fs::path aside = aside_uninstaller_path(folder);
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(is_aside_uninstaller_name(aside.filename().wstring()));
    const struct {
        const wchar_t* name;
        bool aside;
    } cases[] = {
        {L"orvelunduninstall-0-0.EXE", true},      {L"OrvelundUninstall-0.exe", false},
        {L"OrvelundUninstall--0.exe", false},      {L"OrvelundUninstall-0-.exe", false},
        {L"OrvelundUninstall-0-0-0.exe", false},   {L"OrvelundUninstall-0-g.exe", false},
        {L"OrvelundUninstall-0-0.exe.txt", false}, {L"UninstallOrvelund-0-0.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_aside_uninstaller_name(c.name), c.aside) << std::wstring(c.name).c_str();
}

// A protected folder is never an installation, even holding the product's uninstaller.
TEST(Ownership, AProtectedFolderIsNeverAnInstallation) {
    wchar_t* text = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &text)));
    const fs::path desktop(text);
    // The shell allocates the text and the caller must free it. The path made above holds its own
    // copy.
    CoTaskMemFree(text);
    fs::create_directories(desktop);
    fs::copy_file(product_setup(), desktop / L"UninstallOrvelund.exe",
                  fs::copy_options::overwrite_existing);
    // The verdict is kept and the file removed before anything is checked, so the desktop does not
    // go on holding an uninstaller that later tests could meet.
    const FolderContents contents = folder_contents(desktop, {});
    fs::remove(desktop / L"UninstallOrvelund.exe");
    EXPECT_EQ(contents, C::other);
    // These states let an installation record a folder as its own: one it will create, one it
    // takes empty, and one already recorded. A folder found in use, even by an earlier
    // installation without a record, stays unrecorded.
    EXPECT_TRUE(takes_ownership(C::missing));
    EXPECT_TRUE(takes_ownership(C::empty));
    EXPECT_TRUE(takes_ownership(C::owned));
    EXPECT_FALSE(takes_ownership(C::installation));
    EXPECT_FALSE(takes_ownership(C::other));
}

} // namespace
