#include "launcher_start.h"

void launch_installed_launcher(const std::filesystem::path&) {}
