// Which folders the uninstaller may remove, and the command line that removes them.
#include "../../../install/folder_rules.h"
#include "../../../install/protected_folders.h"
#include "../../../uninstall/folder_removal.h"
#include "../../../uninstall/removal_safety.h"
#include "../../../uninstall/uninstall_flow.h"

#include "test_support.h"

#include "identity_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The line that deletes `file` (tried each second, after a second's pause, ten times at
// most) and then, once it is gone, removes `folder` when that is given.
std::wstring expected_line(const std::wstring& file, const std::wstring& folder) {
    // Each pass pauses before its `del`, so a file still in use at first gets another chance on a
    // later pass, and `2>nul` hides the failed tries. The single `%i` is the form for a command
    // line, where a batch file would need `%%i`. `rmdir` has no `/s`, so a folder that still holds
    // something stays. `exit` ends the interpreter on the first pass that finds the file gone,
    // whether or not `rmdir` succeeded. With an empty `folder` only the `rmdir` clause drops out;
    // `exit` remains.
    return L"cmd.exe /C for /L %i in (1,1,10) do (ping 127.0.0.1 -n 2 >nul & del /f /q \"" + file +
           L"\" 2>nul & if not exist \"" + file + L"\" (" +
           (folder.empty() ? L"" : L"rmdir \"" + folder + L"\" & ") + L"exit))";
}

// The line for a folder that passes: only the uninstaller's file, then the folder if empty.
std::wstring line_for(const std::wstring& folder) {
    // Matches a call of `removal_command_line` with the folder alone, so it also pins the
    // defaults: the file is `UninstallOrvelund.exe` and the folder is to be removed.
    return expected_line(folder + L"\\UninstallOrvelund.exe", folder);
}

// The whole line is spelled out here instead of being built by `expected_line`, so a mistake
// shared by that helper and the product code would still show. The other command-line tests can
// then lean on the helper.
TEST(RemovalCommandLine, DeletesTheUninstallerThenTheEmptyFolder) {
    EXPECT_EQ(
        removal_command_line(L"C:\\Games\\Orvelund"),
        L"cmd.exe /C for /L %i in (1,1,10) do (ping 127.0.0.1 -n 2 >nul & del /f /q "
        L"\"C:\\Games\\Orvelund\\UninstallOrvelund.exe\" 2>nul & if not exist "
        L"\"C:\\Games\\Orvelund\\UninstallOrvelund.exe\" (rmdir \"C:\\Games\\Orvelund\" & exit))");
    // Never a removal of a whole tree.
    EXPECT_EQ(removal_command_line(L"C:\\Games\\Orvelund").find(L"/s"), std::wstring::npos);
}

// One folder path and whether it can go into the command line. There is no third outcome such as
// an escaped or shortened path: it appears exactly as given, or the result is an empty line, which
// means no command.
struct QuoteCase {
    const char* what;
    std::wstring folder;
    bool passes;
};

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

// A refused folder must give the empty string and not a line with the bad part taken out, because
// such a line would name a different folder from the one judged.
TEST_P(Quoting, PassesTheFolderVerbatimOrNotAtAll) {
    const QuoteCase& c = GetParam();
    const std::wstring line = removal_command_line(c.folder);
    if (c.passes)
        EXPECT_EQ(line, line_for(c.folder)) << c.what;
    else
        EXPECT_EQ(line, L"") << c.what;
}

// Inside double quotes the interpreter takes `&`, `|`, `^`, `<`, `>` and brackets literally, so
// those folders pass. It still expands `%NAME%` there, and `!x!` when delayed expansion is on, so
// the path could turn into another one. A double quote would close the argument: in `a" & del x &
// "` the middle part would run as a command of its own. Even a lone `%` is refused, so the rule
// does not depend on whether a variable of that name exists.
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

// A folder "C:\\L\\xxx...\\Orvelund" of exactly `length` characters.
std::wstring folder_of(std::size_t length, const std::wstring& root = L"C:\\L\\") {
    // `\Orvelund` is 9 characters and the default root 5, so a length of 234 gets 220 `x`
    // characters: 5 + 220 + 9. `length` must be at least `root.size() + 9`, since the subtraction
    // is unsigned and would wrap to a huge count below that.
    return root + std::wstring(length - root.size() - 9, L'x') + L"\\Orvelund";
}

// The boundary lengths below are worked out from this name's length: a folder of 234 gives a file
// path of 234 + 25 = 259. Changing the name shifts each of those cases.
const std::wstring copy = L"UninstallOrvelund-77.exe"; // 24 characters, 25 with its '\\'

// Past the interpreter's limits for plain paths (260 with the terminating zero for a file, 12
// less for a folder), the paths go in the "\\?\" form where the interpreter takes it (that of
// Windows), and there is no command at all where it does not (Wine's): the uninstaller then
// never tells a removal that could not run.
struct LongCase {
    const char* what;
    std::wstring folder;
    // False for a protected folder: the copy is still deleted, but the line gets no `rmdir`.
    bool remove_folder;
    // Whether the interpreter accepts paths with the `\\?\` prefix. It is passed in as a fact, so
    // both kinds of interpreter can be tested on one machine.
    bool long_form_taken;
    std::wstring file_arg;   // the del's path; the line is empty when this is
    std::wstring folder_arg; // the rmdir's path, when there is one
};

class LongPaths : public ::testing::TestWithParam<LongCase> {};

// The file and the folder are judged separately, each against its own limit, so one line may hold
// a long-form `del` beside a plain `rmdir`.
TEST_P(LongPaths, EveryPathInAFormTheInterpreterTakes) {
    const LongCase& c = GetParam();
    const std::wstring line =
        removal_command_line(c.folder, copy, c.remove_folder, c.long_form_taken);
    // An empty `file_arg` stands for a folder that can have no command; the early return keeps
    // such a row from being compared with a line built around an empty path.
    if (c.file_arg.empty()) {
        EXPECT_EQ(line, L"") << c.what;
        return;
    }
    // `folder_arg` counts only when the folder is to go; otherwise the helper gets an empty folder
    // and leaves the `rmdir` clause out.
    EXPECT_EQ(line, expected_line(c.file_arg, c.remove_folder ? c.folder_arg : L"")) << c.what;
}

// The lengths sit on both sides of each limit. 234 and 235 put the copy's path at 259 and 260, the
// last plain one and the first long one. 247 and 248 do the same for the folder's own path. 8200
// is by itself longer than the 8191 characters the interpreter takes in a line, so not even the
// long form helps.
const std::wstring f234 = folder_of(234), f235 = folder_of(235), f247 = folder_of(247),
                   f248 = folder_of(248), f600 = folder_of(600), f8200 = folder_of(8200);
// A share path takes a different long form: its two leading backslashes are replaced by
// `\\?\UNC\`. That is why the expected values use `unc.substr(2)`, which turns `\\srv\share\...`
// into `srv\share\...`.
const std::wstring unc = folder_of(250, L"\\\\srv\\share\\");
// 250 + 9 = 259 characters, and 284 with the copy's name, so it is too long for the plain form.
// The `\\?\` form needs a full path, as the system does not resolve relative names behind that
// prefix, so no command is left.
const std::wstring relative = std::wstring(250, L'x') + L"\\Orvelund";

// Between 235 and 247 the file needs the long form while the folder still fits the plain one, so
// those rows expect the two forms mixed. Where the long form is not taken, one path over its limit
// is enough to give no command at all, even when `rmdir` alone would have fitted.
INSTANTIATE_TEST_SUITE_P(
    Folders, LongPaths,
    ::testing::Values(
        LongCase{"the copy's path 259: plain", f234, true, true, f234 + L"\\" + copy, f234},
        LongCase{"the copy's path 260: long form", f235, true, true,
                 L"\\\\?\\" + f235 + L"\\" + copy, f235},
        LongCase{"the copy's path 260, Wine's interpreter: none", f235, true, false, L"", L""},
        LongCase{"a folder of 247: plain rmdir", f247, true, true, L"\\\\?\\" + f247 + L"\\" + copy,
                 f247},
        LongCase{"a folder of 248: long rmdir", f248, true, true, L"\\\\?\\" + f248 + L"\\" + copy,
                 L"\\\\?\\" + f248},
        LongCase{"a protected folder of 248 keeps itself", f248, false, true,
                 L"\\\\?\\" + f248 + L"\\" + copy, L""},
        LongCase{"a protected folder, Wine's interpreter: none", f248, false, false, L"", L""},
        LongCase{"far past 260", f600, true, true, L"\\\\?\\" + f600 + L"\\" + copy,
                 L"\\\\?\\" + f600},
        LongCase{"a share", unc, true, true, L"\\\\?\\UNC\\" + unc.substr(2) + L"\\" + copy,
                 L"\\\\?\\UNC\\" + unc.substr(2)},
        LongCase{"not a full path: no long form", relative, true, true, L"", L""},
        LongCase{"a line past the interpreter's 8191", f8200, true, true, L"", L""},
        LongCase{"a short folder, Wine's interpreter: plain", L"C:\\G\\Orvelund", true, false,
                 L"C:\\G\\Orvelund\\" + copy, L"C:\\G\\Orvelund"}));

using test_support::identity_at;

// Whether a listed entry is the folder's own is decided by identity: the folder its final
// path names must be the held folder, and that final path must lead back to the entry.
TEST(Identity, OwnEntryByIdentityNeverByText) {
    // The two numbers after the path are the volume and the file's index on it. `root` and
    // `sibling` differ only in letter case and index, 10 against 11, as on a file system that
    // tells case apart: comparing paths without regard to case would take one for the other.
    const FileIdentity root = identity_at(L"\\\\?\\Z:\\g\\Orvelund", 1, 10);
    const FileIdentity sibling = identity_at(L"\\\\?\\Z:\\g\\ORVELUND", 1, 11);
    const FileIdentity games = identity_at(L"\\\\?\\Z:\\g", 1, 9);
    const FileIdentity file = identity_at(L"\\\\?\\Z:\\g\\Orvelund\\a.dll", 1, 20);
    const FileIdentity sibling_file = identity_at(L"\\\\?\\Z:\\g\\ORVELUND\\save.dat", 1, 30);
    // Wine forms "...\Orvelund.\s.dat" as "...\Orvelund\s.dat": a name that leads elsewhere.
    const FileIdentity dot_sibling_file = identity_at(L"\\\\?\\Z:\\g\\Orvelund\\s.dat", 1, 40);
    // The same path as `dot_sibling_file` but index 41 instead of 40: opening the entry's final
    // path again reaches a different file, so that path does not truly name the entry.
    const FileIdentity other_at_that_name = identity_at(L"\\\\?\\Z:\\g\\Orvelund\\s.dat", 1, 41);
    using O = std::optional<FileIdentity>;
    // `final_parent` is what opening the folder part of the entry's final path gave, and
    // `reopened` what opening the whole final path gave; an empty optional means that nothing
    // opened.
    struct Case {
        const char* what;
        FileIdentity entry;
        O final_parent, reopened;
        bool own;
    };
    // Both conditions must hold. The link's target fails on the first: its parent has index 11 and
    // the held folder 10. The entry with the lost dot passes the first, since its path seems to
    // lie in the held folder, and fails on the second, because the path opens nothing or index 41.
    // An empty optional counts as a failure, never as a match.
    const Case cases[] = {
        {"a file of the folder", file, root, file, true},
        {"a link's target in the sibling differing by case", sibling_file, sibling, sibling_file,
         false},
        {"the sibling itself", sibling, games, sibling, false},
        {"a final path that opens nothing", dot_sibling_file, root, std::nullopt, false},
        {"a final path that opens another file", dot_sibling_file, root, other_at_that_name, false},
        {"a final path whose folder opens nothing", file, std::nullopt, file, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_own_entry(c.entry, root, c.final_parent, c.reopened), c.own) << c.what;
}

// Wine drops trailing dots and spaces from names of a final path, and opens a link to a file
// as that file (Windows does neither; the cases are made up from what Wine was seen to do).
// A walked name ending in a dot or a space is the folder's own when the final path names
// the walked path but for those dots and spaces; a file that also opens through a twin of a
// name on the way (a link into "Orvelund." beside "Orvelund") never is.
TEST(Identity, NamesEndingInADotOrASpace) {
    // These identities have paths as Wine would report them, with trailing dots already dropped,
    // so the entry's path alone cannot show what name was walked. The `TwinEvidence` beside it
    // carries that knowledge.
    const FileIdentity root = identity_at(L"\\\\?\\Z:\\g\\Orvelund", 1, 10);
    const FileIdentity mods =
        identity_at(L"\\\\?\\Z:\\g\\Orvelund\\mods", 1, 20); // "mods." as Wine forms it
    const FileIdentity plain = identity_at(L"\\\\?\\Z:\\g\\Orvelund\\save.dat", 1, 30);
    using O = std::optional<FileIdentity>;
    struct Case {
        const char* what;
        FileIdentity entry;
        O final_parent, reopened;
        // Three flags in this order: a walked name ends in a dot or a space; the final path names
        // the walked path but for those characters; the file also opens through a twin of a name
        // on the way. Left at `{}`, no flag is set and the ordinary identity rule decides.
        TwinEvidence twins;
        bool own;
    };
    // In the first row nothing reopens, which the ordinary rule would refuse; the first two flags
    // together stand in for that check. With the second flag off, the entry is refused again. The
    // third flag outweighs everything else: the last two refused rows have a matching parent and a
    // matching reopened file and still do not belong to the folder.
    const Case cases[] = {
        {"a folder named with a trailing dot, its final path without it",
         mods,
         root,
         std::nullopt,
         {true, true, false},
         true},
        {"... whose final path names something else",
         mods,
         root,
         std::nullopt,
         {true, false, false},
         false},
        {"a file that opens through a twin of the folder too (a link into it)",
         plain,
         root,
         plain,
         {false, false, true},
         false},
        {"... a walked name with a dot, reached through a twin too",
         mods,
         root,
         mods,
         {true, true, true},
         false},
        {"a plain file with no twin", plain, root, plain, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_own_entry(c.entry, root, c.final_parent, c.reopened, c.twins), c.own)
            << c.what;

    // The whole mixed run of dots and spaces at the end goes, not just one character or one kind.
    EXPECT_EQ(without_trailing_dots(L"mods. . "), L"mods");
    // A name made of nothing but dots leaves an empty string, so callers must expect an empty
    // result.
    EXPECT_EQ(without_trailing_dots(L"..."), L"");
    // The stripping is done name by name along the path: `g.`, `cfg ` and `a.` each lose their
    // ending, while the `\\?\Z:` in front is kept.
    EXPECT_EQ(lossy_path(L"\\\\?\\Z:\\g.\\cfg \\a."), L"\\\\?\\Z:\\g\\cfg\\a");
    EXPECT_EQ(lossy_path(L"\\\\?\\C:\\Games\\Orvelund"), L"\\\\?\\C:\\Games\\Orvelund");
    // Wine keeps a space of a name inside the path and drops the last name's.
    EXPECT_TRUE(
        same_names_but_trailing_dots(L"\\\\?\\Z:\\o\\cfg \\a.txt", L"\\\\?\\Z:\\o\\cfg \\a.txt"));
    // Only the ends of names are forgiven. A missing space matches here, but below an extra letter
    // in a middle name does not, nor does a path with one name more.
    EXPECT_TRUE(same_names_but_trailing_dots(L"\\\\?\\Z:\\o\\cfg", L"\\\\?\\Z:\\o\\cfg "));
    EXPECT_FALSE(same_names_but_trailing_dots(L"\\\\?\\Z:\\o\\cfg\\a", L"\\\\?\\Z:\\o\\cfgx\\a"));
    EXPECT_FALSE(same_names_but_trailing_dots(L"\\\\?\\Z:\\o\\a", L"\\\\?\\Z:\\o\\a\\b"));

    // The spellings that matter, mixed with two that only look close: `Orvelund2` has a further
    // character that is neither a dot nor a space.
    const std::vector<std::wstring> listing{L"Orvelund",  L"Orvelund.",  L"ORVELUND ",
                                            L"Orvelund2", L"Orvelund..", L"Other"};
    // Twins are equal once trailing dots and spaces and letter case are set aside. The name itself
    // is left out and the listing's order is kept.
    EXPECT_EQ(twins_of(L"Orvelund", listing),
              (std::vector<std::wstring>{L"Orvelund.", L"ORVELUND ", L"Orvelund.."}));
    // It works from the dotted name as well: the plain `Orvelund` is then a twin, and `Orvelund.`
    // is the one left out.
    EXPECT_EQ(twins_of(L"Orvelund.", listing),
              (std::vector<std::wstring>{L"Orvelund", L"ORVELUND ", L"Orvelund.."}));
    EXPECT_TRUE(twins_of(L"Other", listing).empty());
}

// How much an uninstall removes, by how the folder came to be.
TEST(Ownership, ScopeByVerdictAndRecord) {
    using V = InstallationVerdict;
    using S = RemovalScope;
    // The second argument says whether the ownership record was found. Only an installation with
    // its record loses the whole tree; without it the folder may hold things from before the
    // installation, so only entries known as the product's go.
    EXPECT_EQ(removal_scope(V::installation, true), S::whole_tree);
    EXPECT_EQ(removal_scope(V::installation, false), S::product_files);
    // For a protected folder the record makes no difference: the folder is kept and only product
    // files go, so a stray record cannot widen the removal.
    EXPECT_EQ(removal_scope(V::protected_folder, false), S::product_files_keep_folder);
    EXPECT_EQ(removal_scope(V::protected_folder, true), S::product_files_keep_folder);
    // For these four verdicts the record is given as present, the stronger case: it does not allow
    // removing anything when the verdict itself is against it.
    for (V v : {V::unknown_folder, V::not_its_folder, V::unreadable, V::not_an_installation})
        EXPECT_EQ(removal_scope(v, true), S::nothing);
}

TEST(Ownership, ProductEntriesOfAnAdoptedFolder) {
    // The pack lists files only. Folders become product entries by lying above one of them, so
    // `launcher_assets\fonts` counts because `a.ttf` is listed below it.
    const std::vector<std::wstring> pack{L"OrvelundLauncher.exe", L"launcher_assets\\fonts\\a.ttf",
                                         L"data\\x.bin"};
    struct Case {
        const char* what;
        std::wstring relative;
        bool directory;
        bool product;
    };
    // Both the path and the kind must match: a folder with a pack file's name is somebody else's,
    // and so is a file with the name of a pack folder. Folders match by whole names, so `dat` is
    // not above `data\x.bin`. The uninstaller's own files are not in the pack and are recognised
    // by name, the record only at the folder's top.
    const Case cases[] = {
        {"a file the pack names", L"OrvelundLauncher.exe", false, true},
        {"... in another letter case", L"orvelundlauncher.EXE", false, true},
        {"a file deeper down", L"launcher_assets\\fonts\\a.ttf", false, true},
        {"a folder above a pack file", L"launcher_assets\\fonts", true, true},
        {"the top folder above one", L"data", true, true},
        {"the uninstaller", L"UninstallOrvelund.exe", false, true},
        {"its copy in progress", L"UninstallOrvelund.exe.new", false, true},
        {"a retired copy", L"UninstallOrvelund-4242.exe", false, true},
        {"the ownership record", L"UninstallOrvelund.id", false, true},
        {"the record's name deeper down is somebody's", L"data\\UninstallOrvelund.id", false,
         false},
        {"a save beside the pack's files", L"launcher_assets\\save.dat", false, false},
        {"another game's folder", L"Other", true, false},
        {"a folder named like a pack file", L"OrvelundLauncher.exe", true, false},
        {"a file named like a pack folder", L"data", false, false},
        {"a prefix of a pack name is not it", L"dat", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_product_entry(c.relative, c.directory, pack), c.product) << c.what;
}

TEST(RetiredCopies, OnlyTheProductsOwnNames) {
    // The number is written in plain decimal between `UninstallOrvelund-` and `.exe`; the check on
    // the next lines must accept what this makes.
    EXPECT_EQ(retired_uninstaller_name(4242), L"UninstallOrvelund-4242.exe");
    EXPECT_TRUE(is_retired_uninstaller_name(L"UninstallOrvelund-4242.exe"));
    EXPECT_TRUE(is_retired_uninstaller_name(L"uninstallorvelund-7.EXE"));
    // Each name breaks one part of the pattern: no number, a letter among the digits, text after
    // the extension, text in front. The last has 11 digits, while the largest 32-bit process
    // number, 4294967295, has 10. A looser pattern could take a user's file for an old copy.
    for (const wchar_t* name : {L"UninstallOrvelund.exe", L"UninstallOrvelund-.exe",
                                L"UninstallOrvelund-12a.exe", L"UninstallOrvelund-1.exe.txt",
                                L"xUninstallOrvelund-1.exe", L"UninstallOrvelund-12345678901.exe"})
        EXPECT_FALSE(is_retired_uninstaller_name(name)) << std::wstring(name).c_str();
}

// The retired copy's name is one that nothing at the folder's top has, whatever holds it.
TEST(RetiredCopies, TakeTheFirstFreeName) {
    // With only a name given, the entry is a plain file: neither a folder nor a link.
    const auto entry = [](const wchar_t* name, bool directory = false, bool link = false) {
        return ListedEntry{name, directory, link};
    };
    // Takes up as many names as the search will try, starting at 100, so a search from 100 must
    // come back with nothing. The loop uses `retired_name_tries` itself and so stays right when
    // that limit changes.
    std::vector<ListedEntry> every_next;
    for (unsigned long n = 100; n < 100 + retired_name_tries; ++n)
        every_next.push_back(entry(retired_uninstaller_name(n).c_str(), true));
    struct Case {
        const char* what;
        unsigned long process_id;
        std::vector<ListedEntry> top;
        std::wstring name;
    };
    // The search starts at the process number and counts up: with 77 and 78 taken it gives 79.
    // What holds the name does not matter, and letter case is ignored as the file system does.
    // `unsigned long` has 32 bits on Windows, so after 4294967295 the count wraps to 0. When every
    // try fails the name is empty.
    const Case cases[] = {
        {"nothing in the way", 77, {entry(L"UninstallOrvelund.exe")}, L"UninstallOrvelund-77.exe"},
        {"a file of the user's",
         77,
         {entry(L"UninstallOrvelund-77.exe")},
         L"UninstallOrvelund-78.exe"},
        {"a folder, in other letter case",
         77,
         {entry(L"uninstallorvelund-77.EXE", true), entry(L"UninstallOrvelund-78.exe")},
         L"UninstallOrvelund-79.exe"},
        {"a link",
         77,
         {entry(L"UninstallOrvelund-77.exe", false, true)},
         L"UninstallOrvelund-78.exe"},
        {"a name below the top is no matter",
         77,
         {entry(L"a\\UninstallOrvelund-77.exe")},
         L"UninstallOrvelund-77.exe"},
        {"the last process number, then 0",
         0xFFFFFFFFul,
         {entry(L"UninstallOrvelund-4294967295.exe")},
         L"UninstallOrvelund-0.exe"},
        {"every name tried is taken", 100, every_next, L""},
    };
    for (const Case& c : cases) {
        const std::wstring name = free_retired_name(c.process_id, c.top);
        EXPECT_EQ(name, c.name) << c.what;
        // An empty name means that none was free, so there is nothing to recognise. Any other must
        // pass the pattern check, or the product would not know its own copy again.
        if (!name.empty()) {
            EXPECT_TRUE(is_retired_uninstaller_name(name)) << c.what;
        }
    }
}

// With the copy's name given, the line must name that file alone; the `UninstallOrvelund.exe` of
// the default does not appear in it.
TEST(RemovalCommandLine, DeletesOnlyTheRetiredCopy) {
    EXPECT_EQ(
        removal_command_line(L"C:\\Games\\Orvelund", L"UninstallOrvelund-77.exe"),
        expected_line(L"C:\\Games\\Orvelund\\UninstallOrvelund-77.exe", L"C:\\Games\\Orvelund"));
    // A protected folder keeps itself: only the copy goes.
    EXPECT_EQ(removal_command_line(L"C:\\Users\\ann\\Desktop", L"UninstallOrvelund-77.exe", false),
              expected_line(L"C:\\Users\\ann\\Desktop\\UninstallOrvelund-77.exe", L""));
    // A drive root already ends in a backslash, so the file name must be joined without a second
    // one: `R:\UninstallOrvelund-77.exe`.
    EXPECT_EQ(removal_command_line(L"R:\\", L"UninstallOrvelund-77.exe", false),
              expected_line(L"R:\\UninstallOrvelund-77.exe", L""));
    // Without a file name there must be no command: `del` given a path that names just a folder
    // would delete the files in it.
    EXPECT_EQ(removal_command_line(L"C:\\Games\\Orvelund", L""), L"");
}

// The first argument is what the listing said and the second the file system's own answer. Either
// can veto: a listing that shows something refuses even when the file system says empty.
TEST(Emptiness, TheFileSystemsWordOverTheListings) {
    EXPECT_TRUE(removal_may_follow(true, Emptiness::empty));
    EXPECT_TRUE(removal_may_follow(true, Emptiness::unknown)); // not asked: the listing stands
    // A dangling link or a link loop the listing does not show.
    EXPECT_FALSE(removal_may_follow(true, Emptiness::not_empty));
    EXPECT_FALSE(removal_may_follow(false, Emptiness::empty));
    EXPECT_FALSE(removal_may_follow(false, Emptiness::unknown));
}

// What counts is the name-surrogate bit of the tag, 0x20000000, which marks an entry that stands
// for another name. Symbolic links and mount points have it; 0x9000001A and 0xC0000004 do not, so
// those entries are ordinary files to delete. Taking them for links would treat a user's or the
// product's compressed files wrongly.
TEST(Reparse, OnlyNameSurrogatesAreLinks) {
    struct Case {
        const char* what;
        bool reparse_point;
        std::uint32_t tag;
        bool link;
    };
    // Two rows are not decided by the bit. A reparse point whose tag reads 0 is taken for a link,
    // the cautious choice, as links are not entered. Without a reparse point the tag is ignored,
    // even when it is that of a symbolic link.
    const Case cases[] = {
        {"symbolic link", true, IO_REPARSE_TAG_SYMLINK, true},
        {"junction or mount point", true, IO_REPARSE_TAG_MOUNT_POINT, true},
        {"app execution alias: a file of its own", true, 0x8000001Bu, false},
        {"a tag the system does not give", true, 0, true},
        {"file compressed by the system (WOF)", true, 0x80000017u, false},
        {"deduplicated file", true, 0x80000013u, false},
        {"cloud placeholder", true, 0x9000001Au, false},
        {"hierarchical storage", true, 0xC0000004u, false},
        {"no reparse point", false, IO_REPARSE_TAG_SYMLINK, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_link_tag(c.reparse_point, c.tag), c.link) << c.what;
}

TEST(Disposition, FallsBackOnlyWhenTheNewerCallIsUnknown) {
    struct Case {
        const char* what;
        unsigned long error;
        bool fall_back;
    };
    // The first four errors say that the system or file system does not know the newer call, so
    // the plain one may still work. The others are answers about the file itself, and must stand
    // as the reason why it was not deleted.
    const Case cases[] = {
        {"older system: unknown information class", ERROR_INVALID_PARAMETER, true},
        {"file system without it (FAT, network)", ERROR_INVALID_FUNCTION, true},
        {"POSIX semantics not supported", ERROR_NOT_SUPPORTED, true},
        {"not implemented", ERROR_CALL_NOT_IMPLEMENTED, true},
        {"access denied", ERROR_ACCESS_DENIED, false},
        {"in use", ERROR_SHARING_VIOLATION, false},
        {"folder not empty", ERROR_DIR_NOT_EMPTY, false},
        {"running program image", ERROR_USER_MAPPED_FILE, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(falls_back_to_plain_disposition(c.error), c.fall_back) << c.what;
}

TEST(Identity, ProtectedFoldersAreCaughtUnderEveryName) {
    // Documents and the folders above it, as the guard collects them.
    const std::vector<FileIdentity> guarded = {
        identity_at(L"\\\\?\\C:\\users\\ann\\Documents", 3, 100),
        identity_at(L"\\\\?\\C:\\users\\ann", 3, 90),
        identity_at(L"\\\\?\\C:\\users", 3, 80),
        identity_at(L"\\\\?\\C:\\", 3, 5),
    };
    struct Case {
        const char* what;
        FileIdentity folder;
        // The underscore is there because `protected` is a C++ keyword.
        bool protected_;
    };
    // Several ways lead to a refusal. Volume 3 with index 100 is Documents whatever its path; the
    // final path matches too, without regard to case, when the numbers differ, as with 9 and 1. A
    // drive or share root is refused without being in the list, and so is a folder with no final
    // path. In the last row index 100 is on volume 4, so the index alone must not match.
    const Case cases[] = {
        {"Documents through an administrative share",
         identity_at(L"\\\\?\\UNC\\localhost\\C$\\users\\ann\\Documents", 3, 100), true},
        {"the profile through a second drive letter", identity_at(L"\\\\?\\S:\\", 3, 90), true},
        {"Documents by its final path, other index",
         identity_at(L"\\\\?\\C:\\USERS\\ann\\documents", 9, 1), true},
        {"a drive root by any name", identity_at(L"\\\\?\\R:\\", 4, 7), true},
        {"a share root", identity_at(L"\\\\?\\UNC\\srv\\games", 4, 7), true},
        {"no final path", identity_at(L"", 3, 77), true},
        {"an installation inside Documents",
         identity_at(L"\\\\?\\C:\\users\\ann\\Documents\\Orvelund", 3, 101), false},
        {"an installation elsewhere, same index on another volume",
         identity_at(L"\\\\?\\D:\\Games\\Orvelund", 4, 100), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_protected_identity(c.folder, guarded), c.protected_) << c.what;
}

TEST(Installation, LauncherOrOnlyTheUninstallerMarkIt) {
    using Top = std::vector<ListedEntry>;
    // In `ListedEntry` the two flags after the name are directory and link, so these three are
    // plain files.
    const ListedEntry launcher{L"OrvelundLauncher.exe", false, false};
    const ListedEntry uninstaller{L"UninstallOrvelund.exe", false, false};
    const ListedEntry notes{L"notes.txt", false, false};
    struct Case {
        const char* what;
        Top top;
        bool installation;
    };
    // A launcher file is enough by itself. Without it the uninstaller must be the only entry, the
    // state a broken-off removal leaves; one more file, such as `notes.txt`, makes it an
    // uninstaller lying among other things. A folder or link with the right name does not count as
    // the program.
    const Case cases[] = {
        {"launcher and uninstaller", {uninstaller, launcher, notes}, true},
        {"letter case", {{L"orvelundlauncher.EXE", false, false}}, true},
        {"only the uninstaller: a removal under way", {uninstaller}, true},
        {"only the uninstaller, other case", {{L"uninstallorvelund.exe", false, false}}, true},
        {"the uninstaller and a user's file", {uninstaller, notes}, false},
        {"a folder named like the launcher",
         {uninstaller, {L"OrvelundLauncher.exe", true, false}},
         false},
        {"a link named like the launcher",
         {uninstaller, {L"OrvelundLauncher.exe", false, true}},
         false},
        {"a folder named like the uninstaller", {{L"UninstallOrvelund.exe", true, false}}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holds_installation(c.top), c.installation) << c.what;

    // After the removal: only the uninstaller (or nothing) may be left for the deferred
    // command; a launcher left keeps the shortcuts.
    EXPECT_TRUE(holds_only_uninstaller({uninstaller}));
    // An empty folder counts too: nothing in it stands in the way of the final `rmdir`.
    EXPECT_TRUE(holds_only_uninstaller({}));
    EXPECT_FALSE(holds_only_uninstaller({uninstaller, notes}));
    EXPECT_FALSE(holds_only_uninstaller({{L"UninstallOrvelund.exe", true, false}}));
    // Links count as something left, even though their targets lie elsewhere, because an entry of
    // any kind keeps the folder from being empty.
    EXPECT_FALSE(holds_only_uninstaller({{L"saves", true, true}}));
    EXPECT_TRUE(holds_launcher({launcher, uninstaller}));
    EXPECT_FALSE(holds_launcher({uninstaller, notes}));
}

// The uninstaller's decision about its own folder, as a value: the first test that fails.
TEST(Installation, TheVerdictNamesTheFirstTestThatFails) {
    using V = InstallationVerdict;
    const FileIdentity folder = identity_at(L"\\\\?\\C:\\Games\\Orvelund", 1, 10);
    const FileIdentity exe =
        identity_at(L"\\\\?\\C:\\Games\\Orvelund\\UninstallOrvelund.exe", 1, 11);
    // Inside this test the name hides the file-level `copy`, which is a file name and not an
    // identity.
    const FileIdentity copy = identity_at(L"\\\\?\\C:\\Downloads\\UninstallOrvelund.exe", 1, 12);
    // The root and the uninstaller in it agree with each other, so the row using them gets past
    // the test of where the program lies and is refused only for being a drive root.
    const FileIdentity root = identity_at(L"\\\\?\\C:\\", 1, 5);
    const FileIdentity root_exe = identity_at(L"\\\\?\\C:\\UninstallOrvelund.exe", 1, 6);
    const ListedEntry launcher{L"OrvelundLauncher.exe", false, false};
    const ListedEntry uninstaller{L"UninstallOrvelund.exe", false, false};
    const ListedEntry notes{L"notes.txt", false, false};
    using Top = std::vector<ListedEntry>;
    struct Case {
        const char* what;
        // The facts go in as folder, own program file, guarded folders and top entries. An absent
        // folder, program or listing means that it could not be opened or read, which is not the
        // same as an empty listing.
        InstallationFacts facts;
        V verdict;
    };
    // Each refused row spoils one fact and leaves the others as in a good installation, so its
    // verdict can come from that fact only. The drive root has an empty guard list and is still
    // refused. The list that is `std::nullopt` gives `unreadable`, not `not_an_installation`: a
    // folder that could not be read must not be judged by its contents.
    const Case cases[] = {
        {"an installation", {folder, exe, {}, Top{uninstaller, launcher, notes}}, V::installation},
        {"a removal left halfway", {folder, exe, {}, Top{uninstaller}}, V::installation},
        {"the folder cannot be opened",
         {std::nullopt, exe, {}, Top{uninstaller}},
         V::unknown_folder},
        {"the program's own file cannot be opened",
         {folder, std::nullopt, {}, Top{uninstaller}},
         V::unknown_folder},
        {"a copy of the uninstaller elsewhere",
         {folder, copy, {}, Top{uninstaller, launcher}},
         V::not_its_folder},
        {"a guarded folder",
         {folder, exe, {folder}, Top{uninstaller, launcher}},
         V::protected_folder},
        {"a drive root", {root, root_exe, {}, Top{uninstaller, launcher}}, V::protected_folder},
        {"the folder cannot be listed", {folder, exe, {}, std::nullopt}, V::unreadable},
        {"the uninstaller among a user's files",
         {folder, exe, {}, Top{uninstaller, notes}},
         V::not_an_installation},
    };
    // The casts make a failure print both verdicts as plain numbers.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(installation_verdict(c.facts)), static_cast<int>(c.verdict))
            << c.what;
}

TEST(Installation, TheUninstallerMustBeInTheFolderItself) {
    // The tests below ask two different things about this folder: whether a program file is its
    // uninstaller, and whether some other place is the folder itself.
    const FileIdentity folder = identity_at(L"\\\\?\\Z:\\g\\Orvelund", 1, 10);
    struct Case {
        const char* what;
        std::wstring exe;
        bool in;
    };
    // The program is given by its final path alone, with no volume or index, so the path decides:
    // its folder must be this one and its name the uninstaller's, both without regard to case. A
    // link to a copy elsewhere fails because its final path is that of the copy.
    const Case cases[] = {
        {"its uninstaller", L"\\\\?\\Z:\\g\\Orvelund\\UninstallOrvelund.exe", true},
        {"letter case", L"\\\\?\\z:\\g\\orvelund\\uninstallorvelund.exe", true},
        {"the installer", L"\\\\?\\Z:\\g\\Orvelund\\OrvelundSetup.exe", false},
        {"a link to a copy elsewhere", L"\\\\?\\Z:\\dl\\UninstallOrvelund.exe", false},
        {"in a folder below", L"\\\\?\\Z:\\g\\Orvelund\\x\\UninstallOrvelund.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_uninstaller_in(identity_at(c.exe), folder), c.in) << c.what;
    // "Into its own folder" is directly in it, by identity: a copy in a parent folder owns
    // nothing of the installation below it.
    EXPECT_TRUE(points_into(identity_at(L"\\\\?\\Z:\\G\\ORVELUND", 1, 10), folder));
    EXPECT_FALSE(points_into(identity_at(L"\\\\?\\Z:\\g\\Orvelund\\bin", 1, 12), folder));
    // The path is the same, but without a volume and index the answer is no: equal text is not
    // taken as proof.
    EXPECT_FALSE(points_into(identity_at(L"\\\\?\\Z:\\g\\Orvelund"), folder)); // no id: not known
    EXPECT_FALSE(points_into(identity_at(L"\\\\?\\Z:\\g", 1, 9), folder));
}

TEST(EntryActions, LinksAreNeverFollowed) {
    struct Case {
        const char* what;
        // The six flags are written by position, in the order named above the table; swapping two
        // of them would still compile.
        EntryFacts facts;
        EntryAction action;
    };
    // listed_as_link, opened_as_link, directory, inside, same_volume, seen
    const Case cases[] = {
        {"a file", {false, false, false, true, true, false}, EntryAction::remove},
        {"a folder", {false, false, true, true, true, false}, EntryAction::descend},
        {"a junction or directory link, opened as itself",
         {true, true, true, true, true, false},
         EntryAction::remove_link},
        {"a file link, opened as itself",
         {true, true, false, true, true, false},
         EntryAction::remove_link},
        {"a link whose opening reached its target",
         {true, false, true, true, true, false},
         EntryAction::leave},
        {"a folder whose final path is outside",
         {false, false, true, false, true, false},
         EntryAction::leave},
        {"a file whose final path is outside",
         {false, false, false, false, true, false},
         EntryAction::leave},
        {"a link opened as itself but outside",
         {true, true, true, false, true, false},
         EntryAction::leave},
        {"another volume mounted inside",
         {false, false, true, true, false, false},
         EntryAction::leave},
        {"a folder reached a second time",
         {false, false, true, true, true, true},
         EntryAction::leave},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removal_action(c.facts), c.action) << c.what;
}

// The Unix path of a Windows path, as Wine maps it (in the \\-separated form drive Z: uses).
std::wstring unix_path_of(const fs::path& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    // The function is an export of Wine's own `kernel32.dll` and is looked up at run time, because
    // Windows does not have it and a direct call would not link. The step through `void*` keeps
    // the compiler from objecting to a cast between unlike function types.
    const auto to_unix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // An empty result means that this system has no Unix paths to give.
    if (to_unix == nullptr)
        return {};
    char* unix_name = to_unix(path.c_str());
    std::wstring result;
    if (unix_name != nullptr) {
        for (const char* c = unix_name; *c != 0; ++c)
            result += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
        // Wine allocates the name on the process heap and leaves freeing it to the caller.
        HeapFree(GetProcessHeap(), 0, unix_name);
    }
    return result;
}

// Gives an empty path when the shell does not know the folder, which callers must check before
// using it.
fs::path shell_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text != nullptr)
        result = text;
    // Called on failure as well, as the shell function asks of its callers; a null pointer is
    // allowed here.
    CoTaskMemFree(text);
    return result;
}

// Protected folders as a user's machine has them, under every spelling a path can have:
// whatever the spelling, the system opens the same folder, and its identity is what is
// judged. A folder that cannot be opened at all (a share that is not there, a relative or
// empty path) cannot be identified, which refuses it as well.
TEST(Protection, EverySpellingOfAProtectedFolderIsRefused) {
    // The tree imitates a user's machine below a scratch folder, so the test does not depend on
    // the real profile. The Lithuanian letters in the profile's name check that matching without
    // regard to case works beyond ASCII.
    const fs::path root = test_support::scratch_dir("removal_safety/protection");
    const fs::path profile = root / L"users" / L"Šarūnas";
    for (const fs::path& folder :
         {profile / L"Desktop", profile / L"AppData" / L"Local" / L"Orvelund",
          root / L"Program Files" / L"Orvelund", root / L"users" / L"Šarūnas2"})
        fs::create_directories(folder);
    // Only four folders are handed in, yet `users` and `AppData` are expected to be refused below:
    // the guard adds the folders above each one, since removing a parent would take the protected
    // folder with it.
    const std::vector<FileIdentity> guarded = guarded_identities(
        {profile, profile / L"Desktop", profile / L"AppData" / L"Local", root / L"Program Files"});
    const std::wstring r = root.wstring();
    const std::wstring drive = root.root_name().wstring();
    struct Case {
        const char* what;
        std::wstring folder;
        bool refused;
        // Keeps two kinds of refusal apart. A row that should open but does not would be refused
        // as well, and without this flag a misspelt path would pass as a protected one.
        bool opens = true; // names a folder that exists
    };
    // The relative rows need a current directory without such folders; `C:Games` means `Games`
    // below the current directory of drive C:, not `C:\Games`. The last three rows show that the
    // guard is not too wide: a folder inside a protected one may go, and `Šarūnas2` is not caught
    // by the name it starts with.
    const Case cases[] = {
        {"the profile itself", profile.wstring(), true},
        {"letter case and a trailing separator", r + L"\\USERS\\šARŪNAS\\", true},
        {"forward slashes and doubled separators", r + L"//users/Šarūnas//Desktop", true},
        {"dot and dot-dot components", r + L"\\users\\Šarūnas\\Desktop\\..\\.", true},
        {"trailing dot of a name", r + L"\\Program Files.", true},
        {"extended-length prefix", L"\\\\?\\" + r + L"\\Program Files", true},
        {"a folder holding a known folder", r + L"\\users", true},
        {"a folder holding the local app data", r + L"\\users\\Šarūnas\\AppData", true},
        {"drive root", drive + L"\\", true},
        {"drive root by dot-dot", drive + L"\\Games\\..", true},
        {"a share that is not there", L"\\\\fileserver\\games\\", true, false},
        {"relative path", L"Games\\Orvelund", true, false},
        {"drive-relative path", L"C:Games", true, false},
        {"empty", L"", true, false},
        {"the default installation", r + L"\\users\\Šarūnas\\AppData\\Local\\Orvelund", false},
        {"inside program files", r + L"\\Program Files\\Orvelund", false},
        {"a name that only starts like a known folder", r + L"\\users\\Šarūnas2", false},
    };
    for (const Case& c : cases) {
        const std::optional<FileIdentity> identity = file_identity(c.folder);
        // The `!identity` part comes first so that an empty optional is never dereferenced; it is
        // also the rule itself, as what cannot be identified is refused.
        EXPECT_EQ(!identity || is_protected_identity(*identity, guarded), c.refused) << c.what;
        EXPECT_EQ(identity.has_value(), c.opens) << c.what;
    }
}

// The folders the shell reports here are all refused; a folder below them is not.
TEST(KnownFolders, EveryUserAndSystemFolderIsProtected) {
    const std::vector<fs::path> known = protected_known_folders();
    struct Case {
        const char* what;
        const KNOWNFOLDERID* id;
    };
    // These are asked of the shell one at a time, apart from the list that
    // `protected_known_folders` gathers, so a folder missing from that list shows.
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
        // Not in any fixed list the uninstaller had: every known folder counts.
        {"saved games", &FOLDERID_SavedGames},
        {"public documents", &FOLDERID_PublicDocuments},
        {"send to", &FOLDERID_SendTo},
        {"templates", &FOLDERID_Templates},
    };
    const std::vector<FileIdentity> guarded = guarded_identities(known);
    for (const Case& c : cases) {
        const fs::path folder = shell_folder(*c.id);
        // Stops the test here, because a folder that the shell does not report would otherwise
        // look like a gap in the guard.
        ASSERT_FALSE(folder.empty()) << c.what;
        const std::optional<FileIdentity> identity = file_identity(folder);
        ASSERT_TRUE(identity) << c.what << ": " << folder.string();
        EXPECT_TRUE(is_protected_identity(*identity, guarded)) << c.what << ": " << folder.string();
    }

    // The same folders reached through the Unix root's drive Z: (another name Wine gives
    // every folder), and the folders above them.
    const fs::path documents = shell_folder(FOLDERID_Documents);
    const std::optional<FileIdentity> direct = file_identity(documents);
    ASSERT_TRUE(direct);
    // Another path to the same folder, so only its identity can tie it to the guarded one. This
    // step needs Wine, as `unix_path_of` has nothing to add to `Z:` elsewhere.
    const std::optional<FileIdentity> through_z = file_identity(L"Z:" + unix_path_of(documents));
    ASSERT_TRUE(through_z);
    EXPECT_TRUE(is_protected_identity(*through_z, guarded));
    const std::optional<FileIdentity> users = file_identity(documents.parent_path().parent_path());
    ASSERT_TRUE(users);
    EXPECT_TRUE(is_protected_identity(*users, guarded));
    // The counterpart to the refusals: an ordinary folder that neither is a known folder nor holds
    // one must stay removable, or nothing could be uninstalled.
    const fs::path installation = test_support::scratch_dir("removal_safety/identity/Orvelund");
    const std::optional<FileIdentity> own = file_identity(installation);
    ASSERT_TRUE(own);
    EXPECT_FALSE(is_protected_identity(*own, guarded));
}

// For failure messages only: each wide character is cut to one byte, so the result must not be
// used to open a file.
std::string orvelund_path(const std::wstring& path) {
    return std::string(path.begin(), path.end());
}

// A scratch installation: files, a folder of files and the uninstaller.
fs::path lay_out_installation(const std::string& name) {
    // The tests below count on this layout: five files, two of them in nested folders, with the
    // uninstaller at the top. Each caller passes a name of its own, so the tests do not share a
    // folder.
    const fs::path dir = test_support::scratch_dir("removal_safety/" + name);
    for (const wchar_t* file : {L"OrvelundLauncher.exe", L"UninstallOrvelund.exe", L"a.dll",
                                L"launcher_assets\\icon.png", L"launcher_assets\\fonts\\f.ttf"}) {
        fs::create_directories((dir / file).parent_path());
        // The content is only two bytes, enough for a file to delete but not for one that can be
        // loaded as a program.
        test_support::write_bytes(dir / file, test_support::bytes_of("MZ"));
    }
    return dir;
}

// Folders are listed as well as files, so an emptied folder left behind shows. The order in which
// a directory is walked is not fixed, so the names are sorted to make two listings comparable.
std::vector<std::wstring> names_under(const fs::path& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).wstring());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FolderRemoval, EmptiesTheFolderButTheUninstaller) {
    const fs::path dir = lay_out_installation("plain");
    const std::optional<FileIdentity> root = file_identity(dir);
    ASSERT_TRUE(root);
    RemovalPlan plan;
    // Planning and carrying out are separate steps: the plan opens and checks everything first, so
    // a problem is known before the first file is deleted.
    plan_removal(*root, plan);
    EXPECT_FALSE(plan.blocked);
    // The files are the launcher, `a.dll`, `icon.png` and `f.ttf`; the folders are
    // `launcher_assets` and `fonts`. The uninstaller is not planned, nor is it counted in
    // `left_alone` on the next line.
    EXPECT_EQ(plan.items.size(), 6u); // four files, two folders
    EXPECT_EQ(plan.left_alone, 0u);
    // Zero means that every planned item went. The folders can go only after what they hold, so
    // the order of the items matters.
    EXPECT_EQ(carry_out_removal(plan), 0u);
    EXPECT_EQ(names_under(dir), std::vector<std::wstring>{L"UninstallOrvelund.exe"});
}

// Whatever holds one file makes the whole plan blocked, and nothing is deleted.
TEST(FolderRemoval, AnyFileInUseChangesNothing) {
    struct Case {
        const char* what;
        const wchar_t* file;
        bool as_library; // loaded as a program image instead of opened
    };
    const Case cases[] = {
        {"a data file open without delete sharing", L"launcher_assets\\fonts\\f.ttf", false},
        {"the launcher open without delete sharing", L"OrvelundLauncher.exe", false},
        {"a library loaded by a running program", L"WebView2Loader.dll", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The number gives each case a fresh folder, so what one case holds open cannot disturb
        // the next.
        const fs::path dir = lay_out_installation("in-use" + std::to_string(n++));
        const fs::path held = dir / c.file;
        HANDLE file = INVALID_HANDLE_VALUE;
        HMODULE module = nullptr;
        if (c.as_library) {
            // Loading needs a real library, so one is copied in from the build's payload instead
            // of using a two-byte file. `ORVELUND_BUILD_DIR` must be set for this test.
            fs::copy_file(fs::path(_wgetenv(L"ORVELUND_BUILD_DIR")) / L"payload" / c.file, held);
            module = LoadLibraryW(held.c_str());
            ASSERT_NE(module, nullptr) << c.what;
        } else {
            // Only reading is shared, so another opening that asks for the right to delete fails
            // for as long as this handle is open.
            file = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
        }
        // Taken after the setup so that it includes the copied library; the listing after the plan
        // must be exactly the same.
        const std::vector<std::wstring> before = names_under(dir);
        {
            const std::optional<FileIdentity> root = file_identity(dir);
            ASSERT_TRUE(root);
            // The plan lives only inside this block and is gone before the names are compared, so
            // the comparison also covers what ending a blocked plan does.
            RemovalPlan plan;
            plan_removal(*root, plan);
            EXPECT_TRUE(plan.blocked) << c.what;
            // Only the last name is compared, so it does not matter in which form the plan keeps
            // the rest of the path.
            EXPECT_EQ(fs::path(plan.blocked_path).filename(), held.filename()) << c.what;
        }
        EXPECT_EQ(names_under(dir), before) << c.what;
        if (module != nullptr)
            FreeLibrary(module);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
}

TEST(FolderRemoval, TheLauncherStaysWhileAnythingElseDoes) {
    const fs::path dir = lay_out_installation("launcher-last");
    const std::optional<FileIdentity> root = file_identity(dir);
    ASSERT_TRUE(root);
    RemovalPlan plan;
    plan_removal(*root, plan);
    ASSERT_FALSE(plan.blocked);
    // Something the plan cannot delete after all: a file put into a planned folder after the
    // check, so that the folder is not empty when its turn comes.
    test_support::write_bytes(dir / L"launcher_assets" / L"late.txt", test_support::bytes_of("x"));
    // `launcher_assets` cannot be removed with `late.txt` in it, which makes at least one failure.
    // The exact count is left open, so the test does not settle whether the launcher that was held
    // back is counted too.
    EXPECT_GE(carry_out_removal(plan), 1u);
    EXPECT_TRUE(fs::exists(dir / L"launcher_assets" / L"late.txt"));
    // The launcher's turn comes last, and it is kept once something before it has failed. The
    // folder then still counts as an installation, since `holds_installation` looks for the
    // launcher, and the uninstall can be started again.
    EXPECT_TRUE(fs::exists(dir / L"OrvelundLauncher.exe"));
    EXPECT_TRUE(fs::exists(dir / L"UninstallOrvelund.exe"));
    // Shows that the removal did get under way: what could be deleted is gone, and only the
    // launcher was kept back on purpose.
    EXPECT_FALSE(fs::exists(dir / L"a.dll"));
}

// Read-only files and folders of the installation go like the others; a plan not carried
// out puts the attribute back.
TEST(FolderRemoval, ReadOnlyIsNoReasonToStay) {
    const fs::path dir = lay_out_installation("read-only");
    ASSERT_TRUE(SetFileAttributesW((dir / L"a.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    // A folder is marked as well as a file, because the attribute can stand in the way of deleting
    // either.
    ASSERT_TRUE(
        SetFileAttributesW((dir / L"launcher_assets" / L"fonts").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::optional<FileIdentity> root = file_identity(dir);
    ASSERT_TRUE(root);
    {
        // This plan is made and dropped without `carry_out_removal`; the end of its block is what
        // undoes the change to the attributes.
        RemovalPlan plan;
        plan_removal(*root, plan);
        EXPECT_FALSE(plan.blocked) << orvelund_path(plan.blocked_path);
    } // not carried out
    EXPECT_NE(GetFileAttributesW((dir / L"a.dll").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    RemovalPlan plan;
    // A second plan on the same folder must succeed, which also shows that the dropped one no
    // longer holds the files.
    plan_removal(*root, plan);
    ASSERT_FALSE(plan.blocked);
    EXPECT_EQ(carry_out_removal(plan), 0u);
    EXPECT_EQ(names_under(dir), std::vector<std::wstring>{L"UninstallOrvelund.exe"});
}

} // namespace
