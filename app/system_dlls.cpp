// The graphics DLLs are not in the executable's import table: a statically imported
// d3d11.dll, dxgi.dll, d3dcompiler_47.dll or dwmapi.dll is not a known DLL, so a copy
// planted beside the installer (in a downloads folder) would be loaded instead of the
// system's. They are loaded here from the system folder and called through their entry
// points. dxgi.dll is loaded by d3d11.dll itself, from the system folder.
#include "system_dlls.h"

#include <d3dcompiler.h>
#include <dwmapi.h>

#include <cwchar>

namespace {

using CreateDeviceAndSwapChainFn = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT,
                                                    const D3D_FEATURE_LEVEL*, UINT, UINT,
                                                    const DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**,
                                                    ID3D11Device**, D3D_FEATURE_LEVEL*,
                                                    ID3D11DeviceContext**);
using SetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
using IsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
using GetColorizationColorFn = HRESULT(WINAPI*)(DWORD*, BOOL*);
using EnableBlurBehindWindowFn = HRESULT(WINAPI*)(HWND, const DWM_BLURBEHIND*);
using CompileFn = HRESULT(WINAPI*)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*,
                                   ID3DInclude*, const char*, const char*, UINT, UINT, ID3DBlob**,
                                   ID3DBlob**);

// A non-null handle also marks its DLL as loaded. The handles are not freed here, since the entry
// points below are valid only while their DLL stays loaded.
HMODULE d3d11_dll = nullptr;
HMODULE dwmapi_dll = nullptr;
HMODULE compiler_dll = nullptr;

// These stay null until the matching load function has run, and also when the DLL or the export is
// missing. The wrappers below test for null before they call through them.
CreateDeviceAndSwapChainFn create_device_and_swap_chain_fn = nullptr;
SetWindowAttributeFn set_window_attribute_fn = nullptr;
IsCompositionEnabledFn is_composition_enabled_fn = nullptr;
GetColorizationColorFn get_colorization_color_fn = nullptr;
EnableBlurBehindWindowFn enable_blur_behind_window_fn = nullptr;
CompileFn compile_fn = nullptr;

// Returns null when the DLL is not in the system folder; the flag leaves the program's folder, the
// current folder and PATH out of the search.
HMODULE load_from_system_folder(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A missing DLL and a missing export both come out as null, so callers need just one test. Nothing
// checks that Fn fits the export: its parameters and calling convention must match the DLL's
// function exactly. The step through void* avoids compiler warnings about casts between unrelated
// function types.
template <typename Fn> Fn entry_point(HMODULE dll, const char* name) {
    if (dll == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Does nothing once the DLL is loaded, so it can be called before each compile. After a failed
// load the handle is still null and the next call tries again.
void load_compiler() {
    if (compiler_dll != nullptr)
        return;
    compiler_dll = load_from_system_folder(L"d3dcompiler_47.dll");
    compile_fn = entry_point<CompileFn>(compiler_dll, "D3DCompile");
}

// One load fills all four pointers, but they are looked up separately, so one can be null while
// the others work.
void load_dwmapi() {
    if (dwmapi_dll != nullptr)
        return;
    dwmapi_dll = load_from_system_folder(L"dwmapi.dll");
    set_window_attribute_fn =
        entry_point<SetWindowAttributeFn>(dwmapi_dll, "DwmSetWindowAttribute");
    is_composition_enabled_fn =
        entry_point<IsCompositionEnabledFn>(dwmapi_dll, "DwmIsCompositionEnabled");
    get_colorization_color_fn =
        entry_point<GetColorizationColorFn>(dwmapi_dll, "DwmGetColorizationColor");
    enable_blur_behind_window_fn =
        entry_point<EnableBlurBehindWindowFn>(dwmapi_dll, "DwmEnableBlurBehindWindow");
}

} // namespace

// The result speaks for Direct3D alone: without dwmapi.dll or the compiler it can still be true. A
// repeated call loads only what is still absent.
bool load_system_dlls() {
    if (d3d11_dll == nullptr) {
        d3d11_dll = load_from_system_folder(L"d3d11.dll");
        create_device_and_swap_chain_fn =
            entry_point<CreateDeviceAndSwapChainFn>(d3d11_dll, "D3D11CreateDeviceAndSwapChain");
    }
    load_dwmapi();
    load_compiler();
    return create_device_and_swap_chain_fn != nullptr;
}

// Needs load_system_dlls to have run, as it loads nothing itself. Without the entry point it
// returns a failure code and leaves the output pointers untouched, so the hardware attempt and the
// WARP attempt both fail and run_setup_window shows its message box.
HRESULT create_device_and_swap_chain(D3D_DRIVER_TYPE driver_type, const DXGI_SWAP_CHAIN_DESC* desc,
                                     IDXGISwapChain** swap_chain, ID3D11Device** device,
                                     D3D_FEATURE_LEVEL* feature_level,
                                     ID3D11DeviceContext** context) {
    if (create_device_and_swap_chain_fn == nullptr)
        return E_NOINTERFACE;
    // The null adapter selects the default one, which goes with a driver type such as hardware or
    // WARP. The null list with count 0 asks for the runtime's default feature levels, and the
    // level obtained comes back through feature_level.
    return create_device_and_swap_chain_fn(nullptr, driver_type, nullptr, 0, nullptr, 0,
                                           D3D11_SDK_VERSION, desc, swap_chain, device,
                                           feature_level, context);
}

// Unlike the Dwm functions below, this one does not load dwmapi.dll on demand, so load_system_dlls
// must come first. run_setup_window ignores the result: where the attribute cannot be set, the
// window just keeps its default corners.
HRESULT set_window_attribute(HWND window, DWORD attribute, const void* value, DWORD size) {
    if (set_window_attribute_fn == nullptr)
        return E_NOINTERFACE;
    return set_window_attribute_fn(window, attribute, value, size);
}

// Dear ImGui's backends call these by name; they are served through the DLLs loaded above
// instead of the import libraries. The Direct3D 11 backend compiles its two shaders with
// D3DCompile; the Win32 backend's optional alpha compositing uses the three Dwm* calls.
extern "C" {

// Name, parameters and C linkage must stay those of the SDK's declaration, or the backend's call
// would no longer link to this function. If the compiler is missing, shader and error_messages are
// not written, so a caller must check the result before using either.
HRESULT WINAPI D3DCompile(const void* data, SIZE_T data_size, const char* filename,
                          const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                          const char* entrypoint, const char* target, UINT sflags, UINT eflags,
                          ID3DBlob** shader, ID3DBlob** error_messages) {
    load_compiler();
    if (compile_fn == nullptr)
        return E_NOINTERFACE;
    return compile_fn(data, data_size, filename, defines, include, entrypoint, target, sflags,
                      eflags, shader, error_messages);
}

// Loads on demand, so it works whether or not load_system_dlls ran before. On E_NOINTERFACE the
// value behind enabled is left as the caller set it.
HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled) {
    load_dwmapi();
    if (is_composition_enabled_fn == nullptr)
        return E_NOINTERFACE;
    return is_composition_enabled_fn(enabled);
}

// Both outputs keep their earlier values when the entry point is missing; only the result tells.
HRESULT WINAPI DwmGetColorizationColor(DWORD* colorization, BOOL* opaque_blend) {
    load_dwmapi();
    if (get_colorization_color_fn == nullptr)
        return E_NOINTERFACE;
    return get_colorization_color_fn(colorization, opaque_blend);
}

HRESULT WINAPI DwmEnableBlurBehindWindow(HWND window, const DWM_BLURBEHIND* blur_behind) {
    load_dwmapi();
    if (enable_blur_behind_window_fn == nullptr)
        return E_NOINTERFACE;
    return enable_blur_behind_window_fn(window, blur_behind);
}

} // extern "C"

namespace {

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using AccessibleObjectFromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);

// Kept apart from the graphics DLLs: load_system_dlls does not touch oleacc.dll, which is loaded
// on the first call of either wrapper below.
HMODULE oleacc_dll = nullptr;
LresultFromObjectFn lresult_from_object_fn = nullptr;
AccessibleObjectFromWindowFn accessible_object_from_window_fn = nullptr;

void load_oleacc() {
    if (oleacc_dll != nullptr)
        return;
    oleacc_dll = load_from_system_folder(L"oleacc.dll");
    lresult_from_object_fn = entry_point<LresultFromObjectFn>(oleacc_dll, "LresultFromObject");
    accessible_object_from_window_fn =
        entry_point<AccessibleObjectFromWindowFn>(oleacc_dll, "AccessibleObjectFromWindow");
}

} // namespace

// Zero stands for no object here; LresultFromObject itself gives a positive value on success and a
// negative error code on failure.
LRESULT lresult_from_object(REFIID riid, WPARAM wparam, IUnknown* object) {
    load_oleacc();
    if (lresult_from_object_fn == nullptr)
        return 0;
    return lresult_from_object_fn(riid, wparam, object);
}

// When the entry point is missing, out is not written, so a caller should start with a null
// pointer and check the result.
HRESULT accessible_object_from_window(HWND window, DWORD object_id, REFIID riid, void** out) {
    load_oleacc();
    if (accessible_object_from_window_fn == nullptr)
        return E_NOINTERFACE;
    return accessible_object_from_window_fn(window, object_id, riid, out);
}
