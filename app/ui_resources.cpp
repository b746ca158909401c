// The window's three fonts and two pictures come from the payload pack, the same files the
// installation copies for the launcher. Every one of them has a fallback.
#include "ui_resources.h"

#include "../install/folder_rules.h"

#include <imgui.h>

namespace {

const char* const system_font_file = "C:\\Windows\\Fonts\\segoeui.ttf";

constexpr float body_font_size = 16.5f;
constexpr float heading_font_size = 17.5f;
constexpr float title_font_size = 28.0f;

// Latin-1, Latin Extended-A (the Lithuanian letters) and General Punctuation. The atlas
// keeps a pointer to this table for as long as it exists.
const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x205E, 0};

// Inflates the named entry into `out`; false when it is absent or does not inflate.
bool inflate_entry(const std::vector<PackEntry>& entries, const char* name, EntryBytes& out) {
    const PackEntry* entry = find_pack_entry(entries, name);
    if (entry == nullptr)
        return false;
    if (!decompress_entry(*entry, out)) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

const PackEntry* find_pack_entry(const std::vector<PackEntry>& entries, const std::string& name) {
    for (const PackEntry& entry : entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

void load_ui_fonts(const std::vector<PackEntry>& entries, ImGuiIO& io, UiResources& resources) {
    ScreenLook& look = resources.look;
    inflate_entry(entries, regular_font_entry, resources.regular_font_bytes);
    inflate_entry(entries, bold_font_entry, resources.bold_font_bytes);

    // The atlas must not free the inflated bytes: they live in `resources` until teardown,
    // and one bold buffer serves two fonts.
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;

    ImFont* body_font = nullptr;
    if (!resources.regular_font_bytes.empty()) {
        body_font = io.Fonts->AddFontFromMemoryTTF(
            resources.regular_font_bytes.data(),
            static_cast<int>(resources.regular_font_bytes.size()), body_font_size, &config, ranges);
    } else {
        body_font = io.Fonts->AddFontFromFileTTF(system_font_file, body_font_size, nullptr, ranges);
    }

    if (!resources.bold_font_bytes.empty()) {
        look.heading_font = io.Fonts->AddFontFromMemoryTTF(
            resources.bold_font_bytes.data(), static_cast<int>(resources.bold_font_bytes.size()),
            heading_font_size, &config, ranges);
        look.title_font = io.Fonts->AddFontFromMemoryTTF(
            resources.bold_font_bytes.data(), static_cast<int>(resources.bold_font_bytes.size()),
            title_font_size, &config, ranges);
    } else {
        look.heading_font = body_font;
        look.title_font = body_font;
    }
}

void load_ui_resources(const std::vector<PackEntry>& entries, ImGuiIO& io, ID3D11Device* device,
                       UiResources& resources) {
    load_ui_fonts(entries, io, resources);
    ScreenLook& look = resources.look;
    if (inflate_entry(entries, hero_image_entry, resources.image_bytes))
        orvelund::load_texture_from_memory(device, resources.image_bytes.data(),
                                           resources.image_bytes.size(), look.hero_texture);
    if (inflate_entry(entries, icon_image_entry, resources.image_bytes))
        orvelund::load_texture_from_memory(device, resources.image_bytes.data(),
                                           resources.image_bytes.size(), look.icon_texture);
}
