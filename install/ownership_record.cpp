/*
 * Ties a folder to the product through a small text record kept inside it, holding the folder's
 * volume and file id and the time of writing. write_owner_record composes and stores that text;
 * is_owned_folder reads it back and accepts it only when the ids are the folder's own and the
 * file's change time agrees with the recorded time. A record copied into another folder thus fails
 * on identity.
 */
#include "ownership_record.h"

#include "own_names.h"
#include "staged_file.h"

#include <cstdio>

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr const char* record_heading = "Orvelund installation folder";

} // namespace

std::string owner_record_text(const FileIdentity& folder, std::uint64_t written) {
    char text[160];
    // At most 101 characters: heading 28, line ends 4, flag 1, four numbers of 17 with their
    // spaces.
    std::snprintf(text, sizeof(text), "%s\r\n%d %016llx %016llx %016llx %016llx\r\n",
                  record_heading, folder.wide ? 1 : 0,
                  static_cast<unsigned long long>(folder.volume),
                  static_cast<unsigned long long>(folder.file_id),
                  static_cast<unsigned long long>(folder.file_id_high),
                  static_cast<unsigned long long>(written));
    return text;
}

bool changed_when_written(std::uint64_t written, std::uint64_t changed) {
    constexpr std::uint64_t second = 10'000'000; // in 100-ns units
    constexpr std::uint64_t clock_lag = 2 * second;
    constexpr std::uint64_t write_time = 3 * second;
    if (written == 0 || changed == 0)
        return false;
    // Comparing first keeps the unsigned subtraction from wrapping. A change 2.5 s after the
    // recorded time passes and 4 s fails; 1 s before it passes, 2.5 s fails.
    return changed >= written ? changed - written <= write_time : written - changed <= clock_lag;
}

bool owner_record_matches(const std::string& text, const FileIdentity& folder,
                          std::uint64_t record_changed) {
    const std::string heading = std::string(record_heading) + "\r\n";
    if (text.compare(0, heading.size(), heading) != 0)
        return false;
    int wide = 0;
    unsigned long long volume = 0, low = 0, high = 0, written = 0;
    char end = 0;
    // The sixth conversion must take the '\r' right after the last number, so a record cut off
    // within its numbers is refused.
    if (std::sscanf(text.c_str() + heading.size(), "%d %llx %llx %llx %llx%c", &wide, &volume, &low,
                    &high, &written, &end) != 6 ||
        end != '\r' || (wide != 0 && wide != 1))
        return false;
    FileIdentity recorded;
    recorded.wide = wide == 1;
    recorded.volume = volume;
    recorded.file_id = low;
    recorded.file_id_high = high;
    return same_file(recorded, folder) && changed_when_written(written, record_changed);
}

bool write_owner_record(const FileIdentity& folder) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::string text = owner_record_text(
        folder, (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // Never through a link or over a folder of that name: only a plain file is replaced.
    return write_own_file(folder.final_path + L"\\" + owner_record_file_name, text);
}

bool is_owned_folder(const FileIdentity& folder) {
    const std::wstring path = folder.final_path + L"\\" + owner_record_file_name;
    // Opens a link itself instead of its target; a directory of that name fails to open without
    // FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[256];
    DWORD got = 0;
    const bool read = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != 0;
    FILE_BASIC_INFO times{};
    const bool timed =
        GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof(times)) != 0;
    CloseHandle(file);
    // A full buffer may hold only part of a longer file, so 256 bytes or more never match.
    return read && timed && got < sizeof(buffer) &&
           owner_record_matches(std::string(buffer, got), folder,
                                static_cast<std::uint64_t>(times.ChangeTime.QuadPart));
}
