/*
 * Judges, from entry names and places gathered beforehand, whether a set of entries can be written
 * under an existing folder; nothing here touches the disk. The names first give the set of folders
 * they imply, then every entry's parts are walked beside its recorded places. The walk stops at
 * the first conflict and returns it as a finished message, so an empty string means that none was
 * found.
 */
#include "extract_places.h"

#include "payload_names.h"

#include <set>

namespace {

// A name with n slashes gives n + 1 parts: "sub/a.txt" gives "sub" and "a.txt", so the last part
// is the file's.
std::vector<std::string> name_parts(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', start)) {
        parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    parts.push_back(name.substr(start));
    return parts;
}

std::string refused(const std::string& name, const std::string& why) {
    return "cannot write " + short_name(name) + ": " + why + "; nothing was written";
}

} // namespace

std::string extract_refusal(const std::string& folder, std::uint64_t folder_device,
                            const std::vector<EntryPlaces>& entries) {
    // The folders the entries need, every level of each.
    std::set<std::string> folders;
    // The name "a/b/c.txt" adds "a" and "a/b" but not itself, so finding a full name in the set
    // means that another entry needs it as a folder.
    for (const EntryPlaces& entry : entries)
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1))
            folders.insert(entry.name.substr(0, slash));
    std::string base = folder;
    // Trailing slashes go so that "out/" is reported as "out/sub"; a lone "/" becomes empty below,
    // which gives "/sub" instead of "//sub".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base == "/")
        base.clear();
    for (const EntryPlaces& entry : entries) {
        if (folders.count(entry.name) != 0)
            return refused(entry.name, in_quotes(entry.name) +
                                           " is a file of the pack and a folder of its other "
                                           "entries");
        const std::vector<std::string> parts = name_parts(entry.name);
        std::string at = base;
        std::uint64_t device = folder_device;
        for (std::size_t i = 0; i < parts.size() && i < entry.places.size(); ++i) {
            at += "/" + parts[i];
            const Place& place = entry.places[i];
            const bool last = i + 1 == parts.size();
            if (place.kind == PlaceKind::missing)
                break; // the rest is made new
            if (place.kind == PlaceKind::link)
                return refused(entry.name, short_name(at) + " is a link, which is never followed");
            if (!last && place.kind != PlaceKind::folder)
                return refused(entry.name, short_name(at) + " is in the way: not a folder");
            if (last && place.kind != PlaceKind::file)
                return refused(entry.name, short_name(at) + " is in the way: not a file");
            // A file whose file system is not its folder's is mounted there on its own: the
            // rename that replaces it cannot.
            if (last && place.device != device)
                return refused(entry.name,
                               short_name(at) + " is a mount point, which cannot be replaced");
            // The next part is compared with this folder, not with the top one, so a mounted
            // folder on the way is accepted.
            device = place.device;
        }
    }
    return {};
}
