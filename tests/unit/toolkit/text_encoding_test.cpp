// UTF-16 <-> UTF-8 conversion through the system's converters.
#include "../../../toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvelund::to_utf8;
using orvelund::to_wide;

// Malformed input becomes U+FFFD, which can't be turned back into the original, so such cases are
// checked in one direction.
enum Direction { both_ways, to_utf8_only, to_wide_only };

struct Case {
    const char* what;
    std::wstring wide;
    std::string utf8;
    Direction direction;
};

// Makes a failed comparison readable byte by byte, including zeros and broken sequences: "a\xFF"
// becomes "61 FF ".
std::string hex(const std::string& bytes) {
    std::string out;
    const char* digits = "0123456789ABCDEF";
    // The bytes must be unsigned: 0xC4 gives the digits 12 and 4, while a negative char would
    // index before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

class TextEncoding : public ::testing::TestWithParam<Case> {};

TEST_P(TextEncoding, ConvertsExactly) {
    const Case& c = GetParam();
    if (c.direction != to_wide_only) {
        EXPECT_EQ(hex(to_utf8(c.wide)), hex(c.utf8)) << c.what;
    }
    if (c.direction != to_utf8_only) {
        EXPECT_EQ(to_wide(c.utf8), c.wide) << c.what;
    }
}

// Strings with embedded zeros are given explicit lengths, because building them from a bare
// literal would stop at the first zero. The surrogate pair D83C DFAE stands for U+1F3AE, which
// takes the four bytes F0 9F 8E AE.
INSTANTIATE_TEST_SUITE_P(
    Table, TextEncoding,
    ::testing::Values(
        Case{"empty", L"", "", both_ways},
        Case{"Lithuanian letters",
             L"\u0105\u010d\u0119\u0117\u012f\u0161\u0173\u016b\u017e \u0116\u0160\u0172",
             "\xC4\x85\xC4\x8D\xC4\x99\xC4\x97\xC4\xAF\xC5\xA1\xC5\xB3\xC5\xAB\xC5\xBE "
             "\xC4\x96\xC5\xA0\xC5\xB2",
             both_ways},
        Case{"path with a supplementary-plane character", L"C:\\a\xD83C\xDFAE.txt",
             "C:\\a\xF0\x9F\x8E\xAE.txt", both_ways},
        Case{"embedded zero", std::wstring(L"a\0b", 3), std::string("a\0b", 3), both_ways},
        Case{"embedded zero at the end", std::wstring(L"x\0", 2), std::string("x\0", 2), both_ways},
        Case{"lone high surrogate", L"\xD800", "\xEF\xBF\xBD", to_utf8_only},
        Case{"lone high surrogate before text", L"\xD83Cz", "\xEF\xBF\xBDz", to_utf8_only},
        Case{"invalid UTF-8 byte", L"a\xFFFD", "a\xFF", to_wide_only}));

TEST(TextEncodingRoundTrip, InstallerTextsSurviveBothWays) {
    const std::string texts[] = {"Orvelund sėkmingai įdiegtas!",
                                 "Paruošta diegimui · Reikalinga vieta: ~25 MB",
                                 "Orvelund — Rizeveriro Varovidoza MMORPG",
                                 "Nepavyko įrašyti failo (galbūt žaidimas dar atidarytas?): "};
    // A byte sequence that to_wide could not read would come back as U+FFFD and differ from the
    // source text.
    for (const std::string& text : texts)
        EXPECT_EQ(to_utf8(to_wide(text)), text);
}

} // namespace
