// The toolkit's font loading from files on disk, against a real font atlas.
#include "toolkit/theme.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The expected lists below name just the Noto files and the built-in font, so the test skips
// itself where either of these two files exists.
const fs::path system_regular = L"C:\\Windows\\Fonts\\segoeui.ttf";
const fs::path system_bold = L"C:\\Windows\\Fonts\\segoeuib.ttf";

fs::path product_fonts() {
    // ORVELUND_BUILD_DIR must be set to a path that makes sense behind a drive letter: /build
    // gives Z:/build/payload/launcher_assets/fonts.
    return fs::path("Z:" + std::string(std::getenv("ORVELUND_BUILD_DIR"))) / "payload" /
           "launcher_assets" / "fonts";
}

// With folder, a directory carries the font file's name, so the path exists but can't be read as a
// font.
enum class Regular { absent, file, folder };

struct FontCase {
    // Names both the scratch folder and the generated test, so it must be unique and made of
    // letters and digits.
    const char* label;
    Regular regular;
    bool bold;
    bool empty_base; // the base folder is "", the files lie under the working folder
    // The atlas's fonts in order: the file name ("ProggyClean.ttf" is the built-in font)
    // and the size.
    std::vector<std::pair<std::string, float>> added;
};

// A fresh ImGui context for each case brings an empty font atlas, so the indexes checked below
// start at 0.
class FontLoading : public ::testing::TestWithParam<FontCase> {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        // A null name keeps ImGui from writing its settings file into the working folder.
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override {
        ImGui::DestroyContext();
        // Set just by the case with an empty base. Restoring it here also covers a test body that
        // an ASSERT left early.
        if (!previous_cwd.empty())
            fs::current_path(previous_cwd);
    }
    fs::path previous_cwd;
};

// ImGui names a font after its file and size, as in "ProggyClean.ttf, 13px"; the part before the
// comma is the file name. Without a comma the whole name is returned.
std::string file_of(const ImFontConfig& config) {
    const std::string name = config.Name;
    return name.substr(0, name.find(','));
}

TEST_P(FontLoading, AddsBodyHeadingAndTitleInOrder) {
    const FontCase& c = GetParam();
    if (fs::exists(system_regular) || fs::exists(system_bold))
        GTEST_SKIP() << "the system fonts are present in this prefix";

    const fs::path base = test_support::scratch_dir(std::string("fonts-") + c.label);
    fs::create_directories(base / "fonts");
    if (c.regular == Regular::file)
        fs::copy_file(product_fonts() / "NotoSans-Regular.ttf",
                      base / "fonts" / "NotoSans-Regular.ttf");
    if (c.regular == Regular::folder)
        fs::create_directories(base / "fonts" / "NotoSans-Regular.ttf");
    if (c.bold)
        fs::copy_file(product_fonts() / "NotoSans-Bold.ttf", base / "fonts" / "NotoSans-Bold.ttf");

    ImGuiIO& io = ImGui::GetIO();
    orvelund::FontSet fonts;
    if (c.empty_base) {
        // Saved before the change, so that TearDown can go back even if the load or a later check
        // fails.
        previous_cwd = fs::current_path();
        fs::current_path(base);
        fonts = orvelund::load_orvelund_fonts(io, fs::path());
    } else {
        fonts = orvelund::load_orvelund_fonts(io, base);
    }

    ImFontAtlas& atlas = *io.Fonts;
    // The atlas keeps one config entry for each font added, in the order of the calls, so both the
    // count and the order are checked.
    ASSERT_EQ(atlas.ConfigData.Size, static_cast<int>(c.added.size()));
    for (int i = 0; i < atlas.ConfigData.Size; ++i) {
        EXPECT_EQ(file_of(atlas.ConfigData[i]), c.added[i].first) << "font " << i;
        EXPECT_EQ(atlas.ConfigData[i].SizePixels, c.added[i].second) << "font " << i;
    }
    // With three fonts, body, heading and title are entries 0, 1 and 2. With the built-in font
    // alone, last is 0 and all three roles share that entry.
    const int last = atlas.Fonts.Size - 1;
    EXPECT_EQ(fonts.body_font, atlas.Fonts[0]);
    EXPECT_EQ(fonts.default_font, fonts.body_font);
    EXPECT_EQ(fonts.heading_font, atlas.Fonts[last == 0 ? 0 : 1]);
    EXPECT_EQ(fonts.title_font, atlas.Fonts[last]);

    // The atlas really rasterises them, with the Lithuanian letters and the dashes from
    // the files and nothing outside the three ranges.
    ASSERT_TRUE(atlas.Build());
    for (ImFont* font : {fonts.body_font, fonts.heading_font, fonts.title_font}) {
        // The built-in font has neither ė nor the em dash, so finding them proves that the glyphs
        // came from a file. Noto Sans does contain Ж, so its absence shows that the glyph ranges
        // were applied.
        const bool from_file = file_of(*font->ConfigData) != "ProggyClean.ttf";
        EXPECT_EQ(font->FindGlyphNoFallback(0x0117) != nullptr, from_file); // ė
        EXPECT_EQ(font->FindGlyphNoFallback(0x2014) != nullptr, from_file); // em dash
        EXPECT_EQ(font->FindGlyphNoFallback(0x0416), nullptr);              // Ж
    }
}

const std::pair<std::string, float> builtin{"ProggyClean.ttf", 13.0f};

// Without the bold file, heading and title use the regular one at their own sizes. An unreadable
// regular file replaces the body with the built-in font but leaves a present bold file in use.
INSTANTIATE_TEST_SUITE_P(
    Folders, FontLoading,
    ::testing::Values(FontCase{"Both",
                               Regular::file,
                               true,
                               false,
                               {{"NotoSans-Regular.ttf", 16.5f},
                                {"NotoSans-Bold.ttf", 17.5f},
                                {"NotoSans-Bold.ttf", 30.0f}}},
                      FontCase{"RegularOnly",
                               Regular::file,
                               false,
                               false,
                               {{"NotoSans-Regular.ttf", 16.5f},
                                {"NotoSans-Regular.ttf", 17.5f},
                                {"NotoSans-Regular.ttf", 30.0f}}},
                      FontCase{"None", Regular::absent, false, false, {builtin}},
                      FontCase{"RegularIsAFolder", Regular::folder, false, false, {builtin}},
                      FontCase{
                          "RegularIsAFolderBoldPresent",
                          Regular::folder,
                          true,
                          false,
                          {builtin, {"NotoSans-Bold.ttf", 17.5f}, {"NotoSans-Bold.ttf", 30.0f}}},
                      FontCase{"EmptyBaseUsesWorkingFolder",
                               Regular::file,
                               true,
                               true,
                               {{"NotoSans-Regular.ttf", 16.5f},
                                {"NotoSans-Bold.ttf", 17.5f},
                                {"NotoSans-Bold.ttf", 30.0f}}}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.label; });

} // namespace
