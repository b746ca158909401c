// Everything the interactive mode owns for one run of the setup window.
#pragma once

#include "../pack/pack_reader.h"
#include "../toolkit/texture_loader.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <thread>
#include <vector>

struct ImFont;

struct RenderHost {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<IDXGISwapChain> swap_chain;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> render_target;
    D3D_FEATURE_LEVEL feature_level = D3D_FEATURE_LEVEL_11_0;
    ImFont* heading_font = nullptr;
    ImFont* title_font = nullptr;
    orvelund::GpuTexture hero_texture;
    orvelund::GpuTexture icon_texture;
    EntryBytes regular_font_bytes;
    EntryBytes bold_font_bytes;
    EntryBytes image_bytes;
    int frame_count = 0;
    bool close_requested = false;
    std::thread worker;
};
