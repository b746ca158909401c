// The built installer's resources, read back through the Windows resource API.
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace {

// Opens the built OrvelundSetup.exe as a data file and checks the pack, icons, version block and
// manifest stored in its resources. The fixture holds the module handle for the length of a test,
// and its helper copies one resource's bytes into a string, so what a test examines no longer
// depends on the mapped file. Sizes are asserted before bytes are compared or cast in the pack and
// icon group checks, because a missing resource comes back as an empty string. The build folder
// comes from ORVELUND_BUILD_DIR and is reached through drive Z:.
fs::path build_dir() {
    return fs::path("Z:" + std::string(std::getenv("ORVELUND_BUILD_DIR")));
}

class InstallerResources : public ::testing::Test {
  protected:
    void SetUp() override {
        // These flags map the file for reading resources: its entry point does not run and its
        // imports are not resolved, so the test does not start the installer.
        module = LoadLibraryExW((build_dir() / "OrvelundSetup.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after the assertion in SetUp has failed, and then there is no handle
        // to free.
        if (module != nullptr)
            FreeLibrary(module);
    }

    // The bytes of one resource in language 1033, or empty when it is missing.
    std::string resource(LPCWSTR type, int id) const {
        HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id),
                                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (found == nullptr)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        // The length comes from SizeofResource, so zero bytes inside binary data are kept. The
        // locked memory belongs to the module and needs no release of its own.
        return std::string(bytes, SizeofResource(module, found));
    }

    HMODULE module = nullptr;
};

BOOL CALLBACK collect_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
    // EnumResourceLanguagesW passes its last argument through unchanged; here it is the address of
    // the caller's vector, which outlives the enumeration because the callbacks run before that
    // call returns.
    reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
    // TRUE asks for the next language; FALSE would end the enumeration and hide a second one.
    return TRUE;
}

TEST_F(InstallerResources, CarriesThePackAsData201) {
    const std::string pack = resource(RT_RCDATA, 201);
    const std::vector<std::uint8_t> expected =
        test_support::read_bytes(build_dir() / "orvelund.pak");
    ASSERT_FALSE(pack.empty());
    EXPECT_EQ(pack.substr(0, 8), "ORPAK001");
    ASSERT_EQ(pack.size(), expected.size());
    EXPECT_EQ(std::memcmp(pack.data(), expected.data(), pack.size()), 0);
}

TEST_F(InstallerResources, EveryResourceIsInLanguage1033Only) {
    const std::vector<std::pair<LPCWSTR, int>> resources = {{RT_RCDATA, 201}, {RT_GROUP_ICON, 101},
                                                            {RT_VERSION, 1},  {RT_MANIFEST, 1},
                                                            {RT_ICON, 1},     {RT_ICON, 7}};
    for (const auto& [type, id] : resources) {
        std::vector<WORD> languages;
        EnumResourceLanguagesW(module, type, MAKEINTRESOURCEW(id), collect_language,
                               reinterpret_cast<LONG_PTR>(&languages));
        // The whole list is compared, so an extra language fails, and so does a missing resource,
        // which leaves the list empty.
        EXPECT_EQ(languages, std::vector<WORD>{1033}) << "resource " << id;
    }
}

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved, type, count;
};
// With packing of 2 an entry takes 4 + 4 + 4 + 2 = 14 bytes, as in the resource. Default alignment
// would pad it to 16 and shift the entries after the first.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(InstallerResources, IconGroup101HoldsSevenPngImages) {
    const std::string group = resource(RT_GROUP_ICON, 101);
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof(header));
    ASSERT_EQ(header.count, 7);
    // One header of 6 bytes and seven entries of 14 make 104 bytes, so the copies in the loop stay
    // inside the group.
    ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + 7 * sizeof(GroupIconEntry));
    const int sizes[7] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
        EXPECT_EQ(entry.width, sizes[i] & 0xFF) << i; // 256 is written as 0
        EXPECT_EQ(entry.height, sizes[i] & 0xFF) << i;
        EXPECT_EQ(entry.colours, 0);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bit_count, 32);
        EXPECT_EQ(entry.id, i + 1);

        const std::string image = resource(RT_ICON, i + 1);
        ASSERT_GE(image.size(), 24u);
        EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n") << "image " << i + 1 << " is PNG";
        // A PNG starts with an 8-byte signature, then the chunk's 4-byte length and 4-byte type,
        // which puts the width at offset 16. It is big-endian: 00 00 01 00 gives 256.
        const auto* ihdr = reinterpret_cast<const unsigned char*>(image.data() + 16);
        EXPECT_EQ((ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3], sizes[i]);
        EXPECT_EQ(image[25], 6) << "RGBA"; // colour type of the IHDR chunk
    }
}

std::wstring version_string(const std::string& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    std::string copy = block; // VerQueryValueW may write into the block
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(copy.data(), query.c_str(), &value, &length) || length == 0)
        return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST_F(InstallerResources, VersionBlock) {
    const std::string block = resource(RT_VERSION, 1);
    ASSERT_FALSE(block.empty());
    // The pointers returned by VerQueryValueW point into this copy, so it has to live until the
    // last check.
    std::string copy = block;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x40004u);
    EXPECT_EQ(fixed->dwFileType, 1u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    const std::vector<std::pair<const wchar_t*, const wchar_t*>> strings = {
        {L"CompanyName", L"Orvelund"},
        {L"FileDescription", L"Orvelund Installer"},
        {L"FileVersion", L"1.0.0.0"},
        {L"ProductName", L"Orvelund"},
        {L"ProductVersion", L"1.0.0.0"}};
    for (const auto& [name, value] : strings)
        EXPECT_EQ(version_string(block, name), value) << std::string(name, name + wcslen(name));

    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    // The low word is the language, 0x0409 or 1033, and the high word the code page, 0x04B0. The
    // string table's name puts them the other way round, as 040904B0.
    EXPECT_EQ(*translation, 0x04B00409u);
}

TEST_F(InstallerResources, ManifestDeclaresPerMonitorV2AndNoElevation) {
    const std::string manifest = resource(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    for (const char* needed : {"encoding=\"UTF-8\"", "standalone=\"yes\"", "version=\"1.0.0.0\"",
                               "processorArchitecture=\"amd64\"", "name=\"Orvelund.Desktop\"",
                               "type=\"win32\"", "<description>Orvelund Desktop</description>",
                               ">true/pm</dpiAware>", ">PerMonitorV2</dpiAwareness>",
                               "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
        EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
    // Neither the element nor its enclosing block may appear, so the manifest makes no request for
    // elevation.
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
    EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
}

} // namespace
