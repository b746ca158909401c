#include "setup_screen.h"

// Not built yet: the screen draws nothing of its own.
void init_setup_screen(SetupScreen&, const InstallOptions&) {}

void draw_setup_screen(SetupScreen&, RenderHost&, InstallState&, CommandLineOptions&,
                       const std::vector<PackEntry>&) {}
