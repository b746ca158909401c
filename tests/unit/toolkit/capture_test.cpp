/*
 * Captures a D3D11 swap chain's back buffer to a PNG and checks the result. A known picture is
 * uploaded into the buffer, orvelund::save_dx11_backbuffer_png writes the file, and stb_image
 * decodes it again for comparison. pattern_byte gives both the uploaded bytes and the expected
 * ones, so the two sides stay in step. The row copy is also run alone on plain memory, where the
 * row pitch can be chosen freely. The failure tests look at the disk as well as at the return
 * value, since a failed capture must leave no file or folder behind.
 */
#include "d3d_fixture.h"
#include "test_support.h"

#include "toolkit/texture_loader.h"

#include <stb_image.h>

#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fills the swap chain's back buffer with the given bytes, 4 per pixel, rows packed.
void fill_back_buffer(D3dDevice& d3d, const std::vector<std::uint8_t>& bytes, UINT width) {
    ComPtr<ID3D11Texture2D> back_buffer;
    // ASSERT_TRUE returns from this helper alone, which is why it must be void; the calling test
    // records the failure and runs on.
    ASSERT_TRUE(SUCCEEDED(d3d.swap_chain->GetBuffer(
        0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(back_buffer.GetAddressOf()))));
    // The null box replaces the whole texture, so bytes must hold a full picture and width must be
    // the buffer's own width. For 13 pixels the source rows are 52 bytes apart.
    d3d.context->UpdateSubresource(back_buffer.Get(), 0, nullptr, bytes.data(), width * 4, 0);
}

// Empty pixels mean that the file gave no bytes or could not be decoded.
struct DecodedPng {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
};

DecodedPng decode_png_file(const fs::path& path) {
    const std::vector<std::uint8_t> file = test_support::read_bytes(path);
    DecodedPng png;
    if (file.empty())
        return png;
    // The last argument 0 asks for the channels stored in the file. A PNG written without alpha
    // would therefore show up as 3 channels instead of being widened to 4.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &png.width,
                                            &png.height, &png.channels, 0);
    if (pixels != nullptr) {
        // stb_image owns its buffer, so the pixels are copied out before it is freed.
        png.pixels.assign(pixels, pixels + png.width * png.height * png.channels);
        stbi_image_free(pixels);
    }
    return png;
}

// Byte k of pixel (x, y) in the test pattern; pixel (0, 0) holds 10, 20, 30, 40.
std::uint8_t pattern_byte(int x, int y, int k) {
    // One step in x changes byte 0 by 3 and one step in y changes byte 1 by 5, so shifted or
    // swapped rows and columns show up. Nothing wraps at the sizes used here: at (12, 6) of a 13 x
    // 7 picture the bytes are 46, 50, 48 and 40.
    switch (k) {
    case 0:
        return static_cast<std::uint8_t>(10 + 3 * x);
    case 1:
        return static_cast<std::uint8_t>(20 + 5 * y);
    case 2:
        return static_cast<std::uint8_t>(30 + x + y);
    default:
        // The source alpha is 40 so that an expected alpha of 255 proves that the capture sets it
        // rather than copying it.
        return 40;
    }
}

std::vector<std::uint8_t> pattern(int width, int height) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                bytes[(static_cast<std::size_t>(y) * width + x) * 4 + k] = pattern_byte(x, y, k);
    return bytes;
}

// The row copy on its own, with mapped rows longer than the pixels they hold (a driver may
// pad them; Wine's never are): the padding must not reach the picture.
TEST(Capture, RowCopySkipsThePaddingOfEachMappedRow) {
    struct Case {
        const char* name;
        int width, height;
        // Passed on as the byte order of the source; it has to agree with the three indexes below,
        // for example true with 2, 1, 0.
        bool bgra;
        int red, green, blue; // which source byte lands in each output channel
    };
    const Case cases[] = {
        {"B8G8R8A8 13 x 7", 13, 7, true, 2, 1, 0},
        {"R8G8B8A8 13 x 7", 13, 7, false, 0, 1, 2},
        {"one pixel", 1, 1, true, 2, 1, 0},
        {"one column", 1, 5, false, 0, 1, 2},
    };
    for (const Case& c : cases) {
        // Each mapped row gets 12 bytes more than its pixels: 13 pixels give 52 + 12 = 64 bytes,
        // one pixel gives 16.
        const std::size_t pitch = static_cast<std::size_t>(c.width) * 4 + 12;
        // Padding bytes of 0xEE; pixel bytes from the pattern.
        std::vector<std::uint8_t> mapped(pitch * c.height, 0xEE);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 4; ++k)
                    mapped[y * pitch + x * 4 + k] = pattern_byte(x, y, k);
        // The output has packed rows and four guard bytes of 0x11 behind the last pixel, which
        // show a write past the end.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(c.width) * c.height * 4 + 4, 0x11);

        orvelund::copy_rows_to_rgba(mapped.data(), pitch, c.width, c.height, c.bgra, out.data());

        // Built from the pattern and not from the mapped bytes, so a padding byte of 0xEE in the
        // output can't match by accident.
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                expected.insert(expected.end(),
                                {pattern_byte(x, y, c.red), pattern_byte(x, y, c.green),
                                 pattern_byte(x, y, c.blue), 255});
        expected.insert(expected.end(), {0x11, 0x11, 0x11, 0x11}); // nothing written past the end
        EXPECT_EQ(out, expected) << c.name;
    }
}

TEST(Capture, ConvertsBothByteOrdersRowByRow) {
    constexpr int width = 13;
    constexpr int height = 7;
    struct Case {
        const char* name;
        DXGI_FORMAT format;
        int red, green, blue; // which source byte lands in each output channel
    };
    const Case cases[] = {
        {"B8G8R8A8", DXGI_FORMAT_B8G8R8A8_UNORM, 2, 1, 0},
        {"R8G8B8A8", DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1, 2},
    };
    const fs::path dir = test_support::scratch_dir("graphics-capture-formats");
    for (const Case& c : cases) {
        // The format is fixed when the swap chain is created, so each case needs a device of its
        // own.
        D3dDevice d3d;
        ASSERT_TRUE(create_d3d_device(d3d, width, height, c.format)) << c.name;
        fill_back_buffer(d3d, pattern(width, height), width);
        const fs::path out = dir / (std::string(c.name) + ".png");
        ASSERT_TRUE(orvelund::save_dx11_backbuffer_png(d3d.device.Get(), d3d.context.Get(),
                                                       d3d.swap_chain.Get(), out))
            << c.name;

        const DecodedPng png = decode_png_file(out);
        ASSERT_EQ(png.width, width) << c.name;
        ASSERT_EQ(png.height, height) << c.name;
        ASSERT_EQ(png.channels, 4) << c.name;
        ASSERT_EQ(png.pixels.size(), static_cast<std::size_t>(width) * height * 4) << c.name;
        // The first pixel is compared with literal numbers, independently of the channel indexes
        // in the table. Its source bytes 10, 20, 30 read as B, G, R give red 30, green 20, blue
        // 10.
        const std::uint8_t* first = png.pixels.data();
        if (c.format == DXGI_FORMAT_B8G8R8A8_UNORM)
            EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{30, 20, 10, 255}));
        else
            EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{10, 20, 30, 255}));
        // Mismatches are counted so that a broken conversion gives one message instead of up to
        // 91.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &png.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                if (p[0] != pattern_byte(x, y, c.red) || p[1] != pattern_byte(x, y, c.green) ||
                    p[2] != pattern_byte(x, y, c.blue) || p[3] != 255)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name << ": pixels that differ from the back buffer";
    }
}

// Gives each test an 8 x 8 back buffer that already holds the pattern, and a scratch folder. A
// fatal failure in SetUp keeps the test body from running.
class CaptureFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(create_d3d_device(d3d, 8, 8));
        fill_back_buffer(d3d, pattern(8, 8), 8);
        dir = test_support::scratch_dir("graphics-capture-files");
    }
    bool capture(const fs::path& out) {
        return orvelund::save_dx11_backbuffer_png(d3d.device.Get(), d3d.context.Get(),
                                                  d3d.swap_chain.Get(), out);
    }
    D3dDevice d3d;
    fs::path dir;
};

TEST_F(CaptureFiles, WritesThroughMissingFoldersAndReplacesAnExistingFile) {
    struct Case {
        const char* name;
        fs::path out;
    };
    // None of the parent folders in the first two cases exists beforehand, so the capture itself
    // has to create them.
    const Case cases[] = {
        {"missing parent folders", dir / "a" / "b" / "c" / "shot.png"},
        {"a Lithuanian folder name", dir / L"Jūratė" / L"nuotrauka ąčęėįšųūž.png"},
        {"an existing, larger file", dir / "existing.png"},
    };
    test_support::write_bytes(dir / "existing.png", std::vector<std::uint8_t>(100000, 0xAB));
    for (const Case& c : cases) {
        ASSERT_TRUE(capture(c.out)) << c.name;
        const DecodedPng png = decode_png_file(c.out);
        EXPECT_EQ(png.width, 8) << c.name;
        EXPECT_EQ(png.height, 8) << c.name;
        // The picture is 256 bytes before compression, so its PNG is far below 100000 bytes. A
        // size of 100000 would mean that the old file's tail was kept behind the new data.
        EXPECT_LT(fs::file_size(c.out), 100000u) << c.name;
    }
}

TEST_F(CaptureFiles, WritesIntoTheWorkingFolderWithoutAFolderPart) {
    // The working folder belongs to the whole process. The result is kept in a variable and
    // checked after the folder is restored, so a failed check can't leave later tests in the wrong
    // place.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const bool written = capture("bare.png");
    fs::current_path(before);
    EXPECT_TRUE(written);
    EXPECT_EQ(decode_png_file(dir / "bare.png").width, 8);
}

TEST_F(CaptureFiles, NullArgumentsReturnFalseAndCreateNothing) {
    // The parent folder is missing on purpose: if it appears, folders were created before the
    // arguments were checked.
    const fs::path out = dir / "never" / "shot.png";
    struct Case {
        const char* name;
        ID3D11Device* device;
        ID3D11DeviceContext* context;
        IDXGISwapChain* swap_chain;
    };
    const Case cases[] = {
        {"no device", nullptr, d3d.context.Get(), d3d.swap_chain.Get()},
        {"no context", d3d.device.Get(), nullptr, d3d.swap_chain.Get()},
        {"no swap chain", d3d.device.Get(), d3d.context.Get(), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(orvelund::save_dx11_backbuffer_png(c.device, c.context, c.swap_chain, out))
            << c.name;
        EXPECT_FALSE(fs::exists(dir / "never")) << c.name;
    }
}

// Drive U: is a 1 MiB disk of its own for this group (set up by the test runner).
TEST(CaptureFullDisk, ReportsAnIncompleteFile) {
    const fs::path disk = L"U:\\";
    std::error_code ec;
    if (GetDriveTypeW(L"U:\\") == DRIVE_NO_ROOT_DIR || !fs::exists(disk, ec))
        GTEST_SKIP() << "drive U: (the small test disk) is not mapped";
    const fs::path filler = disk / "filler.bin";
    const fs::path out = disk / "shot.png";
    // Files left by an earlier run would take up room or be mistaken for this run's output. The
    // error code overload keeps a missing file from throwing.
    fs::remove(filler, ec);
    fs::remove(out, ec);

    // Leaves about `free_bytes` free (0: the disk is completely full).
    auto fill_disk = [&](std::size_t free_bytes) {
        fs::remove(filler, ec);
        HANDLE file = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // Each block size is written until a write fails or comes up short, then the next smaller
        // one fills what is left, down to single bytes.
        for (DWORD size : {65536u, 4096u, 512u, 1u}) {
            DWORD written = 0;
            std::vector<char> block(size, 'x');
            while (WriteFile(file, block.data(), size, &written, nullptr) && written == size) {
            }
        }
        CloseHandle(file);
        if (free_bytes > 0) {
            // Give back a little room: cut the filler's end.
            const std::uintmax_t size = fs::file_size(filler);
            // The filler must be larger than free_bytes, or the unsigned subtraction would wrap
            // around.
            fs::resize_file(filler, size - free_bytes);
        }
    };

    struct Case {
        const char* name;
        UINT side;              // capture size: noise of side x side pixels
        std::size_t free_bytes; // room left on the disk
    };
    const Case cases[] = {
        // A large PNG into a little room: the write itself comes up short.
        {"write comes up short", 256, 64 * 1024},
        // A small PNG onto a full disk: it fits the C library's buffer, the close fails.
        {"close fails to flush", 8, 0},
    };
    for (const Case& c : cases) {
        D3dDevice d3d;
        ASSERT_TRUE(create_d3d_device(d3d, c.side, c.side)) << c.name;
        std::vector<std::uint8_t> noise(static_cast<std::size_t>(c.side) * c.side * 4);
        // The fixed seed gives the same noise on every run. Noise hardly compresses: 256 x 256
        // pixels carry 196608 colour bytes, about three times the 65536 bytes left free.
        std::mt19937 random(7);
        for (std::uint8_t& b : noise)
            b = static_cast<std::uint8_t>(random());
        fill_back_buffer(d3d, noise, c.side);

        // The disk is filled last, right before the capture, so that the room left is what the
        // capture meets.
        fill_disk(c.free_bytes);
        EXPECT_FALSE(orvelund::save_dx11_backbuffer_png(d3d.device.Get(), d3d.context.Get(),
                                                        d3d.swap_chain.Get(), out))
            << c.name;
        EXPECT_FALSE(fs::exists(out, ec)) << c.name << ": the incomplete file is left behind";
        // Removed even if the check above failed, so that a leftover can't influence the second
        // capture or the next case.
        fs::remove(out, ec);
        fs::remove(filler, ec);
        // With room again the same capture is written.
        EXPECT_TRUE(orvelund::save_dx11_backbuffer_png(d3d.device.Get(), d3d.context.Get(),
                                                       d3d.swap_chain.Get(), out))
            << c.name;
        // The back buffer isn't filled again between the two captures, so the earlier failure must
        // not have spoiled the device or the swap chain.
        EXPECT_EQ(decode_png_file(out).width, static_cast<int>(c.side)) << c.name;
        fs::remove(out, ec);
    }
}

} // namespace
