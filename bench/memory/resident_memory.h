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

// The peak resident memory after each stage of a program against a bound
// (the page budget plus 96 MB; none without a budget), printed; over turns
// true once a peak passes it.
struct PEAK_BOUND {
    double budget = 0, bound = 0;
    bool over = false;
    explicit PEAK_BOUND(double budget_mb) : budget(budget_mb), bound(budget_mb + 96.0) {}
    void stage(const char* name) {
        const double peak = peakMegabytes();
        over = over || (budget > 0 && peak > bound);
        std::printf("%-8s peak RSS %8.1f MB   RSS now %8.1f MB   %s\n", name, peak, currentMegabytes(),
                    budget > 0 ? (peak > bound ? "OVER the bound" : "within the bound") : "(no budget)");
        std::fflush(stdout);
    }
};
