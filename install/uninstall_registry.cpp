#include "uninstall_registry.h"

#include "build_settings.h"

#include <windows.h>

#include <string>

namespace {

// REG_SZ data is stored with its terminating zero.
void set_text(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes, not characters: "Orvelund" has 8 characters, so (8 + 1) * 2 = 18 bytes
    // are stored.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void set_number(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

} // namespace

std::uint64_t installed_size_kib(const std::vector<PlannedFile>& files,
                                 std::uint64_t record_bytes) {
    std::uint64_t bytes = record_bytes;
    for (const PlannedFile& file : files)
        if (!file.skipped || file.entry == nullptr)
            bytes += file.new_size;
    return bytes >> 10;
}

std::uint32_t estimated_size_value(std::uint64_t size_kib) {
    // The minimum applies to the full value; only then is it cut to the 32 bits a DWORD holds.
    const std::uint64_t at_least = size_kib < 1024 ? 1024 : size_kib;
    // 500 KiB is stored as 1024, while 4294967301 KiB (2^32 + 5) passes the minimum and is stored
    // as 5.
    return static_cast<std::uint32_t>(at_least & 0xFFFFFFFFu);
}

std::wstring uninstall_command(const std::filesystem::path& uninstaller) {
    // The quotes keep a path with spaces together as one argument.
    return L"\"" + uninstaller.wstring() + L"\" --uninstall";
}

void write_uninstall_registry(const std::filesystem::path& install_dir,
                              const std::filesystem::path& uninstaller,
                              const std::filesystem::path& launcher, std::uint64_t size_kib) {
    HKEY key = nullptr;
    // An existing key is opened with its values intact, so a repeated installation overwrites the
    // values below and leaves others alone.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, uninstall_registry_key, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // Each value is attempted on its own: one that cannot be written does not stop the rest.
    set_text(key, L"DisplayName", L"Orvelund");
    set_text(key, L"Publisher", L"Orvelund");
    set_text(key, L"DisplayVersion", build_settings::display_version);
    set_text(key, L"InstallLocation", install_dir.wstring());
    set_text(key, L"DisplayIcon", launcher.wstring() + L",0");
    set_text(key, L"UninstallString", uninstall_command(uninstaller));
    set_text(key, L"URLInfoAbout", build_settings::product_website_url);
    set_number(key, L"NoModify", 1);
    set_number(key, L"NoRepair", 1);
    set_number(key, L"EstimatedSize", estimated_size_value(size_kib));
    RegCloseKey(key);
}

std::wstring registered_install_location() {
    // Room for 32767 characters and the zero; a longer value makes the call fail and counts as no
    // location.
    std::wstring location(32768, L'\0');
    DWORD bytes = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_registry_key, L"InstallLocation", RRF_RT_REG_SZ,
                     nullptr, location.data(), &bytes) != ERROR_SUCCESS)
        return {};
    // Cuts the buffer at the first zero; otherwise the result would keep all 32768 characters, and
    // comparisons with a real path would fail.
    location.resize(wcslen(location.c_str()));
    return location;
}

void delete_uninstall_registry() {
    RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_registry_key);
}

std::vector<RegistryValue> saved_uninstall_registry() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_registry_key, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    std::vector<RegistryValue> values;
    bool whole = true;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD name_length = 16384;
        DWORD type = 0;
        DWORD size = 0;
        LONG status = RegEnumValueW(key, index, name, &name_length, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        RegistryValue value;
        value.name.assign(name, name_length);
        value.type = type;
        value.data.resize(size);
        name_length = 16384;
        status = RegEnumValueW(key, index, name, &name_length, nullptr, &type,
                               value.data.empty() ? nullptr : value.data.data(), &size);
        if (status != ERROR_SUCCESS) {
            whole = false;
            break;
        }
        value.data.resize(size);
        values.push_back(std::move(value));
    }
    RegCloseKey(key);
    return whole ? values : std::vector<RegistryValue>();
}

bool restore_uninstall_registry(const std::vector<RegistryValue>& values) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, uninstall_registry_key, 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool written = true;
    for (const RegistryValue& value : values)
        written = RegSetValueExW(key, value.name.c_str(), 0, value.type,
                                 value.data.empty() ? nullptr : value.data.data(),
                                 static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS &&
                  written;
    RegCloseKey(key);
    return written;
}
