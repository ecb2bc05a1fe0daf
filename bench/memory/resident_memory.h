// Resident memory of this process, for the memory programs of bench/memory.
#pragma once

#include <sys/resource.h>

#include <cstdio>

// The peak resident memory so far (getrusage), in megabytes.
inline double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The resident memory now (/proc/self/statm), in megabytes.
inline double currentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096.0 / 1048576.0;
}
