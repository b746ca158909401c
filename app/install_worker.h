// The installation worker of the setup window: started by the install button, one
// installation at a time (InstallLock), and an exception escaping it ends the installation
// as failed instead of ending the process.
#pragma once

#include "../install/install_state.h"
#include "../pack/pack_reader.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs the worker's body; an exception escaping it ends the installation as failed
// (running false, finished true, succeeded false, window_text::unexpected_install_error) instead of
// ending the process.
void run_install_body(InstallState& state, const std::function<void()>& body);

// The install button's work: the folder field's text (UTF-8) becomes options.target_dir,
// the state is marked started and running, and `worker` runs perform_install. A thread
// that cannot be started ends the installation as failed.
void start_install(const std::string& folder_text, std::thread& worker, InstallState& state,
                   InstallOptions& options, const std::vector<PackEntry>& entries);
