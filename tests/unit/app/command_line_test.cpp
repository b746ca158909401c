// The command-line grammar, one row per case.
#include "../../../app/command_line.h"

#include "identity_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One row of the table: the arguments given and the options they must leave behind. Rows are
// filled by position, so the field order is part of the table; swapping two neighbouring bools
// would still compile and silently change what each row expects.
struct GrammarCase {
    const char* what;
    std::vector<std::wstring> args; // without the program path
    bool silent, uninstall;
    // The folder expected after parsing: `def` where the arguments must leave the default alone,
    // L"" where an empty value was really given. The rows "--dir last is ignored" and "--dir empty
    // value" differ in just this.
    std::wstring dir;
    bool desktop, start_menu, registry, launch;
    // Empty when no capture path is expected.
    std::wstring capture;
};

// Must stand above the table that copies it: objects of one file are initialised in the order they
// are written.
const std::wstring def = L"C:\\Default\\Orvelund";

class Grammar : public ::testing::TestWithParam<GrammarCase> {};

// Builds an argument vector as a program start would, parses it over a known default and compares
// each option with the row. The checks are EXPECT, so one bad row reports all its wrong options at
// once.
TEST_P(Grammar, ParsesLeftToRight) {
    const GrammarCase& c = GetParam();
    // Owns the characters that `argv` points to. It must be complete before the pointers are
    // taken, as a later insertion could move the strings and leave them dangling. The first
    // element takes the program's place, argv[0].
    std::vector<std::wstring> storage = {L"OrvelundSetup.exe"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<wchar_t*> argv;
    // By reference, since a pointer into a loop copy would dangle. An empty argument still gives a
    // valid pointer, to its terminator.
    for (std::wstring& s : storage)
        argv.push_back(s.data());
    CommandLineOptions o;
    // Set before parsing, so that a row expecting `def` shows that the parser left the folder
    // untouched.
    o.install.target_dir = def;
    parse_command_line(argv.data(), static_cast<int>(argv.size()), o);
    EXPECT_EQ(o.silent, c.silent) << c.what;
    EXPECT_EQ(o.uninstall, c.uninstall) << c.what;
    EXPECT_EQ(o.install.target_dir, c.dir) << c.what;
    // Compared apart from the Start menu option although --no-shortcuts clears both, so that a
    // failure tells which one was missed.
    EXPECT_EQ(o.install.desktop_shortcut, c.desktop) << c.what;
    EXPECT_EQ(o.install.start_menu_shortcut, c.start_menu) << c.what;
    EXPECT_EQ(o.install.write_registry, c.registry) << c.what;
    EXPECT_EQ(o.install.launch_after, c.launch) << c.what;
    EXPECT_EQ(o.capture_out.wstring(), c.capture) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, Grammar,
    ::testing::Values(
        //          what                     args                                   silent uninst dir  desk  start reg   launch capture
        GrammarCase{"no arguments", {}, false, false, def, true, true, true, true, L""},
        GrammarCase{"--silent", {L"--silent"}, true, false, def, true, true, true, true, L""},
        GrammarCase{"/S", {L"/S"}, true, false, def, true, true, true, true, L""},
        GrammarCase{"lower-case /s ignored", {L"/s"}, false, false, def, true, true, true, true, L""},
        GrammarCase{"capitalised ignored", {L"--Silent", L"-silent", L"--silent=1"}, false, false, def, true, true, true, true, L""},
        GrammarCase{"--uninstall", {L"--uninstall", L"--silent"}, true, true, def, true, true, true, true, L""},
        GrammarCase{"--dir value", {L"--dir", L"D:\\Games\\Orvelund"}, false, false, L"D:\\Games\\Orvelund", true, true, true, true, L""},
        GrammarCase{"--dir empty value", {L"--dir", L""}, false, false, L"", true, true, true, true, L""},
        GrammarCase{"--dir last is ignored", {L"--silent", L"--dir"}, true, false, def, true, true, true, true, L""},
        GrammarCase{"--dir takes --silent verbatim", {L"--dir", L"--silent"}, false, false, L"--silent", true, true, true, true, L""},
        GrammarCase{"repeated --dir: last wins", {L"--dir", L"A", L"--dir", L" B "}, false, false, L" B ", true, true, true, true, L""},
        GrammarCase{"--no-shortcuts", {L"--no-shortcuts"}, false, false, def, false, false, true, true, L""},
        GrammarCase{"--no-registry", {L"--no-registry"}, false, false, def, true, true, false, true, L""},
        GrammarCase{"--no-launch", {L"--no-launch"}, false, false, def, true, true, true, false, L""},
        GrammarCase{"all clears, repeated", {L"--no-launch", L"--no-shortcuts", L"--no-registry", L"--no-launch"}, false, false, def, false, false, false, false, L""},
        GrammarCase{"--capture-out", {L"--capture-out", L"shot.png"}, false, false, def, true, true, true, true, L"shot.png"},
        GrammarCase{"repeated --capture-out", {L"--capture-out", L"a.png", L"--capture-out", L"b.png"}, false, false, def, true, true, true, true, L"b.png"},
        GrammarCase{"--capture-out last is ignored", {L"--capture-out"}, false, false, def, true, true, true, true, L""},
        GrammarCase{"--silent with --capture-out", {L"--silent", L"--capture-out", L"x.png"}, true, false, def, true, true, true, true, L"x.png"},
        GrammarCase{"unknown arguments ignored", {L"--help", L"install", L"/dir"}, false, false, def, true, true, true, true, L""}));
// clang-format on

TEST(DefaultInstallDir, IsLocalAppDataOrvelund) {
    const std::wstring dir = default_install_dir();
    // Just the end is compared, because what comes before it depends on the user's profile.
    const std::wstring suffix = L"\\AppData\\Local\\Orvelund";
    // ASSERT, not EXPECT: the subtraction below is unsigned. With a folder of 20 characters and
    // this suffix of 23 it would wrap to a huge position, and substr would throw.
    ASSERT_GE(dir.size(), suffix.size());
    EXPECT_EQ(dir.substr(dir.size() - suffix.size()), suffix);
}

// The program of an UninstallString, as the record writes it and as other tools leave it.
TEST(CommandProgram, IsTheFirstWordWithoutItsQuotes) {
    const struct {
        std::wstring command, program;
    } rows[] = {
        {L"\"C:\\Games\\Orvelund\\UninstallOrvelund.exe\" --uninstall",
         L"C:\\Games\\Orvelund\\UninstallOrvelund.exe"},
        {L"\"Z:\\\u017daidimai \u0161ilti\\Orvelund\\UninstallOrvelund.exe\" --uninstall",
         L"Z:\\\u017daidimai \u0161ilti\\Orvelund\\UninstallOrvelund.exe"},
        {L"  \"C:\\A\\u.exe\"", L"C:\\A\\u.exe"},
        {L"C:\\Games\\UninstallOrvelund.exe --uninstall", L"C:\\Games\\UninstallOrvelund.exe"},
        {L"C:\\Program Files\\u.exe --uninstall", L"C:\\Program"}, // unquoted: the first word only
        {L"\"C:\\never closed --uninstall", L""},
        {L"\"\" --uninstall", L""},
        {L"", L""},
        {L"   ", L""},
    };
    // By reference, because the row number in the message is the distance of `row` from the start
    // of the array.
    for (const auto& row : rows)
        EXPECT_EQ(command_program(row.command), row.program) << "row " << (&row - rows);
}

using test_support::identity_at;

// Only the very file the record registers repairs its installation, and always in the folder
// the record names it in: the decision is by identity, never by the name or the path text
// of either file, and the folder is never the one the run was started from.
TEST(RunDefaultDir, TheRegisteredUninstallerRepairsItsOwnFolder) {
    const std::wstring def = L"C:\\Users\\Ann\\AppData\\Local\\Orvelund";
    const std::filesystem::path registered = L"D:\\Games\\Orvelund\\UninstallOrvelund.exe";
    // Volume 7 and file id 100 are what the rows vary: another path with 7 and 100 still gives the
    // D: folder, while id 101 or volume 8 under the same path falls back to `def`.
    const FileIdentity installed =
        identity_at(L"\\\\?\\D:\\Games\\Orvelund\\UninstallOrvelund.exe", 7, 100);
    using O = std::optional<FileIdentity>;
    const struct {
        const char* what;
        std::filesystem::path registered_exe;
        // An empty optional stands for a file without an identity; on either side it leads to
        // `def`. So do zero ids, even when both final paths are equal.
        O running, registered;
        std::wstring expected;
    } rows[] = {
        {"the registered file itself", registered, installed, installed, L"D:\\Games\\Orvelund"},
        {"the same file by another name (another drive letter, a short name)", registered,
         identity_at(L"\\\\?\\Z:\\g\\ORVELU~1\\UNINST~1.EXE", 7, 100), installed,
         L"D:\\Games\\Orvelund"},
        {"a hard link of it in another folder", registered,
         identity_at(L"\\\\?\\D:\\Games\\tools\\Repair.exe", 7, 100), installed,
         L"D:\\Games\\Orvelund"},
        {"a copy at the registered path text, another file", registered, installed,
         identity_at(installed.final_path, 7, 101), def},
        {"the same id on another volume", registered, installed,
         identity_at(installed.final_path, 8, 100), def},
        {"no record", registered, installed, O{}, def},
        {"the running file cannot be identified", registered, O{}, installed, def},
        {"ids unknown (zero) on both", registered, identity_at(installed.final_path, 0, 0),
         identity_at(installed.final_path, 0, 0), def},
        {"a registered program named without a folder", L"UninstallOrvelund.exe", installed,
         installed, def},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run_default_dir(def, row.registered_exe, row.running, row.registered),
                  row.expected)
            << row.what;
}

} // namespace
