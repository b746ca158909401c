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
    // The job first, with its limit: the process is in it from before its first instruction.
    command.job = CreateJobObjectW(nullptr, nullptr);
    facts.ends_with_holder =
        command.job != nullptr && set_job_limits(command.job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE);
    PROCESS_INFORMATION process{};
    facts.created = facts.ends_with_holder && start_process(line, CREATE_SUSPENDED, process);
    if (facts.created) {
        command.process = process.hProcess;
        command.thread = process.hThread;
        facts.in_job = AssignProcessToJobObject(command.job, command.process) != FALSE;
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
    bool started = true;
    switch (hand_over_step(set_job_limits(command.job, 0))) {
    case HandOver::resume:
        started = ResumeThread(command.thread) != static_cast<DWORD>(-1);
        if (!started) // no longer held: it must not stay suspended
            TerminateProcess(command.process, 1);
        break;
    case HandOver::start_again: {
        TerminateProcess(command.process, 1);
        PROCESS_INFORMATION process{};
        started = start_process(command.line, 0, process);
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        break;
    }
    }
    close_all(command);
    return started;
}

void end_held(HeldCommand& command) {
    if (command.process != nullptr)
        TerminateProcess(command.process, 1);
    close_all(command);
}
