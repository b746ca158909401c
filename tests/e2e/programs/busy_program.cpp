// Test tool: a program of an installation that is running — it keeps its own file open (as
// a game keeps its files) until it is ended, or for two minutes at most; it says when it
// holds the file (ORVELUND_BUSY_READY).
//
// busy_program.exe <file> <milliseconds>: keeps that file open instead (as a virus scanner or
// an indexer keeps a file it looks at), for that long, then ends. <file> may end in a
// wildcard pattern ("C:\\G\\UninstallOrvelund-*.exe"): the first file it matches, waited for
// up to 30 s.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// The first file that `pattern` matches, once there is one (30 s at most); empty if none.
std::wstring first_match(const std::wstring& pattern) {
    const std::wstring folder = pattern.substr(0, pattern.find_last_of(L'\\') + 1);
    for (int tries = 0; tries < 3000; ++tries) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return folder + found.cFileName;
        }
        Sleep(10);
    }
    return {};
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    if (length == 0 || length >= 32768)
        return 1;
    std::wstring held = self;
    DWORD hold_ms = 120000;
    if (__argc == 3) {
        held = first_match(__wargv[1]);
        hold_ms = static_cast<DWORD>(std::wcstoul(__wargv[2], nullptr, 10));
    } else if (__argc != 1) {
        return 2;
    }
    HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    // With ORVELUND_BUSY_READY naming a file, that file appears once this one is held open.
    wchar_t ready[32768];
    const DWORD ready_length = GetEnvironmentVariableW(L"ORVELUND_BUSY_READY", ready, 32768);
    if (ready_length > 0 && ready_length < 32768) {
        HANDLE mark = CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (mark != INVALID_HANDLE_VALUE)
            CloseHandle(mark);
    }
    Sleep(hold_ms);
    CloseHandle(file);
    return 0;
}
