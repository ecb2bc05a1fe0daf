/*
 * Matches a phase and side against the environment, and sends perf its commands through a fifo.
 */
#include "bench_profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool profiling(const std::string& phase, const char* side) {
    const char* fifo = std::getenv("GLIMMORA_BENCH_PERF_FIFO");
    const char* p = std::getenv("GLIMMORA_BENCH_PERF_PHASE");
    const char* s = std::getenv("GLIMMORA_BENCH_PERF_STORE");
    return fifo && p && s && phase == p && std::strcmp(s, side) == 0;
}

void perfControl(const char* command) {
    // Needs the fifo variable set, which a true profiling() guarantees; fopen must not get null.
    std::FILE* f = std::fopen(std::getenv("GLIMMORA_BENCH_PERF_FIFO"), "w");
    if (!f) return;
    std::fprintf(f, "%s\n", command);
    std::fclose(f);
}
