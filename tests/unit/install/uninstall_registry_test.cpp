// The installed-programs record, read back from the real registry of the prefix.
#include "../../../install/uninstall_registry.h"

#include "build_settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes the product's uninstall key and reads it back with plain registry calls, so that the type
// and the exact bytes of a value are compared, not a converted text. The expected bytes are built
// by small helpers, and the fixture's checks set them against what was read. The key lies under
// HKEY_CURRENT_USER and is shared by the fixture's tests, which is why it is deleted before and
// after each of them. The installed size is computed from planned files alone and is tested
// without the registry.
struct Value {
    bool found = false;
    DWORD type = 0;
    std::vector<std::uint8_t> data;
};

// Queries twice: without a buffer to learn the size, then with one of that size. A missing key or
// value leaves found false.
Value read_value(const wchar_t* name) {
    Value v;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_registry_key, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        v.found =
            RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS;
        // The second call sets size again; the data follows it, so that whole vectors can be
        // compared.
        v.data.resize(size);
    }
    RegCloseKey(key);
    return v;
}

// The bytes a REG_SZ value must hold: UTF-16 text and its terminating zero.
std::vector<std::uint8_t> sz_bytes(const std::wstring& text) {
    // One more character than the text, for the zero that c_str() ends with. With the 2-byte
    // wchar_t of Windows, "Orvelund" takes (8 + 1) * 2 = 18 bytes.
    std::vector<std::uint8_t> bytes((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// Copies the number in the machine's own byte order, as the registry call receives it: on a
// little-endian machine 1024 becomes 00 04 00 00.
std::vector<std::uint8_t> dword_bytes(DWORD value) {
    std::vector<std::uint8_t> bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

// Any failure to open the key counts as absent, not only a missing key.
bool key_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_registry_key, 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class UninstallRegistry : public ::testing::Test {
  protected:
    // The result is ignored, since there may be no key to delete.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_registry_key); }
    // Runs after a failed assertion as well, so a broken test does not leave its key to the next
    // one.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_registry_key); }

    static void write_for(const fs::path& folder, std::uint64_t size_kib) {
        write_uninstall_registry(folder, folder / L"UninstallOrvelund.exe",
                                 folder / L"OrvelundLauncher.exe", size_kib);
    }

    static void expect_text(const wchar_t* name, const std::wstring& text) {
        const Value v = read_value(name);
        // A failed ASSERT returns from this helper only; the calling test goes on to its next
        // value.
        ASSERT_TRUE(v.found) << "missing value";
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(v.data, sz_bytes(text)) << "data of a REG_SZ value, terminator included";
    }

    static void expect_number(const wchar_t* name, DWORD number) {
        const Value v = read_value(name);
        ASSERT_TRUE(v.found) << "missing value";
        EXPECT_EQ(v.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(v.data, dword_bytes(number));
    }
};

TEST_F(UninstallRegistry, WritesEveryValueWithItsTypeAndData) {
    const fs::path folder = L"C:\\\u017daidimai\\Orvelund";
    // 7358 is above the minimum of 1024, so it must arrive unchanged.
    write_for(folder, 7358);

    expect_text(L"DisplayName", L"Orvelund");
    expect_text(L"Publisher", L"Orvelund");
    expect_text(L"DisplayVersion", L"1.0.0");
    expect_text(L"InstallLocation", L"C:\\\u017daidimai\\Orvelund");
    expect_text(L"DisplayIcon", L"C:\\\u017daidimai\\Orvelund\\OrvelundLauncher.exe,0");
    // Quoted even though this path holds no space.
    expect_text(L"UninstallString",
                L"\"C:\\\u017daidimai\\Orvelund\\UninstallOrvelund.exe\" --uninstall");
    expect_text(L"URLInfoAbout", build_settings::product_website_url);
    expect_number(L"NoModify", 1);
    expect_number(L"NoRepair", 1);
    expect_number(L"EstimatedSize", 7358);
}

TEST_F(UninstallRegistry, KeepsTheFolderTextAsGiven) {
    // No separator added or removed, spaces kept, and the command still quoted.
    const fs::path folder = L"D:\\My Games\\Orvelund\\";
    // The size plays no part here; 0 would be stored as 1024, as the table below shows.
    write_uninstall_registry(folder, L"D:\\My Games\\Orvelund\\UninstallOrvelund.exe",
                             L"D:\\My Games\\Orvelund\\OrvelundLauncher.exe", 0);
    expect_text(L"InstallLocation", L"D:\\My Games\\Orvelund\\");
    expect_text(L"UninstallString",
                L"\"D:\\My Games\\Orvelund\\UninstallOrvelund.exe\" --uninstall");
}

struct SizeCase {
    std::uint64_t kib;
    DWORD stored;
};

// Built on the registry fixture, so each row of the table starts without the key.
class EstimatedSize : public UninstallRegistry, public ::testing::WithParamInterface<SizeCase> {};

// The order of the two steps shows above 32 bits: 2^32 + 5 is already over 1024 and is then cut to
// 5, while cutting first would give 5 and raise it to 1024. Both the stored value and the
// function's result are checked.
TEST_P(EstimatedSize, IsRaisedToOneMebibyteThenCutTo32Bits) {
    write_for(L"C:\\Orvelund", GetParam().kib);
    expect_number(L"EstimatedSize", GetParam().stored);
    EXPECT_EQ(estimated_size_value(GetParam().kib), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Table, EstimatedSize,
                         ::testing::Values(SizeCase{0, 1024}, SizeCase{1023, 1024},
                                           SizeCase{1024, 1024}, SizeCase{1025, 1025},
                                           SizeCase{(1ull << 32) + 5, 5},
                                           SizeCase{(1ull << 32) + 1023, 1023}));

// One planned file: an entry of `size` bytes (or the uninstaller copy, without an entry).
PlannedFile planned(std::uint64_t size, bool entry, bool skipped) {
    // Static because the PlannedFile returned keeps a pointer to it. Its content stays empty:
    // these cases set the size in new_size.
    static const PackEntry some_entry{};
    PlannedFile file;
    file.entry = entry ? &some_entry : nullptr;
    file.new_size = size;
    file.skipped = skipped;
    return file;
}

struct InstalledCase {
    const char* what;
    std::vector<PlannedFile> files;
    std::uint64_t record_bytes;
    std::uint64_t kib;
};

// A skipped file counts or not depending on its entry: the skipped 5000 KiB entry adds nothing,
// but the uninstaller, which has no entry, adds its 2490368 bytes (2432 KiB) even when skipped. In
// the first case 65536 + 2490368 + 88 bytes give 2496 KiB, and the 88 left over are dropped. Two
// files of 600 bytes make 1200, so 1 KiB, where rounding each file down would give 0.
TEST(InstalledSize, CountsEveryFileWrittenTheUninstallerAndTheRecord) {
    const std::uint64_t installer = 2490368; // a whole copy of the installer
    const InstalledCase cases[] = {
        {"the entries, the uninstaller and the record",
         {planned(60 * 1024, true, false), planned(4 * 1024, true, false),
          planned(installer, false, false)},
         88,
         (64 * 1024 + installer + 88) >> 10},
        {"an entry the installer skips is not written",
         {planned(5000 * 1024, true, true), planned(1024, true, false),
          planned(installer, false, false)},
         0,
         (1024 + installer) >> 10},
        {"the uninstaller already in place still takes its room",
         {planned(2048, true, false), planned(installer, false, true)},
         0,
         (2048 + installer) >> 10},
        {"bytes summed before whole KiB are taken",
         {planned(600, true, false), planned(600, true, false), planned(0, false, false)},
         0,
         1},
        {"nothing but the record", {planned(0, false, false)}, 100, 0},
    };
    for (const InstalledCase& c : cases)
        EXPECT_EQ(installed_size_kib(c.files, c.record_bytes), c.kib) << c.what;
}

TEST_F(UninstallRegistry, SecondInstallRewritesTheOneKey) {
    write_for(L"C:\\First\\Orvelund", 5000);
    // A value of another name, not ours, is left where it is.
    HKEY key = nullptr;
    // Opens without creating, so this also fails if the first install made no key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_registry_key, 0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    const DWORD extra = 42;
    RegSetValueExW(key, L"Comments", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&extra),
                   sizeof(extra));
    RegCloseKey(key);

    // Differs from the first install in both folder and size, so a value that was not rewritten
    // shows below.
    write_for(L"E:\\Second", 2000);

    expect_text(L"InstallLocation", L"E:\\Second");
    expect_text(L"DisplayIcon", L"E:\\Second\\OrvelundLauncher.exe,0");
    expect_text(L"UninstallString", L"\"E:\\Second\\UninstallOrvelund.exe\" --uninstall");
    expect_number(L"EstimatedSize", 2000);
    expect_number(L"Comments", 42);

    // Still exactly one key of the product: nothing beside it was made.
    HKEY uninstall = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0, KEY_READ,
                            &uninstall),
              ERROR_SUCCESS);
    int ours = 0;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Must be set again on each turn: the call takes the buffer's room in it and returns the
        // name's length without the zero. Key names have at most 255 characters, so 256 is enough.
        DWORD length = 256;
        if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // Looks for the product's name anywhere in the key's name, so a second key with something
        // added to it would be counted too.
        if (std::wstring(name, length).find(L"Orvelund") != std::wstring::npos)
            ++ours;
    }
    RegCloseKey(uninstall);
    EXPECT_EQ(ours, 1);
    // The count only matches part of a name; this confirms that the product's exact key is there.
    EXPECT_TRUE(key_exists());
}

} // namespace
