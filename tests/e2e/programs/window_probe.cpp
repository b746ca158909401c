// Test tool: what the window system says about top-level windows, for the end-to-end tests.
//   window_probe foreground      the class and title of the foreground window
//   window_probe list <title>    one line per top-level window with that title: its class,
//                                then "visible" or "hidden", then "minimised" when it is
// Output in UTF-8, fields separated by tabs.
#include <windows.h>

#include <string>

namespace {

std::wstring text_of(HWND window) {
    wchar_t buffer[512];
    const int length = GetWindowTextW(window, buffer, 512);
    return std::wstring(buffer, length > 0 ? length : 0);
}

std::wstring class_of(HWND window) {
    wchar_t buffer[256];
    const int length = GetClassNameW(window, buffer, 256);
    return std::wstring(buffer, length > 0 ? length : 0);
}

struct Listing {
    std::wstring title;
    std::wstring out;
};

BOOL CALLBACK visit(HWND window, LPARAM param) {
    Listing& listing = *reinterpret_cast<Listing*>(param);
    if (text_of(window) == listing.title) {
        listing.out += class_of(window) + (IsWindowVisible(window) ? L"\tvisible" : L"\thidden") +
                       (IsIconic(window) ? L"\tminimised" : L"") + L"\n";
    }
    return TRUE;
}

void print(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && lstrcmpW(argv[1], L"foreground") == 0) {
        HWND window = GetForegroundWindow();
        if (window != nullptr)
            print(class_of(window) + L"\t" + text_of(window) + L"\n");
        return 0;
    }
    if (argc == 3 && lstrcmpW(argv[1], L"list") == 0) {
        Listing listing{argv[2], {}};
        EnumWindows(visit, reinterpret_cast<LPARAM>(&listing));
        print(listing.out);
        return 0;
    }
    return 2;
}
