#include "theme.h"

#include <imgui.h>

namespace orvelund {

// ---- Theme ------------------------------------------------------------------------------

void apply_orvelund_theme() {}

// ---- Font loading -----------------------------------------------------------------------

FontSet load_orvelund_fonts(ImGuiIO&, const std::filesystem::path&) { return {}; }

} // namespace orvelund
