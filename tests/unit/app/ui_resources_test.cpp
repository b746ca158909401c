/*
 * Checks how pack entries become the setup screen's fonts and textures, and what takes their place
 * when an entry is absent, empty, damaged, duplicated or spelled differently. The name lookup is
 * tested alone on a small pack with dummy contents. For the loading, the fixture reads the real
 * payload files and creates a Direct3D device; each table row then goes through check, which packs
 * its sources, loads them into a new GUI context and compares the atlas and textures with the
 * row's numbers. A last pack is put together by hand, because its streams must fail to inflate.
 */
#include "d3d_fixture.h"
#include "test_support.h"

#include "app/ui_resources.h"

#include <imgui.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

// The loader finds an entry only under its exact name, so case and slash direction matter in these
// four.
const std::string regular_name = "launcher_assets/fonts/NotoSans-Regular.ttf";
const std::string bold_name = "launcher_assets/fonts/NotoSans-Bold.ttf";
const std::string hero_name = "launcher_assets/launcher_hero_bg.png";
const std::string icon_name = "launcher_assets/launcher_icon.png";

// The demo payload's files, built beside the tests.
std::vector<std::uint8_t> payload_file(const std::string& relative) {
    // The variable holds a Unix path, and Z: is Wine's drive for the root: /work/build is read as
    // Z:/work/build/payload. The null check is needed because a std::string must not be built from
    // a null pointer.
    const char* build = std::getenv("ORVELUND_BUILD_DIR");
    return test_support::read_bytes(fs::path("Z:" + std::string(build ? build : "")) / "payload" /
                                    relative);
}

TEST(FindPackEntry, MatchesWholeNamesExactlyAndTakesTheFirst) {
    // Positions matter, as the cases refer to entries by index: 0 and 3 share one name, 1 differs
    // from hero_name by a capital letter, and 2 differs from bold_name by its backslashes.
    const test_support::MemoryPack pack = test_support::make_pack({
        {"launcher_assets/launcher_icon.png", test_support::bytes_of("first")},
        {"Launcher_assets/launcher_hero_bg.png", test_support::bytes_of("capital")},
        {"launcher_assets\\fonts\\NotoSans-Bold.ttf", test_support::bytes_of("backslashes")},
        {"launcher_assets/launcher_icon.png", test_support::bytes_of("second")},
    });
    struct Case {
        std::string name;
        int expected_index; // -1: not found
    };
    const Case cases[] = {
        {icon_name, 0},
        {hero_name, -1},
        {bold_name, -1},
        {"launcher_assets/launcher_icon.pn", -1},
        {"launcher_assets/launcher_icon.png ", -1},
        {"", -1},
        {"Launcher_assets/launcher_hero_bg.png", 1},
    };
    for (const Case& c : cases) {
        const PackEntry* entry = find_pack_entry(pack.entries, c.name);
        if (c.expected_index < 0)
            EXPECT_EQ(entry, nullptr) << c.name;
        else
            EXPECT_EQ(entry, &pack.entries[c.expected_index]) << c.name;
    }
    EXPECT_EQ(find_pack_entry({}, icon_name), nullptr);
}

// What check expects after one load. With fonts at 0, first_size is not compared; with
// heading_size at 0, title_size and heading_is_first are not compared either.
struct Expected {
    int fonts;          // fonts in the atlas after loading
    float first_size;   // size of the atlas's first (default) font, 0 when none
    float heading_size; // 0: heading_font is null
    float title_size;
    bool heading_is_first; // heading_font is the atlas's first font
    int hero_width;        // 0: hero_texture stays empty
    int icon_width;
};

struct ResourceCase {
    const char* name;
    // Packed in this order, which decides between entries of the same name.
    std::vector<PackSource> sources;
    Expected expected;
};

// The pixel size a font was added with (its FontSize is set only when the atlas is built).
float added_size(const ImFontAtlas* atlas, const ImFont* font) {
    // Each font added leaves a config that points to it through DstFont, so the size can be read
    // before the atlas is built. The 0 for an unknown font matches no size that check compares.
    for (const ImFontConfig& config : atlas->ConfigData)
        if (config.DstFont == font)
            return config.SizePixels;
    return 0.0f;
}

// Inside this namespace the fixture hides the application's type of the same name, which is why
// that one is written ::UiResources below.
class UiResources : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(create_d3d_device(d3d));
        regular = payload_file("launcher_assets/fonts/NotoSans-Regular.ttf");
        bold = payload_file("launcher_assets/fonts/NotoSans-Bold.ttf");
        hero = payload_file("launcher_assets/launcher_hero_bg.png");
        icon = payload_file("launcher_assets/launcher_icon.png");
        // An unbuilt payload has to stop the test here; otherwise it would look like the missing
        // entries that the rows test on purpose.
        ASSERT_FALSE(regular.empty());
        ASSERT_FALSE(bold.empty());
        ASSERT_FALSE(hero.empty());
        ASSERT_FALSE(icon.empty());
        // The first third of the file: it still begins as a PNG, but its image data breaks off, so
        // no texture may come from it.
        damaged_hero.assign(hero.begin(), hero.begin() + static_cast<long>(hero.size() / 3));
        // A valid image of 12 by 5 RGB pixels (180 bytes). Its width of 12 tells it apart from the
        // real hero image, 780 wide.
        small_image = encode_png(std::vector<std::uint8_t>(12 * 5 * 3, 200), 12, 5, 3);
        system_font_present = fs::exists(L"C:\\Windows\\Fonts\\segoeui.ttf");
    }

    void check(const ResourceCase& c) {
        SCOPED_TRACE(c.name);
        const test_support::MemoryPack pack = test_support::make_pack(c.sources);
        ::UiResources resources;
        // A new context for each row gives it an empty atlas. The resources are declared before it
        // and outlive DestroyContext, as the atlas points into their font bytes.
        ImGuiContext* context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        load_ui_resources(pack.entries, io, d3d.device.Get(), resources);
        const ScreenLook& host = resources.look;

        const Expected& e = c.expected;
        // Must be counted before the atlas is built below, because building an empty atlas adds
        // the built-in font and 0 would become 1.
        ASSERT_EQ(io.Fonts->Fonts.Size, e.fonts);
        if (e.fonts > 0) {
            EXPECT_FLOAT_EQ(added_size(io.Fonts, io.Fonts->Fonts[0]), e.first_size);
        }
        if (e.heading_size == 0.0f) {
            EXPECT_EQ(host.heading_font, nullptr);
            EXPECT_EQ(host.title_font, nullptr);
        } else {
            ASSERT_NE(host.heading_font, nullptr);
            ASSERT_NE(host.title_font, nullptr);
            EXPECT_FLOAT_EQ(added_size(io.Fonts, host.heading_font), e.heading_size);
            EXPECT_FLOAT_EQ(added_size(io.Fonts, host.title_font), e.title_size);
            // True in two situations: the body font stands in for the missing bold one, or there
            // is no body font and the bold heading was added first.
            EXPECT_EQ(host.heading_font == io.Fonts->Fonts[0], e.heading_is_first);
        }
        // Fonts added from memory borrow the host's bytes; the atlas never frees them.
        for (const ImFontConfig& config : io.Fonts->ConfigData) {
            // Only fonts that point into the two byte vectors are checked, as a font read from a
            // system file may belong to the atlas. An owned vector buffer would be freed by the
            // atlas and then again by the vector.
            if (config.FontData == resources.regular_font_bytes.data() ||
                config.FontData == resources.bold_font_bytes.data()) {
                EXPECT_FALSE(config.FontDataOwnedByAtlas);
            }
        }
        EXPECT_EQ(host.hero_texture.width, e.hero_width);
        EXPECT_EQ(host.hero_texture.srv != nullptr, e.hero_width > 0);
        EXPECT_EQ(host.icon_texture.width, e.icon_width);
        EXPECT_EQ(host.icon_texture.srv != nullptr, e.icon_width > 0);

        // The renderer builds the atlas on its first frame; with no font at all the library
        // adds its built-in one.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        EXPECT_NE(pixels, nullptr);
        EXPECT_GE(io.Fonts->Fonts.Size, 1);
        // Skipped when only the built-in font is there, as it lacks the Lithuanian letters.
        if (e.fonts > 0) {
            ImFont* body = io.Fonts->Fonts[0];
            // FindGlyphNoFallback returns null for a missing letter, where FindGlyph would return
            // the substitute glyph and hide the gap.
            for (ImWchar letter : {0x0105, 0x010D, 0x0119, 0x0117, 0x012F, 0x0161, 0x0173, 0x016B,
                                   0x017E, 0x017D, 0x00B7, 0x2014})
                EXPECT_NE(body->FindGlyphNoFallback(letter), nullptr) << "U+" << std::hex << letter;
            EXPECT_EQ(body->FindGlyphNoFallback(0x0416), nullptr) << "outside the ranges";
        }

        orvelund::release_texture(resources.look.hero_texture);
        orvelund::release_texture(resources.look.icon_texture);
        ImGui::DestroyContext(context);
    }

    D3dDevice d3d;
    std::vector<std::uint8_t> regular, bold, hero, icon, damaged_hero, small_image;
    bool system_font_present = false;
};

TEST_F(UiResources, FallBackForEveryMissingOrDamagedEntry) {
    // Without the pack's regular font the body comes from segoeui.ttf, which Wine does not
    // have: the library then adds no body font, and the bold 17.5 px font becomes the
    // first, default font.
    const int body_from_system = system_font_present ? 1 : 0;
    // The bold file gives two fonts, 17.5 and 28 px. With segoeui.ttf there are 3 fonts and the
    // first is 16.5 px; without it there are 2 and the first is the 17.5 px heading.
    const Expected no_regular = {2 + body_from_system,
                                 system_font_present ? 16.5f : 17.5f,
                                 17.5f,
                                 28.0f,
                                 !system_font_present,
                                 780,
                                 256};
    // With segoeui.ttf its single 16.5 px font serves as body, heading and title. Without it the
    // count is 0 and both font pointers stay null; the 16.5 and the true are then not compared.
    const Expected no_fonts = {body_from_system,
                               16.5f,
                               system_font_present ? 16.5f : 0.0f,
                               system_font_present ? 16.5f : 0.0f,
                               true,
                               780,
                               256};
    std::vector<std::uint8_t> not_zlib = test_support::bytes_of("this is not a zlib stream");

    // With the bold file missing, the one 16.5 px font fills all three roles, hence a count of 1.
    // In the row of duplicates, the small image must win over the real hero, and the damaged
    // second icon must not matter.
    const ResourceCase cases[] = {
        {"the whole set",
         {{regular_name, regular}, {bold_name, bold}, {hero_name, hero}, {icon_name, icon}},
         {3, 16.5f, 17.5f, 28.0f, false, 780, 256}},
        {"no regular font", {{bold_name, bold}, {hero_name, hero}, {icon_name, icon}}, no_regular},
        {"an empty regular font",
         {{regular_name, {}}, {bold_name, bold}, {hero_name, hero}, {icon_name, icon}},
         no_regular},
        {"no fonts", {{hero_name, hero}, {icon_name, icon}}, no_fonts},
        {"no bold font",
         {{regular_name, regular}, {hero_name, hero}, {icon_name, icon}},
         {1, 16.5f, 16.5f, 16.5f, true, 780, 256}},
        {"a damaged hero image",
         {{regular_name, regular}, {bold_name, bold}, {hero_name, damaged_hero}, {icon_name, icon}},
         {3, 16.5f, 17.5f, 28.0f, false, 0, 256}},
        {"names differing in case",
         {{"Launcher_assets/fonts/NotoSans-Regular.ttf", regular},
          {"launcher_assets/fonts/notosans-bold.ttf", bold},
          {"launcher_assets/Launcher_hero_bg.png", hero},
          {"LAUNCHER_ASSETS/LAUNCHER_ICON.PNG", icon}},
         {body_from_system, 16.5f, system_font_present ? 16.5f : 0.0f,
          system_font_present ? 16.5f : 0.0f, true, 0, 0}},
        {"duplicated names: the first one counts",
         {{regular_name, regular},
          {bold_name, bold},
          {hero_name, small_image},
          {hero_name, hero},
          {icon_name, icon},
          {icon_name, damaged_hero}},
         {3, 16.5f, 17.5f, 28.0f, false, 12, 256}},
    };
    for (const ResourceCase& c : cases)
        check(c);

    // An entry whose stream does not inflate counts as absent.
    std::vector<std::uint8_t> bytes = pack_header(4);
    // Declares the real unpacked size but stores plain text, so parse_pack accepts the entry and
    // the fault shows only when it is inflated.
    append_raw_entry(bytes, regular_name, regular.size(), not_zlib.size(), not_zlib);
    append_entry(bytes, {bold_name, bold});
    append_raw_entry(bytes, hero_name, hero.size(), not_zlib.size(), not_zlib);
    append_entry(bytes, {icon_name, icon});
    test_support::MemoryPack pack;
    pack.bytes = bytes;
    ASSERT_TRUE(parse_pack(pack.bytes.data(), pack.bytes.size(), pack.entries));
    ::UiResources resources;
    ImGuiContext* context = ImGui::CreateContext();
    load_ui_resources(pack.entries, ImGui::GetIO(), d3d.device.Get(), resources);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, no_regular.fonts);
    // The failed stream must leave no partial bytes behind for the atlas to use as a font.
    EXPECT_TRUE(resources.regular_font_bytes.empty());
    EXPECT_EQ(resources.look.hero_texture.srv, nullptr);
    EXPECT_EQ(resources.look.icon_texture.width, 256);
    // Only the icon was loaded here; the hero texture was just checked to be null.
    orvelund::release_texture(resources.look.icon_texture);
    ImGui::DestroyContext(context);
}

} // namespace
