#include "held_command.h"

bool command_is_held(const HoldFacts& facts) {
    return facts.created && facts.in_job && facts.ends_with_holder;
}

HandOver hand_over_step(bool limit_lifted) {
    return limit_lifted ? HandOver::resume : HandOver::start_again;
}

namespace {

void close_all(HeldCommand& command) {
    for (HANDLE* handle : {&command.thread, &command.process, &command.job}) {
        if (*handle != nullptr)
            CloseHandle(*handle);
        *handle = nullptr;
    }
}

// Sets the job's limit flags; true when the system took them.
bool set_job_limits(HANDLE job, DWORD flags) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = flags;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof(limits)) != FALSE;
}

bool start_process(const std::wstring& line, DWORD flags, PROCESS_INFORMATION& process) {
    std::wstring writable = line; // CreateProcessW may write into its command line
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | flags, nullptr, L"C:\\", &startup, &process) != FALSE;
}

} // namespace

HeldCommand hold_command(const std::wstring& line) {
    HeldCommand command;
    command.line = line;
    HoldFacts facts;
    command.job = CreateJobObjectW(nullptr, nullptr);
    facts.ends_with_holder =
        command.job != nullptr && set_job_limits(command.job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                                  JOB_OBJECT_LIMIT_BREAKAWAY_OK);
    // This process joins the job first: the command is then in it from its creation.
    const bool joined = facts.ends_with_holder &&
                        AssignProcessToJobObject(command.job, GetCurrentProcess()) != FALSE;
    PROCESS_INFORMATION process{};
    facts.created = joined && start_process(line, CREATE_SUSPENDED, process);
    if (facts.created) {
        command.process = process.hProcess;
        command.thread = process.hThread;
        BOOL in_job = FALSE;
        facts.in_job = IsProcessInJob(command.process, command.job, &in_job) != FALSE && in_job;
    }
    if (!command_is_held(facts)) {
        end_held(command);
        command.line.clear();
    }
    return command;
}

bool hand_over(HeldCommand& command) {
    if (command.process == nullptr)
        return false;
    // Resumed first, then the limit lifted: there is no moment when the command is suspended
    // and would not end with this process.
    if (ResumeThread(command.thread) == static_cast<DWORD>(-1)) {
        end_held(command);
        return false;
    }
    const bool lifted = set_job_limits(command.job, 0);
    bool started = true;
    if (hand_over_step(lifted) == HandOver::start_again) {
        PROCESS_INFORMATION process{};
        started = start_process(command.line, CREATE_BREAKAWAY_FROM_JOB, process);
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        // The job's handle is left to the end of this process, which is in the job: closing
        // it under its limit now would end this process before its last steps. The resumed
        // command ends with it, in its pause.
        command.job = nullptr;
    }
    close_all(command);
    return started;
}

void end_held(HeldCommand& command) {
    if (command.process != nullptr)
        TerminateProcess(command.process, 1);
    // This process is in the job too: closing the job's handle under its limit would end it.
    if (command.job != nullptr)
        set_job_limits(command.job, 0);
    close_all(command);
}
