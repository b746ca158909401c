// Images as Direct3D 11 textures for Dear ImGui, and PNG captures of a swap chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11ShaderResourceView;
struct IDXGISwapChain;

namespace orvelund {

struct GpuTexture {
    ID3D11ShaderResourceView* srv = nullptr; // one reference held by the record
    int width = 0;
    int height = 0;
};

// Releases the view and empties the record.
void release_texture(GpuTexture& texture);

bool load_texture_from_memory(ID3D11Device* device, const void* bytes, std::uint64_t count,
                              GpuTexture& texture);
bool load_texture_from_file(ID3D11Device* device, const std::filesystem::path& path,
                            GpuTexture& texture);

// Converts `height` mapped rows of `width` 32-bit pixels, `row_pitch` bytes apart (a mapped
// row may be longer than width * 4), into tightly packed RGBA rows at `out` (width * height
// * 4 bytes), top row first, alpha 255. `bgra`: the source is B8G8R8A8, else R8G8B8A8.
void copy_rows_to_rgba(const std::uint8_t* source, std::size_t row_pitch, int width, int height,
                       bool bgra, std::uint8_t* out);

// Writes the swap chain's back buffer as an 8-bit RGBA PNG file.
bool save_dx11_backbuffer_png(ID3D11Device* device, ID3D11DeviceContext* context,
                              IDXGISwapChain* swap_chain, const std::filesystem::path& path);

} // namespace orvelund
