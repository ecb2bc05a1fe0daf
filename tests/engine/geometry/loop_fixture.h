// Random operand pairs for the loop booleans, shared by the property suite,
// the soak in bench/soak and the kept failures: one pair per seed from one of
// the generators of loop_raster.h (the seed picks the generator, the scale
// between 0.5 and 20,000 and a shift to negative coordinates), polygon loops
// and Bezier loops (closed curves through their points), and a text form in
// which failures are kept as fixtures (tests/engine/geometry/fixtures/
// shape_booleans/): coordinates as hexadecimal floats, exact.
//
//   # any comment
//   kind <name>
//   scale <hex>
//   set 0 | set 1
//   loop polygon|curve <n>
//   <x hex> <y hex>      (n lines)
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loop_raster.h"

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
inline Pair generate(std::uint32_t seed, int kind = -1) {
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

}  // namespace loop_fixture
