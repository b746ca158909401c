// What an uninstall does, from made-up facts: its boxes, its removals, its deferred command.
#include "../../../install/own_names.h"
#include "../../../uninstall/uninstall_decision.h"
#include "../../../uninstall/uninstall_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Feeds made-up facts to the decisions of an uninstall and compares the answers, so a whole run
// can be checked without a real folder, lock or registration. The decisions follow one another as
// in a run: opening_box, decide_start, decide_after_removal, decide_ending, decide_closing and,
// when a rename is due, decide_finish. The tests are mostly tables whose rows hold the facts first
// and the expected answers after them. Checks use EXPECT, so a failing row is reported and the
// later rows still run. The constants here are shared by the tests and not changed.
const std::wstring folder = L"C:\\Games\\Orvelund";
const ListedEntry uninstaller{L"UninstallOrvelund.exe", false, false};
const ListedEntry launcher{L"OrvelundLauncher.exe", false, false};
// The first flag marks a directory, which makes this the one shared entry that is not a file.
const ListedEntry saves{L"saves", true, false};
const ListedEntry notes{L"notes.txt", false, false};

TEST(UninstallBoxes, TextsCaptionsAndIcons) {
    struct Case {
        Box box;
        std::wstring text;
        std::wstring caption;
        bool warning;
    };
    // Spelled out in full, so a change of wording or of where the folder goes fails here. The
    // folder stands inside the sentence, before the full stop: "... aplanke: C:\Games\Orvelund.
    // Ištrinkite juos patys."
    const std::wstring partly = L"Orvelund pašalintas, tačiau dalis failų liko aplanke: " + folder +
                                L". Ištrinkite juos patys.";
    // The first four rows take their text from uninstall_text, so they check which text belongs to
    // which box and not its wording. The last two pin the wording itself. Only done is expected
    // without the warning icon.
    const Case cases[] = {
        {Box::installing, uninstall_text::installing_text, uninstall_text::confirm_caption, true},
        {Box::uninstalling, uninstall_text::uninstalling_text, uninstall_text::confirm_caption,
         true},
        {Box::not_installation, uninstall_text::not_installation_text + folder,
         uninstall_text::confirm_caption, true},
        {Box::in_use, uninstall_text::in_use_text, uninstall_text::confirm_caption, true},
        {Box::done, L"Orvelund sėkmingai pašalintas.", L"Orvelund", false},
        {Box::partly_done, partly, L"Orvelund", true},
    };
    for (const Case& c : cases) {
        const Message message = message_of(c.box, folder);
        EXPECT_EQ(message.text, c.text) << static_cast<int>(c.box);
        // Wrapping the caption in std::wstring compares characters, even if the caption is held as
        // a raw pointer.
        EXPECT_EQ(std::wstring(message.caption), c.caption) << static_cast<int>(c.box);
        EXPECT_EQ(message.warning, c.warning) << static_cast<int>(c.box);
    }
}

// Before the question, and after it before anything is removed.
TEST(UninstallDecision, RefusedBeforeAnythingIsRemoved) {
    EXPECT_EQ(opening_box(LockHolder::nobody), Box::none); // the question is asked
    // Another holder of the lock ends the uninstall before the question, and the box tells which
    // kind of holder it is.
    EXPECT_EQ(opening_box(LockHolder::installation), Box::installing);
    EXPECT_EQ(opening_box(LockHolder::uninstall), Box::uninstalling);

    using V = InstallationVerdict;
    using S = RemovalScope;
    struct Case {
        const char* what;
        V verdict;
        bool owned;
        S scope;
        bool product_files_only;
        Box refusal;
    };
    // Ownership changes the answer only for a plain installation, where it widens the scope from
    // the product's files to the whole tree. A protected folder gets the same answer with owned
    // true or false. Three refused rows pass owned as true to show that a record alone does not
    // permit removal. Each refusal comes with the scope nothing.
    const Case cases[] = {
        {"a folder the product owns: all of it", V::installation, true, S::whole_tree, false,
         Box::none},
        {"an adopted folder: only the product's files", V::installation, false, S::product_files,
         true, Box::none},
        {"a protected folder: its files, never the folder", V::protected_folder, false,
         S::product_files_keep_folder, true, Box::none},
        {"a protected folder a record names", V::protected_folder, true,
         S::product_files_keep_folder, true, Box::none},
        {"not an installation", V::not_an_installation, false, S::nothing, false,
         Box::not_installation},
        {"started from elsewhere", V::not_its_folder, true, S::nothing, false,
         Box::not_installation},
        {"a folder that cannot be identified", V::unknown_folder, true, S::nothing, false,
         Box::not_installation},
        {"a folder that cannot be listed", V::unreadable, true, S::nothing, false,
         Box::not_installation},
    };
    for (const Case& c : cases) {
        const Start start = decide_start(c.verdict, c.owned);
        EXPECT_EQ(start.scope, c.scope) << c.what;
        EXPECT_EQ(start.product_files_only, c.product_files_only) << c.what;
        EXPECT_EQ(start.refusal, c.refusal) << c.what;
    }
}

TEST(UninstallDecision, AfterTheRemoval) {
    using S = RemovalScope;
    using Left = std::optional<std::vector<ListedEntry>>;
    struct Case {
        const char* what;
        S scope;
        bool blocked;
        // An empty optional means the folder could not be listed, which differs from a listing
        // that shows little or nothing.
        Left left;
        Box refusal;
        bool remove_shortcuts;
        bool ask_emptiness;
    };
    // Shortcuts go only when the removal was not blocked, the listing is known and the launcher is
    // not in it. Emptiness is asked only when, besides that, the uninstaller is the sole entry
    // left and the scope lets the folder go. With uninstaller and saves left, for example, the
    // shortcuts go but the question about emptiness has no point.
    const Case cases[] = {
        {"in use: nothing changed, nothing more done", S::whole_tree, true, Left{{uninstaller}},
         Box::in_use, false, false},
        {"its own folder emptied", S::whole_tree, false, Left{{uninstaller}}, Box::none, true,
         true},
        {"an adopted folder emptied", S::product_files, false, Left{{uninstaller}}, Box::none, true,
         true},
        {"an adopted folder with the user's files", S::product_files, false,
         Left{{uninstaller, saves}}, Box::none, true, false},
        {"a protected folder: never asked if empty", S::product_files_keep_folder, false,
         Left{{uninstaller}}, Box::none, true, false},
        {"the launcher stayed: its shortcuts stay", S::whole_tree, false,
         Left{{uninstaller, launcher, notes}}, Box::none, false, false},
        {"the folder cannot be listed after", S::whole_tree, false, std::nullopt, Box::none, false,
         false},
    };
    for (const Case& c : cases) {
        RemovalFacts facts;
        facts.scope = c.scope;
        facts.blocked = c.blocked;
        // In the row where the launcher stayed this is true although the listing still names the
        // launcher, so the shortcuts are kept there because of the listing alone.
        facts.ours_gone = !c.blocked;
        facts.left = c.left;
        const AfterRemoval after = decide_after_removal(facts);
        EXPECT_EQ(after.refusal, c.refusal) << c.what;
        EXPECT_EQ(after.remove_shortcuts, c.remove_shortcuts) << c.what;
        EXPECT_EQ(after.ask_emptiness, c.ask_emptiness) << c.what;
    }
}

// The end of an uninstall that removed what it could: the deferred command, the box, the
// rename of its copy and what follows it, from what was left and what the system allowed.
TEST(UninstallDecision, EndingFromWhatWasLeft) {
    using S = RemovalScope;
    using E = Emptiness;
    using Left = std::optional<std::vector<ListedEntry>>;
    // What the deferred command line is expected to mention; the test looks for these parts and
    // does not compare the whole line.
    enum class Command { none, copy_only, copy_and_folder };
    struct Case {
        const char* what;
        S scope;
        bool ours_gone;
        Left left;
        E emptiness;
        std::wstring folder;
        bool long_form_taken;
        bool system_holds; // the command could be held
        // Result of the rename, passed to decide_finish. It has no effect in rows where no rename
        // is due.
        bool renamed;
        // expected
        Command command;
        // The box expected from decide_closing, shown before the rename; after_rename is the one
        // decide_finish may add later.
        Box box;
        bool rename;
        bool hand_over;
        bool restore_registration; // put back: the rename failed after it went
        Box after_rename;
    };
    // Together with the loop this fills every name the search may try. It starts at 500 because
    // the facts below use process id 500; with three tries, the names for 500, 501 and 502 would
    // be taken.
    std::vector<ListedEntry> every_name_taken{uninstaller};
    for (unsigned long step = 0; step < retired_name_tries; ++step)
        every_name_taken.push_back({retired_uninstaller_name(500 + step), false, false});
    // 303 characters, beyond the classic Windows path limit of 260.
    const std::wstring long_folder = L"C:\\" + std::wstring(300, L'g');
    // The two adopted rows that list uninstaller and saves differ only in ours_gone: true gives a
    // command, false gives none. The folder ending in a percent sign gets no command, as the
    // command interpreter expands percent signs even inside quotes. In the last row the box
    // already said done when the rename fails, so the registration is put back and a second box
    // corrects the first.
    const Case cases[] = {
        {"its own folder emptied", S::whole_tree, true, Left{{uninstaller}}, E::empty, folder, true,
         true, true, Command::copy_and_folder, Box::done, true, true, false, Box::none},
        {"emptiness not asked: the listing stands", S::whole_tree, true, Left{{uninstaller}},
         E::unknown, folder, true, true, true, Command::copy_and_folder, Box::done, true, true,
         false, Box::none},
        {"an entry the listing did not show", S::whole_tree, true, Left{{uninstaller}},
         E::not_empty, folder, true, true, true, Command::none, Box::partly_done, false, false,
         false, Box::none},
        {"its own folder partly removed", S::whole_tree, false, Left{{uninstaller, notes}},
         E::unknown, folder, true, true, true, Command::none, Box::partly_done, false, false, false,
         Box::none},
        {"the folder cannot be listed after", S::whole_tree, true, std::nullopt, E::unknown, folder,
         true, true, true, Command::none, Box::partly_done, false, false, false, Box::none},
        {"an adopted folder emptied", S::product_files, true, Left{{uninstaller}}, E::empty, folder,
         true, true, true, Command::copy_and_folder, Box::done, true, true, false, Box::none},
        {"an adopted folder with the user's files", S::product_files, true,
         Left{{uninstaller, saves}}, E::unknown, folder, true, true, true, Command::copy_and_folder,
         Box::partly_done, true, true, false, Box::none},
        {"an adopted folder whose launcher stayed", S::product_files, false,
         Left{{uninstaller, launcher}}, E::unknown, folder, true, true, true, Command::none,
         Box::partly_done, false, false, false, Box::none},
        {"an adopted folder with an entry left alone", S::product_files, false,
         Left{{uninstaller, saves}}, E::unknown, folder, true, true, true, Command::none,
         Box::partly_done, false, false, false, Box::none},
        {"a protected folder: the copy only", S::product_files_keep_folder, true,
         Left{{uninstaller}}, E::unknown, folder, true, true, true, Command::copy_only,
         Box::partly_done, true, true, false, Box::none},
        {"no command fits: a folder not to be quoted", S::whole_tree, true, Left{{uninstaller}},
         E::empty, L"C:\\Games\\100%", true, true, true, Command::none, Box::partly_done, false,
         false, false, Box::none},
        {"no command fits: a long folder the interpreter cannot take", S::whole_tree, true,
         Left{{uninstaller}}, E::empty, long_folder, false, true, true, Command::none,
         Box::partly_done, false, false, false, Box::none},
        {"no retired name free", S::whole_tree, true, Left{every_name_taken}, E::unknown, folder,
         true, true, true, Command::none, Box::partly_done, false, false, false, Box::none},
        {"the command cannot be held", S::whole_tree, true, Left{{uninstaller}}, E::empty, folder,
         true, false, true, Command::copy_and_folder, Box::partly_done, false, false, false,
         Box::none},
        {"the name taken while the box was open", S::whole_tree, true, Left{{uninstaller}},
         E::empty, folder, true, true, false, Command::copy_and_folder, Box::done, true, false,
         true, Box::partly_done},
    };
    for (const Case& c : cases) {
        EndingFacts facts;
        facts.removal.scope = c.scope;
        facts.removal.ours_gone = c.ours_gone;
        facts.removal.left = c.left;
        facts.emptiness = c.emptiness;
        facts.process_id = 500;
        facts.folder = c.folder;
        facts.long_form_taken = c.long_form_taken;
        const Ending ending = decide_ending(facts);

        // The number is the process id given above. It holds for each row that expects a command,
        // since none of them lists that name as taken.
        const std::wstring copy = c.folder + L"\\UninstallOrvelund-500.exe";
        switch (c.command) {
        case Command::none:
            EXPECT_EQ(ending.command_line, L"") << c.what;
            break;
        case Command::copy_only:
            EXPECT_NE(ending.command_line.find(copy), std::wstring::npos) << c.what;
            // The word must be absent from the whole line, so a row's folder path must not contain
            // it either.
            EXPECT_EQ(ending.command_line.find(L"rmdir"), std::wstring::npos) << c.what;
            break;
        case Command::copy_and_folder:
            EXPECT_NE(ending.command_line.find(copy), std::wstring::npos) << c.what;
            // The quoted folder must follow rmdir directly, as in rmdir "C:\Games\Orvelund"; a
            // switch placed between them would fail this check. Without /s, rmdir refuses a folder
            // that still holds something, which is why the row with saves can expect this command
            // and still the box partly_done.
            EXPECT_NE(ending.command_line.find(L"rmdir \"" + c.folder + L"\""), std::wstring::npos)
                << c.what;
            break;
        }
        if (c.command != Command::none) {
            EXPECT_EQ(ending.copy_name, L"UninstallOrvelund-500.exe") << c.what;
        }

        // The flow holds a command only when there is one.
        const Closing closing =
            decide_closing(ending, !ending.command_line.empty() && c.system_holds);
        EXPECT_EQ(closing.box, c.box) << c.what;
        EXPECT_EQ(closing.rename, c.rename) << c.what;
        // Without a rename there is nothing to finish, so hand_over, restore_registration and
        // after_rename are not compared for such rows.
        if (!closing.rename)
            continue;
        const Finish finish = decide_finish(c.renamed);
        EXPECT_EQ(finish.hand_over, c.hand_over) << c.what;
        EXPECT_EQ(finish.restore_registration, c.restore_registration) << c.what;
        EXPECT_EQ(finish.box, c.after_rename) << c.what;
    }
}

// The copy's name is chosen before any box: one the folder does not already hold.
TEST(UninstallDecision, CopyNameFreeInTheFolder) {
    EndingFacts facts;
    facts.removal.scope = RemovalScope::whole_tree;
    facts.removal.ours_gone = true;
    // The taken name is in lower case and belongs to a directory. It must still count, because
    // Windows ignores case in names and a file cannot share a name with a directory, so the search
    // moves from 500 to 501.
    facts.removal.left =
        std::vector<ListedEntry>{uninstaller, {L"uninstallorvelund-500.exe", true, false}};
    facts.emptiness = Emptiness::not_empty; // the folder with the user's folder stays
    facts.process_id = 500;
    facts.folder = folder;
    const Ending ending = decide_ending(facts);
    EXPECT_EQ(ending.copy_name, L"UninstallOrvelund-501.exe");
    EXPECT_FALSE(ending.folder_goes);
}

} // namespace
