// The demo pack the build makes reads back as the demo payload folder's bytes, in pack order.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

TEST(PackRoundTrip, BuiltPackHoldsThePayloadExactly) {
    // The variable must be set and hold a rooted path without a drive: "/b" becomes "Z:/b".
    const fs::path build = fs::path("Z:" + std::string(std::getenv("ORVELUND_BUILD_DIR")));
    const std::vector<std::uint8_t> bytes = test_support::read_bytes(build / "tests" / "demo.pak");
    std::vector<PackEntry> entries;
    ASSERT_TRUE(parse_pack(bytes.data(), bytes.size(), entries));

    // After the launcher the names are in ascending byte order, which puts the capital W before
    // the small l.
    const std::vector<std::string> expected_order = {
        "OrvelundLauncher.exe",
        "OrvelundClient.exe",
        "WebView2Loader.dll",
        "launcher_assets/fonts/NotoSans-Bold.ttf",
        "launcher_assets/fonts/NotoSans-Regular.ttf",
        "launcher_assets/launcher_hero_bg.png",
        "launcher_assets/launcher_icon.png",
        "launcher_assets/patch_banner_ashes.png",
        "launcher_assets/patch_banner_tides.png",
    };
    // The loop indexes both lists with one counter, so a different count has to end the test here.
    ASSERT_EQ(entries.size(), expected_order.size());
    // One buffer serves all entries; the comparison would show bytes left over from a longer one.
    EntryBytes out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected_order[i]);
        ASSERT_EQ(entries[i].data[0], 0x78);
        ASSERT_EQ(entries[i].data[1], 0xDA) << "level 9 stream";
        ASSERT_TRUE(decompress_entry(entries[i], out)) << entries[i].name;
        // Names in the pack are UTF-8, while a plain narrow path on Windows is read in the
        // system's code page.
        EXPECT_EQ(test_support::bytes_of(out),
                  test_support::read_bytes(build / "payload" / fs::u8path(entries[i].name)))
            << entries[i].name;
    }
}
