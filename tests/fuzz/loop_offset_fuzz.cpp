// Arbitrary bytes as one loop set and two widths given to the offsets of
// its loops and to the border band of the shape set calculator. Byte 0
// gives the scale (a power of two from 1/16 to 2^15, so that coordinates
// reach past the range the calculator accepts), bytes 1 and 2 the inner and
// outer widths (signed, in quarters of the scale), then each loop is a count
// byte (3 to 18 points) and that many pairs of signed 16-bit coordinates,
// little-endian. Every offset must either refuse with an error on the stack
// and answer nothing, or answer loops of three or more elements; the band
// the same; the loops offset come back unchanged.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "fuzz_support.h"

namespace {

using Ring = std::vector<FLOAT_POINT>;

struct INPUT {
    float inner = 0.0f, outer = 0.0f;
    std::vector<Ring> rings;
};

INPUT parse(const std::uint8_t* data, std::size_t size) {
    INPUT in;
    if (size < 3) return in;
    const float scale = std::ldexp(1.0f, static_cast<int>(data[0] % 20) - 4);
    in.inner = static_cast<float>(static_cast<std::int8_t>(data[1])) * scale / 4.0f;
    in.outer = static_cast<float>(static_cast<std::int8_t>(data[2])) * scale / 4.0f;
    std::size_t at = 3;
    while (at < size && in.rings.size() < 8) {
        const int count = data[at++];
        Ring ring;
        for (int k = 0; k < 3 + count % 16 && at + 4 <= size; ++k, at += 4) {
            const auto x = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
            const auto y = static_cast<std::int16_t>(data[at + 2] | (data[at + 3] << 8));
            ring.emplace_back(x * scale, y * scale);
        }
        if (ring.size() >= 3) in.rings.push_back(ring);
    }
    return in;
}

// A loop of straight elements through the ring's points; null when an
// element is refused.
LOOP* loopOf(const Ring& ring) {
    auto loop = std::make_unique<LOOP>();
    for (std::size_t i = 0; i < ring.size() && !statusFailed(); ++i)
        loop->addAShapeElmt(ring[i], ring[(i + 1) % ring.size()]);
    if (statusFailed()) {
        clearError();
        return nullptr;
    }
    return loop.release();
}

std::vector<float> coordinatesOf(LOOP* loop) {
    std::vector<float> out;
    for (std::int32_t e = 0; e < loop->viewNumOfElmts(); ++e) {
        const FLOAT_POINT p = loop->viewElmtAt(e)->viewStartPt();
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

// Every loop of a result has three elements or more.
void checkLoops(LOOP_LIST* list) {
    if (!list) return;
    for (std::int32_t i = 0; i < list->viewNumLoops(); ++i)
        if (list->viewLoopAt(i)->viewNumOfElmts() < 3) __builtin_trap();
}

void offset(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    const INPUT in = parse(data, size);
    auto* list = new LOOP_LIST;
    for (const Ring& ring : in.rings) {
        std::unique_ptr<LOOP> loop(loopOf(ring));
        if (!loop) continue;
        const std::vector<float> before = coordinatesOf(loop.get());
        for (const float width : {in.inner, in.outer}) {
            LOOP_LIST* offsets = nullptr;
            loop->expandDuplicateIntoALoopList(width, &offsets);
            std::unique_ptr<LOOP_LIST> owned(offsets);
            if (statusFailed()) {
                if (offsets) __builtin_trap();  // a failure answers nothing
                clearError();
                continue;
            }
            checkLoops(offsets);
            if (coordinatesOf(loop.get()) != before) __builtin_trap();
        }
        list->addLoop(loop.release());
    }
    SHAPE_SET_CAL cal(&list);
    if (statusFailed()) clearError();  // a set without loops
    SHAPE_SET_CAL* band = nullptr;
    cal.viewBorderShapeSetCal(&band, in.inner, in.outer);
    std::unique_ptr<SHAPE_SET_CAL> owned(band);
    if (statusFailed()) {
        if (band) __builtin_trap();
        clearError();
        return;
    }
    if (band) checkLoops(band->viewLoops());
}

void add(std::vector<std::uint8_t>& bytes, int x, int y) {
    bytes.push_back(static_cast<std::uint8_t>(x & 0xff));
    bytes.push_back(static_cast<std::uint8_t>((x >> 8) & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(y & 0xff));
    bytes.push_back(static_cast<std::uint8_t>((y >> 8) & 0xff));
}

std::string input(int scale_byte, int inner, int outer, const std::vector<std::vector<std::pair<int, int>>>& rings) {
    std::string bytes{static_cast<char>(scale_byte), static_cast<char>(inner), static_cast<char>(outer)};
    std::vector<std::uint8_t> b;
    for (const auto& ring : rings) {
        b.push_back(static_cast<std::uint8_t>(ring.size() - 3 + 16));
        for (auto [x, y] : ring) add(b, x, y);
    }
    bytes.append(b.begin(), b.end());
    return bytes;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    // Scale byte 4 is 1, 14 is 1024, 19 is 2^15; widths in quarters.
    fuzz::writeSeed(dir, "square_band", input(4, -4, 8, {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}}));
    fuzz::writeSeed(dir, "bow_tie", input(4, -2, 2, {{{0, 0}, {20, 20}, {20, 0}, {0, 20}}}));
    fuzz::writeSeed(dir, "sharp_spike", input(4, 0, 12, {{{0, 0}, {100, 2}, {0, 4}, {-10, 2}}}));
    fuzz::writeSeed(dir, "square_with_island",
                    input(4, -8, 4, {{{0, 0}, {60, 0}, {60, 60}, {0, 60}}, {{20, 20}, {40, 20}, {40, 40}, {20, 40}}}));
    fuzz::writeSeed(dir, "zigzag",
                    input(4, -6, 6, {{{0, 0}, {10, 30}, {20, 0}, {30, 30}, {40, 0}, {50, 30}, {50, -10}, {0, -10}}}));
    fuzz::writeSeed(dir, "beyond_range", input(19, -1, 1, {{{0, 0}, {32000, 0}, {32000, 900}}}));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    offset(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
