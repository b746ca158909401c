// Fonts and pictures of the setup window, taken from the payload pack.
#pragma once

#include "../pack/pack_reader.h"
#include "../toolkit/texture_loader.h"

#include <d3d11.h>

#include <string>
#include <vector>

struct ImFont;
struct ImGuiIO;

// What the screen draws with: fonts (either may be null: the current font is used) and
// pictures (either may be empty: not drawn).
struct ScreenLook {
    ImFont* heading_font = nullptr;
    ImFont* title_font = nullptr;
    orvelund::GpuTexture hero_texture;
    orvelund::GpuTexture icon_texture;
};

// The look and the inflated bytes behind it, owned by the window's run: the font bytes must
// outlive the GUI context (the atlas borrows them), the textures are released before it.
struct UiResources {
    ScreenLook look;
    EntryBytes regular_font_bytes;
    EntryBytes bold_font_bytes;
    EntryBytes image_bytes;
};

// The first entry whose name equals `name` exactly, or null.
const PackEntry* find_pack_entry(const std::vector<PackEntry>& entries, const std::string& name);

// Adds the three fonts to the atlas; a missing or damaged font falls back.
void load_ui_fonts(const std::vector<PackEntry>& entries, ImGuiIO& io, UiResources& resources);

// The fonts, then the two textures made on `device`; every shortfall falls back.
void load_ui_resources(const std::vector<PackEntry>& entries, ImGuiIO& io, ID3D11Device* device,
                       UiResources& resources);
