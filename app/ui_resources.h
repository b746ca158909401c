// Fonts and pictures of the setup window, taken from the payload pack.
#pragma once

#include "render_host.h"

#include "../pack/pack_reader.h"

#include <vector>

struct ImGuiIO;

// The first entry whose name equals `name` exactly, or null.
const PackEntry* find_pack_entry(const std::vector<PackEntry>& entries, const std::string& name);

// Adds the three fonts to the atlas and makes the two textures; every shortfall falls back.
void load_ui_resources(const std::vector<PackEntry>& entries, ImGuiIO& io, RenderHost& host);
