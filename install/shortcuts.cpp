#include "shortcuts.h"

#include "file_identity.h"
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

// The path text the shell starts a link by, as the link would be saved now: its bytes written
// to memory and loaded into another link object, whose text is what the shell reads from the
// file. Empty when it cannot be formed.
std::wstring shell_reading(IShellLinkW* link) {
    ComPtr<IPersistStream> saver;
    ComPtr<IStream> stream;
    if (FAILED(link->QueryInterface(IID_PPV_ARGS(saver.GetAddressOf()))) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) ||
        FAILED(saver->Save(stream.Get(), FALSE)))
        return {};
    const LARGE_INTEGER start{};
    ComPtr<IShellLinkW> reader;
    ComPtr<IPersistStream> loader;
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(reader.GetAddressOf()))) ||
        FAILED(reader.As(&loader)) || FAILED(loader->Load(stream.Get())))
        return {};
    std::wstring text(MAX_PATH, L'\0');
    if (reader->GetPath(text.data(), static_cast<int>(text.size()), nullptr, SLGP_UNCPRIORITY) !=
        S_OK)
        return {};
    text.resize(wcslen(text.c_str()));
    return text;
}

// True when `reading` names the very file `target` is, by identity.
bool names_file(const std::wstring& reading, const std::optional<FileIdentity>& target) {
    if (reading.empty() || !target)
        return false;
    const std::optional<FileIdentity> read = file_identity(reading);
    return read && same_file(*read, *target);
}

// The target's folder in its short form with the file's own name; empty when the system
// gives the folder no other form.
std::wstring short_form_of(const fs::path& target) {
    const std::wstring folder = target.parent_path().native();
    const DWORD needed = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (needed == 0)
        return {};
    std::wstring text(needed, L'\0');
    const DWORD length = GetShortPathNameW(folder.c_str(), text.data(), needed);
    if (length == 0 || length >= needed)
        return {};
    text.resize(length);
    if (text == folder)
        return {};
    return text + L"\\" + target.filename().native();
}

// Sets the link's target by the text link_target_text chooses, from what the shell reads
// back of each form.
void set_target(IShellLinkW* link, const fs::path& target) {
    LinkTargetFacts facts;
    facts.target = target.native();
    const std::optional<FileIdentity> file = file_identity(target);
    link->SetPath(facts.target.c_str());
    facts.target_reads_back = names_file(shell_reading(link), file);
    if (!facts.target_reads_back) {
        facts.short_form = short_form_of(target);
        if (!facts.short_form.empty()) {
            link->SetPath(facts.short_form.c_str());
            facts.short_form_reads_back = names_file(shell_reading(link), file);
        }
    }
    const std::wstring chosen = link_target_text(facts);
    link->SetPath(chosen.c_str());
}

} // namespace

std::wstring link_target_text(const LinkTargetFacts& facts) {
    if (facts.target_reads_back)
        return facts.target;
    if (!facts.short_form.empty() && facts.short_form_reads_back)
        return facts.short_form;
    return facts.target;
}

fs::path shortcut_target(const fs::path& link) {
    ComPtr<IShellLinkW> shell_link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(shell_link.GetAddressOf()))))
        return {};
    ComPtr<IPersistFile> file;
    if (FAILED(shell_link.As(&file)) || FAILED(file->Load(link.c_str(), STGM_READ)))
        return {};
    PIDLIST_ABSOLUTE items = nullptr;
    if (shell_link->GetIDList(&items) != S_OK || items == nullptr)
        return {};
    std::wstring target(32768, L'\0');
    const bool named = SHGetPathFromIDListEx(items, target.data(),
                                             static_cast<DWORD>(target.size()), GPFIDL_DEFAULT);
    CoTaskMemFree(items);
    if (!named)
        return {};
    target.resize(wcslen(target.c_str()));
    return fs::path(target);
}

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
    set_target(link.Get(), target);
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
    // Appended to the whole name, so "Orvelund.lnk" becomes "Orvelund.lnk.new"; replacing the
    // extension would lose ".lnk".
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
    // MAX_PATH is 260 and includes the terminating zero, so 259 characters pass and 260 do not.
    return !target.empty() && target.native().size() < MAX_PATH;
}
