// Where an installation's time goes, phase by phase. Measured only in a build that defines
// ORVELUND_PHASE_TIMES (the benchmark's installers); in every other build a PhaseTimer is an
// empty object and write_phase_times does nothing.
#pragma once

enum class InstallPhase {
    planning,      // the folder decision and the checks before the first write
    folders,       // creating the installation folder and the entries' folders
    inflating,     // inflating entries into the buffer
    creating,      // opening (creating or replacing) each file
    writing,       // writing its bytes
    closing,       // closing it
    uninstaller,   // the uninstaller copy
    com_start,     // COM on the installation's thread, for the shortcuts
    known_folders, // the shortcut folders' look-ups
    link_objects,  // the shell-link object and its properties
    link_saves,    // saving each shortcut file
    registry,      // the uninstall registration record
    whole,         // the whole installation call
    count
};

#ifdef ORVELUND_PHASE_TIMES

// Adds the time from its construction to its destruction to its phase.
class PhaseTimer {
  public:
    explicit PhaseTimer(InstallPhase phase);
    ~PhaseTimer();
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

  private:
    InstallPhase phase_;
    long long start_;
};

// Appends one line "phase=seconds ..." of the times so far to the file named by the
// environment variable ORVELUND_PHASE_TIMES_FILE, when it is set.
void write_phase_times();

#else

class PhaseTimer {
  public:
    explicit PhaseTimer(InstallPhase) {}
};

inline void write_phase_times() {}

#endif
