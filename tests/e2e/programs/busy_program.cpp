// Test tool: a program of an installation that is running — it keeps its own file open (as
// a game keeps its files) until it is ended, or for two minutes at most; it says when it
// holds the file (ORVELUND_BUSY_READY).
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    if (length == 0 || length >= 32768)
        return 1;
    HANDLE file =
        CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
    Sleep(120000);
    CloseHandle(file);
    return 0;
}
