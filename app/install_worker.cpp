#include "install_worker.h"
#include "window_texts.h"

#include "../install/install_lock.h"
#include "../install/install_pipeline.h"
#include "../toolkit/text_encoding.h"

#include <exception>
#include <mutex>
#include <system_error>

namespace {

void mark_failed(InstallState& state, const char* error = window_text::unexpected_install_error) {
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.running = false;
        state.finished = true;
        state.succeeded = false;
        state.error = error;
    }
    signal_state_changed(state);
}

} // namespace

void run_install_body(InstallState& state, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception&) {
        // Out of memory or a failing standard-library operation on the worker: the user
        // sees a failed installation instead of the process ending abnormally.
        mark_failed(state);
    }
}

void start_install(const std::string& folder_text, std::thread& worker, InstallState& state,
                   InstallOptions& options, const std::vector<PackEntry>& entries) {
    options.target_dir = orvelund::to_wide(folder_text);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = true;
        state.running = true;
    }
    try {
        worker = std::thread([&entries, &options, &state] {
            run_install_body(state, [&] {
                const InstallLock lock(&state); // one installation at a time
                if (!lock.refusal.empty())
                    mark_failed(state, lock.refusal.c_str()); // nothing has been changed
                else
                    perform_install(entries, options, &state);
            });
        });
    } catch (const std::system_error&) {
        mark_failed(state); // no thread could be started
    }
}
