#include "theme.h"

#include "text_encoding.h"

#include <imgui.h>

namespace orvelund {

// ---- Theme ------------------------------------------------------------------------------

// Blue-black base, gold accents, a teal progress fill. Only the fields below change; the
// rest keep a new context's defaults (the library's dark colours).
void apply_orvelund_theme() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(14.0f, 14.0f);
    style.WindowRounding = 10.0f;
    style.WindowBorderSize = 1.0f;
    style.ChildRounding = 10.0f;
    style.ChildBorderSize = 1.0f;
    style.FramePadding = ImVec2(12.0f, 8.0f);
    style.FrameRounding = 8.0f;
    style.FrameBorderSize = 1.0f;
    style.ItemSpacing = ImVec2(10.0f, 9.0f);
    style.ScrollbarSize = 11.0f;
    style.GrabRounding = 8.0f;
    style.TabRounding = 8.0f;

    ImVec4* colors = style.Colors;
    colors[ImGuiCol_Text] = ImVec4(0.93f, 0.95f, 0.98f, 1.00f);
    colors[ImGuiCol_TextDisabled] = ImVec4(0.55f, 0.62f, 0.72f, 1.00f);
    colors[ImGuiCol_WindowBg] = ImVec4(0.035f, 0.045f, 0.075f, 1.00f);
    colors[ImGuiCol_ChildBg] = ImVec4(0.055f, 0.072f, 0.115f, 0.88f);
    colors[ImGuiCol_PopupBg] = ImVec4(0.055f, 0.072f, 0.115f, 0.97f);
    colors[ImGuiCol_Border] = ImVec4(0.83f, 0.66f, 0.29f, 0.24f);
    colors[ImGuiCol_FrameBg] = ImVec4(0.08f, 0.11f, 0.17f, 0.92f);
    colors[ImGuiCol_FrameBgHovered] = ImVec4(0.12f, 0.16f, 0.25f, 0.95f);
    colors[ImGuiCol_FrameBgActive] = ImVec4(0.16f, 0.21f, 0.32f, 1.00f);
    colors[ImGuiCol_ScrollbarBg] = ImVec4(0.03f, 0.04f, 0.07f, 0.60f);
    colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.32f, 0.39f, 0.50f, 0.65f);
    colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.83f, 0.66f, 0.29f, 0.72f);
    colors[ImGuiCol_CheckMark] = ImVec4(0.98f, 0.80f, 0.25f, 1.00f);
    colors[ImGuiCol_SliderGrab] = ImVec4(0.83f, 0.66f, 0.29f, 0.90f);
    colors[ImGuiCol_SliderGrabActive] = ImVec4(0.98f, 0.84f, 0.36f, 1.00f);
    colors[ImGuiCol_Button] = ImVec4(0.11f, 0.15f, 0.23f, 0.92f);
    colors[ImGuiCol_ButtonHovered] = ImVec4(0.18f, 0.24f, 0.35f, 0.98f);
    colors[ImGuiCol_ButtonActive] = ImVec4(0.83f, 0.66f, 0.29f, 0.35f);
    colors[ImGuiCol_Header] = ImVec4(0.83f, 0.66f, 0.29f, 0.22f);
    colors[ImGuiCol_HeaderHovered] = ImVec4(0.83f, 0.66f, 0.29f, 0.35f);
    colors[ImGuiCol_HeaderActive] = ImVec4(0.83f, 0.66f, 0.29f, 0.48f);
    colors[ImGuiCol_PlotHistogram] = ImVec4(0.18f, 0.83f, 0.75f, 1.00f);
    // The keyboard focus frame, in the gold of the accents.
    colors[ImGuiCol_NavHighlight] = ImVec4(0.83f, 0.66f, 0.29f, 1.00f);
}

// ---- Font loading -----------------------------------------------------------------------

namespace {

// The product's font file under the base folder if it is a regular file, else the system's
// one, else empty; as UTF-8 for the atlas. A folder of that name does not count.
std::string locate_font_file(const std::filesystem::path& base_folder, const wchar_t* own_name,
                             const wchar_t* system_file) {
    const std::filesystem::path own = base_folder / own_name;
    if (std::filesystem::is_regular_file(own))
        return to_utf8(own.wstring());
    const std::filesystem::path fallback(system_file);
    if (std::filesystem::is_regular_file(fallback))
        return to_utf8(fallback.wstring());
    return {};
}

} // namespace

FontSet load_orvelund_fonts(ImGuiIO& io, const std::filesystem::path& base_folder) {
    // Basic Latin and Latin-1, Latin Extended-A (the Lithuanian letters), General
    // Punctuation. The atlas keeps a pointer to the list.
    static const ImWchar glyph_ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x205E, 0};
    constexpr float body_size = 16.5f;
    constexpr float heading_size = 17.5f;
    constexpr float title_size = 30.0f;

    const std::string regular = locate_font_file(base_folder, L"fonts\\NotoSans-Regular.ttf",
                                                 L"C:\\Windows\\Fonts\\segoeui.ttf");
    std::string bold = locate_font_file(base_folder, L"fonts\\NotoSans-Bold.ttf",
                                        L"C:\\Windows\\Fonts\\segoeuib.ttf");
    if (bold.empty())
        bold = regular;

    ImFontAtlas* atlas = io.Fonts;
    FontSet fonts;
    if (!regular.empty())
        fonts.body_font =
            atlas->AddFontFromFileTTF(regular.c_str(), body_size, nullptr, glyph_ranges);
    else
        fonts.body_font = atlas->AddFontDefault(nullptr);

    if (!bold.empty()) {
        fonts.heading_font =
            atlas->AddFontFromFileTTF(bold.c_str(), heading_size, nullptr, glyph_ranges);
        fonts.title_font =
            atlas->AddFontFromFileTTF(bold.c_str(), title_size, nullptr, glyph_ranges);
    } else {
        fonts.heading_font = fonts.body_font;
        fonts.title_font = fonts.body_font;
    }
    fonts.default_font = fonts.body_font;
    return fonts;
}

} // namespace orvelund
