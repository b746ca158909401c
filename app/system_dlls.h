// Graphics and window-manager DLLs, loaded from the system folder only (never from the
// installer's own folder) and called through their entry points.
#pragma once

#include <windows.h>
#include <d3d11.h>

// Loads d3d11.dll, dwmapi.dll and d3dcompiler_47.dll from the system folder. Returns false
// when d3d11.dll or its device-creation entry point is not available. Calling it again
// loads nothing new.
bool load_system_dlls();

// D3D11CreateDeviceAndSwapChain with no adapter, no software module, no flags and the
// runtime's default feature levels. Without d3d11.dll it fails with E_NOINTERFACE.
HRESULT create_device_and_swap_chain(D3D_DRIVER_TYPE driver_type, const DXGI_SWAP_CHAIN_DESC* desc,
                                     IDXGISwapChain** swap_chain, ID3D11Device** device,
                                     D3D_FEATURE_LEVEL* feature_level,
                                     ID3D11DeviceContext** context);

// DwmSetWindowAttribute; without dwmapi.dll it fails with E_NOINTERFACE.
HRESULT set_window_attribute(HWND window, DWORD attribute, const void* value, DWORD size);

// oleacc.dll is no known DLL either: the screen reader's calls go through it, loaded from
// the system folder at the first use. LresultFromObject; 0 without oleacc.dll (the caller
// then lets the default window procedure answer).
LRESULT lresult_from_object(REFIID riid, WPARAM wparam, IUnknown* object);

// AccessibleObjectFromWindow; E_NOINTERFACE without oleacc.dll.
HRESULT accessible_object_from_window(HWND window, DWORD object_id, REFIID riid, void** out);
