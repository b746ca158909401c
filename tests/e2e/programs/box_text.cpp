// Test tool: prints the text of each visible message box whose caption is the argument, one
// line per box (UTF-8), so that the end-to-end tests can read what a box says.
#include <windows.h>

#include <string>

namespace {

// Passed by pointer through EnumWindows: caption is what visit looks for, out collects one line
// per matching box.
struct Search {
    std::wstring caption;
    std::wstring out;
};

std::wstring text_of(HWND window) {
    wchar_t buffer[4096];
    const int length = GetWindowTextW(window, buffer, 4096);
    // A length of 0 stands for no text as well as for failure, and both give an empty string. Text
    // beyond 4095 characters is cut.
    return std::wstring(buffer, length > 0 ? length : 0);
}

BOOL CALLBACK add_static_text(HWND child, LPARAM param) {
    wchar_t class_name[64];
    GetClassNameW(child, class_name, 64);
    const std::wstring text = text_of(child);
    // Here param is the line string owned by visit, not the Search. Several static texts in one
    // box are joined without a separator.
    if (lstrcmpiW(class_name, L"Static") == 0 && !text.empty())
        reinterpret_cast<std::wstring*>(param)->append(text);
    return TRUE;
}

BOOL CALLBACK visit(HWND window, LPARAM param) {
    Search& search = *reinterpret_cast<Search*>(param);
    wchar_t class_name[64];
    GetClassNameW(window, class_name, 64);
    // #32770 is the system's window class for dialogs, message boxes included. The caption must
    // match exactly, case included.
    if (IsWindowVisible(window) && lstrcmpW(class_name, L"#32770") == 0 &&
        text_of(window) == search.caption) {
        std::wstring line;
        EnumChildWindows(window, add_static_text, reinterpret_cast<LPARAM>(&line));
        search.out += line + L"\n";
    }
    // Going on after a match lets several boxes with the same caption each add their line.
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    Search search{argv[1], {}};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    // With no matching box the text is empty, and the exit code is still 0.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, search.out.data(), static_cast<int>(search.out.size()),
                            nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, search.out.data(), static_cast<int>(search.out.size()),
                        bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
    return 0;
}
