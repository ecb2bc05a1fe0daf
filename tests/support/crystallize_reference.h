// Crystallize typed again as plain loops over a picture in memory, for the
// tests to compare the effect's pixels with: the staggered lattice with its
// jitter drawn from the generator, the strip of triangles between two rows,
// each triangle drawn into a byte mask of two cells each way, the mask
// cleared outside the box, and the triangle's pixels set to the mean of
// each of their bytes. The bands are done in place (a band read, changed
// under its triangles and written back whole is the picture changed in
// place).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace crystal_reference {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::int32_t w = 0, h = 0, b = 0;
    Bytes px;
};

struct Box {
    std::int32_t top = 0, left = 0, right = -1, bottom = -1;
};

struct Outcome {
    Bytes px;                  // the picture afterwards
    std::vector<bool> reached;  // the pixels some triangle covered
    std::uint32_t state = 0;   // the generator afterwards
    bool overran = false;      // a strip asked a row past its last point
    bool outside_mask = false;  // a triangle left its 2C x 2C mask
    std::int32_t flat = 0;     // triangles whose vertices share one y
};

struct Pt {
    std::int32_t x = 0, y = 0;
};

// The pass over the box (inside the picture) at scale 1 with the cell and
// randomness as stored, the generator starting at state. With a coverage
// (one byte a pixel, as a lens's region covers the picture) each pixel's
// mean e is blended over its value v as a picture writes a band back
// through a region: trunc(e c R + (255 - c) v R), R the single-precision
// reciprocal of 255, in double precision; later bands read what was
// written.
inline Outcome crystallize(const Picture& in, Box box, std::int32_t cell, std::int32_t randomness,
                           std::uint32_t state, const std::vector<std::uint8_t>* coverage = nullptr) {
    Outcome out;
    out.px = in.px;
    out.reached.assign(static_cast<std::size_t>(in.w) * in.h, false);
    const std::int32_t C = std::max(cell, 3);
    const float R = static_cast<float>(C) * 0.866f;
    const std::int32_t r = std::clamp(randomness, 0, 100);
    const std::int32_t jx = r * C, jy = r * C * 866 / 1000;
    std::uint32_t s = state;
    auto draw = [&s]() { return s = s * 1664525u + 1013904223u; };
    auto jitter = [&](std::int32_t v, std::int32_t j) {
        const std::int32_t whole = j / 100, rest = j % 100;
        if (draw() % 100u < static_cast<std::uint32_t>(rest)) {
            return static_cast<std::int32_t>(draw() % static_cast<std::uint32_t>(whole + 1)) + v - whole / 2;
        }
        if (whole != 0) return static_cast<std::int32_t>(draw() % static_cast<std::uint32_t>(whole)) + v - whole / 2;
        return v;
    };
    std::vector<Pt> previous, current;
    std::int32_t counter = 0;
    float next_y = static_cast<float>(box.top) - R * 0.5f;
    auto makeRow = [&]() {
        if (static_cast<float>(box.bottom) + R < next_y) return false;
        previous = current;
        current.clear();
        ++counter;
        std::int32_t x = counter % 2 == 0 ? box.left : box.left - C / 2;
        const auto y = static_cast<std::int32_t>(next_y + 0.5f);
        current.push_back({x, y});
        while (true) {
            x += C;
            if (x >= box.right) break;
            const std::int32_t px = jitter(x, jx);
            const std::int32_t py = jitter(y, jy);
            current.push_back({px, py});
        }
        current.push_back({x, y});
        next_y += R;
        return true;
    };
    const std::int32_t side = 2 * C;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(side) * side);
    makeRow();
    while (makeRow()) {
        std::size_t i = 0, j = 0;
        while (!(i + 1 >= previous.size() && j + 1 >= current.size())) {
            Pt v[3] = {previous[i], current[j], {}};
            const bool take_previous = i != j ? j >= i : counter % 2 == 0;
            if (take_previous) {
                if (i + 1 >= previous.size()) {
                    out.overran = true;
                    break;
                }
                v[2] = previous[++i];
            } else {
                if (j + 1 >= current.size()) {
                    out.overran = true;
                    break;
                }
                v[2] = current[++j];
            }
            if (v[0].y > v[2].y) std::swap(v[0], v[2]);
            if (v[0].y > v[1].y) std::swap(v[0], v[1]);
            if (v[1].y > v[2].y) std::swap(v[1], v[2]);
            const std::int32_t top = v[0].y, bottom = v[2].y;
            const std::int32_t left = std::min(std::min(v[0].x, v[1].x), v[2].x);
            const std::int32_t right = std::max(std::max(v[0].x, v[1].x), v[2].x);
            std::fill(mask.begin(), mask.end(), 0);
            if (top == bottom) {
                ++out.flat;
                continue;
            }
            auto setCells = [&](std::int32_t row, float l, float rt) {
                for (std::int32_t c = static_cast<std::int32_t>(l); c < static_cast<std::int32_t>(rt); ++c) {
                    if (row < 0 || row >= side || c < 0 || c >= side) {
                        out.outside_mask = true;
                        continue;
                    }
                    ++mask[static_cast<std::size_t>(row) * side + c];
                }
            };
            const std::int32_t ax = v[0].x - left, bx = v[1].x - left, cx = v[2].x - left;
            const std::int32_t by = v[1].y - top, cy = v[2].y - top;
            const float slope = static_cast<float>(cx - ax) / static_cast<float>(cy);
            const bool long_on_right = static_cast<float>(ax) + slope * static_cast<float>(by) > static_cast<float>(bx);
            float le = 0.0f, re = 0.0f, ls = 0.0f, rs = 0.0f;
            std::int32_t row = 0;
            if (by > 0) {
                const float upper = static_cast<float>(bx - ax) / static_cast<float>(by);
                le = re = static_cast<float>(ax);
                ls = long_on_right ? upper : slope;
                rs = long_on_right ? slope : upper;
                for (; row < by; ++row) {
                    setCells(row, le, re);
                    le += ls;
                    re += rs;
                }
            } else {
                le = static_cast<float>(std::min(ax, bx));
                re = static_cast<float>(std::max(ax, bx));
                ls = long_on_right ? 0.0f : slope;
                rs = long_on_right ? slope : 0.0f;
            }
            if (cy > by) {
                const float lower = static_cast<float>(cx - bx) / static_cast<float>(cy - by);
                if (long_on_right) {
                    ls = lower;
                } else {
                    rs = lower;
                }
                for (row = by; row < cy; ++row) {
                    setCells(row, le, re);
                    le += ls;
                    re += rs;
                }
            }
            // Cells of pixels outside the box (or the picture) are cleared.
            for (std::int32_t yy = 0; yy < side; ++yy)
                for (std::int32_t xx = 0; xx < side; ++xx) {
                    const std::int32_t px = left + xx, py = top + yy;
                    if (py < box.top || py > box.bottom || px < box.left || px > box.right || px < 0 || py < 0 ||
                        px >= in.w || py >= in.h)
                        mask[static_cast<std::size_t>(yy) * side + xx] = 0;
                }
            std::uint32_t sums[8] = {};
            std::uint32_t count = 0;
            for (std::int32_t y = top; y < bottom; ++y)
                for (std::int32_t x = left; x < right; ++x) {
                    const std::int32_t my = y - top, mx = x - left;
                    if (my >= side || mx >= side || mask[static_cast<std::size_t>(my) * side + mx] == 0) continue;
                    const std::uint8_t* p = &out.px[(static_cast<std::size_t>(y) * in.w + x) * in.b];
                    for (std::int32_t k = 0; k < in.b; ++k) sums[k] += p[k];
                    ++count;
                }
            if (count == 0) continue;
            for (std::int32_t y = top; y < bottom; ++y)
                for (std::int32_t x = left; x < right; ++x) {
                    const std::int32_t my = y - top, mx = x - left;
                    if (my >= side || mx >= side || mask[static_cast<std::size_t>(my) * side + mx] == 0) continue;
                    const unsigned c = coverage ? (*coverage)[static_cast<std::size_t>(y) * in.w + x] : 255u;
                    std::uint8_t* p = &out.px[(static_cast<std::size_t>(y) * in.w + x) * in.b];
                    for (std::int32_t k = 0; k < in.b; ++k) {
                        const unsigned e = sums[k] / count;
                        if (c == 255) {
                            p[k] = static_cast<std::uint8_t>(e);
                            continue;
                        }
                        const double r = static_cast<float>(1.0 / 255.0);
                        p[k] = static_cast<std::uint8_t>(static_cast<std::int64_t>(
                            static_cast<double>(e * c) * r + static_cast<double>((255 - c) * p[k]) * r));
                    }
                    out.reached[static_cast<std::size_t>(y) * in.w + x] = true;
                }
        }
    }
    out.state = s;
    return out;
}

}  // namespace crystal_reference
