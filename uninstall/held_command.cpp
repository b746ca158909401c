#include "held_command.h"

#include <vector>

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
    command.passed = nullptr;
}

// Sets the job's limit flags; true when the system took them.
bool set_job_limits(HANDLE job, DWORD flags) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = flags;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof(limits)) != FALSE;
}

// Starts the command; with `passed`, the command inherits an inheritable copy of that handle
// and no other handle of this process (the list of handles to inherit holds that copy only).
// Where the list cannot be made, the command starts inheriting nothing.
bool start_process(const std::wstring& line, DWORD flags, HANDLE passed,
                   PROCESS_INFORMATION& process) {
    std::wstring writable = line; // CreateProcessW may write into its command line
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    HANDLE inheritable = nullptr;
    std::vector<unsigned char> attributes;
    SIZE_T size = 0;
    if (passed != nullptr && DuplicateHandle(GetCurrentProcess(), passed, GetCurrentProcess(),
                                             &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (size != 0 && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inheritable,
                                          sizeof(inheritable), nullptr, nullptr))
                startup.lpAttributeList = list;
            else
                DeleteProcThreadAttributeList(list);
        }
    }
    const bool inherit = startup.lpAttributeList != nullptr;
    if (!inherit)
        startup.StartupInfo.cb = sizeof(STARTUPINFOW);
    const bool started =
        CreateProcessW(nullptr, writable.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                       CREATE_NO_WINDOW | flags | (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0),
                       nullptr, L"C:\\", &startup.StartupInfo, &process) != FALSE;
    if (inherit)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (inheritable != nullptr)
        CloseHandle(inheritable);
    return started;
}

} // namespace

HeldCommand hold_command(const std::wstring& line, HANDLE passed) {
    HeldCommand command;
    command.line = line;
    command.passed = passed;
    HoldFacts facts;
    command.job = CreateJobObjectW(nullptr, nullptr);
    facts.ends_with_holder =
        command.job != nullptr && set_job_limits(command.job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                                  JOB_OBJECT_LIMIT_BREAKAWAY_OK);
    // This process joins the job first: the command is then in it from its creation.
    const bool joined = facts.ends_with_holder &&
                        AssignProcessToJobObject(command.job, GetCurrentProcess()) != FALSE;
    PROCESS_INFORMATION process{};
    facts.created = joined && start_process(line, CREATE_SUSPENDED, passed, process);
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
        started = start_process(command.line, CREATE_BREAKAWAY_FROM_JOB, command.passed, process);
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
