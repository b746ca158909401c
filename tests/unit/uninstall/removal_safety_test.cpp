// Which folders the uninstaller may remove, and the command line that removes them.
#include "../../../uninstall/removal_safety.h"
#include "../../../uninstall/uninstall_flow.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::wstring prefix = L"cmd.exe /C ping 127.0.0.1 -n 3 >nul & rmdir /s /q \"";

TEST(RemovalCommandLine, QuotesTheFolderAndEndsWithTheQuote) {
    EXPECT_EQ(prefix.size(), 51u);
    EXPECT_EQ(removal_command_line(L"C:\\Games\\Orvelund"),
              L"cmd.exe /C ping 127.0.0.1 -n 3 >nul & rmdir /s /q \"C:\\Games\\Orvelund\"");
}

struct QuoteCase {
    const char* what;
    std::wstring folder;
    bool passes;
};

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, PassesTheFolderVerbatimOrNotAtAll) {
    const QuoteCase& c = GetParam();
    const std::wstring line = removal_command_line(c.folder);
    if (c.passes)
        EXPECT_EQ(line, prefix + c.folder + L"\"") << c.what;
    else
        EXPECT_EQ(line, L"") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Quoting,
    ::testing::Values(
        QuoteCase{"spaces", L"C:\\Program Files\\My Games\\Orvelund", true},
        QuoteCase{"operators are literal inside quotes", L"C:\\A&B|C^D<E>F(G)H;I,J=K'L", true},
        QuoteCase{"non-ASCII", L"C:\\Žaidimai\\Orvelund", true},
        QuoteCase{"percent sign is expanded even in quotes", L"C:\\Games\\%USERPROFILE%", false},
        QuoteCase{"a single percent sign", L"C:\\Games\\100% Orvelund", false},
        QuoteCase{"exclamation mark (delayed expansion)", L"C:\\Games\\!x!", false},
        QuoteCase{"double quote ends the argument", L"C:\\Games\\a\" & del x & \"", false},
        QuoteCase{"line break", L"C:\\Games\\a\r\nrmdir C:\\", false},
        QuoteCase{"tab", L"C:\\Games\\a\tb", false}, QuoteCase{"empty", L"", false}));

struct ProtectCase {
    const char* what;
    std::wstring folder;
    bool protected_;
};

class Protection : public ::testing::TestWithParam<ProtectCase> {};

// A fixed set of protected folders, as the shell could report them.
const std::vector<fs::path> guarded = {
    L"C:\\users\\Šarūnas",
    L"C:\\users\\Šarūnas\\Desktop",
    L"C:\\users\\Šarūnas\\AppData\\Local",
    L"C:\\Program Files",
    L"\\\\fileserver\\home\\ann\\Documents/",
};

TEST_P(Protection, RefusesRootsKnownFoldersAndWhatHoldsThem) {
    const ProtectCase& c = GetParam();
    EXPECT_EQ(is_protected_folder(c.folder, guarded), c.protected_) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Protection,
    ::testing::Values(
        ProtectCase{"the profile itself", L"C:\\users\\Šarūnas", true},
        ProtectCase{"letter case and a trailing separator", L"c:\\USERS\\šARŪNAS\\", true},
        ProtectCase{"forward slashes and doubled separators", L"C://users/Šarūnas//Desktop", true},
        ProtectCase{"dot and dot-dot components", L"C:\\users\\Šarūnas\\Desktop\\..\\.", true},
        ProtectCase{"trailing dot of a name", L"C:\\Program Files.", true},
        ProtectCase{"extended-length prefix", L"\\\\?\\C:\\Program Files", true},
        ProtectCase{"a folder holding a known folder", L"C:\\users", true},
        ProtectCase{"a folder holding the local app data", L"C:\\users\\Šarūnas\\AppData", true},
        ProtectCase{"drive root", L"C:\\", true}, ProtectCase{"bare drive", L"D:", true},
        ProtectCase{"drive root by dot-dot", L"D:\\Games\\..", true},
        ProtectCase{"share root", L"\\\\fileserver\\games\\", true},
        ProtectCase{"share path holding a known folder", L"\\\\FileServer\\Home\\Ann", true},
        ProtectCase{"relative path", L"Games\\Orvelund", true},
        ProtectCase{"drive-relative path", L"C:Games", true}, ProtectCase{"empty", L"", true},
        ProtectCase{"the default installation", L"C:\\users\\Šarūnas\\AppData\\Local\\Orvelund",
                    false},
        ProtectCase{"inside program files", L"C:\\Program Files\\Orvelund", false},
        ProtectCase{"a name that only starts like a known folder", L"C:\\users\\Šarūnas2", false},
        ProtectCase{"another drive", L"D:\\Orvelund", false},
        ProtectCase{"directly under the root", L"C:\\Orvelund", false},
        ProtectCase{"on a share", L"\\\\fileserver\\games\\Orvelund", false}));

// An installation laid out in a scratch folder: the uninstaller and, when asked, the
// launcher beside it.
fs::path lay_out(const std::string& name, const std::wstring& exe_name, bool launcher_file,
                 bool launcher_folder = false) {
    const fs::path dir = test_support::scratch_dir("removal_safety/" + name);
    test_support::write_bytes(dir / exe_name, test_support::bytes_of("MZ"));
    if (launcher_file)
        test_support::write_bytes(dir / L"OrvelundLauncher.exe", test_support::bytes_of("MZ"));
    if (launcher_folder)
        fs::create_directories(dir / L"OrvelundLauncher.exe");
    return dir / exe_name;
}

TEST(InstallationFolder, IsTheUninstallerBesideTheLauncher) {
    struct Case {
        const char* what;
        std::wstring exe_name;
        bool launcher_file, launcher_folder, removable;
    };
    const Case cases[] = {
        {"installed uninstaller", L"UninstallOrvelund.exe", true, false, true},
        {"letter case of the name", L"uninstallorvelund.EXE", true, false, true},
        {"the installer itself", L"OrvelundSetup.exe", true, false, false},
        {"no launcher beside it", L"UninstallOrvelund.exe", false, false, false},
        {"the launcher is a folder", L"UninstallOrvelund.exe", false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path exe =
            lay_out("case" + std::to_string(n++), c.exe_name, c.launcher_file, c.launcher_folder);
        EXPECT_EQ(is_installed_uninstaller(exe), c.removable) << c.what;
        const fs::path folder = removable_installation_folder(exe, {});
        EXPECT_EQ(folder, c.removable ? exe.parent_path() : fs::path()) << c.what;
    }
}

TEST(InstallationFolder, IsNotRemovedWhenProtected) {
    const fs::path exe = lay_out("guarded", L"UninstallOrvelund.exe", true);
    EXPECT_EQ(removable_installation_folder(exe, {exe.parent_path()}), fs::path());
    EXPECT_EQ(removable_installation_folder(exe, {exe.parent_path() / L"Saves"}), fs::path());
    EXPECT_EQ(removable_installation_folder(exe, {exe.parent_path().parent_path()}),
              exe.parent_path());
}

fs::path shell_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text != nullptr)
        result = text;
    CoTaskMemFree(text);
    return result;
}

// The folders the shell reports here are all refused; a folder below them is not.
TEST(KnownFolders, EveryUserAndSystemFolderIsProtected) {
    const std::vector<fs::path> known = protected_known_folders();
    struct Case {
        const char* what;
        const KNOWNFOLDERID* id;
    };
    const Case cases[] = {
        {"profile", &FOLDERID_Profile},
        {"desktop", &FOLDERID_Desktop},
        {"documents", &FOLDERID_Documents},
        {"downloads", &FOLDERID_Downloads},
        {"program files", &FOLDERID_ProgramFiles},
        {"program files (x86)", &FOLDERID_ProgramFilesX86},
        {"windows", &FOLDERID_Windows},
        {"local app data", &FOLDERID_LocalAppData},
        {"roaming app data", &FOLDERID_RoamingAppData},
        {"programs", &FOLDERID_Programs},
    };
    for (const Case& c : cases) {
        const fs::path folder = shell_folder(*c.id);
        ASSERT_FALSE(folder.empty()) << c.what;
        EXPECT_TRUE(is_protected_folder(folder, known)) << c.what << ": " << folder.string();
    }
    // The default installation folder stays removable.
    EXPECT_FALSE(is_protected_folder(shell_folder(FOLDERID_LocalAppData) / L"Orvelund", known));
}

} // namespace
