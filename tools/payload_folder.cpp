#include "payload_folder.h"

#include "../install/folder_rules.h"
#include "../pack/entry_name.h"
#include "payload_names.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

// The product's file names (ASCII) as the pack stores names.
std::string stored_name(const wchar_t* name) {
    // The cast keeps just the low byte, so this suits ASCII names only; other characters would not
    // become UTF-8.
    std::string out;
    for (; *name != L'\0'; ++name)
        out.push_back(static_cast<char>(*name));
    return out;
}

const std::string launcher_name = stored_name(launcher_file_name);

std::string item_error(const std::string& name, const std::string& reason) {
    return short_name(name) + ": " + reason;
}

// Called after folders, links and regular files have been handled, so only the special kinds have
// a text here.
const char* kind_text(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::character:
        return "a character device";
    default:
        return "of an unknown kind";
    }
}

// Compares whole path components, so /a/payload2 is not inside /a/payload, as a plain text prefix
// test would say. The folder itself does not count as inside. Both paths must be canonical, since
// ".." and links are not resolved here.
bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f)
            return false;
    }
    return p != path.end();
}

struct Walk {
    std::string shown; // the payload folder as given, with a '/', before names in messages
    fs::path real_top; // its canonical form, for links
    std::vector<PayloadFile> files;
    std::vector<std::string> empty_folders;
    std::vector<PayloadRefusal> refused;
};

// One more refused item of the walk: its name and the line naming it with the reason.
void refuse(Walk& walk, const std::string& name, const std::string& reason) {
    walk.refused.push_back({name, item_error(walk.shown + name, reason)});
}

// Where a link inside the payload leads: the file it is read as, or empty with the reason.
fs::path link_source(const fs::path& path, const fs::path& real_top, std::string& reason) {
    std::error_code ec;
    const std::string target = fs::read_symlink(path, ec).string();
    const fs::path resolved = fs::canonical(path, ec);
    if (ec)
        reason = "a link to " + in_quotes(target) + ", which does not exist";
    else if (fs::is_directory(resolved))
        reason = "a link to a folder (only links to files inside the payload are read)";
    else if (!is_inside(resolved, real_top))
        reason = "a link to " + in_quotes(target) + " outside the payload folder";
    else if (!fs::is_regular_file(resolved))
        reason = "a link to " + in_quotes(target) + ", which is not a regular file";
    return reason.empty() ? resolved : fs::path();
}

// Adds the items of `folder` (stored name prefix `prefix`) to the walk, every refused one
// to its refusals; a folder that cannot be read is refused as a whole.
void walk_folder(Walk& walk, const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        refuse(walk, prefix, "cannot read the folder (" + ec.message() + ")");
        return;
    }
    bool empty = true;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        empty = false;
        const fs::path path = it->path();
        const std::string name = prefix + path.filename().string();
        const fs::file_status link_status = fs::symlink_status(path, ec);
        if (ec) {
            refuse(walk, name, "cannot read (" + ec.message() + ")");
            ec.clear();
            continue;
        }
        if (fs::is_directory(link_status)) {
            walk_folder(walk, path, name + "/");
            continue;
        }
        fs::path source = path;
        if (fs::is_symlink(link_status)) {
            std::string reason;
            source = link_source(path, walk.real_top, reason);
            if (!reason.empty()) {
                refuse(walk, name, reason);
                continue;
            }
        } else if (!fs::is_regular_file(link_status)) {
            refuse(walk, name,
                   std::string("not a regular file or a folder (") + kind_text(link_status.type()) +
                       ")");
            continue;
        }
        const std::uint64_t size = fs::file_size(source, ec);
        if (ec) {
            refuse(walk, name, "cannot read (" + ec.message() + ")");
            ec.clear();
            continue;
        }
        walk.files.push_back({name, source, size});
    }
    if (ec) {
        refuse(walk, prefix, "cannot read the folder (" + ec.message() + ")");
        return;
    }
    if (empty && !prefix.empty())
        walk.empty_folders.push_back(prefix.substr(0, prefix.size() - 1));
}

// The rules each file of the payload is held to, in order: a file is refused for the first
// it breaks, with that rule's reason (empty when it keeps the rule).
std::string name_rule(const PayloadFile& file) {
    return entry_name_message(check_entry_name(file.name), file.name);
}

std::string own_name_rule(const PayloadFile& file) {
    return own_name_message(file.name);
}

std::string size_rule(const PayloadFile& file) {
    if (file.size <= max_payload_file_size)
        return "";
    return std::to_string(file.size) + " bytes, more than the " +
           std::to_string(max_payload_file_size) + " (" +
           std::to_string(max_payload_file_size >> 20) +
           " MiB) the installer can unpack in one file";
}

using FileRule = std::string (*)(const PayloadFile&);
const FileRule file_rules[] = {name_rule, own_name_rule, size_rule};

// Every name clash Windows would see: two files, or a file and a folder, whose names differ
// only in case; each clash refuses the file that comes later by name.
void refuse_case_clashes(Walk& walk, const std::vector<PayloadFile>& files) {
    std::map<std::string, std::string> file_names;   // folded -> name
    std::map<std::string, std::string> folder_names; // folded -> name
    for (const PayloadFile& file : files) {
        const std::string folded = fold_name_case(file.name);
        auto [at, added] = file_names.emplace(folded, file.name);
        if (!added) {
            refuse(walk, file.name,
                   "differs from " + in_quotes(at->second) +
                       " only in case: Windows stores one file for both");
            continue;
        }
        for (std::size_t slash = file.name.find('/'); slash != std::string::npos;
             slash = file.name.find('/', slash + 1)) {
            const std::string folder = file.name.substr(0, slash);
            folder_names.emplace(fold_name_case(folder), folder);
        }
    }
    for (const auto& [folded, name] : file_names) {
        auto folder = folder_names.find(folded);
        if (folder != folder_names.end())
            refuse(walk, name,
                   "differs from the folder " + in_quotes(folder->second) +
                       " only in case: Windows cannot hold both");
    }
}

void window_resource_warnings(const std::vector<PayloadFile>& files, const std::string& shown,
                              std::vector<std::string>& warnings) {
    struct Resource {
        const char* name;
        const char* instead;
    };
    const Resource resources[] = {
        {regular_font_entry,
         "the setup window will use the system font (Segoe UI) or, where it has none, a "
         "built-in font that shows every Lithuanian letter as \"?\""},
        {bold_font_entry, "the setup window's title and headings will use its body font"},
        {hero_image_entry, "the setup window will show no background picture"},
        {icon_image_entry, "the setup window will show no icon picture"},
    };
    for (const Resource& resource : resources) {
        // The stored name must match exactly, case and folder included, or the resource counts as
        // missing.
        const bool present = std::any_of(files.begin(), files.end(), [&](const PayloadFile& f) {
            return f.name == resource.name;
        });
        if (!present)
            warnings.push_back(short_name(shown.substr(0, shown.size() - 1)) + ": no " +
                               resource.name + ": " + resource.instead);
    }
}

} // namespace

bool scan_payload(const fs::path& folder, std::vector<PayloadFile>& files,
                  std::vector<std::string>& refusals, std::vector<std::string>& warnings) {
    files.clear();
    refusals.clear();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        refusals.push_back(item_error(folder.string(), "not a folder"));
        return false;
    }
    Walk walk;
    walk.shown = folder.string();
    if (walk.shown.back() != '/')
        walk.shown += '/';
    walk.real_top = fs::canonical(folder, ec);
    if (ec) {
        refusals.push_back(
            item_error(folder.string(), "cannot read the folder (" + ec.message() + ")"));
        return false;
    }
    walk_folder(walk, folder, "");
    std::sort(walk.files.begin(), walk.files.end(),
              [](const PayloadFile& a, const PayloadFile& b) { return a.name < b.name; });
    std::vector<PayloadFile> kept;
    for (const PayloadFile& file : walk.files) {
        std::string reason;
        for (const FileRule rule : file_rules)
            if (reason.empty())
                reason = rule(file);
        if (reason.empty())
            kept.push_back(file);
        else
            refuse(walk, file.name, reason);
    }
    refuse_case_clashes(walk, kept);
    // One line each, in the order of the names; the folder's own problem after them.
    std::stable_sort(
        walk.refused.begin(), walk.refused.end(),
        [](const PayloadRefusal& a, const PayloadRefusal& b) { return a.name < b.name; });
    for (const PayloadRefusal& refusal : walk.refused)
        refusals.push_back(refusal.text);
    auto launcher = std::find_if(walk.files.begin(), walk.files.end(),
                                 [](const PayloadFile& f) { return f.name == launcher_name; });
    if (launcher == walk.files.end())
        refusals.push_back(item_error(folder.string(), "the payload folder has no " +
                                                           launcher_name + " at its top level"));
    if (!refusals.empty())
        return false;
    files.push_back(*launcher);
    walk.files.erase(launcher);
    files.insert(files.end(), walk.files.begin(), walk.files.end());

    std::sort(walk.empty_folders.begin(), walk.empty_folders.end());
    for (const std::string& empty : walk.empty_folders)
        warnings.push_back(item_error(walk.shown + empty,
                                      "an empty folder; the pack holds files only, so "
                                      "the installer will not create it"));
    window_resource_warnings(files, walk.shown, warnings);
    return true;
}

bool collect_payload(const fs::path& folder, std::vector<PackSource>& sources,
                     std::vector<std::string>& refusals, std::vector<std::string>& warnings) {
    sources.clear();
    std::vector<PayloadFile> files;
    if (!scan_payload(folder, files, refusals, warnings))
        return false;
    for (const PayloadFile& file : files) {
        std::ifstream in(file.source, std::ios::binary);
        PackSource source{file.name, {}};
        if (in)
            source.data.assign(std::istreambuf_iterator<char>(in), {});
        if (!in || in.bad() || source.data.size() != file.size) {
            refusals.push_back(item_error(file.source.string(),
                                          "cannot read the file, or it changed while packing"));
            return false;
        }
        sources.push_back(std::move(source));
    }
    return true;
}
