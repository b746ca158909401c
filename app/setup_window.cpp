// The setup window: one linear start-up, one frame loop, one teardown.
#include "setup_window.h"

#include "render_host.h"
#include "screen_accessible.h"
#include "screen_requests.h"
#include "setup_screen.h"
#include "single_instance.h"
#include "system_dlls.h"
#include "ui_resources.h"
#include "window_texts.h"

#include "../install/install_state.h"
#include "../toolkit/texture_loader.h"
#include "../toolkit/theme.h"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <d3d11.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message,
                                                             WPARAM wparam, LPARAM lparam);

const wchar_t* const setup_window_class = L"OrvelundSetupClass";
const wchar_t* const capture_window_class = L"OrvelundSetupCaptureClass";

namespace {

constexpr int caption_band_bottom = static_cast<int>(setup_layout::drag_band_bottom);
constexpr int caption_band_right = static_cast<int>(setup_layout::drag_band_right);
constexpr DWORD corner_preference_attribute = 33; // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD corner_round = 2;                 // DWMWCP_ROUND
constexpr int capture_after_frames = 3;
// The colour behind the screen: each frame is cleared to it, and the window class's
// background brush has it in 8-bit channels.
constexpr float clear_colour[4] = {0.03f, 0.04f, 0.07f, 1.0f};
constexpr BYTE clear_byte(float channel) {
    return static_cast<BYTE>(channel * 255.0f + 0.5f);
}
constexpr DWORD occluded_frame_wait_ms = 10;
constexpr std::int64_t unknown_refresh_hz = 60;
constexpr DWORD highest_refresh_hz = 1000;
constexpr std::int64_t microseconds_per_second = 1000000;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10, version 1803 and later).
constexpr DWORD waitable_timer_high_resolution = 0x00000002;

} // namespace

WindowOrigin window_origin(int screen_width, int screen_height) {
    WindowOrigin origin;
    origin.x = (screen_width - window_width) / 2;
    origin.y = (screen_height - window_height) / 2;
    return origin;
}

LRESULT caption_hit_test(int client_x, int client_y) {
    if (client_y >= 0 && client_y <= caption_band_bottom && client_x < caption_band_right)
        return HTCAPTION;
    return HTCLIENT;
}

DWORD frame_wait_after_present(HRESULT present_result) {
    return present_result == DXGI_STATUS_OCCLUDED ? occluded_frame_wait_ms : 0;
}

std::int64_t refresh_period_us(DWORD refresh_hz) {
    const std::int64_t hz =
        refresh_hz <= 1 || refresh_hz > highest_refresh_hz ? unknown_refresh_hz : refresh_hz;
    return microseconds_per_second / hz;
}

std::int64_t frame_pace_wait_us(std::int64_t frame_start_us, std::int64_t present_done_us,
                                std::int64_t period_us) {
    if (period_us <= 0)
        return 0;
    const std::int64_t elapsed = present_done_us - frame_start_us;
    if (elapsed < 0)
        return period_us;
    return elapsed >= period_us ? 0 : period_us - elapsed;
}

float gui_frame_seconds(float since_last_frame_s) {
    if (!(since_last_frame_s <= longest_gui_frame_s)) // also a value that is no number
        return longest_gui_frame_s;
    return since_last_frame_s;
}

bool caption_press_starts_move(WPARAM hit, bool button_still_down) {
    return hit != HTCAPTION || button_still_down;
}

namespace {

// Now on the performance counter, in microseconds.
std::int64_t now_us() {
    LARGE_INTEGER count = {};
    LARGE_INTEGER frequency = {};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0)
        return 0;
    const std::int64_t whole = count.QuadPart / frequency.QuadPart;
    const std::int64_t part = count.QuadPart % frequency.QuadPart;
    return whole * microseconds_per_second + part * microseconds_per_second / frequency.QuadPart;
}

// The refresh rate of the monitor in hertz, as the system reports it (0 when it does not).
DWORD monitor_refresh_hz(HMONITOR monitor) {
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info) ||
        !EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        return 0;
    return mode.dmDisplayFrequency;
}

// The timer that waits out the rest of a refresh period: of high resolution where the system
// has one, an ordinary one otherwise; null when none can be made (the wait's own time limit
// then ends it).
HANDLE create_frame_timer() {
    HANDLE timer =
        CreateWaitableTimerExW(nullptr, nullptr, waitable_timer_high_resolution, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer;
}

// Waits `wait_us` before the next frame, or less: a message for this thread (input, a second
// start's request, the system's close) or a change of the installation's state ends the
// wait at once. The wait has a time limit of its own, a millisecond past the timer's.
void wait_for_next_frame(HANDLE timer, HANDLE state_changed, std::int64_t wait_us) {
    if (wait_us <= 0)
        return;
    HANDLE handles[2] = {};
    DWORD count = 0;
    LARGE_INTEGER due = {};
    due.QuadPart = -wait_us * 10; // relative, in 100-nanosecond steps
    const bool timer_set =
        timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    if (timer_set)
        handles[count++] = timer;
    if (state_changed != nullptr)
        handles[count++] = state_changed;
    const DWORD limit_ms = static_cast<DWORD>(wait_us / 1000 + 1);
    MsgWaitForMultipleObjectsEx(count, handles, limit_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (timer_set)
        CancelWaitableTimer(timer);
}

// Whether the primary button is still down (the physical button's state now, as the system
// has it: the right button when the buttons are swapped).
bool primary_button_still_down() {
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

// The device, the swap chain of the window and its render target: hardware first, then
// WARP (the software rasteriser). False when no device could be made.
bool create_device(RenderHost& host) {
    DXGI_SWAP_CHAIN_DESC swap_desc = {};
    swap_desc.BufferDesc.Width = window_width;
    swap_desc.BufferDesc.Height = window_height;
    swap_desc.BufferDesc.RefreshRate.Numerator = 0;
    swap_desc.BufferDesc.RefreshRate.Denominator = 0;
    swap_desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    swap_desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    swap_desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    swap_desc.SampleDesc.Count = 1;
    swap_desc.SampleDesc.Quality = 0;
    swap_desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    swap_desc.BufferCount = 2;
    swap_desc.OutputWindow = host.window;
    swap_desc.Windowed = TRUE;
    swap_desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    swap_desc.Flags = 0;

    HRESULT device_result =
        create_device_and_swap_chain(D3D_DRIVER_TYPE_HARDWARE, &swap_desc, &host.swap_chain,
                                     &host.device, &host.feature_level, &host.context);
    if (FAILED(device_result))
        device_result =
            create_device_and_swap_chain(D3D_DRIVER_TYPE_WARP, &swap_desc, &host.swap_chain,
                                         &host.device, &host.feature_level, &host.context);
    if (FAILED(device_result) || !host.device || !host.context || !host.swap_chain)
        return false;

    Microsoft::WRL::ComPtr<ID3D11Texture2D> back_buffer;
    host.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                               reinterpret_cast<void**>(back_buffer.GetAddressOf()));
    if (back_buffer)
        host.device->CreateRenderTargetView(back_buffer.Get(), nullptr, &host.render_target);
    return true;
}

void cleanup_device(RenderHost& host) {
    host.render_target.Reset();
    host.swap_chain.Reset();
    host.context.Reset();
    host.device.Reset();
}

} // namespace

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam))
        return 1;
    if (message == front_request_message() && message != 0) {
        come_to_front(window);
        return front_request_done;
    }
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_GETOBJECT:
    case reader_press_message:
    case reader_folder_message: {
        // A screen reader's questions and requests, answered from the screen's items.
        ScreenAccess* access =
            reinterpret_cast<ScreenAccess*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (access == nullptr)
            return DefWindowProcW(window, message, wparam, lparam);
        if (message != WM_GETOBJECT) {
            take_reader_message(*access, message, wparam);
            return 0;
        }
        LRESULT result = 0;
        if (answer_get_object(*access, wparam, lparam, result))
            return result;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    case WM_NCLBUTTONDOWN:
        // A press on the band that the window takes only after its release (a slow frame)
        // is a click: it starts no move of the window.
        if (!caption_press_starts_move(wparam, primary_button_still_down()))
            return 0;
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCHITTEST: {
        POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(window, &point);
        return caption_hit_test(point.x, point.y);
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

int run_setup_window(HINSTANCE instance, int show_command, const std::vector<PackEntry>& entries,
                     CommandLineOptions& options) {
    RenderHost host;
    host.instance = instance;
    // A capture run's window is never shown and has a class of its own, so that a second
    // start never takes it for the open setup window.
    const wchar_t* const class_name =
        options.capture_out.empty() ? setup_window_class : capture_window_class;

    // d3d11.dll, dwmapi.dll and the shader compiler, from the system folder only. Without
    // d3d11.dll both device creations below fail.
    load_system_dlls();

    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_CLASSDC;
    window_class.lpfnWndProc = WndProc;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Where no frame shows yet (the window just shown, or uncovered while the loop stands
    // still behind the folder dialog) the system paints the clear colour, never black.
    HBRUSH background = CreateSolidBrush(
        RGB(clear_byte(clear_colour[0]), clear_byte(clear_colour[1]), clear_byte(clear_colour[2])));
    window_class.hbrBackground = background;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = class_name;
    window_class.hIconSm = nullptr;
    RegisterClassExW(&window_class);

    const WindowOrigin origin =
        window_origin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    host.window = CreateWindowExW(WS_EX_APPWINDOW, class_name, window_text::window_title,
                                  WS_POPUP | WS_MINIMIZEBOX, origin.x, origin.y, window_width,
                                  window_height, nullptr, nullptr, instance, nullptr);

    const DWORD corner = corner_round;
    set_window_attribute(host.window, corner_preference_attribute, &corner, sizeof(corner));
    // The window stays hidden until its first frame has been presented (see the loop).

    if (!create_device(host)) {
        // Nothing can be drawn. Release what exists, then tell the user how to install
        // without a window. The quit message of the destroyed window is taken off the
        // queue first, or it would close the message box at once.
        cleanup_device(host);
        DestroyWindow(host.window);
        MSG message = {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        MessageBoxW(nullptr, window_text::no_graphics_message, window_text::no_graphics_caption,
                    MB_ICONERROR);
        UnregisterClassW(class_name, instance);
        DeleteObject(background);
        return exit_no_graphics;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    configure_gui(io);

    orvelund::apply_orvelund_theme();
    UiResources resources;
    load_ui_resources(entries, io, host.device.Get(), resources);

    ImGui_ImplWin32_Init(host.window);
    ImGui_ImplDX11_Init(host.device.Get(), host.context.Get());

    SetupScreen screen;
    init_setup_screen(screen, options.install);
    InstallState state;
    WindowRun run;
    run.window = host.window;
    int frame_count = 0;
    // What a screen reader reads and asks, reached by the window procedure.
    ScreenAccess access;
    access.window = host.window;
    SetWindowLongPtrW(host.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&access));

    // Auto-reset: set by the worker after each change of the state, taken by the wait below.
    state.changed_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    // Where the display gives no vertical sync (a virtual or remote display, a driver with
    // sync turned off) Present(1, 0) returns at once: the loop then waits out the rest of the
    // monitor's refresh period itself, so it never draws faster than the display shows.
    HANDLE frame_timer = create_frame_timer();
    HMONITOR monitor = MonitorFromWindow(host.window, MONITOR_DEFAULTTOPRIMARY);
    std::int64_t period_us = refresh_period_us(monitor_refresh_hz(monitor));

    for (;;) {
        const std::int64_t frame_start_us = now_us();
        MSG message = {};
        bool quit = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (message.message == WM_QUIT)
                quit = true;
        }
        if (quit)
            break;

        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        // A slow frame counts for the longest frame time only (no key repeat made by it).
        io.DeltaTime = gui_frame_seconds(io.DeltaTime);
        ImGui::NewFrame();
        const ScreenRequest request =
            draw_setup_screen(screen, resources.look, state, options.install, access.input);
        access.input = {};
        publish_screen_items(access, screen.items, GetTickCount());
        act_on_request(request, screen, state, options.install, entries, run);
        ImGui::Render();

        ID3D11RenderTargetView* targets[] = {host.render_target.Get()};
        host.context->OMSetRenderTargets(1, targets, nullptr);
        host.context->ClearRenderTargetView(host.render_target.Get(), clear_colour);
        ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());

        // The capture is taken from the fourth frame before it is presented: with a
        // discard swap chain the back buffer's content after Present is undefined.
        const bool capture_frame =
            !options.capture_out.empty() && frame_count + 1 > capture_after_frames;
        if (capture_frame) {
            orvelund::save_dx11_backbuffer_png(host.device.Get(), host.context.Get(),
                                               host.swap_chain.Get(), options.capture_out);
            run.close = true;
        }

        const HRESULT presented = host.swap_chain->Present(1, 0);
        const std::int64_t present_done_us = now_us();
        ++frame_count;
        // Shown with its first picture, so that nobody sees an empty window; the capture
        // mode never shows it.
        if (frame_count == 1 && options.capture_out.empty())
            ShowWindow(host.window, show_command);
        if (run.close)
            break;

        // Moved to another monitor: its refresh rate.
        const HMONITOR now_on = MonitorFromWindow(host.window, MONITOR_DEFAULTTOPRIMARY);
        if (now_on != monitor) {
            monitor = now_on;
            period_us = refresh_period_us(monitor_refresh_hz(monitor));
        }
        const std::int64_t occluded_us =
            static_cast<std::int64_t>(frame_wait_after_present(presented)) * 1000;
        wait_for_next_frame(
            frame_timer, state.changed_event,
            std::max(frame_pace_wait_us(frame_start_us, present_done_us, period_us), occluded_us));
    }

    if (run.worker.joinable())
        run.worker.join();
    if (state.changed_event != nullptr) {
        CloseHandle(state.changed_event);
        state.changed_event = nullptr;
    }
    if (frame_timer != nullptr)
        CloseHandle(frame_timer);

    SetWindowLongPtrW(host.window, GWLP_USERDATA, 0);
    end_screen_access(access);

    orvelund::release_texture(resources.look.hero_texture);
    orvelund::release_texture(resources.look.icon_texture);

    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();

    cleanup_device(host);
    DestroyWindow(host.window);
    UnregisterClassW(class_name, instance);
    DeleteObject(background);
    return 0;
}
