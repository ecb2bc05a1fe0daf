// Random operand pairs for the loop booleans, shared by the property suite,
// the soak in bench/soak and the kept failures: one pair per seed from one of
// the generators of loop_raster.h (the seed picks the generator, the scale
// between 0.5 and 20,000 and a shift to negative coordinates), polygon loops
// and Bezier loops (closed curves through their points), and a text form in
// which failures are kept as fixtures (tests/engine/geometry/loops/data/
// shape_booleans/): coordinates as hexadecimal floats, exact.
//
//   # any comment
//   kind <name>
//   scale <hex>
//   set 0 | set 1
//   loop polygon|curve <n>
//   <x hex> <y hex>      (n lines)
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "support/loop_raster.h"

namespace loop_fixture {

using namespace loop_raster;

// One operand: its loops and which of them are Bezier loops through their
// points (the others are polygons).
struct Operand {
    Set rings;
    std::vector<bool> curve;
    void add(Ring r, bool is_curve = false) {
        rings.push_back(std::move(r));
        curve.push_back(is_curve);
    }
};

struct Pair {
    int kind = 0;
    double scale = 1;
    Operand operand[2];
};

constexpr int KINDS = 7;

inline const char* kindName(int kind) {
    static const char* const names[KINDS] = {"stars",         "orthogonal", "nested-holes", "self-touching",
                                             "vertex-on-edge", "nested-and-orthogonal", "bezier"};
    return kind >= 0 && kind < KINDS ? names[kind] : "?";
}

// The pair of seed: the generator by seed modulo KINDS, the scale
// log-uniform between 0.5 and 20,000 (every fifth pair at one of the
// suite's fixed scales), coordinates rounded to float.
inline Pair generate(std::uint32_t seed, int kind = -1, double max_scale = 20000.0) {
    Rng rng(seed);
    Pair pair;
    pair.kind = kind >= 0 ? kind : static_cast<int>(seed % KINDS);
    Operand& a = pair.operand[0];
    Operand& b = pair.operand[1];
    switch (pair.kind) {
        case 0:
            a.add(star(rng, uniformInt(rng, 3, 12), uniform(rng, -10, 10), uniform(rng, -10, 10), 10, 30));
            b.add(star(rng, uniformInt(rng, 3, 12), uniform(rng, -10, 10), uniform(rng, -10, 10), 10, 30));
            break;
        case 1:
            a.add(orthogonal(rng));
            b.add(orthogonal(rng));
            if (uniformInt(rng, 0, 1)) b.add(orthogonal(rng));
            break;
        case 2:
            for (Ring& r : nested(rng)) a.add(r);
            b.add(star(rng, uniformInt(rng, 3, 8), uniform(rng, -10, 10), uniform(rng, -10, 10), 8, 30));
            break;
        case 3:
            a.add(selfTouching(rng));
            if (uniformInt(rng, 0, 1)) b.add(selfTouching(rng));
            else b.add(orthogonal(rng));
            break;
        case 4:
            a.add(orthogonal(rng));
            b.add(vertexOnEdge(rng, a.rings[0]));
            break;
        case 5:
            a.add(orthogonal(rng));
            for (Ring& r : nested(rng)) b.add(r);
            break;
        default:
            // A Bezier loop through the points of a star against a star, a
            // nested set or another Bezier loop.
            a.add(star(rng, uniformInt(rng, 3, 7), uniform(rng, -6, 6), uniform(rng, -6, 6), 12, 30), true);
            switch (uniformInt(rng, 0, 2)) {
                case 0: b.add(star(rng, uniformInt(rng, 3, 9), uniform(rng, -10, 10), uniform(rng, -10, 10), 10, 28)); break;
                case 1: for (Ring& r : nested(rng)) b.add(r); break;
                default:
                    b.add(star(rng, uniformInt(rng, 3, 7), uniform(rng, -6, 6), uniform(rng, -6, 6), 12, 30), true);
                    break;
            }
            break;
    }
    static const double fixed[] = {0.5, 1.0, 7.25, 300.0, 20000.0};
    pair.scale = seed % 5 == 0 ? fixed[(seed / 5) % 5] : std::exp(uniform(rng, std::log(0.5), std::log(20000.0)));
    // Bezier loops up to a scale of 300: the reference samples curves finely
    // and its exact area compares every pair of edges.
    if (pair.kind == 6) pair.scale = std::min(pair.scale, 300.0);
    pair.scale = std::min(pair.scale, max_scale);
    const double dx = -uniform(rng, 0, 40) * pair.scale, dy = -uniform(rng, 0, 40) * pair.scale;
    for (Operand& o : pair.operand) o.rings = floated(transformed(o.rings, pair.scale, dx, dy));
    return pair;
}

// A new calculator holding the operand's loops (Bezier loops through their
// points where marked).
inline SHAPE_SET_CAL* calculatorOf(const Pair& pair, int which) {
    const Operand& o = pair.operand[which];
    auto* list = new LOOP_LIST;
    for (std::size_t i = 0; i < o.rings.size(); ++i) {
        const Ring& r = o.rings[i];
        if (o.curve[i]) {
            std::vector<FLOAT_POINT> pts;
            for (const P& p : r) pts.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
            list->addLoop(new LOOP(pts.data(), static_cast<std::int32_t>(pts.size())));
            continue;
        }
        auto* loop = new LOOP;
        for (std::size_t k = 0, n = r.size(); k < n; ++k)
            loop->addAShapeElmt(FLOAT_POINT(static_cast<float>(r[k].x), static_cast<float>(r[k].y)),
                                FLOAT_POINT(static_cast<float>(r[(k + 1) % n].x), static_cast<float>(r[(k + 1) % n].y)));
        loop->update(TRUE);
        list->addLoop(loop);
    }
    return new SHAPE_SET_CAL(&list);
}

inline std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

inline bool write(const Pair& pair, const std::string& path, const std::string& comment) {
    std::ofstream out(path);
    if (!out) return false;
    std::istringstream lines(comment);
    for (std::string line; std::getline(lines, line);) out << "# " << line << "\n";
    out << "kind " << kindName(pair.kind) << "\nscale " << hex(pair.scale) << "\n";
    for (int s = 0; s < 2; ++s) {
        out << "set " << s << "\n";
        const Operand& o = pair.operand[s];
        for (std::size_t i = 0; i < o.rings.size(); ++i) {
            out << "loop " << (o.curve[i] ? "curve " : "polygon ") << o.rings[i].size() << "\n";
            for (const P& p : o.rings[i]) out << hex(p.x) << " " << hex(p.y) << "\n";
        }
    }
    return static_cast<bool>(out);
}

// False when the file cannot be read or is not in the form above.
inline bool read(const std::string& path, Pair* pair) {
    std::ifstream in(path);
    if (!in) return false;
    *pair = Pair{};
    int set = -1;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "kind") {
            std::string k;
            words >> k;
            for (int i = 0; i < KINDS; ++i)
                if (k == kindName(i)) pair->kind = i;
        } else if (word == "scale") {
            std::string v;
            words >> v;
            pair->scale = std::strtod(v.c_str(), nullptr);
        } else if (word == "set") {
            words >> set;
            if (set < 0 || set > 1) return false;
        } else if (word == "loop") {
            std::string form;
            std::size_t n = 0;
            words >> form >> n;
            if (set < 0 || n > 1000000) return false;
            Ring r;
            for (std::size_t k = 0; k < n; ++k) {
                std::string x, y;
                if (!(in >> x >> y)) return false;
                r.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr)});
            }
            pair->operand[set].add(std::move(r), form == "curve");
        }
    }
    return pair->scale > 0;
}

// ----- Checking a pair

inline SHAPE_SET_CAL* run(SHAPE_SET_CAL& a, SHAPE_SET_CAL& b, Op op) {
    return op == Op::UNION ? a.plus(&b) : op == Op::DIFFERENCE ? a.minus(&b) : a * b;
}

struct Digest {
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

inline bool same(const Set& x, const Set& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].size() != y[i].size()) return false;
        for (std::size_t k = 0; k < x[i].size(); ++k)
            if (x[i][k].x != y[i][k].x || x[i][k].y != y[i][k].y) return false;
    }
    return true;
}

inline bool apartBoxes(SHAPE_SET_CAL& a, SHAPE_SET_CAL& b) {
    const FLOAT_BBOX& box_a = a._updateBBox();
    const FLOAT_BBOX& box_b = b._updateBBox();
    return box_a.left > box_b.right || box_b.left > box_a.right || box_a.top > box_b.bottom || box_b.top > box_a.bottom;
}

// Checks one pair: each operation against the reference raster (on fresh
// calculators, which must come back unchanged), then A + A, A - A, A * A on
// a copy and |A + B| + |A * B| = |A| + |B|; the reasons of a failure go to
// *why, the results into the digest when given.
inline bool check(const Pair& pair, std::string* why, Digest* digest = nullptr) {
    bool ok = true;
    for (Op op : {Op::UNION, Op::DIFFERENCE, Op::OVERLAP}) {
        std::unique_ptr<SHAPE_SET_CAL> ca(calculatorOf(pair, 0)), cb(calculatorOf(pair, 1));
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
        if (digest) digest->add(got);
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
    std::unique_ptr<SHAPE_SET_CAL> ca(calculatorOf(pair, 0)), cb(calculatorOf(pair, 1)),
        ca2(calculatorOf(pair, 0));
    const Set a = referenceOf(ca.get()), b = referenceOf(cb.get());
    std::unique_ptr<SHAPE_SET_CAL> u(ca->plus(cb.get())), x(*ca * *cb);
    std::unique_ptr<SHAPE_SET_CAL> aa(ca->plus(ca2.get())), ad(ca->minus(ca2.get())), ax(*ca * *ca2);
    if (statusFailed()) {
        clearError();
        *why += "identities: the engine reported a failure; ";
        return false;
    }
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    for (const Set* s : {&a, &b})
        for (const Ring& r : *s)
            for (const P& p : r) {
                lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
                lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
            }
    // The absolute tolerance up to an extent of 16,384, scaled above.
    const double extent = lo_x <= hi_x ? std::max(hi_x - lo_x, hi_y - lo_y) : 0.0;
    const double tol = 0.05 * (perimeter(a) + perimeter(b)) * std::max(1.0, extent / 16384.0);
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

}  // namespace loop_fixture
