// The ownership record: which folder it names, and whether it is still the file written then.
#include "../../../install/file_identity.h"
#include "../../../install/ownership_record.h"

#include "identity_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using test_support::identity_at;

// The ownership record names the folder's identity and when it was written; made-up
// identities and change times stand for what a rename, a copy, a folder made again at the
// same path (Wine on ext4 and FAT give it the same id; the record copied back is a new file,
// changed when it was copied), another volume or an older record would show.
TEST(Ownership, RecordNamesTheFolderByIdentityAndTheRecordAsWritten) {
    constexpr std::uint64_t second = 10'000'000;
    constexpr std::uint64_t written = 133'000'000'000'000'000ull; // a day in 2022
    FileIdentity folder = identity_at(L"\\\\?\\C:\\Games\\Orvelund", 0x1234, 0x5678);
    folder.wide = true;
    folder.file_id_high = 0x9;
    const std::string text = owner_record_text(folder, written);
    FileIdentity renamed = folder;
    renamed.final_path = L"\\\\?\\C:\\Games\\Orvelund-senas";
    FileIdentity other_id = folder;
    other_id.file_id = 0x5679;
    FileIdentity other_volume = folder;
    other_volume.volume = 0x4321;
    // The record of the older form: the identity alone.
    const std::string older =
        "Orvelund installation folder\r\n1 0000000000001234 0000000000005678 0000000000000009\r\n";
    const struct {
        const char* what;
        std::string text;
        FileIdentity folder;
        std::uint64_t record_changed;
        bool owned;
    } cases[] = {
        {"the folder it was written in", text, folder, written, true},
        {"changed a moment after the time read", text, folder, written + 2 * second, true},
        {"the file system's clock a tick behind", text, folder, written - second / 64, true},
        {"a renamed folder is still itself", text, renamed, written, true},
        {"made again at the path with the record copied back later (same id)", text, folder,
         written + 90 * second, false},
        {"the record changed long after (a copy restored over it)", text, folder,
         written + 24 * 3600 * second, false},
        {"a change time before it was written", text, folder, written - 10 * second, false},
        {"no change time known", text, folder, 0, false},
        {"made again with another id", text, other_id, written, false},
        {"copied to another volume", text, other_volume, written, false},
        {"a record of the older form names no time", older, folder, written, false},
        {"empty", "", folder, written, false},
        {"damaged", "Orvelund installation folder\r\n1 zz", folder, written, false},
        {"cut short", text.substr(0, text.size() - 2), folder, written, false},
        {"somebody's file around it", "somebody's file\r\n" + text, folder, written, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(owner_record_matches(c.text, c.folder, c.record_changed), c.owned) << c.what;
    EXPECT_FALSE(owner_record_matches(owner_record_text(folder, 0), folder, 0))
        << "no time written, none known";
}

} // namespace
