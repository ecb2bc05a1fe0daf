// The area effects typed again as plain loops over a whole picture, for the
// tests to compare the effects' pixels with: the 3 x 3 integer passes over
// the whole area (edges repeated), the vector road's integer sums (zeros
// outside the picture), the float sums of the 5 x 5 passes, the integer
// kernel of a float kernel, the premultiplied steps and the neighbourhood
// filters of an opaque picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace area_reference {

using Bytes = std::vector<std::uint8_t>;

// A picture of w x h pixels of b bytes, rows top first.
struct Picture {
    std::int32_t w = 0, h = 0, b = 0;
    Bytes px;

    std::int32_t at(std::int32_t x, std::int32_t y, std::int32_t k) const {
        return px[(static_cast<std::size_t>(y) * w + x) * b + k];
    }
    // Outside the picture: the nearest edge pixel.
    std::int32_t repeated(std::int32_t x, std::int32_t y, std::int32_t k) const {
        return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), k);
    }
    // Outside the picture: 0.
    std::int32_t zeroed(std::int32_t x, std::int32_t y, std::int32_t k) const {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : at(x, y, k);
    }
};

// Colours of pixels whose alpha is neither 0 nor 255 divided by it.
inline Picture unpremultiplied(Picture p) {
    for (std::size_t i = 0; i < p.px.size(); i += static_cast<std::size_t>(p.b)) {
        const int a = p.px[i];
        if (a == 0 || a == 255) continue;
        for (int k = 1; k < p.b; ++k) {
            const float scaled = static_cast<float>(p.px[i + k]) * (255.0f / static_cast<float>(a)) + 0.5f;
            p.px[i + k] = static_cast<std::uint8_t>(std::min(static_cast<int>(scaled), 255));
        }
    }
    return p;
}

// Colours of pixels whose alpha is not 255 multiplied by it, held to it.
inline Bytes premultiplied(Bytes px, int b) {
    for (std::size_t i = 0; i < px.size(); i += static_cast<std::size_t>(b)) {
        const int a = px[i];
        if (a == 255) continue;
        const float g = static_cast<float>(a) * (1.0f / 255.0f);
        for (int k = 1; k < b; ++k) {
            const int v = static_cast<int>(static_cast<float>(px[i + k]) * g + 0.5f);
            px[i + k] = static_cast<std::uint8_t>(std::min(a, v));
        }
    }
    return px;
}

// The 3 x 3 blur of the whole-area road, every byte alike, at a scale
// factor.
inline Bytes blur3x3(const Picture& p, int mode, int scale) {
    Bytes out(p.px.size());
    const int d = static_cast<int>(std::log2(static_cast<double>(scale)) + 3.0);
    const float k = std::log(static_cast<float>(scale)) + 1.0f;
    const float e = 0.13f / k, f = 0.08f / k;
    const auto a_of = [&](int i) { return static_cast<std::int32_t>(static_cast<float>(i) * f * 1048576.0f); };
    const auto b_of = [&](int i) { return static_cast<std::int32_t>(static_cast<float>(i) * e * 1048576.0f); };
    const std::int32_t c1 = (1 << 20) - 4 * a_of(1) - 4 * b_of(1);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < p.b; ++c) {
                const auto v = [&](int dx, int dy) { return p.repeated(x + dx, y + dy, c); };
                const int edges = v(0, -1) + v(-1, 0) + v(1, 0) + v(0, 1);
                std::int32_t r = 0;
                if (mode == 1) {
                    r = (v(0, 0) * ((1 << d) - 4) + edges) >> d;
                } else {
                    const int corners = v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1);
                    r = (a_of(corners) + v(0, 0) * c1 + b_of(edges)) >> 20;
                }
                out[(static_cast<std::size_t>(y) * p.w + x) * p.b + c] = static_cast<std::uint8_t>(r);
            }
    return out;
}

// The 3 x 3 sharpen of the whole-area road, every byte alike.
inline Bytes sharpen3x3(const Picture& p, int mode) {
    Bytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < p.b; ++c) {
                const auto v = [&](int dx, int dy) { return p.repeated(x + dx, y + dy, c); };
                int around = v(0, -1) + v(-1, 0) + v(1, 0) + v(0, 1);
                if (mode != 1) around += v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1);
                const int r = (mode == 1 ? 2 : 3) * v(0, 0) - (around >> 2);
                out[(static_cast<std::size_t>(y) * p.w + x) * p.b + c] =
                    static_cast<std::uint8_t>(r < 1 ? 0 : r > 254 ? 255 : r);
            }
    return out;
}

// The integer weights of float weights (each divided by their sum first
// when it passes 1.001).
inline std::vector<std::int32_t> integerKernel(std::vector<float> weights) {
    float sum = 0.0f;
    for (float w : weights) sum += w;
    if (sum > 1.001f)
        for (float& w : weights) w /= sum;
    std::vector<std::int32_t> out;
    for (float w : weights) out.push_back(static_cast<std::int32_t>(w * 65536.0f + 0.5f));
    return out;
}

// A kernel of kw x kh weights with its hotspot.
struct Kernel {
    std::int32_t kw = 3, kh = 3, hx = 1, hy = 1;
};

// The vector road: integer sums over zeros outside the picture; alpha
// (byte 0) held to 0..255, colours to 0..alpha; with border_filter FALSE a
// pixel within the hotspot's reach of an edge keeps its own bytes.
inline Bytes vectorRoad(const Picture& p, const std::vector<std::int32_t>& weights, const Kernel& k,
                        bool border_filter) {
    Bytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            const bool near_edge = x < k.hx || x > p.w - 1 - k.hx || y < k.hy || y > p.h - 1 - k.hy;
            if (!border_filter && near_edge) {
                for (int c = 0; c < p.b; ++c) o[c] = static_cast<std::uint8_t>(p.at(x, y, c));
                continue;
            }
            std::int32_t sums[8] = {};
            for (int r = 0; r < k.kh; ++r)
                for (int col = 0; col < k.kw; ++col)
                    for (int c = 0; c < p.b; ++c)
                        sums[c] += p.zeroed(x + col - k.hx, y + r - k.hy, c) * weights[r * k.kw + col];
            const int alpha = sums[0] < 0 ? 0 : std::min(sums[0] >> 16, 255);
            o[0] = static_cast<std::uint8_t>(alpha);
            for (int c = 1; c < p.b; ++c) o[c] = static_cast<std::uint8_t>(sums[c] < 0 ? 0 : std::min(sums[c] >> 16, alpha));
        }
    return out;
}

// The 5 x 5 whole-area road: each colour the float sum (extended precision)
// truncated into 0..255 and held to the pixel's own alpha, which stays; a
// one-byte pixel filtered as its colour. Edges repeated.
inline Bytes floatWholeArea(const Picture& p, const std::vector<float>& weights, const Kernel& k) {
    Bytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            const int first = p.b == 1 ? 0 : 1;
            if (p.b > 1) o[0] = static_cast<std::uint8_t>(p.at(x, y, 0));
            for (int c = first; c < p.b; ++c) {
                long double sum = 0.0L;
                for (int r = 0; r < k.kh; ++r)
                    for (int col = 0; col < k.kw; ++col)
                        sum += static_cast<long double>(p.repeated(x + col - k.hx, y + r - k.hy, c)) *
                               weights[r * k.kw + col];
                int v = sum < 0.0L ? 0 : sum > 255.0L ? 255 : static_cast<int>(sum);
                if (p.b > 1) v = std::min(v, static_cast<int>(o[0]));
                o[c] = static_cast<std::uint8_t>(v);
            }
        }
    return out;
}

// A 5 x 5 kernel from its centre, inner ring and outer ring weights.
inline std::vector<float> ringKernel(float centre, float inner, float outer) {
    std::vector<float> out(25);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const int ring = std::max(std::abs(r - 2), std::abs(c - 2));
            out[static_cast<std::size_t>(r * 5 + c)] = ring == 0 ? centre : ring == 1 ? inner : outer;
        }
    return out;
}

// A 3 x 3 kernel from its corner, edge and centre weights.
inline std::vector<float> squareKernel(float corner, float edge, float centre) {
    return {corner, edge, corner, edge, centre, edge, corner, edge, corner};
}

// The neighbourhood filters of an opaque picture over the whole area:
// each byte the largest ("maximum"), the smallest ("minimum"), the lower
// middle at n / 2 - 1 of the n sorted values ("median") or the truncated
// mean ("average") of the side x side neighbourhood, whose hotspot is at
// (side / 2, side / 2); edges extended by copying.
inline Bytes neighbourhood(const std::string& filter, const Picture& p, std::int32_t side) {
    Bytes out(p.px.size());
    const std::int32_t hot = side / 2;
    std::vector<int> values;
    for (std::int32_t y = 0; y < p.h; ++y)
        for (std::int32_t x = 0; x < p.w; ++x)
            for (std::int32_t k = 0; k < p.b; ++k) {
                values.clear();
                for (std::int32_t dy = 0; dy < side; ++dy)
                    for (std::int32_t dx = 0; dx < side; ++dx) values.push_back(p.repeated(x - hot + dx, y - hot + dy, k));
                std::sort(values.begin(), values.end());
                const std::size_t n = values.size();
                int v = 0;
                if (filter == "maximum") v = values[n - 1];
                if (filter == "minimum") v = values[0];
                if (filter == "median") v = values[n / 2 - 1];
                if (filter == "average") {
                    long sum = 0;
                    for (int e : values) sum += e;
                    v = static_cast<int>(sum / static_cast<long>(n));
                }
                out[(static_cast<std::size_t>(y) * p.w + x) * p.b + k] = static_cast<std::uint8_t>(v);
            }
    return out;
}

// ----- The gaussian blur and the unsharp mask

// The gaussian's kept weights w0 .. w(m-1) of a radius at a scale factor,
// in single precision: sigma = radius / s^0.8; n = trunc(3 sigma + 1.9999)
// candidates f x e^(-(i / sigma)^2 / 2), f = 1 / (sqrt(2 pi) sigma); each
// side weight divided by the total until the first below 1/1020; the
// centre divided; the kept ones divided again by their own total when some
// were dropped. A radius that is not positive keeps the centre alone.
inline std::vector<float> gaussianWeights(float radius, int scale) {
    const float sigma = radius / std::pow(static_cast<float>(scale), 0.8f);
    if (!(sigma > 0.0f)) return {1.0f};
    const int n = static_cast<int>(3.0f * sigma + 1.0f + 0.9999f);
    std::vector<float> w(static_cast<std::size_t>(n));
    const float f = 1.0f / (std::sqrt(6.2831852f) * sigma);
    w[0] = f;
    for (int i = 1; i < n; ++i) w[i] = f * std::exp(-((static_cast<float>(i) / sigma) * (static_cast<float>(i) / sigma)) / 2.0f);
    float side = 0.0f;
    for (int i = 1; i < n; ++i) side += w[i];
    const float total = w[0] + 2.0f * side;
    int m = n;
    for (int j = 1; j < n; ++j) {
        w[j] /= total;
        if (w[j] < 0.0009803922f) {
            m = j;
            break;
        }
    }
    w[0] /= total;
    w.resize(static_cast<std::size_t>(m));
    if (m < n) {
        float kept = 0.0f;
        for (int j = 1; j < m; ++j) kept += w[j];
        const float again = w[0] + 2.0f * kept;
        for (float& x : w) x /= again;
    }
    if (m == 1) w[0] = 1.0f;
    return w;
}

// The quarter-unit products of each kept weight for v = 0 .. 255,
// trunc(4 v w + 0.5), after the guard that keeps the sum at 255 of the
// centre and twice the sides below 1024 (taken from the farthest sides at
// 255, the changed ones made linear: trunc(v x p(255) x (1/255))).
inline std::vector<std::vector<std::int32_t>> gaussianProducts(const std::vector<float>& w) {
    std::vector<std::vector<std::int32_t>> p(w.size(), std::vector<std::int32_t>(256));
    for (std::size_t k = 0; k < w.size(); ++k)
        for (int v = 0; v < 256; ++v) p[k][v] = static_cast<std::int32_t>(4.0f * static_cast<float>(v) * w[k] + 0.5f);
    std::int32_t u = p[0][255];
    for (std::size_t k = 1; k < w.size(); ++k) u += 2 * p[k][255];
    if (u < 1024) return p;
    auto left = static_cast<std::int32_t>(static_cast<float>(u - 1022) * 0.5f);
    for (std::size_t k = w.size() - 1; k >= 1 && left > 0; --k) {
        const std::int32_t taken = std::min(left, p[k][255]);
        p[k][255] -= taken;
        left -= taken;
        for (int v = 1; v < 255; ++v)
            p[k][v] = static_cast<std::int32_t>(static_cast<float>(v) * static_cast<float>(p[k][255]) * (1.0f / 255.0f));
    }
    return p;
}

// The separable gaussian over a whole picture, every byte alike: first down
// the columns, then along the rows of that result, each value the sum of
// the products over -n .. n shifted right by 2, the edges repeated; an
// alpha (byte 0 of pixels of two bytes or more) equal to what 255 all
// round gives raised to 255 in each phase. A kernel of one weight leaves
// the picture as it is.
inline Bytes gaussianBlur(const Picture& p, float radius, int scale) {
    const std::vector<float> w = gaussianWeights(radius, scale);
    if (w.size() < 2) return p.px;
    const auto products = gaussianProducts(w);
    const int n = static_cast<int>(w.size()) - 1;
    std::int32_t opaque = products[0][255];
    for (int k = 1; k <= n; ++k) opaque += 2 * products[static_cast<std::size_t>(k)][255];
    opaque >>= 2;
    const auto phase = [&](std::int32_t sum, int c) {
        const std::int32_t v = sum >> 2;
        return static_cast<std::uint8_t>(c == 0 && p.b > 1 && v == opaque ? 255 : v);
    };
    Picture down{p.w, p.h, p.b, Bytes(p.px.size())};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < p.b; ++c) {
                std::int32_t sum = 0;
                for (int k = -n; k <= n; ++k) sum += products[std::abs(k)][p.repeated(x, y + k, c)];
                down.px[(static_cast<std::size_t>(y) * p.w + x) * p.b + c] = phase(sum, c);
            }
    Bytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < p.b; ++c) {
                std::int32_t sum = 0;
                for (int k = -n; k <= n; ++k) sum += products[std::abs(k)][down.repeated(x + k, y, c)];
                out[(static_cast<std::size_t>(y) * p.w + x) * p.b + c] = phase(sum, c);
            }
    return out;
}

// The unsharp mask's correction of a difference d (-255 .. 255): with k =
// sharpness / 100 and m = k x 10^(-threshold / 255), trunc(m |d| + 0.5)
// with d's sign when |d| x k passes the threshold, else 0.
inline std::int32_t usmCorrection(float threshold, float sharpness, int d) {
    const float k = sharpness * 0.01f;
    const long double m = static_cast<long double>(k) *
                          static_cast<long double>(std::pow(10.0, static_cast<double>(threshold * (-1.0f / 255.0f))));
    const int i = std::abs(d);
    if (!(static_cast<long double>(i) * k > threshold)) return 0;
    const auto e = static_cast<std::int32_t>(m * i + 0.5L);
    return d < 0 ? -e : e;
}

// The unsharp mask of a picture with alpha first: the gaussian of the
// radius, then per pixel and byte in order v = o + correction(o - b), 0 at
// or below 0, else held to the new alpha (for the alpha: the blurred alpha).
inline Bytes unsharpMask(const Picture& p, float threshold, float sharpness, float radius) {
    const Bytes blurred = gaussianBlur(p, radius, 1);
    Bytes out = blurred;
    for (std::size_t at = 0; at < out.size(); at += static_cast<std::size_t>(p.b))
        for (int i = 0; i < p.b; ++i) {
            const int o = p.px[at + i], b = blurred[at + i];
            const int v = o + usmCorrection(threshold, sharpness, o - b);
            out[at + i] = static_cast<std::uint8_t>(v <= 0 ? 0 : std::min(v, p.b == 1 ? 255 : int{out[at]}));
        }
    return out;
}

}  // namespace area_reference
