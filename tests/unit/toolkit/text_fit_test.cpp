// Fitting texts into their room, as the setup screen does with its footer (cut with "…"),
// its error text (wrapped into at most three lines) and the folder in use (cut in the
// middle). Measured with the library's built-in font.
#include "toolkit/text_fit.h"

#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <sstream>

namespace {

using orvelund::ellipsis;
using orvelund::fit_text;
using orvelund::fit_text_middle;
using orvelund::wrap_text;

// A text and the width it must fit in.
struct FitCase {
    std::string text;
    float max_width;
};

class TextFit : public ::testing::Test {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        font = ImGui::GetIO().Fonts->Fonts[0];
    }
    void TearDown() override { ImGui::DestroyContext(); }

    float width(const std::string& text) const {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
    }

    std::vector<std::string> lines(const std::string& text) const {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    static bool ends_with_ellipsis(const std::string& s) {
        return s.size() >= 3 && s.compare(s.size() - 3, 3, ellipsis) == 0;
    }

    // Whether every multi-byte letter of the text is whole.
    static bool whole_utf8(const std::string& s) {
        return orvelund::to_utf8(orvelund::to_wide(s)) == s;
    }

    ImFont* font = nullptr;
    const float size = 13.0f;
};

TEST_F(TextFit, FooterIsCutBeforeTheButtonWithAnEllipsis) {
    const std::string short_footer = "Serveris: https://a.example \xC2\xB7 CDN: https://b.example";
    EXPECT_EQ(fit_text(*font, size, short_footer, 440.0f), short_footer);

    const FitCase cases[] = {
        {"Serveris: https://game-server-with-a-very-long-name.orvelund.example:7443/lt \xC2\xB7 "
         "CDN: https://content-delivery-network.orvelund.example/patches/lt",
         440.0f},
        // Lithuanian letters everywhere: the cut must not split one.
        {std::string(200, 'x') + "ąčęėįšųūž ąčęėįšųūž ąčęėįšųūž ąčęėįšųūž", 400.0f},
        {"ąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąą", 101.0f},
        {"Serveris: " + std::string(50, 'a') + " " + std::string(50, 'b'), 200.0f},
    };
    for (const FitCase& c : cases) {
        const std::string shown = fit_text(*font, size, c.text, c.max_width);
        EXPECT_TRUE(ends_with_ellipsis(shown)) << shown;
        EXPECT_LE(width(shown), c.max_width) << shown;
        EXPECT_GT(width(shown), c.max_width - 3 * width("W")) << "cut far too short: " << shown;
        EXPECT_TRUE(whole_utf8(shown)) << shown;
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << shown;
    }
}

TEST_F(TextFit, ErrorTextWrapsIntoAtMostThreeLines) {
    const float max_width = 300.0f;
    const std::string folder =
        "Z:\\home\\zaidejas\\Labai ilgas aplanko pavadinimas\\Dar vienas lygis\\Orvelund";
    const std::string path_without_blanks = "Z:\\" + std::string(50, 'p') + "\\Orvelund";
    struct Case {
        std::string text;
        std::size_t expected_lines;
        bool cut;
    };
    const Case cases[] = {
        {"Nepavyko sukurti aplanko: C:\\x", 1, false},
        {"Nepavyko sukurti aplanko: Z:\\home\\zaidejas\\Žaidimai\\Orvelund", 2, false},
        {"Nepavyko sukurti aplanko: " + folder, 3, false},
        // One long word (a path without blanks) is broken inside the word.
        {"Nepavyko sukurti aplanko: " + path_without_blanks, 3, false},
        {"Nepavyko įrašyti failo (galbūt žaidimas dar atidarytas?): " + folder + "\\" + folder +
             "\\" + folder,
         3, true},
        {std::string(2000, 'w'), 3, true},
        // Line breaks of the text count; what is left joins the last line when it fits.
        {"pirma\nantra\ntrečia\nketvirta", 3, false},
        {"pirma\nantra\ntrečia\n" + std::string(300, 'k'), 3, true},
    };
    for (const Case& c : cases) {
        const std::string wrapped = wrap_text(*font, size, c.text, max_width, 3);
        const std::vector<std::string> shown = lines(wrapped);
        ASSERT_EQ(shown.size(), c.expected_lines) << wrapped;
        for (const std::string& line : shown) {
            EXPECT_LE(width(line), max_width) << line;
            EXPECT_FALSE(line.empty()) << wrapped;
            EXPECT_TRUE(whole_utf8(line)) << line;
        }
        EXPECT_EQ(ends_with_ellipsis(shown.back()), c.cut) << wrapped;
        // Nothing but the blanks at the breaks is lost from the text that is shown.
        std::string joined;
        for (const std::string& line : shown)
            joined += line;
        if (c.cut)
            joined.resize(joined.size() - 3);
        std::string compact;
        for (char ch : c.text)
            if (ch != ' ' && ch != '\n')
                compact += ch;
        std::string joined_compact;
        for (char ch : joined)
            if (ch != ' ')
                joined_compact += ch;
        EXPECT_EQ(compact.compare(0, joined_compact.size(), joined_compact), 0) << wrapped;
        if (!c.cut) {
            EXPECT_EQ(joined_compact, compact) << wrapped;
        }
    }
}

TEST_F(TextFit, FolderInUseIsCutInTheMiddleAndKeepsItsEnd) {
    const std::string short_folder = "C:\\Games\\Orvelund";
    EXPECT_EQ(fit_text_middle(*font, size, short_folder, 400.0f), short_folder);

    const FitCase cases[] = {
        {"C:\\Users\\Jonas\\AppData\\Local\\" + std::string(80, 'x') + "\\Orvelund", 400.0f},
        // Lithuanian letters on both sides of the cut: no letter is split.
        {"D:\\Žaidimai\\" + std::string(40, 'y') + "\\ąčęėįšųūž ąčęėįšųūž ąčęėįšųūž\\Orvelund",
         300.0f},
        {"ąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąąą", 101.0f},
        // A last folder wider than half the room still shows its end.
        {"Z:\\a\\" + std::string(60, 'k') + "Orvelund", 200.0f},
    };
    const float ellipsis_width = width(ellipsis);
    for (const FitCase& c : cases) {
        const std::string shown = fit_text_middle(*font, size, c.text, c.max_width);
        const std::size_t cut = shown.find(ellipsis);
        ASSERT_NE(cut, std::string::npos) << shown;
        const std::string head = shown.substr(0, cut);
        const std::string tail = shown.substr(cut + 3);
        EXPECT_LE(width(shown), c.max_width) << shown;
        EXPECT_GT(width(shown), c.max_width - 2 * width("W")) << "cut far too short: " << shown;
        EXPECT_TRUE(whole_utf8(head) && whole_utf8(tail)) << shown;
        EXPECT_EQ(c.text.compare(0, head.size(), head), 0) << shown;
        ASSERT_LE(tail.size(), c.text.size()) << shown;
        EXPECT_EQ(c.text.compare(c.text.size() - tail.size(), tail.size(), tail), 0) << shown;
        // The end keeps at least half of the room.
        EXPECT_GE(width(tail), (c.max_width - ellipsis_width) / 2 - width("W")) << shown;
        EXPECT_GE(width(tail), width(head) - width("W")) << shown;
    }
    EXPECT_EQ(fit_text_middle(*font, size, cases[0].text, 0.0f), ellipsis);
}

} // namespace
