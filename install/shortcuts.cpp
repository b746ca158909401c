#include "shortcuts.h"

#include "folder_rules.h"
#include "known_folder.h"
#include "phase_times.h"
#include "staged_file.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string>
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
    // The link's bytes, made once in memory: each place gets them through a file of the
    // product's own creating, never through whatever has the link's name or its temporary
    // name.
    std::string bytes;
    {
        ComPtr<IPersistStream> persist;
        ComPtr<IStream> stream;
        HGLOBAL memory = nullptr;
        STATSTG stat{};
        if (FAILED(link.As(&persist)) || !persist ||
            FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) ||
            FAILED(persist->Save(stream.Get(), FALSE)) ||
            FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
            FAILED(GetHGlobalFromStream(stream.Get(), &memory)) || stat.cbSize.QuadPart == 0 ||
            stat.cbSize.QuadPart > GlobalSize(memory))
            return;
        if (const void* data = GlobalLock(memory)) {
            bytes.assign(static_cast<const char*>(data),
                         static_cast<std::size_t>(stat.cbSize.QuadPart));
            GlobalUnlock(memory);
        }
    }
    making.reset();
    if (bytes.empty())
        return;

    for (const fs::path& shortcut : shortcuts) {
        // Creates the product's Start-menu folder when it is missing; a failure here shows
        // up as a link that is not saved.
        std::error_code ec;
        fs::create_directories(shortcut.parent_path(), ec);
        const PhaseTimer saving(InstallPhase::link_saves);
        // Written whole beside its place first, then moved over the link there: a stopped
        // installation leaves the earlier link whole, never an empty one.
        StagedFile written;
        if (stage_file(written, link_being_written(shortcut)) &&
            write_staged(written, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         bytes.size()))
            commit_staged(written, shortcut);
    }
}

fs::path link_being_written(const fs::path& shortcut) {
    return fs::path(shortcut.native() + L".new");
}

bool is_leftover_link_copy(unsigned long attributes) {
    NameFacts facts;
    facts.present = attributes != INVALID_FILE_ATTRIBUTES;
    facts.attributes = facts.present ? attributes : 0;
    return facts.present && temporary_name_use(facts) == TemporaryNameUse::remove_leftover;
}

void remove_leftover_link_copy(const fs::path& shortcut) {
    if (shortcut.empty())
        return;
    // Looked at and deleted through one handle: a link or a folder there stays.
    clear_leftover(link_being_written(shortcut));
}

bool shortcut_can_name(const std::filesystem::path& target) {
    return !target.empty() && target.native().size() < MAX_PATH;
}
