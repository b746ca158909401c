/*
 * Loads images into D3D11 textures and checks the record that the loader fills: the view, the size
 * and who holds references. Small grey PNGs are encoded in memory, loaded, and in one test read
 * back from the GPU for comparison. COM reference counts show whether a load leaks a view or
 * releases one too often. A failed load must leave the record untouched, and a successful one must
 * replace the old view.
 */
#include "d3d_fixture.h"
#include "test_support.h"

#include "toolkit/texture_loader.h"

#include <string>

namespace {

class Textures : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(create_d3d_device(d3d)); }
    // Runs before the members are destroyed, so the view goes before the device. Some tests leave
    // the record empty, so release_texture has to accept that too.
    void TearDown() override { orvelund::release_texture(texture); }

    // A grey image whose pixel i holds 17 * i (mod 256).
    static std::vector<std::uint8_t> grey_png(int width, int height) {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
        // Up to 16 pixels the values don't wrap and are all different: pixel 14 holds 238 and
        // pixel 15 holds 255.
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<std::uint8_t>(17 * i);
        return encode_png(grey, width, height, 1);
    }

    // AddRef and Release return the new count, so the pair reads the current count and leaves it
    // unchanged.
    static ULONG reference_count(IUnknown* object) {
        object->AddRef();
        return object->Release();
    }

    D3dDevice d3d;
    orvelund::GpuTexture texture;
};

TEST_F(Textures, GreyImageBecomesOpaqueRgbaOfTheSameSize) {
    const std::vector<std::uint8_t> png = grey_png(5, 3);
    ASSERT_TRUE(
        orvelund::load_texture_from_memory(d3d.device.Get(), png.data(), png.size(), texture));
    ASSERT_NE(texture.srv, nullptr);
    EXPECT_EQ(texture.width, 5);
    EXPECT_EQ(texture.height, 3);
    // The record holds the only reference to the view; the view the only one to the texture.
    EXPECT_EQ(reference_count(texture.srv), 1u);

    ComPtr<ID3D11Resource> resource;
    // GetResource adds a reference of its own, which the ComPtr gives back at the end of the test.
    texture.srv->GetResource(&resource);
    ComPtr<ID3D11Texture2D> gpu_texture;
    ASSERT_TRUE(SUCCEEDED(resource.As(&gpu_texture)));
    D3D11_TEXTURE2D_DESC desc = {};
    gpu_texture->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.MipLevels, 1u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
    EXPECT_EQ(desc.BindFlags, static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE));

    const std::vector<std::uint8_t> rgba =
        read_texture_rgba(d3d.device.Get(), d3d.context.Get(), gpu_texture.Get());
    ASSERT_EQ(rgba.size(), 5u * 3u * 4u);
    // Each grey value must appear in red, green and blue, with alpha 255: pixel 2 holds 34, 34,
    // 34, 255.
    for (std::size_t i = 0; i < 15; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(17 * i);
        EXPECT_EQ(rgba[i * 4 + 0], v) << "pixel " << i;
        EXPECT_EQ(rgba[i * 4 + 1], v) << "pixel " << i;
        EXPECT_EQ(rgba[i * 4 + 2], v) << "pixel " << i;
        EXPECT_EQ(rgba[i * 4 + 3], 255) << "pixel " << i;
    }
}

TEST_F(Textures, FailedLoadsLeaveTheRecordAsItWas) {
    const std::vector<std::uint8_t> first = grey_png(4, 4);
    ASSERT_TRUE(
        orvelund::load_texture_from_memory(d3d.device.Get(), first.data(), first.size(), texture));
    // Held without a reference of its own, so the count below stays at 1 as long as the loader
    // neither keeps nor releases one.
    ID3D11ShaderResourceView* const held = texture.srv;

    const std::vector<std::uint8_t> good = grey_png(2, 6);
    const std::vector<std::uint8_t> not_an_image = test_support::bytes_of("not an image at all");
    std::vector<std::uint8_t> truncated = good;
    // Half of the file still starts like a proper PNG, so this case fails later in decoding than
    // the text bytes do.
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* name;
        ID3D11Device* device;
        const void* bytes;
        std::uint64_t count;
    };
    const Case cases[] = {
        {"bytes that are not an image", d3d.device.Get(), not_an_image.data(), not_an_image.size()},
        {"a truncated image", d3d.device.Get(), truncated.data(), truncated.size()},
        {"a null pointer", d3d.device.Get(), nullptr, good.size()},
        {"a zero count", d3d.device.Get(), good.data(), 0},
        {"a null device", nullptr, good.data(), good.size()},
    };
    // The record already holds a 4 x 4 image, while the good bytes describe a 2 x 6 one, so a
    // partial update would show in the width or height.
    for (const Case& c : cases) {
        EXPECT_FALSE(orvelund::load_texture_from_memory(c.device, c.bytes, c.count, texture))
            << c.name;
        EXPECT_EQ(texture.srv, held) << c.name;
        EXPECT_EQ(texture.width, 4) << c.name;
        EXPECT_EQ(texture.height, 4) << c.name;
        EXPECT_EQ(reference_count(held), 1u) << c.name;
    }

    // An empty record stays empty too.
    orvelund::GpuTexture empty;
    EXPECT_FALSE(orvelund::load_texture_from_memory(nullptr, good.data(), good.size(), empty));
    EXPECT_EQ(empty.srv, nullptr);
    EXPECT_EQ(empty.width, 0);
}

TEST_F(Textures, SecondLoadReleasesTheFirstViewExactlyOnce) {
    const std::vector<std::uint8_t> first = grey_png(4, 4);
    const std::vector<std::uint8_t> second = grey_png(2, 6);
    ASSERT_TRUE(
        orvelund::load_texture_from_memory(d3d.device.Get(), first.data(), first.size(), texture));
    ID3D11ShaderResourceView* const old_view = texture.srv;
    old_view->AddRef(); // keep it alive to count what the loader does with it
    // With the record's own reference this makes 3, so the view survives the load and its count
    // can still be read afterwards.
    old_view->AddRef();

    ASSERT_TRUE(orvelund::load_texture_from_memory(d3d.device.Get(), second.data(), second.size(),
                                                   texture));
    EXPECT_NE(texture.srv, old_view);
    EXPECT_EQ(texture.width, 2);
    EXPECT_EQ(texture.height, 6);
    // 3 references before the load; exactly one given back by it.
    EXPECT_EQ(old_view->Release(), 1u);
    // Reaching 0 here proves that nothing else still holds the old view.
    EXPECT_EQ(old_view->Release(), 0u);

    // Releasing must also reset the record, so that the second release in TearDown finds nothing
    // left to free.
    orvelund::release_texture(texture);
    EXPECT_EQ(texture.srv, nullptr);
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.height, 0);
}

TEST_F(Textures, FileForm) {
    const std::filesystem::path dir = test_support::scratch_dir("graphics-texture-files");
    const std::vector<std::uint8_t> png = grey_png(3, 2);
    test_support::write_bytes(dir / "grey.png", png);
    test_support::write_bytes(dir / "empty.png", {});
    test_support::write_bytes(dir / L"pilkas ąčęėįšųūž.png", png);
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool loads;
    };
    const Case cases[] = {
        {"an image file", dir / "grey.png", true},
        {"an image file with a Lithuanian name", dir / L"pilkas ąčęėįšųūž.png", true},
        {"a missing file", dir / "missing.png", false},
        {"an empty file", dir / "empty.png", false},
        {"a folder", dir, false},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so a failed load must leave the null view and the zero
        // width it started with.
        orvelund::GpuTexture loaded;
        EXPECT_EQ(orvelund::load_texture_from_file(d3d.device.Get(), c.path, loaded), c.loads)
            << c.name;
        EXPECT_EQ(loaded.srv != nullptr, c.loads) << c.name;
        EXPECT_EQ(loaded.width, c.loads ? 3 : 0) << c.name;
        // Also called after failed loads, where the record is still empty.
        orvelund::release_texture(loaded);
    }
}

} // namespace
