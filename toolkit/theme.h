// The product's look for Dear ImGui, and loading its fonts from files on disk.
#pragma once

#include <filesystem>

struct ImFont;
struct ImGuiIO;

namespace orvelund {

// Sets the current context's style to the product theme.
void apply_orvelund_theme();

struct FontSet {
    ImFont* body_font = nullptr;
    ImFont* heading_font = nullptr;
    ImFont* title_font = nullptr;
    ImFont* default_font = nullptr;
};

// Adds body, heading and title fonts from <base>/fonts, else the system UI font, else the
// library's built-in font.
FontSet load_orvelund_fonts(ImGuiIO& io, const std::filesystem::path& base_folder);

} // namespace orvelund
