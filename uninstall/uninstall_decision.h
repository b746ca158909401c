// What an uninstall does, decided before each of its acts from the facts known by then: which
// box it shows (with which text), what it removes, whether the deferred removal starts. Plain
// functions, one for each point where the uninstaller learns something only by acting (the
// user's answer, the removal carried out, the command held, the copy renamed); run_uninstall
// gathers the facts and carries out what they say, in this order:
//   opening_box -> (the question) -> decide_start -> (the plan) -> decide_after_removal
//   -> decide_ending -> (the command held) -> decide_closing -> (the copy renamed)
//   -> decide_finish
// Nothing here changes anything on disk.
#pragma once

#include "removal_safety.h"

#include "../install/install_lock.h"

#include <optional>
#include <string>
#include <vector>

// The uninstaller's message boxes.
enum class Box {
    none,
    installing,       // another run holds the lock: an installation
    uninstalling,     // ... an uninstall
    not_installation, // the folder is not one it may remove anything of
    in_use,           // an entry cannot be deleted now: nothing has been changed
    done,             // everything has gone (the folder goes with the deferred removal)
    partly_done,      // some of it stays: the user is asked to delete it
};

// A box as it is shown: its text (`folder` where the text names it), its caption, and whether
// it warns (otherwise it informs).
struct Message {
    std::wstring text;
    const wchar_t* caption = nullptr;
    bool warning = true;
};
Message message_of(Box box, const std::wstring& folder);

// Before the question: a run that finds the lock held tells who holds it and does nothing
// else; otherwise (Box::none) it asks.
Box opening_box(LockHolder holder);

// After the answer yes, from what the folder is: how much of it goes, and whether only the
// product's own files (the pack's paths) do. `refusal` is Box::not_installation when nothing
// at all may be removed (not even a shortcut).
struct Start {
    RemovalScope scope = RemovalScope::nothing;
    bool product_files_only = false;
    Box refusal = Box::none;
};
Start decide_start(InstallationVerdict verdict, bool owned);

// What the removal found and left: whether its plan was blocked (nothing was removed then),
// whether every planned entry went and none was left alone, and the folder's top listed after
// it (nothing when it cannot be listed).
struct RemovalFacts {
    RemovalScope scope = RemovalScope::nothing;
    bool blocked = false;
    bool ours_gone = false;
    std::optional<std::vector<ListedEntry>> left;
};

// After the removal: an in-use box (and nothing more) when it was blocked; otherwise whether
// the shortcuts go now (the launcher has gone: before the uninstaller's copy is set aside, so
// that a run stopped then leaves none naming it), and whether the file system is to be asked
// if the folder is empty (only the uninstaller listed, and a folder that may go: never one
// that is to stay, since a run stopped while it is asked would delete it).
struct AfterRemoval {
    Box refusal = Box::none;
    bool remove_shortcuts = false;
    bool ask_emptiness = false;
};
AfterRemoval decide_after_removal(const RemovalFacts& facts);

// Facts of the end of an uninstall: the removal's, what the file system said of the folder's
// emptiness (Emptiness::unknown when not asked), and what the deferred command needs: the
// process id its copy's name starts from, the folder's plain path, and whether the command
// interpreter takes paths in the "\\?\" form.
struct EndingFacts {
    RemovalFacts removal;
    Emptiness emptiness = Emptiness::unknown;
    unsigned long process_id = 0;
    std::wstring folder;
    bool long_form_taken = true;
};

// Whether the folder goes (only the uninstaller is left in it, and it may go), the name its
// copy is to take (chosen before any box: one that nothing in the folder has; empty when none
// is free), and the deferred command that removes that copy (and the folder when it may go).
// The command is empty when the uninstall is not done: a folder of its own must be empty by
// now, elsewhere every file of the product must have gone, whatever else stays. Then the
// registration stays, so that the uninstaller can be run again.
struct Ending {
    bool folder_goes = false;
    std::wstring copy_name;
    std::wstring command_line;
};
Ending decide_ending(const EndingFacts& facts);

// Once the command is held (or not: none to hold, or the system would not hold it): the box
// that tells the outcome, and whether the copy is then renamed to its name. A command not held
// tells that files stay, and nothing more is done.
struct Closing {
    Box box = Box::partly_done;
    bool rename = false;
};
Closing decide_closing(const Ending& ending, bool held);

// Once the box is closed, the registration goes, and then the copy is renamed: a run stopped
// between the two leaves no registration naming an uninstaller gone by its name (what stays
// in the folder is the product's own copy, which the installer takes again). Renamed, the
// command is let run; not renamed (something took the name while the box was open), the
// registration is put back as it was, the command is ended, the uninstaller stays, and a box
// says so.
struct Finish {
    bool hand_over = false;
    bool restore_registration = false;
    Box box = Box::none;
};
Finish decide_finish(bool renamed);
