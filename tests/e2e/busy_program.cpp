// Test tool: a program of an installation that is running — it keeps its own file open (as
// a game keeps its files) until it is ended, or for two minutes at most.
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
    Sleep(120000);
    CloseHandle(file);
    return 0;
}
