/*
 * Moves images between encoded files and Direct3D 11 textures. Loading reads a file whole into
 * memory, decodes it to four-channel pixels and uploads them, handing the caller only a shader
 * resource view that keeps the texture alive. Capture runs the other way: the back buffer is
 * copied to a CPU-readable texture, repacked as opaque RGBA, encoded as PNG and written to disk.
 * Failures of the decoder, the device or the file come back as false, and a failed load leaves the
 * caller's GpuTexture as it was.
 */
#include "texture_loader.h"

#include <d3d11.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <wrl/client.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

using Microsoft::WRL::ComPtr;

// stb_image_write's in-memory PNG encoder (its header declares only the file forms).
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes,
                                                int x, int y, int n, int* out_len);

namespace orvelund {

// The GpuTexture owns one reference on its view, given back here. Clearing srv makes a second call
// harmless and lets the same struct be loaded again without a double release.
void release_texture(GpuTexture& texture) {
    if (texture.srv != nullptr)
        texture.srv->Release();
    texture.srv = nullptr;
    texture.width = 0;
    texture.height = 0;
}

// ---- Textures ---------------------------------------------------------------------------

bool load_texture_from_memory(ID3D11Device* device, const void* bytes, std::uint64_t count,
                              GpuTexture& texture) {
    // The decoder takes a 32-bit signed length; larger inputs are refused rather than cut.
    if (bytes == nullptr || count == 0 || count > static_cast<std::uint64_t>(INT_MAX))
        return false;

    int width = 0;
    int height = 0;
    int channels_in_file = 0;
    // The final 4 asks for RGBA whatever the file holds, so a grey or RGB image is expanded and
    // the upload needs a single format. From here on, each exit has to free the pixels.
    stbi_uc* pixels =
        stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(count), &width,
                              &height, &channels_in_file, 4);
    if (pixels == nullptr)
        return false;
    if (device == nullptr || width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        return false;
    }

    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = 0;
    desc.MiscFlags = 0;

    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = pixels;
    // Bytes from one row to the next. The decoder leaves no padding, so an image 300 pixels wide
    // has a pitch of 1200.
    initial.SysMemPitch = desc.Width * 4;
    initial.SysMemSlicePitch = 0;

    ComPtr<ID3D11Texture2D> gpu_texture;
    if (FAILED(device->CreateTexture2D(&desc, &initial, &gpu_texture)) || !gpu_texture) {
        stbi_image_free(pixels);
        return false;
    }

    D3D11_SHADER_RESOURCE_VIEW_DESC view_desc = {};
    view_desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view_desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view_desc.Texture2D.MostDetailedMip = 0;
    view_desc.Texture2D.MipLevels = 1;

    ID3D11ShaderResourceView* view = nullptr;
    const HRESULT view_result =
        device->CreateShaderResourceView(gpu_texture.Get(), &view_desc, &view);
    gpu_texture.Reset(); // the view, when created, keeps the texture alive
    // CreateTexture2D has already copied the initial data, so the decoded pixels are no longer
    // needed whether or not the view was created.
    stbi_image_free(pixels);
    if (FAILED(view_result) || view == nullptr) {
        if (view != nullptr)
            view->Release();
        return false;
    }

    // The old view is released only once its replacement exists, so a failed reload keeps the
    // previous image usable.
    if (texture.srv != nullptr)
        texture.srv->Release();
    texture.srv = view;
    texture.width = width;
    texture.height = height;
    return true;
}

bool load_texture_from_file(ID3D11Device* device, const std::filesystem::path& path,
                            GpuTexture& texture) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    std::vector<char> buffer;
    // The upper bound matches the limit of load_texture_from_memory and keeps the cast to DWORD
    // exact; an empty file is refused before anything is allocated.
    bool read = GetFileSizeEx(file, &size) && size.QuadPart >= 1 && size.QuadPart <= INT_MAX;
    if (read) {
        buffer.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD done = 0;
        // A short read counts as failure, so a file that shrank after its size was taken is not
        // decoded with zeros at its end.
        read = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &done, nullptr) &&
               done == buffer.size();
    }
    CloseHandle(file);
    return read && load_texture_from_memory(device, buffer.data(), buffer.size(), texture);
}

// ---- Back-buffer capture ----------------------------------------------------------------

namespace {

// Writes all bytes to the file, replacing it. False unless every byte was written, flushed
// and the file closed cleanly (a full disk shows up in the write or in the final flush); an
// incomplete file is removed.
bool write_whole_file(const std::filesystem::path& path, const unsigned char* bytes,
                      std::size_t count) {
    // The wide form of the path: fopen would read a UTF-8 name in the ANSI code page.
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    const std::size_t written = std::fwrite(bytes, 1, count, file);
    // Flushed explicitly: some C libraries lose a failing final flush inside fclose.
    const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    // Checked only after fclose, because Windows would refuse to delete the file while this handle
    // is open. The error_code form keeps a failed removal from throwing; the result is false
    // either way.
    if (written != count || !flushed || !closed) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return false;
    }
    return true;
}

} // namespace

// Source rows are row_pitch bytes apart, which may be more than width * 4, while output rows are
// packed. With width 3 and a pitch of 256, row 1 is read from byte 256 and written at byte 12.
// With bgra set, the bytes 10, 20, 30 become 30, 20, 10.
void copy_rows_to_rgba(const std::uint8_t* source, std::size_t row_pitch, int width, int height,
                       bool bgra, std::uint8_t* out) {
    const std::size_t out_stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + static_cast<std::size_t>(y) * row_pitch;
        std::uint8_t* row = out + static_cast<std::size_t>(y) * out_stride;
        for (int x = 0; x < width; ++x, in += 4, row += 4) {
            row[0] = bgra ? in[2] : in[0];
            row[1] = in[1];
            row[2] = bgra ? in[0] : in[2];
            // The source alpha is dropped, so whatever the rendering left there cannot make the
            // picture see-through.
            row[3] = 255;
        }
    }
}

bool save_dx11_backbuffer_png(ID3D11Device* device, ID3D11DeviceContext* context,
                              IDXGISwapChain* swap_chain, const std::filesystem::path& path) {
    if (context == nullptr || swap_chain == nullptr || device == nullptr)
        return false;

    ComPtr<ID3D11Texture2D> back_buffer;
    if (FAILED(swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                     reinterpret_cast<void**>(back_buffer.GetAddressOf()))) ||
        !back_buffer)
        return false;

    D3D11_TEXTURE2D_DESC desc = {};
    back_buffer->GetDesc(&desc);
    // Size and format stay those of the back buffer, as CopyResource requires. A staging texture
    // may have no bind flags, and only CPU read access allows the Map below.
    D3D11_TEXTURE2D_DESC staging_desc = desc;
    staging_desc.SampleDesc.Count = 1;
    staging_desc.Usage = D3D11_USAGE_STAGING;
    staging_desc.BindFlags = 0;
    staging_desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    staging_desc.MiscFlags = 0;

    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&staging_desc, nullptr, &staging)) || !staging)
        return false;
    context->CopyResource(staging.Get(), back_buffer.Get());
    back_buffer.Reset();

    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // With no flags given, Map waits until the GPU has finished the copy.
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
        return false;

    const int width = static_cast<int>(desc.Width);
    const int height = static_cast<int>(desc.Height);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    if (width >= 1 && height >= 1)
        copy_rows_to_rgba(static_cast<const std::uint8_t*>(mapped.pData), mapped.RowPitch, width,
                          height,
                          desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM ||
                              desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
                          pixels.data());
    // The vector now holds its own copy, so the texture is let go before the slow encoding and
    // disk write.
    context->Unmap(staging.Get(), 0);
    staging.Reset();

    std::error_code ignored;
    // An error here is not reported by itself: if the folder is really missing, opening the file
    // fails and the result is false.
    std::filesystem::create_directories(path.parent_path(), ignored);

    int encoded_size = 0;
    unsigned char* encoded =
        stbi_write_png_to_mem(pixels.data(), width * 4, width, height, 4, &encoded_size);
    if (encoded == nullptr)
        return false;
    const bool written = write_whole_file(path, encoded, static_cast<std::size_t>(encoded_size));
    // The encoder allocates its result with malloc, so it is freed here whether or not the write
    // succeeded.
    std::free(encoded);
    return written;
}

} // namespace orvelund
