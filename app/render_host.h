// The setup window and its Direct3D 11 device, owned by the window's run.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

struct RenderHost {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<IDXGISwapChain> swap_chain;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> render_target;
    D3D_FEATURE_LEVEL feature_level = D3D_FEATURE_LEVEL_11_0;
};
