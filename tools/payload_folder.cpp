#include "payload_folder.h"

#include "../pack/device_names.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string launcher_name = "OrvelundLauncher.exe";
const std::string uninstaller_name = "UninstallOrvelund.exe";

// Decodes UTF-8 into code points; false for anything that is not well-formed UTF-8
// (stray continuation bytes, overlong forms, surrogates, values above U+10FFFF).
bool decode_utf8(const std::string& text, std::u32string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t upper_case(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Latin Extended-A: pairs of capital and small letter, the capital first, except in
    // the two runs from U+0139 and U+0179 where the small letter comes second on odd places.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;
    return c;
}

std::vector<std::string> split_components(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string::npos ? slash : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

std::string in_quotes(const std::string& text) {
    return "\"" + short_name(text) + "\"";
}

std::string item_error(const std::string& name, const std::string& reason) {
    return short_name(name) + ": " + reason;
}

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
    std::string error;
};

// Adds the items of `folder` (stored name prefix `prefix`) to the walk; false at the first
// refused item.
bool walk_folder(Walk& walk, const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        walk.error =
            item_error(walk.shown + prefix, "cannot read the folder (" + ec.message() + ")");
        return false;
    }
    bool empty = true;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        empty = false;
        const fs::path path = it->path();
        const std::string name = prefix + path.filename().string();
        const fs::file_status link_status = fs::symlink_status(path, ec);
        if (ec) {
            walk.error = item_error(walk.shown + name, "cannot read (" + ec.message() + ")");
            return false;
        }
        if (fs::is_directory(link_status)) {
            if (!walk_folder(walk, path, name + "/"))
                return false;
            continue;
        }
        fs::path source = path;
        if (fs::is_symlink(link_status)) {
            const std::string target = fs::read_symlink(path, ec).string();
            const fs::path resolved = fs::canonical(path, ec);
            if (ec) {
                walk.error = item_error(walk.shown + name, "a link to " + in_quotes(target) +
                                                               ", which does not exist");
                return false;
            }
            if (fs::is_directory(resolved)) {
                walk.error =
                    item_error(walk.shown + name, "a link to a folder (only links to files inside "
                                                  "the payload are read)");
                return false;
            }
            if (!is_inside(resolved, walk.real_top)) {
                walk.error = item_error(walk.shown + name, "a link to " + in_quotes(target) +
                                                               " outside the payload folder");
                return false;
            }
            if (!fs::is_regular_file(resolved)) {
                walk.error = item_error(walk.shown + name, "a link to " + in_quotes(target) +
                                                               ", which is not a regular file");
                return false;
            }
            source = resolved;
        } else if (!fs::is_regular_file(link_status)) {
            walk.error =
                item_error(walk.shown + name, std::string("not a regular file or a folder (") +
                                                  kind_text(link_status.type()) + ")");
            return false;
        }
        const std::uint64_t size = fs::file_size(source, ec);
        if (ec) {
            walk.error = item_error(walk.shown + name, "cannot read (" + ec.message() + ")");
            return false;
        }
        walk.files.push_back({name, source, size});
    }
    if (ec) {
        walk.error =
            item_error(walk.shown + prefix, "cannot read the folder (" + ec.message() + ")");
        return false;
    }
    if (empty && !prefix.empty())
        walk.empty_folders.push_back(prefix.substr(0, prefix.size() - 1));
    return true;
}

// The first name clash Windows would see: two files, or a file and a folder, whose names
// differ only in case.
bool find_case_clash(const std::vector<PayloadFile>& files, const std::string& shown,
                     std::string& error) {
    std::map<std::string, std::string> file_names;   // folded -> name
    std::map<std::string, std::string> folder_names; // folded -> name
    for (const PayloadFile& file : files) {
        const std::string folded = fold_name_case(file.name);
        auto [at, added] = file_names.emplace(folded, file.name);
        if (!added) {
            error = item_error(shown + file.name,
                               "differs from " + in_quotes(at->second) +
                                   " only in case: Windows stores one file for both");
            return true;
        }
        for (std::size_t slash = file.name.find('/'); slash != std::string::npos;
             slash = file.name.find('/', slash + 1)) {
            const std::string folder = file.name.substr(0, slash);
            folder_names.emplace(fold_name_case(folder), folder);
        }
    }
    for (const auto& [folded, name] : file_names) {
        auto folder = folder_names.find(folded);
        if (folder != folder_names.end()) {
            error =
                item_error(shown + name, "differs from the folder " + in_quotes(folder->second) +
                                             " only in case: Windows cannot hold both");
            return true;
        }
    }
    return false;
}

void window_resource_warnings(const std::vector<PayloadFile>& files, const std::string& shown,
                              std::vector<std::string>& warnings) {
    struct Resource {
        const char* name;
        const char* instead;
    };
    const Resource resources[] = {
        {"launcher_assets/fonts/NotoSans-Regular.ttf",
         "the setup window will use the system font (Segoe UI) or, where it has none, a "
         "built-in font that shows every Lithuanian letter as \"?\""},
        {"launcher_assets/fonts/NotoSans-Bold.ttf",
         "the setup window's title and headings will use its body font"},
        {"launcher_assets/launcher_hero_bg.png",
         "the setup window will show no background picture"},
        {"launcher_assets/launcher_icon.png", "the setup window will show no icon picture"},
    };
    for (const Resource& resource : resources) {
        const bool present = std::any_of(files.begin(), files.end(), [&](const PayloadFile& f) {
            return f.name == resource.name;
        });
        if (!present)
            warnings.push_back(short_name(shown.substr(0, shown.size() - 1)) + ": no " +
                               resource.name + ": " + resource.instead);
    }
}

void list_folder(const fs::path& folder, const std::string& prefix,
                 std::vector<std::string>& lines) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        lines.push_back("unreadable " + std::to_string(prefix.size()) + ":" + prefix + " " +
                        ec.message());
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        const std::string name = prefix + it->path().filename().string();
        const fs::file_status own = fs::symlink_status(it->path(), ec);
        std::string line;
        if (fs::is_directory(own)) {
            lines.push_back("d " + std::to_string(name.size()) + ":" + name);
            list_folder(it->path(), name + "/", lines);
            continue;
        }
        // Size and time of the item itself, and of what a link points to.
        const char* kind = fs::is_symlink(own) ? "l" : fs::is_regular_file(own) ? "f" : "o";
        line = std::string(kind) + " " + std::to_string(name.size()) + ":" + name;
        std::error_code size_ec, time_ec;
        const auto size = fs::file_size(it->path(), size_ec);
        const auto time = fs::last_write_time(it->path(), time_ec);
        line += " " + (size_ec ? std::string("-") : std::to_string(size));
        line +=
            " " + (time_ec ? std::string("-") : std::to_string(time.time_since_epoch().count()));
        // The change time and the file id catch what size and modification time miss: a
        // rewrite whose old time is put back (cp -p, rsync -a, tar, unzip), a replaced file.
        struct stat info {};
        if (::stat(it->path().c_str(), &info) == 0)
            line += " " + std::to_string(info.st_ctim.tv_sec) + "." +
                    std::to_string(info.st_ctim.tv_nsec) + " " + std::to_string(info.st_dev) + ":" +
                    std::to_string(info.st_ino);
        else
            line += " - -";
        if (fs::is_symlink(own)) {
            const std::string target = fs::read_symlink(it->path(), ec).string();
            line += " -> " + std::to_string(target.size()) + ":" + target;
        }
        lines.push_back(line);
    }
    if (ec)
        lines.push_back("unreadable " + std::to_string(prefix.size()) + ":" + prefix + " " +
                        ec.message());
}

} // namespace

std::string fold_name_case(const std::string& name) {
    std::u32string points;
    if (!decode_utf8(name, points))
        return name;
    std::string out;
    for (char32_t c : points)
        append_utf8(out, upper_case(c));
    return out;
}

std::string short_name(const std::string& name) {
    constexpr std::size_t longest = 160, head = 90, tail = 60;
    if (name.size() <= longest)
        return name;
    std::size_t head_end = head;
    while (head_end > 0 && (static_cast<unsigned char>(name[head_end]) & 0xC0) == 0x80)
        --head_end;
    std::size_t tail_start = name.size() - tail;
    while (tail_start < name.size() &&
           (static_cast<unsigned char>(name[tail_start]) & 0xC0) == 0x80)
        ++tail_start;
    return name.substr(0, head_end) + "…" + name.substr(tail_start);
}

std::string printable_text(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    std::u32string points;
    while (i < text.size()) {
        // The longest well-formed piece from here (a UTF-8 sequence is at most 4 bytes).
        std::size_t length = 0;
        for (std::size_t n = 1; n <= 4 && i + n <= text.size(); ++n) {
            if (decode_utf8(text.substr(i, n), points)) {
                length = n;
                break;
            }
        }
        if (length == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escaped;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string entry_name_problem(const std::string& name) {
    std::u32string points;
    if (!decode_utf8(name, points))
        return "the name is not UTF-8 text, which the installer needs";
    if (name.size() > max_stored_name_size)
        return "the name is " + std::to_string(name.size()) +
               " bytes long, more than the 65535 a pack can store";
    if (name.find("..") != std::string::npos)
        return "the installer skips every name that contains \"..\"";
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20) {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02X", u);
            return std::string("Windows cannot store the control character ") + text + " in a name";
        }
        if (std::string("<>:\"|?*\\").find(c) != std::string::npos)
            return std::string("Windows cannot store the character '") + c + "' in a name";
    }
    for (const std::string& component : split_components(name)) {
        if (component.empty())
            return "the name has an empty part";
        if (component.back() == '.' || component.back() == ' ')
            return "Windows cannot store a name ending in a dot or a space (" +
                   in_quotes(component) + ")";
        if (is_device_name_component(std::string_view(component)))
            return in_quotes(component) + " is a reserved device name on Windows";
    }
    return {};
}

bool scan_payload(const fs::path& folder, std::vector<PayloadFile>& files, std::string& error,
                  std::vector<std::string>& warnings) {
    files.clear();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = item_error(folder.string(), "not a folder");
        return false;
    }
    Walk walk;
    walk.shown = folder.string();
    if (walk.shown.back() != '/')
        walk.shown += '/';
    walk.real_top = fs::canonical(folder, ec);
    if (ec) {
        error = item_error(folder.string(), "cannot read the folder (" + ec.message() + ")");
        return false;
    }
    if (!walk_folder(walk, folder, "")) {
        error = walk.error;
        return false;
    }
    for (const PayloadFile& file : walk.files) {
        const std::string problem = entry_name_problem(file.name);
        if (!problem.empty()) {
            error = item_error(walk.shown + file.name, problem);
            return false;
        }
        if (fold_name_case(file.name) == fold_name_case(uninstaller_name)) {
            error =
                item_error(walk.shown + file.name, "the installer writes its own uninstaller under "
                                                   "this name");
            return false;
        }
        if (file.size > max_payload_file_size) {
            error = item_error(walk.shown + file.name,
                               std::to_string(file.size) +
                                   " bytes, more than the 268435456 (256 MiB) the "
                                   "installer can unpack in one file");
            return false;
        }
    }
    if (find_case_clash(walk.files, walk.shown, error))
        return false;
    auto launcher = std::find_if(walk.files.begin(), walk.files.end(),
                                 [](const PayloadFile& f) { return f.name == launcher_name; });
    if (launcher == walk.files.end()) {
        error = item_error(folder.string(),
                           "the payload folder has no " + launcher_name + " at its top level");
        return false;
    }
    files.push_back(*launcher);
    walk.files.erase(launcher);
    std::sort(walk.files.begin(), walk.files.end(),
              [](const PayloadFile& a, const PayloadFile& b) { return a.name < b.name; });
    files.insert(files.end(), walk.files.begin(), walk.files.end());

    std::sort(walk.empty_folders.begin(), walk.empty_folders.end());
    for (const std::string& empty : walk.empty_folders)
        warnings.push_back(item_error(walk.shown + empty,
                                      "an empty folder; the pack holds files only, so "
                                      "the installer will not create it"));
    window_resource_warnings(files, walk.shown, warnings);
    return true;
}

bool collect_payload(const fs::path& folder, std::vector<PackSource>& sources, std::string& error,
                     std::vector<std::string>& warnings) {
    sources.clear();
    std::vector<PayloadFile> files;
    if (!scan_payload(folder, files, error, warnings))
        return false;
    for (const PayloadFile& file : files) {
        std::ifstream in(file.source, std::ios::binary);
        PackSource source{file.name, {}};
        if (in)
            source.data.assign(std::istreambuf_iterator<char>(in), {});
        if (!in || in.bad() || source.data.size() != file.size) {
            error = item_error(file.source.string(),
                               "cannot read the file, or it changed while packing");
            return false;
        }
        sources.push_back(std::move(source));
    }
    return true;
}

std::string payload_listing(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "missing " + folder.string() + "\n";
    std::vector<std::string> lines;
    list_folder(folder, "", lines);
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
