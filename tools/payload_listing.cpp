/*
 * Describes a folder tree as sorted lines of text, so that two states of it can be compared as
 * plain strings. payload_listing starts list_folder at the top; it goes down the tree depth first
 * and adds lines to one shared vector, which is sorted when the walk is complete. A folder that
 * cannot be read becomes a line of its own instead of stopping the walk.
 */
#include "payload_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void list_folder(const fs::path& folder, const std::string& prefix,
                 std::vector<std::string>& lines) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // The length before the name marks where it ends, since a file name may contain spaces or
        // line breaks: "a b" is written as 3:a b.
        lines.push_back("unreadable " + std::to_string(prefix.size()) + ":" + prefix + " " +
                        ec.message());
        return;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        const std::string name = prefix + it->path().filename().string();
        // Does not follow links, so a link to a folder is listed as a link and not walked into.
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
        // Both calls follow links. A failure, as with a dangling link, puts "-" in its field and
        // the listing goes on.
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
    // A failed increment ends the loop early, so the lines above may cover only part of the
    // folder.
    if (ec)
        lines.push_back("unreadable " + std::to_string(prefix.size()) + ":" + prefix + " " +
                        ec.message());
}

} // namespace

std::string payload_listing(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "missing " + folder.string() + "\n";
    std::vector<std::string> lines;
    list_folder(folder, "", lines);
    // The system lists folders in no fixed order; without the sort an unchanged folder could give
    // a different text.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
