// Whether `orvelund-pack extract` may write a pack's entries into a folder that exists, from
// what stands at every place their paths pass (made-up places: mount points, links, and the
// kinds of things a user's folder holds).
#include "../../tools/extract_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint64_t here = 1;  // the folder's own file system
constexpr std::uint64_t other = 2; // another one mounted below it

const Place missing{PlaceKind::missing, 0};
const Place folder{PlaceKind::folder, here};
const Place file{PlaceKind::file, here};
const Place link{PlaceKind::link, here};
const Place fifo{PlaceKind::other, here};
const Place mounted_folder{PlaceKind::folder, other};
const Place file_on_other{PlaceKind::file, other};

struct RefusalCase {
    const char* what;
    std::vector<EntryPlaces> entries;
    std::string refusal; // empty: every entry can be written
};

class ExtractRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ExtractRefusal, NamesTheFirstPlaceInTheWay) {
    EXPECT_EQ(extract_refusal("out", here, GetParam().entries), GetParam().refusal)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Places, ExtractRefusal,
    ::testing::Values(
        RefusalCase{"nothing there yet", {{"a.txt", {missing}}, {"sub/b.txt", {missing}}}, ""},
        RefusalCase{"files replaced and a folder entered",
                    {{"a.txt", {file}}, {"sub/b.txt", {folder, file}}},
                    ""},
        // A subfolder on another file system is written into: each file is written in its
        // own folder first, so nothing crosses from one file system to the other.
        RefusalCase{"a folder mounted from another file system",
                    {{"a.txt", {file}},
                     {"sub/b.txt", {mounted_folder, file_on_other}},
                     {"sub/new/c.txt", {mounted_folder, missing}}},
                    ""},
        RefusalCase{"a file mounted on its own",
                    {{"a.txt", {file}}, {"sub/b.txt", {folder, file_on_other}}},
                    "cannot write sub/b.txt: out/sub/b.txt is a mount point, which cannot be "
                    "replaced; nothing was written"},
        RefusalCase{"a file mounted at the top",
                    {{"a.txt", {file_on_other}}},
                    "cannot write a.txt: out/a.txt is a mount point, which cannot be replaced; "
                    "nothing was written"},
        RefusalCase{"a link at a folder's place",
                    {{"a.txt", {file}}, {"sub/b.txt", {link}}},
                    "cannot write sub/b.txt: out/sub is a link, which is never followed; "
                    "nothing was written"},
        RefusalCase{"a link at the file's place",
                    {{"sub/b.txt", {folder, link}}},
                    "cannot write sub/b.txt: out/sub/b.txt is a link, which is never followed; "
                    "nothing was written"},
        RefusalCase{"a file where a folder goes",
                    {{"a.txt", {file}}, {"sub/deeper/b.txt", {folder, file}}},
                    "cannot write sub/deeper/b.txt: out/sub/deeper is in the way: not a folder; "
                    "nothing was written"},
        RefusalCase{"a folder where the file goes",
                    {{"a.txt", {file}}, {"sub", {folder}}},
                    "cannot write sub: out/sub is in the way: not a file; nothing was written"},
        RefusalCase{"a FIFO where the file goes",
                    {{"pipe", {fifo}}},
                    "cannot write pipe: out/pipe is in the way: not a file; nothing was written"},
        RefusalCase{"a FIFO where a folder goes",
                    {{"pipe/x", {fifo}}},
                    "cannot write pipe/x: out/pipe is in the way: not a folder; nothing was "
                    "written"},
        // The pack itself: one entry a file, others in a folder of that name.
        RefusalCase{"a file of the pack where another entry needs a folder",
                    {{"a.txt", {missing}}, {"sub/b.txt", {missing}}, {"sub", {missing}}},
                    "cannot write sub: \"sub\" is a file of the pack and a folder of its other "
                    "entries; nothing was written"},
        RefusalCase{"the file first, the folder's entry after it",
                    {{"data", {missing}}, {"data/x", {missing}}},
                    "cannot write data: \"data\" is a file of the pack and a folder of its other "
                    "entries; nothing was written"},
        RefusalCase{"the first entry in the way is the one named",
                    {{"a.txt", {file}}, {"b/c", {file}}, {"d", {link}}},
                    "cannot write b/c: out/b is in the way: not a folder; nothing was written"}));

TEST(ExtractRefusal, NamesPlacesUnderTheFolderAsWritten) {
    const std::vector<EntryPlaces> entries{{"sub/b.txt", {link}}};
    EXPECT_EQ(extract_refusal("dest/", here, entries),
              "cannot write sub/b.txt: dest/sub is a link, which is never followed; nothing was "
              "written");
    EXPECT_EQ(extract_refusal("/", here, entries),
              "cannot write sub/b.txt: /sub is a link, which is never followed; nothing was "
              "written");
}

} // namespace
