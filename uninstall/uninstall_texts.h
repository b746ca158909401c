// The uninstaller's own texts, in one place: its two message boxes' captions and texts
// (wide, for the message boxes), read by the uninstaller's code.
#pragma once

namespace uninstall_text {

inline constexpr wchar_t confirm_caption[] = L"Orvelund Šalinimas";
inline constexpr wchar_t confirm_text[] = L"Ar tikrai norite ištrinti Orvelund iš šio kompiuterio?";
inline constexpr wchar_t done_caption[] = L"Orvelund";
inline constexpr wchar_t done_text[] = L"Orvelund sėkmingai pašalintas.";
// "Orvelund pašalintas, tačiau dalis failų liko aplanke: <folder>. Ištrinkite juos patys."
inline constexpr wchar_t partly_done_text[] =
    L"Orvelund pašalintas, tačiau dalis failų liko aplanke: ";
inline constexpr wchar_t partly_done_tail[] = L". Ištrinkite juos patys.";
// Shown with the confirmation's caption; nothing has been changed.
inline constexpr wchar_t in_use_text[] = L"Orvelund vis dar veikia arba jo failai naudojami. "
                                         L"Uždarykite žaidimą ir paleidiklį, tada bandykite dar "
                                         L"kartą.";
inline constexpr wchar_t installing_text[] =
    L"Vyksta Orvelund diegimas. Palaukite, kol jis baigsis, tada bandykite dar kartą.";
inline constexpr wchar_t uninstalling_text[] =
    L"Vyksta Orvelund šalinimas. Palaukite, kol jis baigsis, tada bandykite dar kartą.";
// Followed by the folder.
inline constexpr wchar_t not_installation_text[] =
    L"Šis aplankas nėra Orvelund diegimo aplankas, todėl nieko neištrinta: ";

} // namespace uninstall_text
