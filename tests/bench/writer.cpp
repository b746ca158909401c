// The benchmark's bare writer: the files of a payload written from memory by the plainest
// single-threaded loop (folders first, then CreateFileW / WriteFile / CloseHandle per file),
// after the same start as the floor program. What an installation of those files cannot do
// faster on this system.
//
//   bench_writer.exe <listing> <folder>
//
// The listing (made by bench.py) holds one line per folder "D <relative path>", parents
// first, then one line per file "F <size> <relative path>", UTF-8, '\' separated. Every
// file is new: the folder must not exist.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

bool read_file(const wchar_t* path, std::string& out) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD done = 0;
        ok = ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &done, nullptr) &&
             done == out.size();
    }
    CloseHandle(file);
    return ok;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The floor program's start.
    GetSystemMetrics(SM_CXSCREEN);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PWSTR known = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
    CoTaskMemFree(known);

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string listing;
    if (argv == nullptr || count != 3 || !read_file(argv[1], listing))
        return 2;
    const std::wstring top = argv[2];
    LocalFree(argv);

    struct File {
        std::wstring path;
        std::size_t size;
    };
    std::vector<std::wstring> folders{top};
    std::vector<File> files;
    std::size_t largest = 0;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(at, end - at);
        at = end + 1;
        if (line.size() > 2 && line[0] == 'D') {
            folders.push_back(top + L"\\" + wide(line.substr(2)));
        } else if (line.size() > 2 && line[0] == 'F') {
            const std::size_t space = line.find(' ', 2);
            const std::size_t size = std::stoull(line.substr(2, space - 2));
            files.push_back({top + L"\\" + wide(line.substr(space + 1)), size});
            if (size > largest)
                largest = size;
        }
    }
    const std::vector<unsigned char> bytes(largest, 0x5a);

    for (const std::wstring& folder : folders)
        if (!CreateDirectoryW(folder.c_str(), nullptr))
            return 1;
    for (const File& f : files) {
        const HANDLE file = CreateFileW(f.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        DWORD done = 0;
        const bool written =
            f.size == 0 ||
            (WriteFile(file, bytes.data(), static_cast<DWORD>(f.size), &done, nullptr) &&
             done == f.size);
        if (!CloseHandle(file) || !written)
            return 1;
    }
    CoUninitialize();
    return 0;
}
