/*
 * Checks the style that apply_orvelund_theme writes into the current ImGui context against three
 * tables of expected values. The first test applies the theme in a new context and compares each
 * table row with the style; the second copies the style of an unthemed context and checks that
 * values outside the tables still equal it. The colour table serves both, as expected values in
 * the first test and as the list of slots to skip in the second. A colour added to the theme
 * therefore needs a row here, or the second test reports it as a stray change. ImGui reaches its
 * style through a global context, so a context must exist before the theme is applied or GetStyle
 * is called.
 */
#include "toolkit/theme.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

// Owns one ImGui context for the length of a scope. CreateContext makes the new context current
// only if none was current before, so two scopes alive at once would leave the theme and GetStyle
// working on the first one.
struct ImGuiContextScope {
    ImGuiContext* context = ImGui::CreateContext();
    ~ImGuiContextScope() { ImGui::DestroyContext(context); }
};

struct FloatField {
    const char* name;
    // A pointer to member lets one loop read different style fields: style.*f.member with
    // &ImGuiStyle::TabRounding reads style.TabRounding.
    float ImGuiStyle::*member;
    float value;
};

struct VecField {
    const char* name;
    ImVec2 ImGuiStyle::*member;
    ImVec2 value;
};

struct ColourSlot {
    const char* name;
    ImGuiCol slot;
    ImVec4 value;
};

const FloatField themed_floats[] = {
    {"WindowRounding", &ImGuiStyle::WindowRounding, 10.0f},
    {"WindowBorderSize", &ImGuiStyle::WindowBorderSize, 1.0f},
    {"ChildRounding", &ImGuiStyle::ChildRounding, 10.0f},
    {"ChildBorderSize", &ImGuiStyle::ChildBorderSize, 1.0f},
    {"FrameRounding", &ImGuiStyle::FrameRounding, 8.0f},
    {"FrameBorderSize", &ImGuiStyle::FrameBorderSize, 1.0f},
    {"ScrollbarSize", &ImGuiStyle::ScrollbarSize, 11.0f},
    {"GrabRounding", &ImGuiStyle::GrabRounding, 8.0f},
    {"TabRounding", &ImGuiStyle::TabRounding, 8.0f},
};

const VecField themed_vectors[] = {
    {"WindowPadding", &ImGuiStyle::WindowPadding, ImVec2(14.0f, 14.0f)},
    {"FramePadding", &ImGuiStyle::FramePadding, ImVec2(12.0f, 8.0f)},
    {"ItemSpacing", &ImGuiStyle::ItemSpacing, ImVec2(10.0f, 9.0f)},
};

const ColourSlot themed_colours[] = {
    {"Text", ImGuiCol_Text, ImVec4(0.93f, 0.95f, 0.98f, 1.00f)},
    {"TextDisabled", ImGuiCol_TextDisabled, ImVec4(0.55f, 0.62f, 0.72f, 1.00f)},
    {"WindowBg", ImGuiCol_WindowBg, ImVec4(0.035f, 0.045f, 0.075f, 1.00f)},
    {"ChildBg", ImGuiCol_ChildBg, ImVec4(0.055f, 0.072f, 0.115f, 0.88f)},
    {"PopupBg", ImGuiCol_PopupBg, ImVec4(0.055f, 0.072f, 0.115f, 0.97f)},
    {"Border", ImGuiCol_Border, ImVec4(0.83f, 0.66f, 0.29f, 0.24f)},
    {"FrameBg", ImGuiCol_FrameBg, ImVec4(0.08f, 0.11f, 0.17f, 0.92f)},
    {"FrameBgHovered", ImGuiCol_FrameBgHovered, ImVec4(0.12f, 0.16f, 0.25f, 0.95f)},
    {"FrameBgActive", ImGuiCol_FrameBgActive, ImVec4(0.16f, 0.21f, 0.32f, 1.00f)},
    {"ScrollbarBg", ImGuiCol_ScrollbarBg, ImVec4(0.03f, 0.04f, 0.07f, 0.60f)},
    {"ScrollbarGrab", ImGuiCol_ScrollbarGrab, ImVec4(0.32f, 0.39f, 0.50f, 0.65f)},
    {"ScrollbarGrabHovered", ImGuiCol_ScrollbarGrabHovered, ImVec4(0.83f, 0.66f, 0.29f, 0.72f)},
    {"CheckMark", ImGuiCol_CheckMark, ImVec4(0.98f, 0.80f, 0.25f, 1.00f)},
    {"SliderGrab", ImGuiCol_SliderGrab, ImVec4(0.83f, 0.66f, 0.29f, 0.90f)},
    {"SliderGrabActive", ImGuiCol_SliderGrabActive, ImVec4(0.98f, 0.84f, 0.36f, 1.00f)},
    {"Button", ImGuiCol_Button, ImVec4(0.11f, 0.15f, 0.23f, 0.92f)},
    {"ButtonHovered", ImGuiCol_ButtonHovered, ImVec4(0.18f, 0.24f, 0.35f, 0.98f)},
    {"ButtonActive", ImGuiCol_ButtonActive, ImVec4(0.83f, 0.66f, 0.29f, 0.35f)},
    {"Header", ImGuiCol_Header, ImVec4(0.83f, 0.66f, 0.29f, 0.22f)},
    {"HeaderHovered", ImGuiCol_HeaderHovered, ImVec4(0.83f, 0.66f, 0.29f, 0.35f)},
    {"HeaderActive", ImGuiCol_HeaderActive, ImVec4(0.83f, 0.66f, 0.29f, 0.48f)},
    {"PlotHistogram", ImGuiCol_PlotHistogram, ImVec4(0.18f, 0.83f, 0.75f, 1.00f)},
    {"NavHighlight", ImGuiCol_NavHighlight, ImVec4(0.83f, 0.66f, 0.29f, 1.00f)},
};

bool is_themed_colour(int slot) {
    for (const ColourSlot& c : themed_colours)
        if (c.slot == slot)
            return true;
    return false;
}

void expect_colour(const ImVec4& actual, const ImVec4& expected, const char* name) {
    // Each channel has its own expectation, so a failure shows whether red, green, blue or alpha
    // is off. The float comparison allows a few units in the last place.
    EXPECT_FLOAT_EQ(actual.x, expected.x) << name;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << name;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << name;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << name;
}

} // namespace

TEST(Theme, SetsEveryThemedFieldAndColour) {
    ImGuiContextScope scope;
    orvelund::apply_orvelund_theme();
    const ImGuiStyle& style = ImGui::GetStyle();
    for (const FloatField& f : themed_floats)
        EXPECT_FLOAT_EQ(style.*f.member, f.value) << f.name;
    for (const VecField& f : themed_vectors) {
        EXPECT_FLOAT_EQ((style.*f.member).x, f.value.x) << f.name;
        EXPECT_FLOAT_EQ((style.*f.member).y, f.value.y) << f.name;
    }
    for (const ColourSlot& c : themed_colours)
        expect_colour(style.Colors[c.slot], c.value, c.name);
}

TEST(Theme, LeavesEverythingElseAsAFreshContextHasIt) {
    ImGuiStyle fresh;
    {
        // The inner scope destroys its context before the next one is created, so the themed
        // context starts from the library's defaults and becomes the current one. The style is
        // copied out because the reference from GetStyle dies with its context.
        ImGuiContextScope scope;
        fresh = ImGui::GetStyle();
    }
    ImGuiContextScope scope;
    orvelund::apply_orvelund_theme();
    orvelund::apply_orvelund_theme(); // a second call changes nothing
    const ImGuiStyle& style = ImGui::GetStyle();

    // Every colour slot outside the table keeps the library's dark colour (among them
    // ScrollbarGrabActive, Separator, PlotHistogramHovered, TitleBg and TextSelectedBg).
    for (int slot = 0; slot < ImGuiCol_COUNT; ++slot) {
        if (!is_themed_colour(slot))
            expect_colour(style.Colors[slot], fresh.Colors[slot], ImGui::GetStyleColorName(slot));
    }

    // The expected values come from the unthemed copy and not from constants, so a library release
    // with other defaults needs no edit here.
    const FloatField untouched[] = {
        {"Alpha", &ImGuiStyle::Alpha, fresh.Alpha},
        {"PopupRounding", &ImGuiStyle::PopupRounding, fresh.PopupRounding},
        {"PopupBorderSize", &ImGuiStyle::PopupBorderSize, fresh.PopupBorderSize},
        {"IndentSpacing", &ImGuiStyle::IndentSpacing, fresh.IndentSpacing},
        {"ScrollbarRounding", &ImGuiStyle::ScrollbarRounding, fresh.ScrollbarRounding},
        {"GrabMinSize", &ImGuiStyle::GrabMinSize, fresh.GrabMinSize},
        {"TabBorderSize", &ImGuiStyle::TabBorderSize, fresh.TabBorderSize},
    };
    for (const FloatField& f : untouched)
        EXPECT_FLOAT_EQ(style.*f.member, f.value) << f.name;
    EXPECT_FLOAT_EQ(style.ItemInnerSpacing.x, fresh.ItemInnerSpacing.x);
    EXPECT_FLOAT_EQ(style.ItemInnerSpacing.y, fresh.ItemInnerSpacing.y);
    EXPECT_FLOAT_EQ(style.WindowTitleAlign.x, fresh.WindowTitleAlign.x);
}
