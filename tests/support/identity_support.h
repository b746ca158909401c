// Made-up file identities, for the tests of what is decided by identity (a final path, a
// volume serial number and a file id, as the system would give them).
#pragma once

#include "install/file_identity.h"

#include <cstdint>
#include <string>

namespace test_support {

inline FileIdentity identity_at(const std::wstring& final_path, std::uint64_t volume = 0,
                                std::uint64_t file_id = 0) {
    FileIdentity id;
    id.final_path = final_path;
    id.volume = volume;
    id.file_id = file_id;
    return id;
}

} // namespace test_support
