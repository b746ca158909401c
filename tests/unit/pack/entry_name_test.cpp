// The one rule for entry names: each row is a name, the problem it has, and so whether the
// installer (and `orvelund-pack extract`) skips it; the pack tool refuses every row with a
// problem (its messages per problem: tests/tools/test_pack_tool.py).
#include "../../../pack/entry_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using P = EntryNameProblem;

struct Row {
    std::string name;
    P problem;
};

std::string z(const char* text, std::size_t size) {
    return std::string(text, size);
}

const Row rows[] = {
    // Ordinary names, and names close to device names that are none.
    {"OrvelundLauncher.exe", P::none},
    {"launcher_assets/launcher_icon.png", P::none},
    {"a.b.c", P::none},
    {".hidden", P::none},
    {"dir/.x", P::none},
    {"\xC5\xBE"
     "aidimas.txt",
     P::none},
    {"console.log", P::none},
    {"COM10.txt", P::none},
    {"LPT10", P::none},
    {"auxiliary.dat", P::none},
    {"nul_", P::none},
    {"com1x.log", P::none},
    {"a.con", P::none},
    {"sub/prnt/x.txt", P::none},
    {"x aux", P::none},
    {" con", P::none},
    {"comA", P::none},
    {"LPT\xC2\xB9\xC2\xB9", P::none},
    {"CO.M1", P::none},
    {"COM\xC2\xB4", P::none},
    {"CONIN", P::none},
    {"CONOUT$x", P::none},
    {"CLOCK$", P::none},
    // Empty, or too long for the name length field.
    {"", P::empty},
    {std::string(0x10000, 'a'), P::too_long},
    // Outside the folder: "..", rooted, a drive or a stream.
    {"../escape.txt", P::dot_dot},
    {"a/../../escape2.txt", P::dot_dot},
    {"x..y.dat", P::dot_dot},
    {"v1..2.txt", P::dot_dot},
    {"/rooted.txt", P::rooted},
    {"\\rooted2.txt", P::rooted},
    {"//server/share/x.txt", P::rooted},
    {"C:drive.txt", P::drive_or_colon},
    {"C:/drive2.txt", P::drive_or_colon},
    {"a.dll:stream", P::drive_or_colon},
    {"sub/b.dll:stream:$DATA", P::drive_or_colon},
    // A zero byte anywhere: the system would end the name there.
    {z("OrvelundLauncher.exe\0.bak", 25), P::zero_byte},
    {z("\0", 1), P::zero_byte},
    {z("sub/ok.txt\0", 11), P::zero_byte},
    // Not UTF-8: a Latin-1 byte, an overlong '/' (C0 AF) and ':' (C0 BA), a surrogate.
    {"caf\xE9.txt", P::not_utf8},
    {"a\xC0\xAF"
     "b",
     P::not_utf8},
    {"c\xC0\xBAx", P::not_utf8},
    {"\xED\xA0\x80.txt", P::not_utf8},
    {"COM\xB9", P::not_utf8},
    // Characters Windows cannot store; '\' separates there.
    {"bell\x07.txt", P::control_character},
    {"two\nlines", P::control_character},
    {"a<b.txt", P::reserved_character},
    {"a>b.txt", P::reserved_character},
    {"say \"hi\".txt", P::reserved_character},
    {"a|b", P::reserved_character},
    {"what?.txt", P::reserved_character},
    {"all*.dat", P::reserved_character},
    {"dir\\file.txt", P::reserved_character},
    {"sub\\prn.txt", P::reserved_character},
    // Empty parts.
    {"a//b.txt", P::empty_component},
    {"dir/", P::empty_component},
    // A dot or a space at the end of a component, which Windows drops.
    {"notes.", P::trailing_dot_or_space},
    {"notes.txt ", P::trailing_dot_or_space},
    {"data./x.txt", P::trailing_dot_or_space},
    {"./x.txt", P::trailing_dot_or_space},
    {"aux ", P::trailing_dot_or_space},
    // Device names: every one, alone and with an extension, in any case, in any component,
    // with spaces before the dot.
    {"CON", P::device_name},
    {"prn", P::device_name},
    {"Aux", P::device_name},
    {"nul", P::device_name},
    {"com1", P::device_name},
    {"COM9", P::device_name},
    {"COM0", P::device_name},
    {"lpt0.txt", P::device_name},
    {"lpt1", P::device_name},
    {"LpT9", P::device_name},
    {"con.txt", P::device_name},
    {"PRN.dll", P::device_name},
    {"aux.tar.gz", P::device_name},
    {"com5.log", P::device_name},
    {"lpt3.x", P::device_name},
    {"sub/COM1.log", P::device_name},
    {"COM2/inner.txt", P::device_name},
    {"a/b/lpt4/c", P::device_name},
    {"con .txt", P::device_name},
    {"sub/nul  .bin", P::device_name},
    {"COM\xC2\xB9", P::device_name},
    {"lpt\xC2\xB2.txt", P::device_name},
    {"sub/Com\xC2\xB3.log", P::device_name},
    {"CONIN$", P::device_name},
    {"conout$.txt", P::device_name},
    {"logs/Conin$", P::device_name},
};

std::string shown(const std::string& name) {
    std::string text = name.size() > 40 ? name.substr(0, 40) + "..." : name;
    std::replace(text.begin(), text.end(), '\0', '0');
    return text;
}

TEST(EntryName, EachNameHasItsOneProblem) {
    for (const Row& row : rows)
        EXPECT_EQ(static_cast<int>(check_entry_name(row.name).problem),
                  static_cast<int>(row.problem))
            << shown(row.name);
}

TEST(EntryName, TheInstallerSkipsWhatCouldLeaveTheFolderOrNotBeStored) {
    for (const Row& row : rows) {
        const bool written_as_is = row.problem == P::none || row.problem == P::empty ||
                                   row.problem == P::too_long || row.problem == P::empty_component;
        EXPECT_EQ(is_skipped_entry_name(row.name), !written_as_is) << shown(row.name);
    }
}

TEST(EntryName, ThePartNamesWhatShowsTheProblem) {
    EXPECT_EQ(check_entry_name("a|b").part, "|");
    EXPECT_EQ(check_entry_name("bell\x07.txt").part, "\x07");
    EXPECT_EQ(check_entry_name("logs/Com1.log").part, "Com1.log");
    EXPECT_EQ(check_entry_name("data./x.txt").part, "data.");
    EXPECT_EQ(check_entry_name("ok/fine.txt").part, "");
}

} // namespace
