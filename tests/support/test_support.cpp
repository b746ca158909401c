/*
 * Prepares the folders, byte vectors, in-memory packs and install options that the tests start
 * from. bytes_of turns literals into file contents, make_pack builds and parses a pack from them,
 * and read_bytes brings files back for comparison with the same vectors.
 */
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace test_support {

fs::path scratch_dir(const std::string& name) {
    // The test's own scratch folder (scripts/internal/isolated), or one in the build tree. Under
    // Wine the Unix folders are reachable through drive Z:.
    const char* own = std::getenv("ORVELUND_SCRATCH_DIR");
    const char* build = std::getenv("ORVELUND_BUILD_DIR");
    // The test's own folder wins over the build tree, and the temp folder is the last resort. With
    // the first variable at /tmp/t, the name "a" gives Z:/tmp/t/a.
    fs::path root = own != nullptr     ? fs::path("Z:" + std::string(own))
                    : build != nullptr ? fs::path("Z:" + std::string(build)) / "test-scratch"
                                       : fs::temp_directory_path() / "orvelund-test-scratch";
    fs::path dir = root / name;
    std::error_code ec;
    // A failed removal is swallowed through ec, while create_directories below throws.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    // In the system's own form ('\' only), as the installation's full paths are.
    dir.make_preferred();
    return dir;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> bytes_of(const EntryBytes& inflated) {
    return std::vector<std::uint8_t>(inflated.begin(), inflated.end());
}

MemoryPack make_pack(const std::vector<PackSource>& sources) {
    MemoryPack pack;
    pack.bytes = build_pack(sources);
    // The entries point into pack.bytes, so the buffer must be final before parsing. Returning the
    // pack keeps its heap storage; a copy's entries would still point into the source.
    parse_pack(pack.bytes.data(), pack.bytes.size(), pack.entries);
    return pack;
}

InstallOptions files_only(const std::filesystem::path& folder) {
    InstallOptions options;
    options.target_dir = folder.wstring();
    options.desktop_shortcut = false;
    options.start_menu_shortcut = false;
    options.write_registry = false;
    return options;
}

} // namespace test_support
