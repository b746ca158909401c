// A real Direct3D 11 device with a swap chain on a hidden window, for the tests that draw
// or read textures (the test programs link d3d11 directly).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

// stb_image_write's in-memory PNG encoder (the toolkit links its implementation).
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes,
                                                int x, int y, int n, int* out_len);

struct D3dDevice {
    HWND window = nullptr;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGISwapChain> swap_chain;

    D3dDevice() = default;
    D3dDevice(const D3dDevice&) = delete;
    D3dDevice& operator=(const D3dDevice&) = delete;
    ~D3dDevice() {
        swap_chain.Reset();
        context.Reset();
        device.Reset();
        if (window != nullptr)
            DestroyWindow(window);
    }
};

// Creates a hidden window and a device with a swap chain of the given size and format
// (hardware driver, then WARP). False when neither could be created.
inline bool create_d3d_device(D3dDevice& d3d, UINT width = 64, UINT height = 64,
                              DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
    d3d.window = CreateWindowExW(0, L"STATIC", L"graphics test", WS_POPUP, 0, 0,
                                 static_cast<int>(width), static_cast<int>(height), nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    if (d3d.window == nullptr)
        return false;
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    desc.BufferDesc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = d3d.window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    D3D_FEATURE_LEVEL level = {};
    HRESULT hr = E_FAIL;
    for (D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
        hr = D3D11CreateDeviceAndSwapChain(nullptr, driver, nullptr, 0, nullptr, 0,
                                           D3D11_SDK_VERSION, &desc, &d3d.swap_chain, &d3d.device,
                                           &level, &d3d.context);
        if (SUCCEEDED(hr))
            break;
    }
    return SUCCEEDED(hr) && d3d.device && d3d.context && d3d.swap_chain;
}

// Encodes tightly packed pixels of `channels` bytes each as a PNG file image.
inline std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& pixels, int width,
                                            int height, int channels) {
    int size = 0;
    unsigned char* png =
        stbi_write_png_to_mem(pixels.data(), width * channels, width, height, channels, &size);
    std::vector<std::uint8_t> out;
    if (png != nullptr) {
        out.assign(png, png + size);
        std::free(png);
    }
    return out;
}

// The RGBA8 content of a 2D texture, read back through a staging copy, rows packed.
inline std::vector<std::uint8_t>
read_texture_rgba(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    std::vector<std::uint8_t> out;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging)))
        return out;
    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
        return out;
    out.resize(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * desc.Width * 4,
                    static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                    desc.Width * 4);
    context->Unmap(staging.Get(), 0);
    return out;
}
