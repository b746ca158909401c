// The folder picker's "Orvelund" rule and the bounded copy into the folder field.
#include "app/folder_picker.h"
#include "install/install_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SuffixCase {
    const wchar_t* picked;
    const wchar_t* expected;
};

class ProductFolderSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(ProductFolderSuffix, EndsInExactlyOneProductFolder) {
    EXPECT_EQ(with_product_folder(GetParam().picked), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProductFolderSuffix,
    ::testing::Values(SuffixCase{L"D:\\Games", L"D:\\Games\\Orvelund"},
                      SuffixCase{L"E:\\", L"E:\\Orvelund"},
                      // A bare drive has no folder of its own: the product folder goes to its root,
                      // not to the drive's current folder ("E:Orvelund").
                      SuffixCase{L"E:", L"E:\\Orvelund"},
                      SuffixCase{L"D:\\Games\\Orvelund", L"D:\\Games\\Orvelund"},
                      SuffixCase{L"D:\\Games\\orvelund", L"D:\\Games\\orvelund\\Orvelund"},
                      SuffixCase{L"D:\\Games\\ORVELUND", L"D:\\Games\\ORVELUND\\Orvelund"},
                      SuffixCase{L"D:\\Games\\", L"D:\\Games\\Orvelund"},
                      // A trailing separator means no last component, even after "Orvelund".
                      SuffixCase{L"D:\\Games\\Orvelund\\", L"D:\\Games\\Orvelund\\Orvelund"},
                      SuffixCase{L"D:\\Orvelund.old", L"D:\\Orvelund.old\\Orvelund"},
                      SuffixCase{L"D:\\Orvelund\\Games", L"D:\\Orvelund\\Games\\Orvelund"},
                      // Forward slashes separate components too; the joint is always a backslash
                      // unless the text already ends in one.
                      SuffixCase{L"D:/Games", L"D:/Games\\Orvelund"},
                      SuffixCase{L"D:/Games/Orvelund", L"D:/Games/Orvelund"},
                      SuffixCase{L"D:/Games/", L"D:/Games/\\Orvelund"},
                      SuffixCase{L"D:\\Games/Orvelund", L"D:\\Games/Orvelund"},
                      SuffixCase{L"\\\\server\\share", L"\\\\server\\share\\Orvelund"},
                      SuffixCase{L"C:\\Žaidimai\\Ąžuolas", L"C:\\Žaidimai\\Ąžuolas\\Orvelund"},
                      SuffixCase{L"", L""}));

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
