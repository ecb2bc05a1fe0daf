// Arbitrary bytes as two loop sets given to the union, difference and
// overlap of the shape set calculator. The first byte gives the scale (a
// power of two from 1/16 to 2^15, so that coordinates reach past the range
// the calculator accepts), then each loop is a count byte (3 to 18 points)
// and that many pairs of signed 16-bit coordinates, little-endian; a zero
// count byte ends the first set. Every operation must either refuse with an
// error on the stack or answer loops of three or more vertices; the operands
// must come back unchanged.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "fuzz_support.h"

namespace {

using Set = std::vector<std::vector<FLOAT_POINT>>;

void parse(const std::uint8_t* data, std::size_t size, Set sets[2]) {
    if (size == 0) return;
    const float scale = std::ldexp(1.0f, static_cast<int>(data[0] % 20) - 4);
    std::size_t at = 1;
    int set = 0;
    while (at < size && set < 2) {
        const int count = data[at++];
        if (count == 0) {
            ++set;
            continue;
        }
        std::vector<FLOAT_POINT> ring;
        for (int k = 0; k < 3 + count % 16 && at + 4 <= size; ++k, at += 4) {
            const auto x = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
            const auto y = static_cast<std::int16_t>(data[at + 2] | (data[at + 3] << 8));
            ring.emplace_back(x * scale, y * scale);
        }
        if (ring.size() >= 3) sets[set].push_back(ring);
    }
}

// The loops of the set; a loop an element of which is refused is left out.
SHAPE_SET_CAL* calculatorOf(const Set& set) {
    auto* list = new LOOP_LIST;
    for (const auto& ring : set) {
        auto loop = std::make_unique<LOOP>();
        for (std::size_t i = 0; i < ring.size() && !statusFailed(); ++i)
            loop->addAShapeElmt(ring[i], ring[(i + 1) % ring.size()]);
        if (statusFailed()) {
            clearError();
            continue;
        }
        list->addLoop(loop.release());
    }
    auto* cal = new SHAPE_SET_CAL(&list);
    if (statusFailed()) clearError();  // a set without loops
    return cal;
}

std::vector<float> coordinatesOf(SHAPE_SET_CAL* cal) {
    std::vector<float> out;
    if (!cal->viewLoops()) return out;
    for (std::int32_t i = 0; i < cal->viewLoops()->viewNumLoops(); ++i) {
        LOOP* loop = cal->viewLoops()->viewLoopAt(i);
        for (std::int32_t e = 0; e < loop->viewNumOfElmts(); ++e) {
            const FLOAT_POINT p = loop->viewElmtAt(e)->viewStartPt();
            out.push_back(p.x);
            out.push_back(p.y);
        }
    }
    return out;
}

void combine(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    Set sets[2];
    parse(data, size, sets);
    std::unique_ptr<SHAPE_SET_CAL> a(calculatorOf(sets[0])), b(calculatorOf(sets[1]));
    const std::vector<float> before_a = coordinatesOf(a.get()), before_b = coordinatesOf(b.get());
    for (int op = 0; op < 3; ++op) {
        std::unique_ptr<SHAPE_SET_CAL> r(op == 0 ? a->plus(b.get()) : op == 1 ? a->minus(b.get()) : *a * *b);
        if (statusFailed()) {
            if (r) __builtin_trap();  // a failure answers nothing
            clearError();
            continue;
        }
        if (r && r->viewLoops())
            for (std::int32_t i = 0; i < r->viewLoops()->viewNumLoops(); ++i)
                if (r->viewLoops()->viewLoopAt(i)->viewNumOfVertices() < 3) __builtin_trap();
        if (coordinatesOf(a.get()) != before_a || coordinatesOf(b.get()) != before_b) __builtin_trap();
    }
}

void add(std::vector<std::uint8_t>& bytes, int x, int y) {
    bytes.push_back(static_cast<std::uint8_t>(x & 0xff));
    bytes.push_back(static_cast<std::uint8_t>((x >> 8) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(y & 0xff));
    bytes.push_back(static_cast<std::uint8_t>((y >> 8) & 0xff));
}

std::vector<std::uint8_t> twoRings(int scale_byte, std::vector<std::pair<int, int>> a, std::vector<std::pair<int, int>> b) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(scale_byte)};
    bytes.push_back(static_cast<std::uint8_t>(a.size() - 3 + 16));  // never 0
    for (auto [x, y] : a) add(bytes, x, y);
    bytes.push_back(0);
    bytes.push_back(static_cast<std::uint8_t>(b.size() - 3 + 16));
    for (auto [x, y] : b) add(bytes, x, y);
    return bytes;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    auto text = [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); };
    // Scale byte 4 is 1, 14 is 1024, 19 is 2^15.
    fuzz::writeSeed(dir, "overlapping_squares", text(twoRings(4, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{10, 10}, {30, 10}, {30, 30}, {10, 30}})));
    fuzz::writeSeed(dir, "shared_edge", text(twoRings(4, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{20, 5}, {30, 5}, {30, 15}, {20, 15}})));
    fuzz::writeSeed(dir, "bow_tie", text(twoRings(4, {{0, 0}, {20, 20}, {20, 0}, {0, 20}}, {{5, 2}, {15, 2}, {15, 12}, {5, 12}})));
    fuzz::writeSeed(dir, "beyond_range", text(twoRings(19, {{0, 0}, {32000, 0}, {32000, 900}}, {{10, 10}, {30, 10}, {30, 30}})));
    fuzz::writeSeed(dir, "large_scale", text(twoRings(14, {{-300, -300}, {300, -200}, {0, 400}}, {{-200, 0}, {200, 0}, {0, -300}})));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    combine(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
