// The setup window's own texts, in one place: what the screen draws and what the window
// tells a screen reader are the same strings (UTF-8 unless wide).
#pragma once

namespace window_text {

inline constexpr wchar_t window_title[] = L"Orvelund Diegimo Programa";
inline constexpr char band_title[] = "ORVELUND DIEGIMO PROGRAMA";
inline constexpr char card_title[] = "ORVELUND: PELENŲ GIESMĖ";
inline constexpr char card_subtitle[] =
    "Įdiekite oficialų Orvelund Paleidiklį ir 3D žaidimo klientą į savo kompiuterį.";
inline constexpr char folder_label[] = "Diegimo aplankas:";
inline constexpr char browse[] = "Naršyti...";
inline constexpr char desktop_shortcut[] = "Sukurti nuorodą darbalaukyje";
inline constexpr char start_menu_shortcut[] = "Sukurti Start Menu nuorodą";
inline constexpr char launch_after[] = "Paleisti Orvelund Launcher po diegimo";
inline constexpr char install[] = "ĮDIEGTI ORVELUND";
inline constexpr char installing[] = "DIEGIAMA...";
inline constexpr char finish[] = "UŽBAIGTI IR PALEISTI";
inline constexpr char close_after_failure[] = "UŽDARYTI";
// Label of the line that shows the folder in use.
inline constexpr char folder_used_label[] = "Diegimo aplankas: ";
// The caption buttons draw "_" and "X"; a screen reader says what they do.
inline constexpr char minimise_glyph[] = "_";
inline constexpr char close_glyph[] = "X";
inline constexpr char minimise_name[] = "Sumažinti";
inline constexpr char close_name[] = "Uždaryti";
// What a screen reader says a button's or a check box's default action does.
inline constexpr char press_action[] = "Paspausti";
inline constexpr char check_action[] = "Pažymėti";
inline constexpr char uncheck_action[] = "Atžymėti";

// The title of the system's folder dialog, opened by "Naršyti...".
inline constexpr wchar_t folder_dialog_title[] = L"Pasirinkite Orvelund diegimo aplanką";
// Shown when the installation worker ends through an exception (out of memory or a
// failing standard-library operation) instead of returning.
inline constexpr char unexpected_install_error[] =
    "Diegimas nutrūko dėl netikėtos sistemos klaidos (galbūt pritrūko atminties).";
// The message box shown instead of the window when no graphics device can be made.
inline constexpr wchar_t no_graphics_message[] =
    L"Nepavyko paleisti grafikos (Direct3D 11), todėl diegimo langas negali būti parodytas.\n\n"
    L"Orvelund galima įdiegti ir be lango: paleiskite diegimo programą su parametru --silent.";
inline constexpr wchar_t no_graphics_caption[] = L"Orvelund";

} // namespace window_text
