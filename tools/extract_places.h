// Where `orvelund-pack extract` writes into a folder that exists: what stands at every place
// an entry's path passes, looked at before anything is written, and whether every entry can
// be placed. Each file is then written beside its target, in the target's own folder (so on
// the target's own file system), and renamed over it once every file is written: a file is
// replaced only when all of them can be, and the one step that replaces never has to cross
// from one file system to another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PlaceKind { missing, folder, file, link, other };

// One place as looked at (never through a link): what it is, and for what exists, the file
// system it is on.
struct Place {
    PlaceKind kind = PlaceKind::missing;
    std::uint64_t device = 0;
};

// One entry: its name ('/' separated) and the places of its path below the folder, one per
// part (its folders, then its file), up to and including the first part that is missing.
struct EntryPlaces {
    std::string name;
    std::vector<Place> places;
};

// Why the entries cannot all be written into `folder` (on file system `folder_device`), or
// empty when they can: the first entry, in pack order, that stands where something else
// must be (a link, which is never followed; a file or something else where a folder must be;
// a folder or something else where its file goes; a file that is a mount point, which no
// rename can replace; a file of the pack where another of its entries needs a folder). The
// text names the place under `folder` as written ("out/sub is a link, which is never
// followed").
std::string extract_refusal(const std::string& folder, std::uint64_t folder_device,
                            const std::vector<EntryPlaces>& entries);
