// Test tool: answers questions about the registry, one a line on its standard input, for as
// long as the test runs, so that a test's many looks at the registration cost no program
// start each (reg.exe takes a Wine process start, about 70 ms, per look). UTF-8, tabs
// between fields:
//   query<TAB><key>   ->  "missing" | one "value<TAB><name><TAB><type><TAB><data>" a value,
//                          then "end"; the data as reg.exe prints it (REG_DWORD as 0x1f)
//   delete<TAB><key>  ->  "deleted" | "missing", then "end"
//   anything else     ->  "error<TAB><what>", then "end"
// Keys begin with HKCU\ or HKLM\.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

void say(const std::string& line) {
    fwrite(line.data(), 1, line.size(), stdout);
    fputc('\n', stdout);
}

// The root and the path below it of "HKCU\..." or "HKLM\...".
bool split_key(const std::wstring& key, HKEY& root, std::wstring& path) {
    const std::wstring head = key.substr(0, 5);
    if (lstrcmpiW(head.c_str(), L"HKCU\\") == 0)
        root = HKEY_CURRENT_USER;
    else if (lstrcmpiW(head.c_str(), L"HKLM\\") == 0)
        root = HKEY_LOCAL_MACHINE;
    else
        return false;
    path = key.substr(5);
    return true;
}

const char* type_name(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_QWORD:
        return "REG_QWORD";
    case REG_BINARY:
        return "REG_BINARY";
    default:
        return "REG_NONE";
    }
}

std::string data_text(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    char number[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        std::string out = utf8(text);
        if (type == REG_MULTI_SZ) { // its strings joined by \0, as reg.exe shows them
            std::string joined;
            for (char c : out)
                joined += c == '\0' ? std::string("\\0") : std::string(1, c);
            out = joined;
        }
        return out;
    }
    case REG_DWORD:
        if (size < 4)
            return {};
        snprintf(number, sizeof(number), "0x%lx",
                 static_cast<unsigned long>(*reinterpret_cast<const DWORD*>(data.data())));
        return number;
    case REG_QWORD:
        if (size < 8)
            return {};
        snprintf(number, sizeof(number), "0x%llx",
                 static_cast<unsigned long long>(*reinterpret_cast<const ULONGLONG*>(data.data())));
        return number;
    default: {
        std::string out;
        for (DWORD i = 0; i < size; ++i) {
            snprintf(number, sizeof(number), "%02X", data[i]);
            out += number;
        }
        return out;
    }
    }
}

void query(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        say("missing");
        return;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD name_length = 16384;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueW(key, index, name, &name_length, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size + sizeof(wchar_t));
        name_length = 16384;
        if (RegEnumValueW(key, index, name, &name_length, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            break;
        const std::string shown = name_length == 0 ? "(Default)" : utf8(name);
        say("value\t" + shown + "\t" + type_name(type) + "\t" + data_text(type, data, size));
    }
    RegCloseKey(key);
}

void remove(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        say("missing");
        return;
    }
    RegCloseKey(key);
    const LSTATUS tree = RegDeleteTreeW(root, path.c_str());
    const LSTATUS self = RegDeleteKeyW(root, path.c_str());
    say(tree == ERROR_SUCCESS && (self == ERROR_SUCCESS || self == ERROR_FILE_NOT_FOUND)
            ? "deleted"
            : "error\tthe key could not be deleted");
}

} // namespace

int wmain() {
    char buffer[65536];
    while (fgets(buffer, sizeof(buffer), stdin) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const size_t tab = line.find('\t');
        const std::string verb = line.substr(0, tab);
        HKEY root = nullptr;
        std::wstring path;
        if (tab == std::string::npos || !split_key(wide(line.substr(tab + 1)), root, path))
            say("error\tnot a question: " + line);
        else if (verb == "query")
            query(root, path);
        else if (verb == "delete")
            remove(root, path);
        else
            say("error\tnot a question: " + line);
        say("end");
        fflush(stdout);
    }
    return 0;
}
