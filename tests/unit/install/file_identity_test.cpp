// Files and folders by identity: the same file by volume and file id, never by its name, and
// the final paths the system forms, taken apart and put in the forms a user and the system read.
#include "../../../install/file_identity.h"
#include "../../../install/protected_folders.h"

#include "identity_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using test_support::identity_at;

TEST(Identity, SameFileByIdNeverByName) {
    struct Case {
        const char* what;
        FileIdentity a, b;
        bool same;
    };
    const Case cases[] = {
        {"same volume and index, different names", identity_at(L"\\\\?\\S:\\Documents", 7, 42),
         identity_at(L"\\\\?\\UNC\\localhost\\C$\\users\\ann\\Documents", 7, 42), true},
        {"same index on another volume", identity_at(L"\\\\?\\C:\\a", 7, 42),
         identity_at(L"\\\\?\\D:\\b", 8, 42), false},
        {"names equal but for letter case: two folders",
         identity_at(L"\\\\?\\C:\\g\\Orvelund", 1, 5), identity_at(L"\\\\?\\C:\\g\\ORVELUND", 1, 6),
         false},
        {"names equal but for a trailing dot", identity_at(L"\\\\?\\C:\\g\\Orvelund", 1, 5),
         identity_at(L"\\\\?\\C:\\g\\Orvelund.", 1, 7), false},
        {"the same final path without ids", identity_at(L"\\\\?\\C:\\Games"),
         identity_at(L"\\\\?\\C:\\Games"), false},
        {"no index and no path", identity_at(L""), identity_at(L""), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_file(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(same_file(c.b, c.a), c.same) << c.what;
    }
}

// FILE_ID_INFO where the system has it (ReFS ids need its 128 bits and 64-bit serial), the
// older 32-bit serial and 64-bit index where not.
TEST(Identity, WideIdsWhereTheSystemGivesThem) {
    IdentityFacts narrow;
    narrow.serial = 0x5a000000;
    narrow.index = 0xa721e3;
    const FileIdentity old_call = identity_from(narrow, L"\\\\?\\C:\\g");
    EXPECT_FALSE(old_call.wide);
    EXPECT_EQ(old_call.volume, 0x5a000000u);
    EXPECT_EQ(old_call.file_id, 0xa721e3u);

    IdentityFacts ntfs = narrow; // NTFS: the wide id is the index, the serial's low half the same
    ntfs.has_id_info = true;
    ntfs.id_info_volume = 0x123456785a000000ull;
    ntfs.id_info_low = 0xa721e3;
    const FileIdentity ntfs_wide = identity_from(ntfs, L"\\\\?\\C:\\g");
    EXPECT_TRUE(ntfs_wide.wide);
    EXPECT_TRUE(same_file(ntfs_wide, old_call));

    // ReFS: two files whose 64-bit index parts agree but whose 128-bit ids differ.
    IdentityFacts refs_a;
    refs_a.has_id_info = true;
    refs_a.id_info_volume = 0x1111222233334444ull;
    refs_a.id_info_low = 0x77;
    refs_a.id_info_high = 0x1;
    refs_a.serial = 0x33334444;
    refs_a.index = 0x77;
    IdentityFacts refs_b = refs_a;
    refs_b.id_info_high = 0x2;
    EXPECT_FALSE(same_file(identity_from(refs_a, L"a"), identity_from(refs_b, L"b")));
    EXPECT_TRUE(same_file(identity_from(refs_a, L"a"), identity_from(refs_a, L"b")));
    // ... and two volumes whose 32-bit serials agree.
    IdentityFacts refs_c = refs_a;
    refs_c.id_info_volume = 0x9999222233334444ull;
    EXPECT_FALSE(same_file(identity_from(refs_a, L"a"), identity_from(refs_c, L"c")));

    // An id call that answers with a zero id is no id: the older facts stand in.
    IdentityFacts empty_wide = narrow;
    empty_wide.has_id_info = true;
    EXPECT_FALSE(identity_from(empty_wide, L"x").wide);
}

TEST(Identity, FinalPathFallsBackToTheVolumeGuidForm) {
    const std::wstring guid =
        L"\\\\?\\Volume{0b1e7e5a-0000-0000-0000-100000000000}\\Games\\Orvelund";
    const std::wstring in_volume = L"\\Games\\Orvelund";
    EXPECT_EQ(choose_final_path(L"\\\\?\\R:\\Games\\Orvelund", guid, L"R:", in_volume),
              L"\\\\?\\R:\\Games\\Orvelund");
    EXPECT_EQ(choose_final_path(L"", guid, L"R:", in_volume), guid); // a volume with no DOS name
    // Neither form (Wine past 260 characters): the path in the volume after its prefix.
    EXPECT_EQ(choose_final_path(L"", L"", L"Z:", in_volume), L"\\\\?\\Z:\\Games\\Orvelund");
    EXPECT_EQ(choose_final_path(L"", L"", L"", in_volume), L"");
    EXPECT_EQ(choose_final_path(L"", L"", L"Z:", L""), L"");
    EXPECT_EQ(choose_final_path(L"", L"", L"Z:", L"Games"), L"");
    EXPECT_EQ(volume_prefix(L"\\\\?\\Z:\\g\\Orvelund"), L"Z:");
    EXPECT_EQ(volume_prefix(L"C:\\Games"), L"C:");
    EXPECT_EQ(volume_prefix(L"\\\\?\\UNC\\srv\\share\\g"), L"UNC\\srv\\share");
    EXPECT_EQ(volume_prefix(L"\\\\srv\\share\\g"), L"UNC\\srv\\share");
    EXPECT_EQ(volume_prefix(guid), L"Volume{0b1e7e5a-0000-0000-0000-100000000000}");
    EXPECT_EQ(volume_prefix(L"relative\\path"), L"");
    // The GUID form is a full path: an installation on such a volume is no root and can be
    // removed; the volume's root is protected; the interpreter gets it as it is.
    EXPECT_FALSE(is_protected_identity(identity_at(guid, 1, 2), {}));
    EXPECT_TRUE(is_protected_identity(
        identity_at(L"\\\\?\\Volume{0b1e7e5a-0000-0000-0000-100000000000}\\", 1, 3), {}));
    EXPECT_EQ(plain_path(guid), guid);
    EXPECT_EQ(plain_path(L"\\\\?\\C:\\Games"), L"C:\\Games");
    EXPECT_EQ(plain_path(L"\\\\?\\UNC\\srv\\share\\g"), L"\\\\srv\\share\\g");
    EXPECT_EQ(plain_path(L"C:\\Games"), L"C:\\Games");
}

TEST(LongForm, ExtendedPathsKeepEveryName) {
    EXPECT_EQ(extended_path(L"C:\\Games\\Orvelund."), L"\\\\?\\C:\\Games\\Orvelund.");
    EXPECT_EQ(extended_path(L"C:/Games/cfg "), L"\\\\?\\C:\\Games\\cfg ");
    EXPECT_EQ(extended_path(L"\\\\srv\\share\\g"), L"\\\\?\\UNC\\srv\\share\\g");
    EXPECT_EQ(extended_path(L"\\\\?\\C:\\x."), L"\\\\?\\C:\\x.");
    EXPECT_EQ(extended_path(L"Games\\Orvelund"), L"Games\\Orvelund");
    EXPECT_EQ(extended_path(L"C:Games"), L"C:Games");
    EXPECT_EQ(extended_path(L"\\Games"), L"\\Games");
}

// The ids alone (the walk's checks that an entry is still the one it looked at) are those of
// the whole identity, for files and folders, with the same attributes, and tell files apart.
TEST(Identity, IdsWithoutTheFinalPathAreTheWholeIdentitysIds) {
    namespace fs = std::filesystem;
    const fs::path root = test_support::scratch_dir("identity_ids");
    test_support::write_bytes(root / "plain.bin", test_support::bytes_of("a"));
    test_support::write_bytes(root / "read-only.bin", test_support::bytes_of("b"));
    SetFileAttributesW((root / "read-only.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directory(root / "folder");
    for (const char* name : {"plain.bin", "read-only.bin", "folder"}) {
        const fs::path path = root / name;
        const std::optional<FileIdentity> whole = file_identity(path);
        const std::optional<FileIdentity> ids = file_ids(path);
        ASSERT_TRUE(whole && ids) << name;
        EXPECT_TRUE(same_file(*whole, *ids)) << name;
        EXPECT_EQ(ids->wide, whole->wide) << name;
        EXPECT_TRUE(ids->final_path.empty()) << name;

        const HANDLE handle =
            CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << name;
        FileIdentity by_handle;
        DWORD attributes = 0;
        EXPECT_TRUE(describe_handle_ids(handle, by_handle, attributes)) << name;
        CloseHandle(handle);
        EXPECT_EQ(attributes, GetFileAttributesW(path.c_str())) << name;
        EXPECT_TRUE(same_file(by_handle, *whole)) << name;
    }
    EXPECT_FALSE(same_file(*file_ids(root / "plain.bin"), *file_identity(root / "read-only.bin")));
    SetFileAttributesW((root / "read-only.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
