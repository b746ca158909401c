// perform_install against the real file system, registry and shell of the prefix.
#include "../../../install/exe_path.h"
#include "../../../install/install_pipeline.h"
#include "../../../install/install_texts.h"
#include "../../../install/shortcuts.h"
#include "../../../install/uninstall_registry.h"

#include "test_support.h"
#include "../../../toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::files_only;
using test_support::read_bytes;
using test_support::write_bytes;
using Bytes = std::vector<std::uint8_t>;

using install_text::error_write;

// Repeatable pseudo-random bytes: the same size and seed give the same content, so expected files
// are computed again instead of stored. For one seed a shorter result is the beginning of a longer
// one.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    unsigned s = seed * 2654435761u + 1;
    for (std::uint8_t& b : out) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each run. The
        // byte is taken from bits 16 to 23 because the lowest bits of such a generator repeat
        // after a few steps.
        s = s * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(s >> 16);
    }
    return out;
}

// A small pack with an empty file and with files one and two folders deep. The sizes add up to
// 24600 bytes.
std::vector<PackSource> sample_sources() {
    return {{"OrvelundLauncher.exe", pattern(3000, 1)},
            {"OrvelundClient.exe", pattern(20000, 2)},
            {"empty.dat", {}},
            {"launcher_assets/fonts/NotoSans-Bold.ttf", pattern(700, 3)},
            {"launcher_assets/launcher_icon.png", pattern(900, 4)}};
}

// Every file under `folder`, by its relative path with '/' separators; the ownership record
// of a folder the installation created (its contents name the folder's identity) only as
// present, not by its bytes.
std::map<std::string, Bytes> files_under(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    // Folders are not listed themselves, so a comparison of two listings does not notice an empty
    // folder.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files[item.path().lexically_relative(folder).generic_u8string()] =
                read_bytes(item.path());
    // Drops the ownership records, whose name is 20 characters long. Matching the end of the path
    // also finds one in a subfolder, as in a/Orvelund/UninstallOrvelund.id. The length check comes
    // first because the subtraction would wrap on a shorter path and make compare throw. erase
    // returns the next iterator, so the loop has no step of its own.
    for (auto it = files.begin(); it != files.end();)
        it = it->first.size() >= 20 &&
                     it->first.compare(it->first.size() - 20, 20, "UninstallOrvelund.id") == 0
                 ? files.erase(it)
                 : std::next(it);
    return files;
}

std::map<std::string, Bytes> expected_files(const std::vector<PackSource>& sources) {
    std::map<std::string, Bytes> files;
    for (const PackSource& s : sources)
        files[s.name] = s.data;
    // The installer copies its own running program as the uninstaller. Here the running program is
    // the test itself, so its file is the expected content.
    files["UninstallOrvelund.exe"] = read_bytes(get_exe_path());
    return files;
}

// The bytes of every file under the folder, as the installation left it (the ownership
// record included).
std::uint64_t bytes_under(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            total += item.file_size();
    return total;
}

// Gives 0 when the key or value is absent or of another type. That can serve as "no record", since
// even an empty pack registers 1024.
DWORD registered_size() {
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_registry_key, L"EstimatedSize", RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

std::wstring registered_text(const wchar_t* name) {
    wchar_t text[1024] = {};
    // The size is in bytes, not characters. A value that does not fit makes the call fail and
    // reads as an empty string, just like an absent one; a value that is read always ends in a
    // null.
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_registry_key, name, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return L"";
    return text;
}

// Takes the state's mutex itself. The caller must not hold it, because std::mutex cannot be locked
// twice by one thread.
void expect_succeeded(InstallState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_TRUE(state.finished);
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.succeeded);
    EXPECT_EQ(state.progress, 1.0f);
    EXPECT_EQ(state.status, "Orvelund sėkmingai įdiegtas!");
    EXPECT_EQ(state.error, "");
}

// A failed installation keeps the status and progress of the last step it reached, so these two
// arguments tell where it stopped.
void expect_failed(InstallState& state, const std::string& error, const std::string& status,
                   float progress) {
    std::lock_guard<std::mutex> lock(state.mutex);
    EXPECT_TRUE(state.finished);
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(state.succeeded);
    EXPECT_EQ(state.error, error);
    EXPECT_EQ(state.status, status);
    EXPECT_EQ(state.progress, progress);
}

// The value of the bar after `written` of `total` bytes, worked out here on its own.
float bar(float written, float total) {
    // The results are compared exactly, so the order of the float operations matters: regrouping
    // them could change the last bit. Example: bar(100, 360) is 0.05 + 85 / 360, about 0.286.
    return 0.05f + (written * 0.85f) / total;
}

// Gives each test a scratch folder and removes the user's registry record and shortcuts before and
// after it. Those lie outside the scratch folder, and one test's leftovers would break another's
// check that none were made.
class InstallPipeline : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test_support::scratch_dir("pipeline");
        clean_user_state();
    }
    void TearDown() override { clean_user_state(); }

    // Absence is the normal case here, so the results are ignored. For the start menu the whole
    // folder that holds the shortcut goes, not just the link.
    static void clean_user_state() {
        RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_registry_key);
        std::error_code ec;
        fs::remove(desktop_shortcut_path(), ec);
        fs::remove_all(start_menu_shortcut_path().parent_path(), ec);
    }

    fs::path dir;
};

TEST_F(InstallPipeline, FreshFolderGetsEveryEntryAndTheUninstaller) {
    const auto sources = sample_sources();
    const auto pack = test_support::make_pack(sources);
    // None of these folders exists yet and one has a letter outside ASCII, so the installation has
    // to create the whole chain and keep the name intact.
    const fs::path folder = dir / L"nested" / L"\u017daidimai" / L"Orvelund";

    InstallState state;
    ASSERT_TRUE(perform_install(pack.entries, files_only(folder), &state));

    expect_succeeded(state);
    EXPECT_EQ(files_under(folder), expected_files(sources));
    // An entry without any data must still produce a file.
    EXPECT_TRUE(fs::is_regular_file(folder / L"empty.dat"));
}

// The state is optional: an installation without a screen passes null and must write the same
// files.
TEST_F(InstallPipeline, NullStateGivesTheSameFiles) {
    const auto sources = sample_sources();
    const auto pack = test_support::make_pack(sources);
    InstallState state;
    ASSERT_TRUE(perform_install(pack.entries, files_only(dir / L"with_state"), &state));
    ASSERT_TRUE(perform_install(pack.entries, files_only(dir / L"silent"), nullptr));
    EXPECT_EQ(files_under(dir / L"silent"), files_under(dir / L"with_state"));
}

// The installer's own file, as an earlier installation's uninstaller.
Bytes product_setup_bytes() {
    return read_bytes(fs::path(_wgetenv(L"ORVELUND_BUILD_DIR")) / L"OrvelundSetup.exe");
}

TEST_F(InstallPipeline, ExistingFolderIsOverwrittenAndOtherFilesKept) {
    const auto sources = sample_sources();
    const auto pack = test_support::make_pack(sources);
    const fs::path folder = dir / L"Orvelund";
    // An older, longer launcher and uninstaller (the product's own, which marks the folder as
    // an earlier installation): both must be cut to the new content.
    write_bytes(folder / L"OrvelundLauncher.exe", pattern(50000, 9));
    Bytes older = product_setup_bytes();
    // The tail is appended after the program's own bytes, which stay whole at the front. The
    // folder must still be recognised by them: it holds a save and is itself named Orvelund, so
    // otherwise it would be refused.
    const Bytes tail = pattern(9000000, 9);
    older.insert(older.end(), tail.begin(), tail.end());
    write_bytes(folder / L"UninstallOrvelund.exe", older);
    write_bytes(folder / L"saves" / L"player.sav", bytes_of("level 12"));
    // A foreign file inside a folder the pack writes to. It shows that folders are merged, not
    // replaced.
    write_bytes(folder / L"launcher_assets" / L"cache.bin", bytes_of("cache"));

    ASSERT_TRUE(perform_install(pack.entries, files_only(folder), nullptr));

    auto expected = expected_files(sources);
    expected["saves/player.sav"] = bytes_of("level 12");
    expected["launcher_assets/cache.bin"] = bytes_of("cache");
    EXPECT_EQ(files_under(folder), expected);
}

TEST_F(InstallPipeline, EmptyPackStillInstallsTheUninstallerAndRecord) {
    const fs::path folder = dir / L"Orvelund";
    InstallOptions options = files_only(folder);
    options.write_registry = true;
    InstallState state;
    ASSERT_TRUE(perform_install({}, options, &state));
    expect_succeeded(state);
    EXPECT_EQ(files_under(folder), expected_files({}));
    // An empty pack still takes the uninstaller's room (and the record's).
    EXPECT_EQ(registered_size(), estimated_size_value(bytes_under(folder) >> 10));
}

TEST_F(InstallPipeline, ShortcutsAndRecordPointAtTheInstalledLauncher) {
    const auto sources = sample_sources();
    const auto pack = test_support::make_pack(sources);
    const fs::path folder = dir / L"Orvelund";
    InstallOptions options;
    options.target_dir = folder.wstring();

    ASSERT_TRUE(perform_install(pack.entries, options, nullptr));

    EXPECT_TRUE(fs::is_regular_file(desktop_shortcut_path()));
    EXPECT_TRUE(fs::is_regular_file(start_menu_shortcut_path()));
    EXPECT_EQ(registered_text(L"InstallLocation"), folder.wstring());
    EXPECT_EQ(registered_text(L"UninstallString"),
              L"\"" + (folder / L"UninstallOrvelund.exe").wstring() + L"\" --uninstall");
    // What the folder holds: the pack's files, the uninstaller copy and the record.
    EXPECT_EQ(registered_size(), estimated_size_value(bytes_under(folder) >> 10));
    EXPECT_GT(bytes_under(folder), fs::file_size(folder / L"UninstallOrvelund.exe"));
}

TEST_F(InstallPipeline, OptionsOffLeaveNoShortcutsAndNoRecord) {
    const auto pack = test_support::make_pack(sample_sources());
    ASSERT_TRUE(perform_install(pack.entries, files_only(dir / L"Orvelund"), nullptr));
    EXPECT_FALSE(fs::exists(desktop_shortcut_path()));
    EXPECT_FALSE(fs::exists(start_menu_shortcut_path()));
    EXPECT_EQ(registered_size(), 0u);
}

struct FolderCase {
    const char* what;
    std::wstring target;     // under the scratch folder; empty for an empty `target_dir`
    std::string target_utf8; // its full path's text in UTF-8, below the scratch folder
    std::wstring blocker;    // made an ordinary file first, when not empty
};

// Joins the pipeline fixture, with its cleaning, to a parameter, so each row below runs as a test
// with a scratch folder of its own.
class FolderFailure : public InstallPipeline, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderFailure, ReportsTheFolderAndStopsAtTheFirstStep) {
    const FolderCase& c = GetParam();
    if (!c.blocker.empty())
        write_bytes(dir / c.blocker, bytes_of("not a folder"));
    // The empty target has to stay empty: joining an empty path to `dir` would give the scratch
    // folder itself, which exists, and the case would test something else.
    const std::wstring target = c.target.empty() ? L"" : (dir / c.target).wstring();
    InstallOptions options = files_only(dir);
    options.target_dir = target;
    const auto pack = test_support::make_pack(sample_sources());
    InstallState state;

    EXPECT_FALSE(perform_install(pack.entries, options, &state)) << c.what;

    // The expected text uses '\\' throughout, so the case given as file/Orvelund also checks that
    // the message shows the normalised path.
    const std::string folder_text = c.target.empty() ? "" : dir.string() + "\\" + c.target_utf8;
    expect_failed(state, "Nepavyko sukurti aplanko: " + folder_text, "Kuriamas diegimo aplankas...",
                  0.02f);
    // The failed attempt must not replace or alter the file that stands in the way.
    if (!c.blocker.empty()) {
        EXPECT_EQ(read_bytes(dir / c.blocker), bytes_of("not a folder"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderFailure,
                         ::testing::Values(FolderCase{"empty target", L"", "", L""},
                                           FolderCase{"target is a file", L"aplank\u0117.txt",
                                                      "aplank\xC4\x97.txt", L"aplank\u0117.txt"},
                                           FolderCase{"parent is a file", L"file/Orvelund",
                                                      "file\\Orvelund", L"file"}));

TEST_F(InstallPipeline, EntryThatDoesNotInflateStopsTheInstallation) {
    // The count in the header has to match the number of entries appended below, the skipped one
    // included.
    Bytes bytes = pack_header(4);
    append_entry(bytes, {"a.txt", pattern(100, 1)});
    // Skipped: no status and no progress of its own, but its size counts in the total.
    append_entry(bytes, {"../skipped.txt", pattern(200, 3)});
    // Claims 10 raw bytes and supplies 4 packed ones that are no valid compressed stream, so the
    // entry parses well and fails only when it is extracted.
    append_raw_entry(bytes, "sub/bad.bin", 10, 4, {1, 2, 3, 4});
    append_entry(bytes, {"c.txt", pattern(50, 2)});
    std::vector<PackEntry> entries;
    ASSERT_TRUE(parse_pack(bytes.data(), bytes.size(), entries));
    const fs::path folder = dir / L"Orvelund";
    InstallState state;

    EXPECT_FALSE(perform_install(entries, files_only(folder), &state));

    // The total is 100 + 200 + 10 + 50 = 360, and 100 bytes were written before the bad entry. Its
    // status is already shown, while the bar still stands at the previous file.
    expect_failed(state, "Klaida išskleidžiant failą: sub/bad.bin", "Diegiama: sub/bad.bin",
                  bar(100, 360));
    // What was written before the failure stays, and nothing after it is done: there is no c.txt
    // and no uninstaller.
    std::map<std::string, Bytes> expected{{"a.txt", pattern(100, 1)}};
    EXPECT_EQ(files_under(folder), expected);
}

TEST_F(InstallPipeline, FileHeldOpenWithoutSharingStopsTheInstallationBeforeAnyWrite) {
    const fs::path folder = dir / L"Orvelund";
    // An earlier installation whose library a running game holds.
    write_bytes(folder / L"UninstallOrvelund.exe", product_setup_bytes());
    write_bytes(folder / L"b.dll", bytes_of("old"));
    // Share mode 0 makes other attempts to open the file fail for as long as this handle is open.
    HANDLE held = CreateFileW((folder / L"b.dll").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto pack = test_support::make_pack(
        {{"a.txt", pattern(100, 1)}, {"b.dll", pattern(200, 2)}, {"c.txt", pattern(300, 3)}});
    InstallState state;

    // The result is kept so that the handle can be closed first. files_under reads b.dll below and
    // could not open it while it is held.
    const bool ok = perform_install(pack.entries, files_only(folder), &state);
    CloseHandle(held);

    // Found before the first write: the earlier installation is as it was, a.txt included.
    EXPECT_FALSE(ok);
    // Still the folder step's status and progress, although a.txt comes before b.dll in the pack:
    // the files already there are tried before extraction starts.
    expect_failed(state, std::string(error_write) + "b.dll", "Kuriamas diegimo aplankas...", 0.02f);
    std::map<std::string, Bytes> expected{{"b.dll", bytes_of("old")},
                                          {"UninstallOrvelund.exe", product_setup_bytes()}};
    EXPECT_EQ(files_under(folder), expected);
}

TEST_F(InstallPipeline, DiskWithTooLittleRoomIsRefusedBeforeTheFolderIsMade) {
    // Drive T: is a 1 MiB disk of the test prefix (scripts/test mounts it).
    if (GetDriveTypeW(L"T:\\") == DRIVE_NO_ROOT_DIR || !fs::is_directory(L"T:\\"))
        GTEST_SKIP() << "drive T: (the small disk) is not mounted";
    // A fixed place outside the scratch folder, so the test removes it itself, before the run and
    // after it.
    const fs::path folder = L"T:\\orvelund-full";
    std::error_code ec;
    fs::remove_all(folder, ec);
    const auto pack = test_support::make_pack(
        {{"small.txt", pattern(10000, 1)}, {"big.bin", Bytes(3 * 1024 * 1024, 0x5A)}});
    // Read before the installation because the expected message quotes this number.
    ULARGE_INTEGER free_bytes{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"T:\\", &free_bytes, nullptr, nullptr));
    InstallState state;

    const bool ok = perform_install(pack.entries, files_only(folder), &state);
    // Looked up before the cleanup below, which would hide a folder that had been created.
    const bool created = fs::exists(folder, ec);
    fs::remove_all(folder, ec);

    EXPECT_FALSE(ok);
    EXPECT_FALSE(created);
    // Each file in whole allocation units of the disk, the folder one unit, and the margin:
    // a plain sum of the sizes is a megabyte short whenever the rounding crosses one.
    DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceW(L"T:\\", &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                                  &clusters));
    // Widened before the multiplication, so the product is computed in 64 bits.
    const std::uint64_t cluster = std::uint64_t{sectors_per_cluster} * bytes_per_sector;
    // Rounds up to whole allocation units. With units of 4096 bytes, 10000 becomes 12288, while
    // 8192 and 0 stay as they are.
    const auto taken = [cluster](std::uint64_t size) {
        return (size + cluster - 1) / cluster * cluster;
    };
    const std::uint64_t needed = taken(10000) + taken(3 * 1024 * 1024) +
                                 taken(fs::file_size(get_exe_path())) + cluster + 1024 * 1024;
    const std::string text =
        "Diske nepakanka vietos (reikia " + std::to_string((needed + 999999) / 1000000) +
        " MB, laisva " + std::to_string(free_bytes.QuadPart / 1000000) + " MB): T:\\orvelund-full";
    expect_failed(state, text, "Kuriamas diegimo aplankas...", 0.02f);
}

TEST_F(InstallPipeline, AFullDiskStillFailsTheWriteOfAnEntry) {
    // The disk filled by somebody else after the space was asked: the write reports it.
    if (GetDriveTypeW(L"T:\\") == DRIVE_NO_ROOT_DIR || !fs::is_directory(L"T:\\"))
        GTEST_SKIP() << "drive T: (the small disk) is not mounted";
    const fs::path target = L"T:\\orvelund-full-write.bin";
    const Bytes bytes(3 * 1024 * 1024, 0x5A);
    // Calls the writer directly, because perform_install would refuse at its own space check and
    // never get to the write.
    const bool written = write_entry_file(target, bytes.data(), bytes.size());
    std::error_code ec;
    fs::remove(target, ec);
    EXPECT_FALSE(written);
}

TEST_F(InstallPipeline, SkippedNamesWriteNothingAnywhere) {
    const std::vector<std::string> unsafe = {
        "../escape.txt", "a/../../escape2.txt",   "x..y.dat",      "/rooted.txt",
        "\\rooted2.txt", "C:drive.txt",           "C:/drive2.txt", "//server/share/x.txt",
        "a.dll:stream",  "sub/b.dll:stream:$DATA"};
    // Names Windows cannot store as written, which the installer once tried to write (the
    // write failed the installation, or the system dropped a trailing dot and another name
    // resulted), and device names of the current naming rules.
    const std::vector<std::string> not_storable = {
        "what?.txt",    "a<b>.txt", "pipe|.txt",       "star*.dat",   "say \"hi\".txt",
        "bell\x07.txt", "notes.",   "data./x.txt",     "trail .txt ", "COM0",
        "lpt0.log",     "CONIN$",   "sub/conout$.txt", "caf\xE9.txt"};
    std::vector<PackSource> sources{{"ok.txt", bytes_of("ok")}};
    for (const std::string& name : unsafe)
        sources.push_back({name, bytes_of("must not be written: " + name)});
    for (const std::string& name : not_storable)
        sources.push_back({name, bytes_of("must not be written: " + name)});
    // A big skipped entry, which the registered size does not count: it takes no room.
    sources.push_back({"../big.bin", Bytes(3 * 1024 * 1024, 0)});
    sources.push_back({"last.txt", bytes_of("last")});
    const auto pack = test_support::make_pack(sources);
    const fs::path folder = dir / L"a" / L"Orvelund";
    InstallOptions options = files_only(folder);
    options.write_registry = true;
    InstallState state;

    ASSERT_TRUE(perform_install(pack.entries, options, &state));

    expect_succeeded(state);
    // Nothing anywhere under the scratch folder but the two ordinary entries and the uninstaller.
    std::map<std::string, Bytes> expected;
    expected["a/Orvelund/ok.txt"] = bytes_of("ok");
    expected["a/Orvelund/last.txt"] = bytes_of("last");
    expected["a/Orvelund/UninstallOrvelund.exe"] = read_bytes(get_exe_path());
    EXPECT_EQ(files_under(dir), expected);
    for (const std::string& name : unsafe) {
        // Where a plain join would have put the file.
        // (A rooted or UNC name replaces the folder in the join; the query of a network
        // path may fail, which the error-code form reports as "does not exist".)
        const fs::path joined = folder / fs::u8path(name);
        std::error_code query_error;
        EXPECT_FALSE(fs::exists(joined, query_error)) << name << " " << query_error.message();
    }
    EXPECT_FALSE(fs::exists(folder / L"a.dll"));
    EXPECT_FALSE(fs::exists(folder / L"notes"));
    EXPECT_FALSE(fs::exists(folder / L"data"));
    // The skipped entries take no room: only what was written is registered.
    EXPECT_EQ(registered_size(), estimated_size_value(bytes_under(folder) >> 10));
}

TEST(EntrySizes, CountedSizeIsCappedAtTheReaderLimit) {
    // 256 MiB. A size up to and including the limit counts as it is; anything larger, up to the
    // greatest 64-bit value, counts as exactly the limit.
    const std::uint64_t limit = 0x10000000;
    for (const std::uint64_t raw : {std::uint64_t{0}, std::uint64_t{1}, limit - 1, limit}) {
        PackEntry entry;
        entry.raw_size = raw;
        EXPECT_EQ(counted_size(entry), raw);
    }
    for (const std::uint64_t raw : {limit + 1, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
        PackEntry entry;
        entry.raw_size = raw;
        EXPECT_EQ(counted_size(entry), limit);
    }
}

TEST(ExtractionProgress, RunsFromFivePercentToNinety) {
    EXPECT_EQ(extraction_progress(0, 1000), 0.05f);
    EXPECT_FLOAT_EQ(extraction_progress(1000, 1000), 0.90f);
    // Half the bytes cover half of the 0.85 range: 0.05 + 0.425. The checks of computed values
    // allow a few units in the last place, while the start is compared exactly.
    EXPECT_FLOAT_EQ(extraction_progress(500, 1000), 0.475f);
    // Sums beyond 32 bits are converted as unsigned 64-bit values.
    EXPECT_FLOAT_EQ(extraction_progress(3ull << 32, 4ull << 32), 0.05f + 0.85f * 0.75f);
    // More written than the total counts as the total: never past 0.90.
    EXPECT_FLOAT_EQ(extraction_progress(5000, 1000), 0.90f);
    EXPECT_FLOAT_EQ(extraction_progress(~0ull, 1), 0.90f);
}

// A skipped entry may claim any raw size. Its counted size is capped, so the total cannot
// wrap below what was written: the bar, left where it was by the failure after the first
// entry, stays below 0.90, and the registered size counts only the files written.
TEST_F(InstallPipeline, HugeSkippedSizesNeitherWrapTheTotalNorOverfillTheBar) {
    const std::uint64_t limit = 0x10000000;
    Bytes bytes = pack_header(3);
    append_entry(bytes, {"a.txt", pattern(1000, 1)});
    // 2^64 - 1500: a plain 64-bit sum of the three would be 1000 - 1500 + 10, wrapped.
    append_raw_entry(bytes, "../huge.bin", ~std::uint64_t{0} - 1499, 4, {1, 2, 3, 4});
    append_raw_entry(bytes, "bad.bin", 10, 4, {1, 2, 3, 4});
    std::vector<PackEntry> entries;
    ASSERT_TRUE(parse_pack(bytes.data(), bytes.size(), entries));
    InstallState state;

    EXPECT_FALSE(perform_install(entries, files_only(dir / L"Orvelund"), &state));
    expect_failed(state, "Klaida išskleidžiant failą: bad.bin", "Diegiama: bad.bin",
                  bar(1000.0f, static_cast<float>(1000 + limit + 10)));

    Bytes good = pack_header(3);
    append_entry(good, {"a.txt", pattern(1000, 1)});
    append_raw_entry(good, "../huge.bin", ~std::uint64_t{0}, 4, {1, 2, 3, 4});
    append_entry(good, {"b.txt", pattern(1000, 2)});
    ASSERT_TRUE(parse_pack(good.data(), good.size(), entries));
    InstallOptions options = files_only(dir / L"Second");
    options.write_registry = true;
    InstallState second;
    ASSERT_TRUE(perform_install(entries, options, &second));
    expect_succeeded(second);
    // Only what is written counts: the skipped entry's claimed size does not.
    EXPECT_EQ(registered_size(), estimated_size_value(bytes_under(dir / L"Second") >> 10));
}

TEST_F(InstallPipeline, ANameTakenBySomethingElseStopsItBeforeTheFirstWrite) {
    // An earlier installation, its launcher older; at one of the names the installation
    // writes, a folder of somebody's.
    const struct {
        const wchar_t* taken;
        const char* shown;
    } cases[] = {
        {L"UninstallOrvelund.exe.new", "UninstallOrvelund.exe.new"},
        {L"data\\b.dat", "data/b.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const fs::path folder = dir / L"Orvelund";
        fs::remove_all(folder);
        write_bytes(folder / L"UninstallOrvelund.exe", product_setup_bytes());
        write_bytes(folder / L"OrvelundLauncher.exe", bytes_of("older"));
        fs::create_directories(folder / c.taken);
        write_bytes(folder / c.taken / L"kept.txt", bytes_of("somebody's"));
        const auto pack = test_support::make_pack(
            {{"OrvelundLauncher.exe", pattern(100, 1)}, {"data/b.dat", pattern(200, 2)}});
        InstallState state;

        EXPECT_FALSE(perform_install(pack.entries, files_only(folder), &state));

        expect_failed(state, std::string(error_write) + c.shown, "Kuriamas diegimo aplankas...",
                      0.02f);
        std::map<std::string, Bytes> expected{
            {"OrvelundLauncher.exe", bytes_of("older")},
            {"UninstallOrvelund.exe", product_setup_bytes()},
            {fs::path(c.taken).generic_u8string() + "/kept.txt", bytes_of("somebody's")}};
        EXPECT_EQ(files_under(folder), expected);
    }
}

// The registration points at the uninstaller: a copy that cannot be made fails the
// installation, and no shortcut or record is made after it.
// (A pack entry never makes that folder: entries at the product's own names are skipped. Here
// an earlier installation holds a folder where the copy is written before its rename; the
// installation finds it before its first write.)
TEST_F(InstallPipeline, AFolderInTheUninstallersPlaceFailsBeforeShortcutsAndRecord) {
    const auto pack = test_support::make_pack({{"a.txt", pattern(100, 1)}});
    const fs::path folder = dir / L"Orvelund";
    write_bytes(folder / L"UninstallOrvelund.exe", product_setup_bytes());
    fs::create_directories(folder / L"UninstallOrvelund.exe.new");
    InstallOptions options;
    options.target_dir = folder.wstring();
    InstallState state;

    EXPECT_FALSE(perform_install(pack.entries, options, &state));

    expect_failed(state, std::string(error_write) + "UninstallOrvelund.exe.new",
                  "Kuriamas diegimo aplankas...", 0.02f);
    EXPECT_FALSE(fs::exists(folder / L"a.txt"));
    EXPECT_FALSE(fs::exists(desktop_shortcut_path()));
    EXPECT_FALSE(fs::exists(start_menu_shortcut_path()));
    EXPECT_EQ(registered_size(), 0u);
}

TEST_F(InstallPipeline, ACopyIsCompleteOnlyAsARegularFileOfTheSourceSize) {
    write_bytes(dir / L"whole.exe", pattern(5000, 1));
    // The content matches the start of whole.exe, as a copy cut off after 4096 of 5000 bytes would
    // leave it.
    write_bytes(dir / L"short.exe", pattern(4096, 1));
    write_bytes(dir / L"empty.exe", {});
    fs::create_directories(dir / L"folder.exe");
    struct Case {
        const wchar_t* name;
        std::uintmax_t source_size;
        bool complete;
    };
    // The size must match exactly, so a longer file fails as well as a shorter one. At size 0 an
    // empty file is complete, but a folder or an absent file is not, which shows that the kind is
    // checked besides the size.
    const Case cases[] = {
        {L"whole.exe", 5000, true},  {L"short.exe", 5000, false}, {L"empty.exe", 5000, false},
        {L"empty.exe", 0, true},     {L"folder.exe", 0, false},   {L"missing.exe", 0, false},
        {L"whole.exe", 5001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_complete_copy(dir / c.name, c.source_size), c.complete)
            << orvelund::to_utf8(c.name) << " " << c.source_size;
}

// The screen's view: snapshots taken while a worker runs the pipeline never go backwards,
// only show values of the progress table, and never show `finished` with `running`.
TEST_F(InstallPipeline, ProgressSeenFromAnotherThreadFollowsTheTable) {
    std::vector<PackSource> sources;
    for (int i = 0; i < 12; ++i)
        sources.push_back({"part" + std::to_string(i) + ".bin", pattern(400000, i)});
    // Placed among the other parts, so the reader may see the state just before and just after the
    // skip. The entry shows no status and does not move the bar.
    sources.insert(sources.begin() + 5, PackSource{"../skipped.bin", pattern(400000, 99)});
    const auto pack = test_support::make_pack(sources);
    const InstallOptions options = files_only(dir / L"Orvelund");

    // The fixed steps: untouched, folder, shortcuts and record, end. The extraction values are
    // added below. 0.05 is not listed, so the bar must not be seen at the bare start of
    // extraction.
    std::vector<float> allowed{0.0f, 0.02f, 0.94f, 1.0f};
    std::vector<std::string> statuses{
        "Paruošta diegimui · Reikalinga vieta: ~25 MB", "Kuriamas diegimo aplankas...",
        "Kuriamos nuorodos ir registruojama programa...", "Orvelund sėkmingai įdiegtas!"};
    // Thirteen parts with the skipped one, of which twelve are written, so extraction ends at 0.05
    // + 0.85 * 12 / 13, about 0.835, and not at 0.90.
    const float total = 13.0f * 400000.0f;
    float written = 0;
    for (const PackSource& s : sources) {
        if (s.name.find("..") != std::string::npos)
            continue;
        // The sums are whole numbers below 2^24, which a float holds exactly, so the values can be
        // looked up by equality.
        written += 400000.0f;
        allowed.push_back(bar(written, total));
        statuses.push_back("Diegiama: " + s.name);
    }

    InstallState state;
    // The thread uses these locals by reference, so it must be joined before they go. The loop has
    // EXPECT checks only: an ASSERT would return with the thread still joinable, and that ends the
    // whole program.
    std::thread worker([&] { perform_install(pack.entries, options, &state); });
    float last = 0.0f;
    bool done = false;
    while (!done) {
        float progress;
        std::string status;
        bool running, finished;
        {
            // The four fields are copied under one lock so that they belong to the same moment.
            // Read one at a time, `finished` and `running` could come from different steps and
            // seem to contradict each other.
            std::lock_guard<std::mutex> lock(state.mutex);
            progress = state.progress;
            status = state.status;
            running = state.running;
            finished = state.finished;
        }
        EXPECT_GE(progress, last);
        last = progress;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), progress), allowed.end()) << progress;
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status;
        EXPECT_FALSE(finished && running);
        done = finished;
    }
    worker.join();
    expect_succeeded(state);
}

// The window waits on the state's event between frames: every change, the last one
// included, wakes it, whether the installation succeeds or fails.
TEST_F(InstallPipeline, EveryChangeUpToTheEndWakesTheWaitingWindow) {
    std::vector<PackSource> sources;
    // Enough parts, and large enough, that the changes are spread over some time.
    for (int i = 0; i < 12; ++i)
        sources.push_back({"part" + std::to_string(i) + ".bin", pattern(1000000, i)});
    const auto pack = test_support::make_pack(sources);
    auto broken = test_support::make_pack(sources);
    broken.entries[8].packed_size = 5; // does not inflate
    struct Case {
        const char* what;
        const std::vector<PackEntry>& entries;
        bool succeeds;
    };
    const Case cases[] = {{"succeeds", pack.entries, true}, {"fails", broken.entries, false}};
    int run = 0;
    for (const Case& c : cases) {
        // The event resets when the waiter wakes, so changes made while it does not wait
        // (this thread kept off the processor on a loaded machine) wake it once: a run whose
        // every change came before the first wake shows no change before the end, and is
        // made again, a few times at most.
        int wakes = 0;
        for (int attempt = 0; attempt < 5 && wakes < 2; ++attempt) {
            InstallState state;
            state.changed_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            ASSERT_NE(state.changed_event, nullptr);
            const InstallOptions options = files_only(dir / ("Orvelund" + std::to_string(++run)));
            std::thread worker([&] { perform_install(c.entries, options, &state); });
            bool finished = false;
            wakes = 0;
            while (!finished) {
                if (WaitForSingleObject(state.changed_event, 60000) != WAIT_OBJECT_0)
                    break;
                ++wakes;
                std::lock_guard<std::mutex> lock(state.mutex);
                finished = state.finished;
            }
            worker.join();
            EXPECT_TRUE(finished) << c.what << ": the end of the installation woke nobody";
            std::lock_guard<std::mutex> lock(state.mutex);
            EXPECT_EQ(state.succeeded, c.succeeds) << c.what;
            CloseHandle(state.changed_event);
        }
        EXPECT_GE(wakes, 2) << c.what << ": no change before the end woke the waiter";
    }
}

// Runs with a known current folder and restores the previous one afterwards.
class DecidedFolder : public InstallPipeline {
  protected:
    void SetUp() override {
        // The base must run first because it sets `dir`. The current folder belongs to the whole
        // process, so it is remembered here for the tests that follow.
        InstallPipeline::SetUp();
        previous = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Put back before the base cleans up, so the process no longer stands in the scratch
        // folder.
        fs::current_path(previous);
        InstallPipeline::TearDown();
    }
    fs::path previous;
};

TEST_F(DecidedFolder, FullPathIsFormedAsTheSystemDoes) {
    const std::wstring here = dir.wstring();
    const std::wstring drive = here.substr(0, 2);
    struct Case {
        std::wstring given;
        std::wstring full; // empty: no folder can be formed
    };
    const Case cases[] = {
        {L"Games", here + L"\\Games"},
        {L"Games\\..\\Other\\.\\x", here + L"\\Other\\x"},
        {L"\\x\\Orvelund", drive + L"\\x\\Orvelund"},
        {L"C:\\Games\\Orvelund ", L"C:\\Games\\Orvelund"},
        {L"C:\\Games\\Orvelund. . ", L"C:\\Games\\Orvelund"},
        {L"C:/Games/Orvelund", L"C:\\Games\\Orvelund"},
        {L"", L""},
        {std::wstring(L"C:\\Games\0x", 10), L""},
        // A surrogate without its pair is no character: the folder the screen would show.
        {L"C:\\Games\\A\xD800z", L"C:\\Games\\A\xFFFDz"},
        {L"C:\\Games\\A\xDC00\xD800", L"C:\\Games\\A\xFFFD\xFFFD"},
        {L"C:\\Games\\\xD83C\xDFAE", L"C:\\Games\\\xD83C\xDFAE"}, // a pair stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(full_install_path(c.given), c.full) << orvelund::to_utf8(c.given);
}

TEST_F(DecidedFolder, RelativeFolderIsInstalledAndReportedAsItsFullPath) {
    const auto sources = sample_sources();
    const auto pack = test_support::make_pack(sources);
    // Relative, with a space at the end. Both must be resolved before the folder is used, or the
    // reported path would differ from where the files went.
    InstallOptions options = files_only(L"rel\\Orvelund ");
    InstallState state;
    fs::path used;

    ASSERT_TRUE(perform_install(pack.entries, options, &state, &used));

    const fs::path full = dir / L"rel" / L"Orvelund";
    // Compared as text, so the exact spelling counts and not merely that both lead to the same
    // folder.
    EXPECT_EQ(used.wstring(), full.wstring());
    EXPECT_EQ(state.install_dir, full.wstring());
    EXPECT_EQ(files_under(full), expected_files(sources));
}

TEST_F(DecidedFolder, FolderIsReportedAlsoWhenALaterStepFails) {
    write_bytes(dir / L"blocker", bytes_of("not a folder"));
    const auto pack = test_support::make_pack(sample_sources());
    InstallState state;
    fs::path used;

    // The asked path is an ordinary file, so creating the folder fails, but only after the path
    // has been decided and handed out.
    EXPECT_FALSE(perform_install(pack.entries, files_only(L"blocker"), &state, &used));

    const std::wstring full = (dir / L"blocker").wstring();
    // A caller can therefore name the folder in its message even when the result is false.
    EXPECT_EQ(used.wstring(), full);
    EXPECT_EQ(state.install_dir, full);
    expect_failed(state, "Nepavyko sukurti aplanko: " + orvelund::to_utf8(full),
                  "Kuriamas diegimo aplankas...", 0.02f);
}

} // namespace
