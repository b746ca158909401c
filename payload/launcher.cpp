// Demo OrvelundLauncher.exe: a small window titled "Orvelund Launcher".
// With ORVELUND_LAUNCH_RECORD naming a file, it records how it was started (working folder
// on the first line, full command line on the second, UTF-8) and exits at once.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    // WideCharToMultiByte treats a zero input length as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so the size counts no
    // terminator: "ė" is one wchar_t but gives 2 bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// True means that the variable named a file, not that the file was written: a failed CreateFileW
// still returns true, and the program exits without a window.
bool write_launch_record() {
    wchar_t record[32768];
    const DWORD length = GetEnvironmentVariableW(L"ORVELUND_LAUNCH_RECORD", record, 32768);
    // Zero means unset or empty. A value that does not fit returns the size it needs, terminator
    // included, so 32767 characters is the longest accepted.
    if (length == 0 || length >= 32768)
        return false;
    wchar_t cwd[32768];
    const DWORD cwd_length = GetCurrentDirectoryW(32768, cwd);
    const std::string text =
        utf8(std::wstring(cwd, cwd_length)) + "\n" + utf8(GetCommandLineW()) + "\n";
    HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    return true;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // DefWindowProcW destroys the window on WM_CLOSE; the quit message posted here then ends the
    // loop in wWinMain. Without it the process would outlive its window.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
    // Runs before any window exists, so a recorded start shows nothing on screen.
    if (write_launch_record())
        return 0;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(9, 11, 19));
    wc.lpszClassName = L"OrvelundLauncherDemo";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Orvelund Launcher", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 960, 600, nullptr, nullptr,
                                  instance, nullptr);
    ShowWindow(window, show_command);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; comparing with > 0 stops on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
