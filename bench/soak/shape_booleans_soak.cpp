// A soak of the loop booleans: random pairs from every generator of the
// property suite (stars, orthogonal polygons with coincident edges, nested
// holes, self-touching loops, a vertex on the other's edge, Bezier loops) at
// scales from 0.5 to 20,000 with negative coordinates, each through union,
// difference and overlap, checked against the reference raster of
// tests/engine/geometry/loop_raster.h; then A + A, A - A, A * A on a copy
// and |A + B| + |A * B| = |A| + |B|.
//
//   glimmora_shape_booleans_soak [--seconds S] [--seed FIRST] [--pairs N]
//                                [--kind K] [--failures DIR] [--digest]
//
// Runs until S seconds (60 by default) or N pairs have passed. Each pair's
// seed is FIRST + its index (FIRST is printed; by default the clock's
// seconds). A failing pair prints its seed, kind, scale and the verdict, and
// is written to DIR (soak-failures by default) as a fixture the test suite
// reads (tests/engine/geometry/fixtures/shape_booleans/). --digest prints a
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

#include "engine/foundation/status_stack.h"
#include "loop_raster.h"
#include "loop_fixture.h"

namespace {

using namespace loop_raster;

SHAPE_SET_CAL* run(SHAPE_SET_CAL& a, SHAPE_SET_CAL& b, Op op) {
    return op == Op::UNION ? a.plus(&b) : op == Op::DIFFERENCE ? a.minus(&b) : a * b;
}

struct DIGEST {
    std::uint64_t h = 1469598103934665603ull;
    void add(const void* bytes, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(const Set& set) {
        const std::uint64_t loops = set.size();
        add(&loops, sizeof loops);
        for (const Ring& r : set) {
            const std::uint64_t n = r.size();
            add(&n, sizeof n);
            for (const P& p : r) {
                add(&p.x, sizeof p.x);
                add(&p.y, sizeof p.y);
            }
        }
    }
};

bool same(const Set& x, const Set& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].size() != y[i].size()) return false;
        for (std::size_t k = 0; k < x[i].size(); ++k)
            if (x[i][k].x != y[i][k].x || x[i][k].y != y[i][k].y) return false;
    }
    return true;
}

bool apartBoxes(SHAPE_SET_CAL& a, SHAPE_SET_CAL& b) {
    const FLOAT_BBOX& box_a = a._updateBBox();
    const FLOAT_BBOX& box_b = b._updateBBox();
    return box_a.left > box_b.right || box_b.left > box_a.right || box_a.top > box_b.bottom || box_b.top > box_a.bottom;
}

// Checks one pair; the reasons of a failure go to *why.
bool checkPair(const loop_fixture::Pair& pair, DIGEST* digest, std::string* why) {
    bool ok = true;
    for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
        std::unique_ptr<SHAPE_SET_CAL> ca(loop_fixture::calculatorOf(pair, 0)), cb(loop_fixture::calculatorOf(pair, 1));
        const Set a = referenceOf(ca.get()), b = referenceOf(cb.get());
        const Set before_a = setOf(ca.get()), before_b = setOf(cb.get());
        std::unique_ptr<SHAPE_SET_CAL> result(run(*ca, *cb, op));
        if (statusFailed()) {
            *why += std::string(name(op)) + ": the engine reported a failure; ";
            clearError();
            ok = false;
            continue;
        }
        const Set got = setOf(result.get());
        digest->add(got);
        const Verdict v = compare(a, b, op, got, pair.scale, !apartBoxes(*ca, *cb));
        if (!v.ok) {
            *why += std::string(name(op)) + ": " + v.why;
            ok = false;
        }
        if (!same(setOf(ca.get()), before_a) || !same(setOf(cb.get()), before_b)) {
            *why += std::string(name(op)) + ": an operand changed; ";
            ok = false;
        }
    }
    std::unique_ptr<SHAPE_SET_CAL> ca(loop_fixture::calculatorOf(pair, 0)), cb(loop_fixture::calculatorOf(pair, 1)),
        ca2(loop_fixture::calculatorOf(pair, 0));
    const Set a = referenceOf(ca.get()), b = referenceOf(cb.get());
    std::unique_ptr<SHAPE_SET_CAL> u(ca->plus(cb.get())), x(*ca * *cb);
    std::unique_ptr<SHAPE_SET_CAL> aa(ca->plus(ca2.get())), ad(ca->minus(ca2.get())), ax(*ca * *ca2);
    if (statusFailed()) {
        clearError();
        *why += "identities: the engine reported a failure; ";
        return false;
    }
    const double tol = 0.05 * (perimeter(a) + perimeter(b));
    auto area = [](const Set& s) { return exactArea(s, {}, Op::UNION); };
    const double area_a = area(a);
    char text[200];
    auto expect = [&](const char* what, double got, double want) {
        if (std::fabs(got - want) <= tol) return;
        std::snprintf(text, sizeof text, "%s: %g against %g (allowed %g); ", what, got, want, tol);
        *why += text;
        ok = false;
    };
    expect("|A+B| + |A*B|", area(setOf(u.get())) + area(setOf(x.get())), area_a + area(b));
    expect("A+A", area(setOf(aa.get())), area_a);
    expect("A*A", area(setOf(ax.get())), area_a);
    expect("A-A", area(setOf(ad.get())), 0.0);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    long long pairs = -1;
    std::uint32_t first = static_cast<std::uint32_t>(std::time(nullptr));
    std::string failures = "soak-failures";
    bool print_digest = false;
    int only_kind = -1;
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
    DIGEST digest;
    long long done = 0, failed = 0;
    long long per_kind[loop_fixture::KINDS] = {};
    for (std::uint32_t seed = first;; ++seed) {
        if (pairs >= 0 && done >= pairs) break;
        if (pairs < 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds) break;
        const loop_fixture::Pair pair = loop_fixture::generate(seed, only_kind);
        std::string why;
        if (!checkPair(pair, &digest, &why)) {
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
