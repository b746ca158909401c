// The product-folder rule: which folder is the product's own, and how "Orvelund" is joined
// to one that is not. The folder picker, the default folder and the installation all take
// it from folder_rules.
#include "../../../install/folder_rules.h"
#include "../../../toolkit/text_encoding.h"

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
                      // The product's folder in any letter case, as Windows compares names, is
                      // the product's folder: kept as it is, the same as typed with --dir.
                      SuffixCase{L"D:\\Games\\orvelund", L"D:\\Games\\orvelund"},
                      SuffixCase{L"D:\\Games\\ORVELUND", L"D:\\Games\\ORVELUND"},
                      SuffixCase{L"E:orvelund", L"E:orvelund"},
                      SuffixCase{L"D:\\Games\\Orvelund2", L"D:\\Games\\Orvelund2\\Orvelund"},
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

TEST(ProductFolder, AppendingJoinsWithOneBackslash) {
    EXPECT_EQ(append_product_folder(L"C:\\Users\\Ann\\AppData\\Local"),
              L"C:\\Users\\Ann\\AppData\\Local\\Orvelund");
    EXPECT_EQ(append_product_folder(L"C:\\Data\\"), L"C:\\Data\\Orvelund");
    // Appending never looks at the name: the default folder inside a folder named Orvelund.
    EXPECT_EQ(append_product_folder(L"C:\\Orvelund"), L"C:\\Orvelund\\Orvelund");
}

TEST(ProductFolder, IsTheLastComponentInAnyLetterCase) {
    struct Case {
        const wchar_t* path;
        bool product;
    };
    const Case cases[] = {
        {L"C:\\Games\\Orvelund", true},
        {L"C:\\Games\\ORVELUND", true},
        {L"C:/Games/orvelund", true},
        {L"E:Orvelund", true},
        {L"Orvelund", true},
        {L"C:\\Games\\Orvelund\\", false},
        {L"C:\\Games\\Orvelund2", false},
        {L"C:\\Orvelund\\Games", false},
        {L"C:\\Users\\ann\\SendTo", false},
        {L"D:\\", false},
        {L"E:", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_product_folder(c.path), c.product) << orvelund::to_utf8(c.path);
}

} // namespace
