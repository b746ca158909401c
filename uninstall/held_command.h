// The deferred removal's process, held until the uninstaller lets it run. It is created
// suspended inside a job object that ends it when the job's last handle closes: an
// uninstaller that ends before it hands the command over (killed, logged off, crashed)
// takes the command with it instead of leaving a suspended interpreter for the rest of the
// session. Handing over lifts that limit first and then resumes the command, which then
// outlives the uninstaller as it must.
#pragma once

#include <windows.h>

#include <string>

// What the system allowed when the command was made: whether the process could be created
// (suspended), put into the job, and the job told to end it when the uninstaller ends.
struct HoldFacts {
    bool created = false;
    bool in_job = false;
    bool ends_with_holder = false;
};

// True when the command may wait, suspended, while the uninstaller tells its outcome: only
// a command that cannot outlive the uninstaller. Any other is ended at once and the
// uninstaller tells that the folder stays.
bool command_is_held(const HoldFacts& facts);

// How a held command is handed over once the box is closed: resumed when its job no longer
// ends it with the uninstaller; otherwise (the limit could not be lifted) resuming it would
// have it ended with the uninstaller a moment later, so it is ended and the same command
// started again, running at once and outside any job of ours.
enum class HandOver { resume, start_again };
HandOver hand_over_step(bool limit_lifted);

struct HeldCommand {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    HANDLE job = nullptr;
    std::wstring line;
};

// The command interpreter with `line`, windowless, in "C:\", held (command_is_held). All
// handles null when it cannot be held; nothing of it is left running then.
HeldCommand hold_command(const std::wstring& line);

// Lets the held command run (hand_over_step) and closes every handle of it; false when it
// could not be started after all.
bool hand_over(HeldCommand& command);

// Ends the held command without letting it run, and closes every handle of it.
void end_held(HeldCommand& command);
