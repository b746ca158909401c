/*
 * Builds one shell-link object in memory and saves it to each requested place. The path functions
 * say where the links belong and return an empty path when the folder is unknown. Each save goes
 * to a temporary name beside the link and is then moved into place; the leftover functions delete
 * such a temporary file when the move fails or an earlier run left one behind.
 */
#include "shortcuts.h"

#include "folder_rules.h"
#include "known_folder.h"
#include "phase_times.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <optional>
#include <system_error>

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

namespace {

constexpr const wchar_t* shortcut_description = L"Orvelund \u2014 Rizeveriro Varovidoza MMORPG";

} // namespace

fs::path desktop_shortcut_path() {
    const fs::path desktop = known_folder(FOLDERID_Desktop);
    if (desktop.empty())
        return {};
    return desktop / shortcut_file_name;
}

fs::path start_menu_shortcut_path() {
    const fs::path programs = known_folder(FOLDERID_Programs);
    if (programs.empty())
        return {};
    return programs / product_folder_name / shortcut_file_name;
}

void create_shortcut(const fs::path& shortcut, const fs::path& target, const fs::path& working_dir,
                     const fs::path& icon) {
    create_shortcuts({shortcut}, target, working_dir, icon);
}

void create_shortcuts(const std::vector<fs::path>& shortcuts, const fs::path& target,
                      const fs::path& working_dir, const fs::path& icon) {
    if (shortcuts.empty())
        return;
    // Held in an optional so that reset() can end this phase before the link_saves timers start;
    // an early return ends it too.
    std::optional<PhaseTimer> making(InstallPhase::link_objects);
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(link.GetAddressOf()))) ||
        !link)
        return;
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(working_dir.c_str());
    link->SetDescription(shortcut_description);
    if (!icon.empty())
        link->SetIconLocation(icon.c_str(), 0);
    // Saving goes through a second interface of the same object, so every file written below
    // carries the properties set above.
    ComPtr<IPersistFile> file;
    const bool persists = SUCCEEDED(link.As(&file)) && file;
    making.reset();
    if (!persists)
        return;

    for (const fs::path& shortcut : shortcuts) {
        // Creates the product's Start-menu folder when it is missing; a failure here shows
        // up as a link that is not saved.
        std::error_code ec;
        fs::create_directories(shortcut.parent_path(), ec);
        const PhaseTimer saving(InstallPhase::link_saves);
        // The shell link object writes a link in several pieces: written whole beside it
        // first, then moved over the one there.
        const fs::path written = link_being_written(shortcut);
        // FALSE keeps the object from adopting the temporary file as its current one. The move
        // stays within one folder, so it is a rename.
        if (SUCCEEDED(file->Save(written.c_str(), FALSE)) &&
            !MoveFileExW(written.c_str(), shortcut.c_str(), MOVEFILE_REPLACE_EXISTING))
            remove_leftover_link_copy(shortcut);
    }
}

fs::path link_being_written(const fs::path& shortcut) {
    // Appended to the whole name, so "Orvelund.lnk" becomes "Orvelund.lnk.new"; replacing the
    // extension would lose ".lnk".
    return fs::path(shortcut.native() + L".new");
}

bool is_leftover_link_copy(unsigned long attributes) {
    // The reparse-point bit covers symbolic links and junctions.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

void remove_leftover_link_copy(const fs::path& shortcut) {
    // An unknown desktop or programs folder gives an empty path; without this check the name would
    // be a bare ".new" in the current folder.
    if (shortcut.empty())
        return;
    const fs::path copy = link_being_written(shortcut);
    if (is_leftover_link_copy(GetFileAttributesW(copy.c_str())))
        DeleteFileW(copy.c_str());
}

bool shortcut_can_name(const std::filesystem::path& target) {
    // MAX_PATH is 260 and includes the terminating zero, so 259 characters pass and 260 do not.
    return !target.empty() && target.native().size() < MAX_PATH;
}
