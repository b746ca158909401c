// Test tool: starts something as a user would, and ends with what the start gave.
//   shell_start open <file>      opens the file through the shell (ShellExecuteExW, its
//                                default verb), as a double click on it does; exit 0 when the
//                                shell started a program, else 1 with the shell's error on
//                                stdout.
//   shell_start run <command>    starts the command line (CreateProcessW) and waits for its
//                                end; exit code: the program's. "\uXXXX" in the command stands
//                                for that UTF-16 code unit, so that a test can give a program
//                                text no Unix command line carries (an unpaired surrogate).
//   shell_start link <file> <target> <folder>
//                                writes a shell link to <target>, started in <folder>, by the
//                                full path as it is (IShellLinkW::SetPath), as earlier builds of
//                                the installer wrote their shortcuts; exit 0 when saved.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool is_hex(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

std::wstring unescaped(const std::wstring& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size() && is_hex(text[i + 2]) &&
            is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5])) {
            out += static_cast<wchar_t>(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

int open_file(const wchar_t* file) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = nullptr; // the default verb, a double click's
    info.lpFile = file;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return 0;
    std::printf("the shell did not open it: error %lu, result %lld\n", GetLastError(),
                static_cast<long long>(reinterpret_cast<INT_PTR>(info.hInstApp)));
    return 1;
}

int run(const wchar_t* command) {
    std::wstring line = unescaped(command);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("cannot start it: error %lu\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 125;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int write_link(const wchar_t* file, const wchar_t* target, const wchar_t* folder) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT saved = E_FAIL;
    {
        Microsoft::WRL::ComPtr<IShellLinkW> link;
        Microsoft::WRL::ComPtr<IPersistFile> persist;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(link.GetAddressOf()))) &&
            SUCCEEDED(link->SetPath(target)) && SUCCEEDED(link->SetWorkingDirectory(folder)) &&
            SUCCEEDED(link.As(&persist)))
            saved = persist->Save(file, TRUE);
    }
    CoUninitialize();
    if (SUCCEEDED(saved))
        return 0;
    std::printf("the link was not saved: 0x%08lx\n", static_cast<unsigned long>(saved));
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"open")
        return open_file(argv[2]);
    if (argc == 3 && std::wstring(argv[1]) == L"run")
        return run(argv[2]);
    if (argc == 5 && std::wstring(argv[1]) == L"link")
        return write_link(argv[2], argv[3], argv[4]);
    std::printf("usage: shell_start open <file> | run <command line> | link <file> <target> "
                "<folder>\n");
    return 2;
}
