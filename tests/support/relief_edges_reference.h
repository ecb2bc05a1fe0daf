// Emboss and Enhance Edges typed again as plain loops over a whole picture,
// for the tests to compare the effects' pixels with: the relief between the
// two samples the light's angle places (raw bytes, edges repeated or zeros
// outside the picture), the weighted Laplacian of the whole-area road in
// extended precision, and the compass and two-axis methods of the vector
// road.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/pixels/color/color_convert.h"
#include "support/area_reference.h"

namespace relief_reference {

using EmBytes = std::vector<std::uint8_t>;
using EeBytes = std::vector<std::uint8_t>;
using EePicture = area_reference::Picture;

struct EmParams {
    int angle = 135, depth = 2, intensity = 100, style = 0;
};

// The samples typed again: (column, row) of the forward and the backward
// sample in the k x k neighbourhood.
struct EmSamples {
    int fx, fy, bx, by;
};

inline EmSamples emSamplesOf(int angle, int k) {
    const float theta = static_cast<float>(angle) * 3.14159265358979f / 180.0f;
    const float s = std::sin(theta), c = std::cos(theta);
    int l = static_cast<int>(std::ceil(static_cast<float>(k) * std::fabs(s)));
    int o = static_cast<int>(std::ceil(static_cast<float>(k) * std::fabs(c)));
    if (l == 0) l = 1;
    if (o == 0) o = 1;
    const int u = (k - l + 1) / 2, v = (k - o + 1) / 2;
    return {c > 0 ? v + o - 1 : v, s > 0 ? u : u + l - 1, c > 0 ? v : v + o - 1, s > 0 ? u + l - 1 : u};
}

// The relief typed again over a whole picture of raw bytes (nothing taken
// off or put back), the samples read with the picture's edges repeated
// (the whole-area road) or as zeros outside it (the vector road).
inline EmBytes emReference(const area_reference::Picture& p, const EmParams& q, const std::uint8_t* base, bool zeroed) {
    const int k = q.depth + 1, hot = k / 2;
    const EmSamples s = emSamplesOf(q.angle, k);
    EmBytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const auto sample = [&](int dx, int dy, int c) {
                return zeroed ? p.zeroed(x - hot + dx, y - hot + dy, c) : p.repeated(x - hot + dx, y - hot + dy, c);
            };
            const int a = p.at(x, y, 0);
            int values[8] = {a};
            for (int i = 1; i < p.b; ++i) {
                const std::int64_t d = sample(s.fx, s.fy, i) - sample(s.bx, s.by, i);
                const int relief = static_cast<int>((d * q.intensity * 655 + 32750) >> 16);
                values[i] = std::clamp(base[i] + relief, 0, a);
            }
            if (p.b == 4 && q.style == 1) {
                const int grey = static_cast<int>((0.11 * values[3] + 0.59 * values[2]) + 0.3 * values[1]);
                values[1] = values[2] = values[3] = grey;
            } else if (p.b == 4 && q.style == 2) {
                const std::uint8_t m[4] = {255, static_cast<std::uint8_t>(p.at(x, y, 1)),
                                           static_cast<std::uint8_t>(p.at(x, y, 2)),
                                           static_cast<std::uint8_t>(p.at(x, y, 3))};
                const std::uint8_t r[4] = {255, static_cast<std::uint8_t>(values[1]), static_cast<std::uint8_t>(values[2]),
                                           static_cast<std::uint8_t>(values[3])};
                std::uint8_t mh[4] = {}, rh[4] = {}, back[4] = {};
                rgba8ToHsva8(m, mh);
                rgba8ToHsva8(r, rh);
                rh[1] = mh[1];
                rh[2] = mh[2];
                hsva8ToRgba8(rh, back);
                for (int i = 1; i < 4; ++i) values[i] = back[i];
            }
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            const float f = static_cast<float>(a) * 0.003921569f;
            o[0] = static_cast<std::uint8_t>(a);
            for (int i = 1; i < p.b; ++i) o[i] = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(values[i]) * f));
        }
    return out;
}

// The stored parameters of the edge effect, in body order.
struct EeParams {
    std::int32_t edge_fill = 0;
    std::int32_t base_fill = 0;
    std::int32_t method = 3;
    std::int32_t threshold = 10;
    std::int32_t min_step = 8;
    std::int32_t max_step = 60;
    std::int32_t strength = 6;
};

// The whole-area road typed again: the picture un-premultiplied, each
// pixel's Laplacian in extended precision from the tables of single-
// precision floats, edges repeated, then premultiplied again.
inline EeBytes eeLaplaceReference(const EePicture& source) {
    const EePicture p = source.b > 1 ? area_reference::unpremultiplied(source) : source;
    float diagonal[256], centre[256];
    for (int v = 0; v < 256; ++v) {
        diagonal[v] = static_cast<float>(static_cast<long double>(v) / std::sqrt(2.0L));
        centre[v] = static_cast<float>(static_cast<long double>(v) * ((1.0L / std::sqrt(2.0L) + 1.0L) * 4.0L));
    }
    EeBytes out = p.px;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const auto at = [&](int dx, int dy, int k) { return p.repeated(x + dx, y + dy, k); };
            const int a = at(0, 0, 0);
            if (a == 0 || p.b < 2) continue;
            float d[8] = {};
            long double sigma = 0.0L;
            for (int k = 1; k < p.b; ++k) {
                const long double sum = static_cast<long double>(centre[at(0, 0, k)]) -
                                        (at(0, -1, k) + at(-1, 0, k) + at(1, 0, k) + at(0, 1, k)) -
                                        (static_cast<long double>(diagonal[at(-1, -1, k)]) + diagonal[at(1, -1, k)] +
                                         diagonal[at(-1, 1, k)] + diagonal[at(1, 1, k)]);
                d[k] = static_cast<float>(sum);
                sigma += std::fabs(static_cast<long double>(d[k]));
            }
            if (!(sigma > 500.0L)) continue;
            for (int k = 1; k < p.b; ++k) {
                const int c = at(0, 0, k);
                const long double q = static_cast<long double>(d[k]) / (static_cast<long double>(256 - c) * 0.1f);
                const int v = c + static_cast<int>(q);
                out[(static_cast<std::size_t>(y) * p.w + x) * p.b + k] = static_cast<std::uint8_t>(std::clamp(v, 0, a));
            }
        }
    return p.b > 1 ? area_reference::premultiplied(out, p.b) : out;
}

inline long eeBase(const EeParams& q, long c) {
    return q.base_fill == 1 ? 127 : q.base_fill == 2 ? 0 : q.base_fill == 3 ? 255 : c;
}
inline bool eeDiffer(long x, long y) { return (x < 0) != (y < 0); }

// One pixel of the vector road typed again: h the nine pixels NW .. SE,
// row by row; out the result (channel 0 the alpha).
inline void eeVectorPixel(const EeParams& q0, const std::vector<const std::uint8_t*>& h, int b, std::uint8_t* out) {
    EeParams q = q0;
    if (q.threshold < 1) q.threshold = 1;
    long acc[8] = {};
    int edges = 0;
    if (q.method == 3) {
        for (int c = 0; c < b; ++c) {
            const long nw = h[0][c], n = h[1][c], ne = h[2][c], w = h[3][c], cc = h[4][c], e = h[5][c],
                       sw = h[6][c], s = h[7][c], se = h[8][c];
            const long L = nw + w + sw - ne - e - se;
            long x = nw - ne;
            if (eeDiffer(x, L)) x = 0;
            x = x * (w - e);
            if (x < 0) x = 0;
            x = x * (sw - se);
            if (eeDiffer(x, L)) x = 0;
            long r = std::labs(L) > q.threshold ? std::labs(q.strength * x / (L * L)) : 0;
            const long T = nw + n + ne - sw - s - se;
            long y = ne - se;
            if (eeDiffer(y, T)) y = 0;
            y = y * (nw - sw);
            if (y < 0) y = 0;
            y = y * (n - s);
            if (eeDiffer(y, T)) y = 0;
            if (std::labs(T) > q.threshold) r += std::labs(q.strength * y / (T * T));
            long v = eeBase(q, cc);
            if (r >= q.min_step) {
                r = std::min<long>(r, q.max_step);
                v = 8 * cc < nw + n + ne + w + e + sw + s + se ? v - r : v + r;
                v = std::clamp(v, 0L, 255L);
                ++edges;
            }
            acc[c] = v;
        }
        for (int c = 1; c < b; ++c) acc[c] = acc[c] * acc[0] / 255;
    } else {
        acc[0] = h[4][0];
        // Positive trio, opposite trio (indices into h).
        const int trio[4][6] = {{0, 3, 6, 2, 5, 8}, {3, 6, 7, 1, 2, 5}, {6, 7, 8, 0, 1, 2}, {7, 8, 5, 3, 0, 1}};
        for (int c = 1; c < b; ++c) {
            long g = 0;
            int best = 0;
            for (int d = 0; d < 4; ++d) {
                const long gd = h[trio[d][0]][c] + h[trio[d][1]][c] + h[trio[d][2]][c] - h[trio[d][3]][c] -
                                h[trio[d][4]][c] - h[trio[d][5]][c];
                if (d == 0 || std::labs(gd) > std::labs(g)) {
                    g = gd;
                    best = d;
                }
            }
            const int* t = trio[best];
            const long A = h[t[0]][c], B = h[t[1]][c], C = h[t[2]][c], D = h[t[3]][c], E = h[t[4]][c], F = h[t[5]][c];
            long v = eeBase(q, h[4][c]);
            bool stepped = false;
            long u = 0;
            if (std::labs(g) >= q.threshold) {
                if (q.method == 1) {
                    if (!eeDiffer(A - D, g) && (B - E) * (A - D) >= 0 && !eeDiffer((C - F) * (B - E) * (A - D), g)) {
                        u = q.strength * (A - D) * (B - E) * (C - F) / (g * g);
                        stepped = true;
                    }
                } else if (((A - D) + (C - F)) * (B - E) >= 0) {
                    u = q.strength * ((A - D) + (C - F)) * (B - E) / (6 * g);
                    stepped = true;
                }
            }
            if (stepped) {
                const long tt = 3 * h[4][c] - (D + E + F), half = g >> 1;
                if (u > 0 && u >= q.min_step) {
                    u = std::min<long>(u, q.max_step);
                    v = tt >= half ? v + u : v - u;
                    ++edges;
                } else if (u <= 0 && u <= -q.min_step) {
                    u = std::max<long>(u, -q.max_step);
                    v = tt <= half ? v + u : v - u;
                    ++edges;
                }
            }
            acc[c] = v * acc[0] / 255;
        }
    }
    if (q.edge_fill != 0 && edges != 0)
        for (int c = 1; c < b; ++c) acc[c] = q.edge_fill == 1 ? 127 : q.edge_fill == 3 ? 255 : 0;
    for (int c = 0; c < b; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(acc[c], 0L, 255L));
}

// The vector road over an opaque picture typed again: pixels one pixel from
// its edges keep their source; other methods than 1, 2, 3 keep every pixel.
inline EeBytes eeVectorReference(const EePicture& p, const EeParams& q) {
    EeBytes out = p.px;
    if (q.method < 1 || q.method > 3) return out;
    for (int y = 1; y + 1 < p.h; ++y)
        for (int x = 1; x + 1 < p.w; ++x) {
            std::vector<const std::uint8_t*> h;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) h.push_back(&p.px[(static_cast<std::size_t>(y + dy) * p.w + x + dx) * p.b]);
            eeVectorPixel(q, h, p.b, &out[(static_cast<std::size_t>(y) * p.w + x) * p.b]);
        }
    return out;
}

}  // namespace relief_reference
