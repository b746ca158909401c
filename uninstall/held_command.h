// The deferred removal's process, held until the uninstaller lets it run. The uninstaller
// first puts itself into a job object that ends every process in it when the job's last
// handle closes, and then creates the command suspended: a child is in its parent's job from
// its first moment, so an uninstaller that ends before it hands the command over (killed,
// logged off, crashed) takes the command with it instead of leaving a suspended interpreter
// for the rest of the session, however early it is ended. Handing over resumes the command
// and then lifts that limit, so that the command outlives the uninstaller as it must; every
// other way out lifts it too before the job's handle is closed, since the uninstaller itself
// is in the job.
#pragma once

#include <windows.h>

#include <string>

// What the system allowed when the command was made: whether the job was told to end its
// processes when its last handle closes, and whether the process could be created
// (suspended) and is in that job (the uninstaller could join the job: on Windows before 8 a
// process already in another job cannot).
struct HoldFacts {
    bool created = false;
    bool in_job = false;
    bool ends_with_holder = false;
};

// True when the command may wait, suspended, while the uninstaller tells its outcome: only
// a command that cannot outlive the uninstaller. Any other is ended at once and the
// uninstaller tells that the folder stays.
bool command_is_held(const HoldFacts& facts);

// How a held command is handed over once the box is closed: it is resumed, and the job's
// limit lifted so that it outlives the uninstaller; when the limit cannot be lifted it would
// be ended with the uninstaller a moment later, in its pause, so the same command is started
// again, running at once and outside the job (it may break away from it).
enum class HandOver { resume, start_again };
HandOver hand_over_step(bool limit_lifted);

struct HeldCommand {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    HANDLE job = nullptr;
    HANDLE passed = nullptr; // the one handle the command is given (not owned here)
    std::wstring line;
};

// The command interpreter with `line`, windowless, in "C:\", held (command_is_held). All
// handles null when it cannot be held; nothing of it is left running then. The command
// inherits `passed` (when not null) and nothing else: the object it names lives on for as
// long as the command runs (the uninstall marker, which tells an installation that the
// removal is still to run).
HeldCommand hold_command(const std::wstring& line, HANDLE passed = nullptr);

// Lets the held command run (hand_over_step) and closes every handle of it; false when it
// could not be started after all.
bool hand_over(HeldCommand& command);

// Ends the held command without letting it run, and closes every handle of it.
void end_held(HeldCommand& command);
