// A soak of the loop booleans: random pairs from every generator of the
// property suite (stars, orthogonal polygons with coincident edges, nested
// holes, self-touching loops, a vertex on the other's edge, Bezier loops) at
// scales from 0.5 to 20,000 with negative coordinates, each through union,
// difference and overlap, checked against the reference raster of
// tests/support/loop_raster.h; then A + A, A - A, A * A on a copy
// and |A + B| + |A * B| = |A| + |B|.
//
//   glimmora_shape_booleans_soak [--seconds S] [--seed FIRST] [--pairs N]
//                                [--kind K] [--failures DIR] [--digest]
//   glimmora_shape_booleans_soak --replay FIXTURE...
//
// Runs until S seconds (60 by default) or N pairs have passed. Each pair's
// seed is FIRST + its index (FIRST is printed; by default the clock's
// seconds). A failing pair prints its seed, kind, scale and the verdict, and
// is written to DIR (soak-failures by default) as a fixture the test suite
// reads (tests/engine/geometry/loops/data/shape_booleans/). --replay checks kept
// fixtures instead. --digest prints a
// hash of every result's coordinates at the end, so that two builds can be
// compared result for result. --kind K runs only generator K (0 stars,
// 1 orthogonal, 2 nested holes, 3 self-touching, 4 vertex on edge, 5 nested
// and orthogonal, 6 Bezier loops).
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "support/loop_fixture.h"

int main(int argc, char** argv) {
    double seconds = 60;
    long long pairs = -1;
    std::uint32_t first = static_cast<std::uint32_t>(std::time(nullptr));
    std::string failures = "soak-failures";
    bool print_digest = false;
    int only_kind = -1;
    if (argc > 1 && std::string(argv[1]) == "--replay") {
        int failed = 0;
        for (int i = 2; i < argc; ++i) {
            loop_fixture::Pair pair;
            std::string why;
            if (!loop_fixture::read(argv[i], &pair)) why = "cannot be read";
            else loop_fixture::check(pair, &why);
            std::printf("%s: %s\n", argv[i], why.empty() ? "passed" : why.c_str());
            failed += why.empty() ? 0 : 1;
        }
        return failed ? 1 : 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--seconds") seconds = std::atof(value());
        else if (arg == "--pairs") pairs = std::atoll(value());
        else if (arg == "--seed") first = static_cast<std::uint32_t>(std::strtoul(value(), nullptr, 10));
        else if (arg == "--failures") failures = value();
        else if (arg == "--digest") print_digest = true;
        else if (arg == "--kind") only_kind = std::atoi(value()) % loop_fixture::KINDS;
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    std::printf("shape booleans soak: first seed %" PRIu32 "\n", first);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    loop_fixture::Digest digest;
    long long done = 0, failed = 0;
    long long per_kind[loop_fixture::KINDS] = {};
    for (std::uint32_t seed = first;; ++seed) {
        if (pairs >= 0 && done >= pairs) break;
        if (pairs < 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) break;
        const loop_fixture::Pair pair = loop_fixture::generate(seed, only_kind);
        std::string why;
        if (!loop_fixture::check(pair, &why, &digest)) {
            ++failed;
            std::printf("FAIL seed %" PRIu32 " kind %s scale %g: %s\n", seed, loop_fixture::kindName(pair.kind), pair.scale,
                        why.c_str());
            std::error_code ec;
            std::filesystem::create_directories(failures, ec);
            const std::string path = failures + "/seed-" + std::to_string(seed) + ".txt";
            if (!loop_fixture::write(pair, path, "soak seed " + std::to_string(seed) + ": " + why))
                std::printf("  (could not write %s)\n", path.c_str());
            else
                std::printf("  written to %s\n", path.c_str());
            std::fflush(stdout);
        }
        ++per_kind[pair.kind];
        ++done;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld pairs (seeds %" PRIu32 " to %" PRIu32 ") in %.1f s, %lld failed; by kind:", done, first,
                static_cast<std::uint32_t>(first + done - 1), took, failed);
    for (int k = 0; k < loop_fixture::KINDS; ++k) std::printf(" %s %lld", loop_fixture::kindName(k), per_kind[k]);
    std::printf("\n");
    if (print_digest) std::printf("digest %016" PRIx64 "\n", digest.h);
    return failed ? 1 : 0;
}
