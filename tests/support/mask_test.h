// Masks for the tests of PIX_MAP: built from pictures drawn in text ('#' set,
// anything else clear) or from a grid of booleans, read back as a grid over a
// box, and the plain per-pixel references the word-wide operations are
// checked against (four-connected flood, square dilation, plus erosion,
// contour, city-block distance).
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "engine/geometry/base/geometry_state.h"
#include "engine/geometry/masks/pix_map.h"
#include "support/session_test.h"

// A grid of pixels over a box (row-major, 0 or 1).
struct MaskGrid {
    BBOX box;  // inclusive
    std::vector<std::uint8_t> bits;

    MaskGrid() = default;
    explicit MaskGrid(const BBOX& b) : box(b), bits(static_cast<std::size_t>(b.viewWidth()) * b.viewHeight(), 0) {}
    bool inside(std::int32_t x, std::int32_t y) const {
        return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    }
    std::uint8_t& at(std::int32_t x, std::int32_t y) {
        return bits[static_cast<std::size_t>(y - box.top) * box.viewWidth() + (x - box.left)];
    }
    std::uint8_t get(std::int32_t x, std::int32_t y) const {
        return inside(x, y) ? bits[static_cast<std::size_t>(y - box.top) * box.viewWidth() + (x - box.left)] : 0;
    }
    std::int64_t count() const {
        std::int64_t n = 0;
        for (std::uint8_t b : bits) n += b;
        return n;
    }
    // The tight box of the set pixels (empty when none).
    BBOX tightBox() const {
        BBOX t;
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x)
                if (get(x, y)) t.expandToInclude(BBOX(y, x, x, y));
        return t;
    }
    bool operator==(const MaskGrid& o) const { return box == o.box && bits == o.bits; }

    // A picture: row strings from (x0, y0), '#' set.
    static MaskGrid fromPicture(const std::vector<std::string>& rows, std::int32_t x0, std::int32_t y0) {
        std::int32_t width = 0;
        for (const std::string& r : rows) width = std::max<std::int32_t>(width, static_cast<std::int32_t>(r.size()));
        MaskGrid g(BBOX(y0, x0, x0 + width - 1, y0 + static_cast<std::int32_t>(rows.size()) - 1));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (rows[r][c] == '#') g.at(x0 + static_cast<std::int32_t>(c), y0 + static_cast<std::int32_t>(r)) = 1;
        return g;
    }
    // The grid as text rows ('#' set, '.' clear), for readable failures.
    std::string text() const {
        std::string out;
        for (std::int32_t y = box.top; y <= box.bottom; ++y) {
            for (std::int32_t x = box.left; x <= box.right; ++x) out += get(x, y) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    // Random noise with the given density, fixed seed.
    static MaskGrid noise(const BBOX& b, double density, std::uint32_t seed) {
        MaskGrid g(b);
        std::mt19937 rng(seed);
        std::bernoulli_distribution on(density);
        for (std::uint8_t& v : g.bits) v = on(rng) ? 1 : 0;
        return g;
    }
};

// The mask's pixels over a box (pixels outside the rows clear; set pixels
// outside the box are ignored).
inline MaskGrid gridOf(PIX_MAP* mask, const BBOX& box) {
    MaskGrid g(box);
    const BBOX rb = mask->viewRowBBox();
    PIX_MAP::forEachRun(mask->viewRows(), [&](std::int32_t r, std::int32_t start, std::int32_t length) {
        for (std::int32_t c = start; c < start + length; ++c)
            if (g.inside(rb.left + c, rb.top + r)) g.at(rb.left + c, rb.top + r) = 1;
    });
    return g;
}

// Sets the grid's pixels into the mask: rows built for the grid's tight box
// under the margin rule, bbox exact.
inline void setMask(PIX_MAP* mask, const MaskGrid& g) {
    const BBOX tight = g.tightBox();
    if (tight.isEmpty()) {
        mask->_setRows(nullptr, BBOX(), BBOX(), TRUE);
        return;
    }
    const BBOX row_box = PIX_MAP::rowBBoxFor(tight);
    BIT_ROW_ARRAY* rows = PIX_MAP::newRows(PIX_MAP::wordsFor(tight), tight.viewHeight(), nullptr, "setMask");
    if (!rows) return;
    for (std::int32_t y = tight.top; y <= tight.bottom; ++y) {
        PERS_BIT_ARRAY* row = rows->viewRow(static_cast<std::uint32_t>(y - row_box.top));
        for (std::int32_t x = tight.left; x <= tight.right; ++x)
            if (g.get(x, y)) row->setBit(x - row_box.left);
    }
    mask->_setRows(rows, row_box, tight, TRUE);
}

// ----- References, pixel by pixel

// Even-odd test of the point against the polygon (crossing number).
inline bool insidePolygon(const std::vector<FLOAT_POINT>& p, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double xi = p[i].x, yi = p[i].y, xj = p[j].x, yj = p[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// The polygon rasterised at pixel centres over the box.
inline MaskGrid rasterised(const std::vector<FLOAT_POINT>& p, const BBOX& box) {
    MaskGrid g(box);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) g.at(x, y) = insidePolygon(p, x + 0.5, y + 0.5) ? 1 : 0;
    return g;
}

// A breadth-first walk over four-neighbours: take(from, to) is asked for
// every neighbour of every queued pixel and answers whether to queue it.
template <class TAKE>
void walkFourNeighbours(std::deque<std::pair<std::int32_t, std::int32_t>>& queue, TAKE take) {
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        for (int k = 0; k < 4; ++k)
            if (take(x, y, x + dx[k], y + dy[k])) queue.emplace_back(x + dx[k], y + dy[k]);
    }
}

// The four-connected component of the seed pixels through accepted pixels
// (the seeds themselves are kept whatever accept says).
inline MaskGrid floodReference(const MaskGrid& seed, const MaskGrid& accept) {
    MaskGrid out(accept.box);
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;
    for (std::int32_t y = seed.box.top; y <= seed.box.bottom; ++y)
        for (std::int32_t x = seed.box.left; x <= seed.box.right; ++x)
            if (seed.get(x, y) && out.inside(x, y)) {
                out.at(x, y) = 1;
                queue.emplace_back(x, y);
            }
    walkFourNeighbours(queue, [&](std::int32_t, std::int32_t, std::int32_t nx, std::int32_t ny) {
        if (!out.inside(nx, ny) || out.get(nx, ny) || !accept.get(nx, ny)) return false;
        out.at(nx, ny) = 1;
        return true;
    });
    return out;
}

// The city-block distance of every pixel of the box to the nearest clear
// pixel (clear pixels 0).
inline std::vector<int> distanceReference(const MaskGrid& g, const BBOX& box) {
    std::vector<int> d(static_cast<std::size_t>(box.viewWidth()) * box.viewHeight(), -1);
    auto idx = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y - box.top) * box.viewWidth() + (x - box.left);
    };
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x)
            if (!g.get(x, y)) {
                d[idx(x, y)] = 0;
                queue.emplace_back(x, y);
            }
    const MaskGrid area(box);
    walkFourNeighbours(queue, [&](std::int32_t x, std::int32_t y, std::int32_t nx, std::int32_t ny) {
        if (!area.inside(nx, ny) || d[idx(nx, ny)] >= 0) return false;
        d[idx(nx, ny)] = d[idx(x, y)] + 1;
        return true;
    });
    return d;
}

// Dilation by a (2n + 1)^2 square, over the given box.
inline MaskGrid dilateReference(const MaskGrid& g, std::int32_t n, const BBOX& box) {
    MaskGrid out(box);
    for (std::int32_t y = box.top; y <= box.bottom; ++y)
        for (std::int32_t x = box.left; x <= box.right; ++x) {
            bool any = false;
            for (std::int32_t v = -n; v <= n && !any; ++v)
                for (std::int32_t u = -n; u <= n && !any; ++u) any = g.get(x + u, y + v) != 0;
            out.at(x, y) = any ? 1 : 0;
        }
    return out;
}

// Set pixels with a clear four-neighbour.
inline MaskGrid contourReference(const MaskGrid& g) {
    MaskGrid out(g.box);
    for (std::int32_t y = g.box.top; y <= g.box.bottom; ++y)
        for (std::int32_t x = g.box.left; x <= g.box.right; ++x)
            out.at(x, y) = g.get(x, y) && (!g.get(x - 1, y) || !g.get(x + 1, y) || !g.get(x, y - 1) || !g.get(x, y + 1));
    return out;
}

// One plus-shaped erosion: the contour removed.
inline MaskGrid erodeReference(const MaskGrid& g) {
    MaskGrid c = contourReference(g), out = g;
    for (std::size_t i = 0; i < out.bits.size(); ++i) out.bits[i] = g.bits[i] && !c.bits[i];
    return out;
}

// A session and a geometry state without a host, for masks.
class MaskTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        geometryState().reset();
    }
    void TearDown() override {
        geometryState().reset();
        SessionScratchTest::TearDown();
    }
    PIX_MAP* newMask(const MaskGrid& g) {
        auto* mask = new PIX_MAP(nullptr);
        setMask(mask, g);
        return mask;
    }
};
