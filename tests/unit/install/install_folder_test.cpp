// The installation folder is always the product's own.
#include "../../../install/install_folder.h"
#include "../../../install/install_pipeline.h"
#include "../../../install/uninstall_registry.h"
#include "../../../toolkit/text_encoding.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

namespace fs = std::filesystem;
using C = FolderContents;
using test_support::files_only;

namespace {

TEST(OwnedInstallFolder, UsesTheFolderOnlyWhenItIsFreeOrAnInstallation) {
    struct Case {
        const char* what;
        std::wstring folder;
        std::map<std::wstring, C> contents; // paths not listed are missing
        std::wstring used;                  // empty: refused
    };
    const std::wstring games = L"C:\\Games";
    const std::wstring own = L"C:\\Games\\Orvelund";
    const Case cases[] = {
        {"a new folder", games, {}, games},
        {"an empty folder", games, {{games, C::empty}}, games},
        {"an earlier installation", games, {{games, C::installation}}, games},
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
        {"a file of that name: kept, so that creating it fails",
         games,
         {{games, C::not_a_folder}},
         games},
        {"a drive root of other files", L"D:\\", {{L"D:\\", C::other}}, L"D:\\Orvelund"},
    };
    for (const Case& c : cases) {
        const auto look = [&](const std::wstring& path) {
            const auto it = c.contents.find(path);
            return it == c.contents.end() ? C::missing : it->second;
        };
        EXPECT_EQ(owned_install_folder(c.folder, look), c.used) << c.what;
    }
}

TEST(OwnedInstallFolder, ContentsAreReadFromTheDisk) {
    const fs::path dir = test_support::scratch_dir("install_folder/contents");
    const auto mz = test_support::bytes_of("MZ");
    test_support::write_bytes(dir / L"launcher" / L"OrvelundLauncher.exe", mz);
    test_support::write_bytes(dir / L"uninstaller" / L"uninstallorvelund.exe", mz);
    test_support::write_bytes(dir / L"games" / L"Kitas žaidimas" / L"game.exe", mz);
    test_support::write_bytes(dir / L"games" / L"notes.txt", mz);
    test_support::write_bytes(dir / L"deeper" / L"x" / L"OrvelundLauncher.exe", mz);
    fs::create_directories(dir / L"marker-folder" / L"OrvelundLauncher.exe");
    fs::create_directories(dir / L"empty");
    test_support::write_bytes(dir / L"file", mz);
    struct Case {
        const wchar_t* name;
        C contents;
    };
    const Case cases[] = {
        {L"launcher", C::installation}, {L"uninstaller", C::installation}, {L"games", C::other},
        {L"deeper", C::other},          {L"marker-folder", C::other},      {L"empty", C::empty},
        {L"file", C::not_a_folder},     {L"absent", C::missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folder_contents(dir / c.name), c.contents) << orvelund::to_utf8(c.name);
}

std::vector<PackSource> payload() {
    return {{"OrvelundLauncher.exe", test_support::bytes_of("launcher")},
            {"data/a.bin", test_support::bytes_of("a")}};
}

TEST(OwnedInstallFolder, AFolderOfOtherFilesGetsAFolderOfTheProductsOwn) {
    const fs::path games = test_support::scratch_dir("install_folder/games");
    test_support::write_bytes(games / L"notes.txt", test_support::bytes_of("mano"));
    const auto pack = test_support::make_pack(payload());
    InstallState state;
    fs::path used;

    ASSERT_TRUE(perform_install(pack.entries, files_only(games), &state, &used));

    EXPECT_EQ(used, games / L"Orvelund");
    EXPECT_EQ(state.install_dir, (games / L"Orvelund").wstring());
    EXPECT_TRUE(fs::is_regular_file(games / L"Orvelund" / L"OrvelundLauncher.exe"));
    EXPECT_TRUE(fs::is_regular_file(games / L"Orvelund" / L"UninstallOrvelund.exe"));
    EXPECT_FALSE(fs::exists(games / L"OrvelundLauncher.exe"));
    // A second installation into the same folder goes to the same place.
    ASSERT_TRUE(perform_install(pack.entries, files_only(games), nullptr, &used));
    EXPECT_EQ(used, games / L"Orvelund");
    EXPECT_FALSE(fs::exists(games / L"Orvelund" / L"Orvelund"));
}

TEST(OwnedInstallFolder, TakenEvenInsideIsRefusedWithTheFolderMessage) {
    const fs::path games = test_support::scratch_dir("install_folder/taken");
    test_support::write_bytes(games / L"notes.txt", test_support::bytes_of("mano"));
    test_support::write_bytes(games / L"Orvelund" / L"fan-art.png", test_support::bytes_of("png"));
    const auto pack = test_support::make_pack(payload());
    InstallState state;

    EXPECT_FALSE(perform_install(pack.entries, files_only(games), &state));

    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_TRUE(state.finished);
    EXPECT_FALSE(state.succeeded);
    EXPECT_EQ(state.error,
              "Nepavyko sukurti aplanko: " + orvelund::to_utf8((games / L"Orvelund").wstring()));
    EXPECT_EQ(state.progress, 0.02f);
    EXPECT_FALSE(fs::exists(games / L"OrvelundLauncher.exe"));
    EXPECT_FALSE(fs::exists(games / L"Orvelund" / L"OrvelundLauncher.exe"));
}

} // namespace
