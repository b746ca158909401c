/*
 * Turns two frames' item lists into the events a screen reader needs, matching items by kind and
 * numbering children by their place in the new list. Other differences are read straight from the
 * two lists, but the progress bar is measured against the value last announced, which the caller
 * carries from call to call in the same pacing record. A step held back by the interval is
 * therefore not lost: a later call still sees the difference, even when its two lists are equal.
 */
#include "screen_items.h"

#include <algorithm>
#include <cstdio>

namespace {

const ScreenItem* find_kind(const std::vector<ScreenItem>& items, ItemKind kind) {
    for (const ScreenItem& item : items) {
        if (item.kind == kind)
            return &item;
    }
    return nullptr;
}

const ScreenItem* focused_item(const std::vector<ScreenItem>& items) {
    for (const ScreenItem& item : items) {
        if (item.focused)
            return &item;
    }
    return nullptr;
}

bool same_shape(const std::vector<ScreenItem>& a, const std::vector<ScreenItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ScreenItem& x, const ScreenItem& y) { return x.kind == y.kind; });
}

// Focus is left out because item_events reports it as an event of its own.
bool same_state(const ScreenItem& a, const ScreenItem& b) {
    return a.checked == b.checked && a.disabled == b.disabled && a.focusable == b.focusable &&
           a.is_default == b.is_default;
}

} // namespace

bool item_can_be_pressed(ItemKind kind) {
    switch (kind) {
    case ItemKind::browse:
    case ItemKind::desktop_shortcut:
    case ItemKind::start_menu_shortcut:
    case ItemKind::launch_after:
    case ItemKind::action:
    case ItemKind::minimise:
    case ItemKind::close:
        return true;
    default:
        return false;
    }
}

std::string progress_value_text(float fraction) {
    // The bar's own text: the fraction clamped to 0..1, "%.0f" of its percentage.
    const float clamped = std::clamp(fraction, 0.0f, 1.0f);
    char text[16];
    // The small addition lifts exact halves, which "%.0f" alone can round to even: 0.125 gives
    // 12.51 and so "13 %", not "12 %"; a full bar still prints "100 %".
    std::snprintf(text, sizeof(text), "%.0f %%", clamped * 100 + 0.01f);
    return text;
}

std::vector<ItemEvent> item_events(const std::vector<ScreenItem>& before,
                                   const std::vector<ScreenItem>& after, ProgressPacing& pacing,
                                   std::uint32_t now_ms) {
    std::vector<ItemEvent> events;
    if (!same_shape(before, after))
        events.push_back({ItemEventType::reorder, 0});

    // The progress bar: announced when it moved, at most every interval; its end at once.
    // Its event takes the bar's place among the others, so that a reader hears them in the
    // window's order ("100 %" before the finish button's new name).
    const ScreenItem* bar = nullptr;
    int bar_child = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].role == ItemRole::progress_bar) {
            bar = &after[i];
            bar_child = static_cast<int>(i) + 1;
        }
    }
    bool bar_moved = false;
    if (bar == nullptr) {
        pacing = ProgressPacing{};
    } else if (!pacing.announced || find_kind(before, bar->kind) == nullptr) {
        pacing = {true, bar->value, now_ms}; // shown with the new shape
    } else if (bar->value != pacing.value && (now_ms - pacing.at_ms >= progress_event_interval_ms ||
                                              bar->value == progress_value_text(1.0f))) {
        bar_moved = true;
        pacing = {true, bar->value, now_ms};
    }

    const ScreenItem* old_focus = focused_item(before);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const ScreenItem& item = after[i];
        const int child = static_cast<int>(i) + 1;
        // Tested before the lookup below, so that an item new to the list still gets its focus
        // event; focus that leaves without a new holder gives none.
        if (item.focused && (old_focus == nullptr || old_focus->kind != item.kind))
            events.push_back({ItemEventType::focus, child});
        if (bar_moved && child == bar_child)
            events.push_back({ItemEventType::value, child});
        const ScreenItem* old = find_kind(before, item.kind);
        if (old == nullptr)
            continue; // new with the list's new shape: the reorder event covers it
        if (!same_state(*old, item))
            events.push_back({ItemEventType::state, child});
        if (old->name != item.name)
            events.push_back({ItemEventType::name, child});
        // The bar's value was settled above; comparing it here would bypass the interval.
        if (item.role != ItemRole::progress_bar && old->value != item.value)
            events.push_back({ItemEventType::value, child});
    }
    return events;
}
