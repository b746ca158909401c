// What makes a folder an Orvelund installation, and which folder is the product's own: the
// one place that says it, for the installer (may it write into this folder?), the folder
// picker (which folder does a pick name?) and the uninstaller (may it empty it?). Plain
// functions over path texts and one listing type; gathering the listing is the callers'
// part. Folder and file names compare ignoring letter case, as Windows compares them.
#pragma once

#include "own_names.h"

#include <filesystem>
#include <string>
#include <vector>

// The product's layout: the file names that mark an installation (the product's own names in
// the folder are in own_names.h), the folder name the product's own folder has, and the name
// of its shortcuts (on the desktop, and in the Start-menu folder of the product's folder
// name). The installer, the uninstaller and the pack tool take the names from here.
constexpr const wchar_t* launcher_file_name = L"OrvelundLauncher.exe";
constexpr const wchar_t* product_folder_name = L"Orvelund";
constexpr const wchar_t* shortcut_file_name = L"Orvelund.lnk";

// A retired uninstaller copy's name ("UninstallOrvelund-<n>.exe", own_names.h), letter case
// ignored as the system ignores it.
bool is_retired_uninstaller_name(const std::wstring& name);

// True for the names at a folder's top that this product writes besides the pack's files
// (product_own_names: the uninstaller, its copy in progress, a retired copy, the ownership
// record), letter case ignored as the system ignores it.
bool is_product_own_name(const std::wstring& top_name);

// The pack entries the setup window takes from the pack (UTF-8 entry names): its two fonts
// and its two pictures. The pack tool warns when a payload lacks one.
constexpr const char* regular_font_entry = "launcher_assets/fonts/NotoSans-Regular.ttf";
constexpr const char* bold_font_entry = "launcher_assets/fonts/NotoSans-Bold.ttf";
constexpr const char* hero_image_entry = "launcher_assets/launcher_hero_bg.png";
constexpr const char* icon_image_entry = "launcher_assets/launcher_icon.png";

// One entry of a folder as a directory listing shows it. `name` is relative to the folder
// listed: a plain name at its top, "launcher_assets\fonts\a.ttf" further down.
struct ListedEntry {
    std::wstring name;
    bool directory = false;
    bool link = false; // a name surrogate: symbolic link, junction, mount point
};

// True when both names are the same ignoring letter case (as Windows compares file names).
bool same_name_ignoring_case(const std::wstring& a, const std::wstring& b);

// The two rules differ because they answer different questions about different evidence:
//
// The installer, before writing anything, asks whether an existing folder is already the
// product's, so that writing into it (and later removing it) destroys nobody's files. The
// proof is the product's own uninstaller at the top (`uninstaller_is_product`: that file's
// version block names this product's setup program; a file merely named so proves nothing),
// or a folder holding nothing but what this pack writes (`pack_paths`, relative paths of its
// files, '\' separated), which is what a run stopped before the uninstaller copy leaves. A
// launcher among other files is somebody's unzipped copy, not an installation. `tree` is
// the whole folder, every level.
//
// The uninstaller runs from the folder's top, so it is itself the proof the installer looks
// for; it asks in addition that the launcher is there, or nothing else at all (a removal
// left halfway), because it empties the whole folder whatever else is in it. `top` is the
// folder's top only.
bool is_earlier_installation(const std::vector<ListedEntry>& tree, bool uninstaller_is_product,
                             const std::vector<std::wstring>& pack_paths);
bool holds_installation(const std::vector<ListedEntry>& top);

// True when the entries of a tree (every level) are all the product's own names at the top
// (is_product_own_name), or there are none: a folder as good as empty for the installer. The
// uninstaller's own name counts only when `uninstaller_is_product` (the file there is the
// product's program: an uninstall stopped after it had removed everything else).
bool holds_only_product_own_names(const std::vector<ListedEntry>& tree,
                                  bool uninstaller_is_product = false);

// True when the folder holds the launcher "OrvelundLauncher.exe" as a regular file.
bool holds_launcher(const std::vector<ListedEntry>& top);

// True when nothing but the uninstaller's own file is left in the folder (or not even that).
bool holds_only_uninstaller(const std::vector<ListedEntry>& top);

// True for '\' and '/', which both separate the components of a Windows path.
bool is_separator(wchar_t c);

// The last component of a path, or empty when the path ends in a separator or is only a
// drive ("E:") or a root.
std::wstring last_component(const std::wstring& path);

// True when the path's last component is the product's folder name, in any letter case
// ("Orvelund", "orvelund", "ORVELUND"). Such a folder is kept as it is by the folder picker
// and by the installation (with_product_folder), and, when it exists and is empty, may
// become the installation. Any other empty folder (a drive root, "Games", a known folder
// such as Saved Games) gets a folder of the product's own inside it, so that what is put
// beside the installation later is never taken for a part of it.
bool is_product_folder(const std::wstring& path);

// `folder` joined with "Orvelund": one backslash between them unless the text already ends
// in one ("E:" gives "E:\Orvelund", the drive's root, not its current folder).
std::wstring append_product_folder(const std::wstring& folder);

// The folder with "Orvelund" appended unless it is the product's folder already
// (is_product_folder). Empty stays empty. The folder picker applies it to a picked folder,
// the installation to a folder it may not use as it is.
std::wstring with_product_folder(const std::wstring& folder);

// True when the file's version block names it as this product's setup program (product name
// "Orvelund", file description "Orvelund Installer"): the proof that a folder's
// "UninstallOrvelund.exe" is the product's (`uninstaller_is_product` above).
bool is_product_setup_program(const std::filesystem::path& file);
