// write_entry_file: whole files in pieces, every failure reported.
#include "../../../install/install_pipeline.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::write_bytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t mib = 1024 * 1024;

// The i / 251 term keeps one piece from looking like another. With i * 7 alone the bytes would
// repeat every 256, and a piece written twice or out of order would pass; with it, byte 0 is 0
// while the byte at 1 MiB is 81 (1048576 / 251 = 4177, cut to 8 bits).
Bytes numbered(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return out;
}

TEST(EntryWrite, WritesEveryByteAcrossPieceBoundaries) {
    const fs::path dir = test_support::scratch_dir("entry_write_sizes");
    // Sizes around the 1 MiB piece; each replaces a longer file of other bytes.
    const std::vector<std::size_t> sizes = {0, 1, mib - 1, mib, mib + 1, 2 * mib + mib / 2};
    for (std::size_t size : sizes) {
        const fs::path target = dir / (L"entry_" + std::to_wstring(size) + L".bin");
        // 3 MiB is longer than the largest size tested, so a file that was not cut to its new
        // length would end in 0xEE bytes. For size 0 the data pointer may be null, and the write
        // must still succeed and leave an empty file.
        write_bytes(target, Bytes(3 * mib, 0xEE));
        const Bytes content = numbered(size);
        ASSERT_TRUE(write_entry_file(target, content.data(), content.size())) << size;
        EXPECT_EQ(read_bytes(target), content) << size;
    }
}

TEST(EntryWrite, AFileCreatedAsNewThatIsThereAfterAllIsReplaced) {
    // The listing found nothing, yet a file of that name is there when it is written (it
    // appeared in between): it is replaced like an existing one, never skipped.
    const fs::path dir = test_support::scratch_dir("entry_write_new");
    const Bytes content = numbered(5000);
    // The two flags are crossed, so as_new is only what the caller believed: appeared.bin has it
    // set although the file is there.
    struct Case {
        const wchar_t* name;
        bool there;
        bool as_new;
    } cases[] = {
        {L"absent-new.bin", false, true},
        {L"appeared.bin", true, true},
        {L"absent-replace.bin", false, false},
        {L"existing.bin", true, false},
    };
    for (const Case& c : cases) {
        const fs::path target = dir / c.name;
        if (c.there)
            write_bytes(target, Bytes(3 * mib, 0xEE));
        EXPECT_TRUE(write_entry_file(target, content.data(), content.size(), c.as_new))
            << target.u8string();
        EXPECT_EQ(read_bytes(target), content) << target.u8string();
    }
}

TEST(EntryWrite, ReportsFilesThatCannotBeOpened) {
    const fs::path dir = test_support::scratch_dir("entry_write_refused");
    const Bytes content = numbered(100);
    fs::create_directories(dir / L"folder.dll");
    EXPECT_FALSE(write_entry_file(dir / L"folder.dll", content.data(), content.size()))
        << "a folder in the file's place";
    // The writer does not make parent folders; they have to exist before the call.
    EXPECT_FALSE(write_entry_file(dir / L"missing" / L"a.txt", content.data(), content.size()))
        << "no folder";

    const fs::path held = dir / L"held.dll";
    write_bytes(held, Bytes(10, 1));
    // Share mode 0 refuses every other open, reads included, so the handle is closed before
    // read_bytes looks at the file. The ten old bytes must still be there: a refused write may not
    // truncate its target.
    const HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const bool written = write_entry_file(held, content.data(), content.size());
    CloseHandle(other);
    EXPECT_FALSE(written) << "held open without sharing";
    EXPECT_EQ(read_bytes(held), Bytes(10, 1));
}

TEST(EntryWrite, ReportsAFullDiskInAnyPiece) {
    // Drive T: is a 1 MiB disk of the test prefix (scripts/test mounts it).
    if (GetDriveTypeW(L"T:\\") == DRIVE_NO_ROOT_DIR || !fs::is_directory(L"T:\\"))
        GTEST_SKIP() << "drive T: (the small disk) is not mounted";
    const fs::path target = L"T:\\entry-write-full.bin";
    // Three times the disk's size, so the write must fail whatever the file system keeps for
    // itself.
    const Bytes content = numbered(3 * mib);
    const bool written = write_entry_file(target, content.data(), content.size());
    std::error_code ec;
    // Removed before the expectation, so that a partial file does not fill the small disk for
    // later runs; with ec, a missing file does not throw.
    fs::remove(target, ec);
    EXPECT_FALSE(written);
}

} // namespace
