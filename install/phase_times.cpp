/*
 * Sums elapsed performance-counter ticks per phase in one table for the whole process and appends
 * the sums to a file as seconds. Each timer adds its lifetime to its phase's slot when it is
 * destroyed, so repeated timers of one phase accumulate, and a timer still alive when the line is
 * written is not in it.
 */
#include "phase_times.h"

#ifdef ORVELUND_PHASE_TIMES

#include <windows.h>

#include <cstdio>

namespace {

long long phase_ticks[static_cast<int>(InstallPhase::count)] = {};

const char* const phase_names[] = {"planning",      "folders",      "inflating",   "creating",
                                   "writing",       "closing",      "uninstaller", "com_start",
                                   "known_folders", "link_objects", "link_saves",  "registry",
                                   "whole"};
// Catches a phase added without a name, or the reverse; the order is not checked, so names must
// follow the enum by hand.
static_assert(sizeof(phase_names) / sizeof(phase_names[0]) ==
              static_cast<int>(InstallPhase::count));

long long now() {
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

} // namespace

PhaseTimer::PhaseTimer(InstallPhase phase) : phase_(phase), start_(now()) {}

PhaseTimer::~PhaseTimer() {
    phase_ticks[static_cast<int>(phase_)] += now() - start_;
}

void write_phase_times() {
    wchar_t name[1024];
    const DWORD length = GetEnvironmentVariableW(L"ORVELUND_PHASE_TIMES_FILE", name, 1024);
    // Zero means unset or empty; 1024 or more means the value did not fit and the buffer is
    // unusable.
    if (length == 0 || length >= 1024)
        return;
    FILE* out = _wfopen(name, L"a");
    if (out == nullptr)
        return;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < static_cast<int>(InstallPhase::count); ++i)
        std::fprintf(out, "%s%s=%.6f", i == 0 ? "" : " ", phase_names[i],
                     static_cast<double>(phase_ticks[i]) / static_cast<double>(frequency.QuadPart));
    std::fprintf(out, "\n");
    std::fclose(out);
}

#endif
