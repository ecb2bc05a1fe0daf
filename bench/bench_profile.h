// Profiling one phase of a benchmark alone: run the program under
//   perf record -D -1 --control fifo:<fifo> ...
// with GLIMMORA_BENCH_PERF_FIFO naming that fifo, GLIMMORA_BENCH_PERF_PHASE
// the phase and GLIMMORA_BENCH_PERF_STORE the side (each benchmark names its
// phases and sides); events are enabled only while that phase of that side
// runs.
#pragma once

#include <string>

bool profiling(const std::string& phase, const char* side);
void perfControl(const char* command);  // "enable" or "disable"

// Enables the events for its lifetime when profiling(phase, side).
class PROFILED_PHASE {
public:
    PROFILED_PHASE(const std::string& phase, const char* side) : on_(profiling(phase, side)) {
        if (on_) perfControl("enable");
    }
    ~PROFILED_PHASE() {
        if (on_) perfControl("disable");
    }
    PROFILED_PHASE(const PROFILED_PHASE&) = delete;
    PROFILED_PHASE& operator=(const PROFILED_PHASE&) = delete;

private:
    bool on_;
};
