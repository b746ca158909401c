// The bounded copy of a picked folder into the folder field (the folder rule it applies
// first is tested with the install layer's rules).
#include "app/folder_picker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FieldCase {
    const char* label;
    std::string text;
    std::string expected;
};

class FolderFieldText : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FolderFieldText, KeepsAtMost519BytesAndTheTerminator) {
    char buffer[dir_buffer_size + 8];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    set_dir_text(buffer, GetParam().text);
    EXPECT_EQ(std::string(buffer), GetParam().expected);
    // Nothing is written past the field's 520 bytes.
    for (std::size_t i = dir_buffer_size; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i;
}

const std::string a518(518, 'a');

INSTANTIATE_TEST_SUITE_P(
    Texts, FolderFieldText,
    ::testing::Values(FieldCase{"Empty", "", ""},
                      FieldCase{"Lithuanian", "C:\\Žaidimai\\Orvelund", "C:\\Žaidimai\\Orvelund"},
                      FieldCase{"Exactly519", std::string(519, 'x'), std::string(519, 'x')},
                      FieldCase{"Over519", std::string(600, 'x'), std::string(519, 'x')},
                      // The cut is by bytes: the second byte of "ą" (C4 85) is dropped.
                      FieldCase{"CutInsideCharacter", a518 + "ą", a518 + "\xC4"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.label; });

} // namespace
