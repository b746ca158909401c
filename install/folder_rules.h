// What makes a folder an Orvelund installation: the one place that says it, for the
// installer (may it write into this folder?) and for the uninstaller (may it empty it?).
// Plain functions over one listing type; gathering the listing is the callers' part.
#pragma once

#include <string>
#include <vector>

// The product's layout: the file names that mark an installation, the folder name the
// product's own folder has, and the name of its shortcuts (on the desktop, and in the
// Start-menu folder of the product's folder name). The installer, the uninstaller and the
// pack tool take the names from here.
constexpr const wchar_t* uninstaller_file_name = L"UninstallOrvelund.exe";
constexpr const wchar_t* launcher_file_name = L"OrvelundLauncher.exe";
constexpr const wchar_t* product_folder_name = L"Orvelund";
constexpr const wchar_t* shortcut_file_name = L"Orvelund.lnk";
// The record by which the product owns the folder it created (folder_identity.h).
constexpr const wchar_t* owner_record_file_name = L"UninstallOrvelund.id";
// The uninstaller copy while it is being written, renamed to its own name once whole.
constexpr const wchar_t* uninstaller_partial_name = L"UninstallOrvelund.exe.new";

// "UninstallOrvelund-<n>.exe": the name an uninstaller gives its own copy before it ends,
// the one name its deferred removal deletes, so that whatever a later installation writes
// (its own "UninstallOrvelund.exe" included) is never touched.
std::wstring retired_uninstaller_name(unsigned long process_id);
bool is_retired_uninstaller_name(const std::wstring& name);

// True for the names at a folder's top that this product writes besides the pack's files:
// the uninstaller, its copy in progress, a retired copy, the ownership record.
bool is_product_own_name(const std::wstring& top_name);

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
// (is_product_own_name) but the uninstaller itself, or there are none: a folder as good as empty
// for the installer.
bool holds_only_product_own_names(const std::vector<ListedEntry>& tree);

// True when the folder holds the launcher "OrvelundLauncher.exe" as a regular file.
bool holds_launcher(const std::vector<ListedEntry>& top);

// True when nothing but the uninstaller's own file is left in the folder (or not even that).
bool holds_only_uninstaller(const std::vector<ListedEntry>& top);

// True when an existing empty folder of this name (its last component) may become the
// installation as it is: only the product's own folder name, in any letter case. Any other
// empty folder (a drive root, "Games", a known folder such as Saved Games) gets a folder of
// the product's own inside it, so that what is put beside the installation later is never
// taken for a part of it.
bool may_use_empty_folder(const std::wstring& folder);
