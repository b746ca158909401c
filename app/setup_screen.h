// The setup screen drawn inside the window every frame.
#pragma once

#include "command_line.h"
#include "render_host.h"

#include "../install/install_state.h"
#include "../pack/pack_reader.h"

#include <string>
#include <vector>

struct SetupScreen {
    char dir_buffer[520] = {}; // the folder field, NUL-terminated UTF-8
};

// The screen's per-frame copy of the installation's progress.
struct StateSnapshot {
    bool started = false;
    bool finished = false;
    bool succeeded = false;
    float progress = 0.0f;
    std::string status;
    std::string error;
};

// Fills the folder field from the options' target_dir (cut to 519 bytes).
void init_setup_screen(SetupScreen& screen, const InstallOptions& options);

// Builds one frame of the screen, between ImGui::NewFrame() and ImGui::Render().
void draw_setup_screen(SetupScreen& screen, RenderHost& host, InstallState& state,
                       CommandLineOptions& options, const std::vector<PackEntry>& entries);
