// The installation's own texts, in one place: the status line and the errors that the window
// shows and a silent run ends with (UTF-8), read by the installation's code and its tests.
#pragma once

namespace install_text {

// The status line before the installation starts.
inline constexpr char ready[] = "Paruošta diegimui · Reikalinga vieta: ~25 MB";
// The status line of each step; "Diegiama: " is followed by the file being written.
inline constexpr char creating_folder[] = "Kuriamas diegimo aplankas...";
inline constexpr char installing[] = "Diegiama: ";
inline constexpr char integrating[] = "Kuriamos nuorodos ir registruojama programa...";
inline constexpr char done[] = "Orvelund sėkmingai įdiegtas!";

// Errors, each followed by what it is about (a folder, a file, the launcher's path).
inline constexpr char error_folder[] = "Nepavyko sukurti aplanko: ";
inline constexpr char error_inflate[] = "Klaida išskleidžiant failą: ";
inline constexpr char error_write[] = "Nepavyko įrašyti failo (galbūt žaidimas dar atidarytas?): ";
inline constexpr char error_path_too_long[] =
    "Aplanko kelias per ilgas nuorodoms (paleidiklio kelias daugiausia 259 ženklai): ";
// "Diske nepakanka vietos (reikia <n> MB, laisva <m> MB): " and the folder.
inline constexpr char no_space_head[] = "Diske nepakanka vietos (reikia ";
inline constexpr char no_space_middle[] = " MB, laisva ";
inline constexpr char no_space_tail[] = " MB): ";

// Shown while an installation waits for another one, or for an uninstall, to end.
inline constexpr char waiting_for_other_install[] =
    "Laukiama, kol baigsis kitas Orvelund diegimas...";
inline constexpr char waiting_for_uninstall[] = "Laukiama, kol baigsis Orvelund šalinimas...";

// Why an installation that waited is not carried out: an uninstall's deferred removal that
// did not end in time, or an uninstall that took the running installer's own file away
// meanwhile (the registered uninstaller started as a repair).
inline constexpr char refused_removal_runs[] =
    "Vyksta Orvelund šalinimas. Palaukite, kol jis baigsis, tada bandykite dar kartą.";
inline constexpr char refused_installer_removed[] =
    "Orvelund pašalintas kartu su šia diegimo programa, todėl nieko neįdiegta. Paleiskite "
    "Orvelund diegimo programą iš naujo.";

} // namespace install_text
