// The pictures of bench_pictures.h.
#include "bench_pictures.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace benchpics {
namespace {

// Value noise: random values on a square lattice of the given period,
// smoothly interpolated between lattice points.
class Lattice {
public:
    Lattice(int period, std::mt19937& rng) : period_(period), cells_(W / period + 2) {
        // Two cells beyond W / period keep the x0 + 1 and r1 reads of addRow in bounds: with
        // period 8, x = 4095 gives x0 = 511 and reads 512 of 514 cells. The lattice is square,
        // sized from W alone, so H must not exceed W.
        values_.resize(std::size_t(cells_) * cells_);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // Values come from the caller's generator, so the order in which lattices are built
        // decides their contents.
        for (float& v : values_) v = u(rng);
    }
    // The row y of the field, added into out with the weight.
    void addRow(int y, float weight, float* out) const {
        const int y0 = y / period_;
        const float ty = smooth(float(y % period_) / float(period_));
        const float* r0 = &values_[std::size_t(y0) * cells_];
        const float* r1 = r0 + cells_;
        for (int x = 0; x < W; ++x) {
            const int x0 = x / period_;
            const float tx = smooth(float(x % period_) / float(period_));
            // Blends along x on the lattice rows above and below, then between the two along y.
            const float a = r0[x0] + (r0[x0 + 1] - r0[x0]) * tx;
            const float b = r1[x0] + (r1[x0 + 1] - r1[x0]) * tx;
            out[x] += weight * (a + (b - a) * ty);
        }
    }

private:
    // The slope is zero at t = 0 and t = 1, so neighbouring cells meet without a visible crease.
    static float smooth(float t) { return t * t * (3 - 2 * t); }
    int period_, cells_;
    std::vector<float> values_;
};

// Octaves from `largest` down to `smallest` px, each half the weight of the
// one before; the row comes out in [0, 1].
class Octaves {
public:
    Octaves(std::uint32_t seed, int largest, int smallest) {
        std::mt19937 rng(seed);
        float weight = 1, total = 0;
        // From 1024 down to 8 this makes eight layers. smallest must be at least 1, or p would
        // reach 0 and be used as a divisor.
        for (int p = largest; p >= smallest; p /= 2) {
            layers_.emplace_back(p, rng);
            weights_.push_back(weight);
            total += weight;
            weight /= 2;
        }
        // Dividing by the sum keeps the weighted total within [0, 1]: for 2048 down to 256 the sum
        // is 1.875, so the first layer weighs about 0.533.
        for (float& w : weights_) w /= total;
    }
    void row(int y, float* out) const {
        // addRow accumulates, so the row is cleared first; out must hold W floats.
        std::fill(out, out + W, 0.0f);
        for (std::size_t i = 0; i < layers_.size(); ++i) layers_[i].addRow(y, weights_[i], out);
    }

private:
    std::vector<Lattice> layers_;
    std::vector<float> weights_;
};

// Clamping comes before the narrowing to a byte, where an out-of-range value would wrap.
u8 clampByte(float x) { return u8(std::lround(std::clamp(x, 0.0f, 255.0f))); }
// Adding 127 rounds to the nearest level, and the result never exceeds a: c = 255 gives exactly a,
// and c = 200 with a = 128 gives 100.
u8 premultiply(int c, int a) { return u8((c * a + 127) / 255); }

// Smooth photograph-like colour: three fields spread over the byte range, a
// little grain; alpha from `alpha` (255 when null).
Picture photograph(std::uint32_t seed, const std::vector<u8>* alpha) {
    Picture p;
    p.argb.resize(PIXELS * 4);
    // Consecutive seeds are taken, seed to seed + 3 with the grain, so pictures meant to be
    // unrelated need base seeds at least four apart.
    const Octaves red(seed, 1024, 8), green(seed + 1, 1024, 8), blue(seed + 2, 1024, 8);
    std::mt19937 grain(seed + 3);
    std::vector<float> r(W), g(W), b(W);
    for (int y = 0; y < H; ++y) {
        red.row(y, r.data());
        green.row(y, g.data());
        blue.row(y, b.data());
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            const int a = alpha ? (*alpha)[i] : 255;
            // One draw per pixel whatever the alpha, so the same seed gives the same colours
            // before premultiplication with or without a cut-out.
            const std::uint32_t n = grain();
            auto channel = [&](float v, int shift) {
                // Each channel takes its own three bits of n, a grain of -3 to +4. The factor 560
                // stretches the contrast: v = 0.3 lands on 16 before grain, and values below about
                // 0.27 or above 0.73 saturate.
                return premultiply(clampByte(128 + (v - 0.5f) * 560 + float(int(n >> shift & 7) - 3)), a);
            };
            u8* o = &p.argb[i * 4];
            o[0] = u8(a);
            o[1] = channel(r[x], 0);
            o[2] = channel(g[x], 3);
            o[3] = channel(b[x], 6);
        }
    }
    return p;
}

// A cut-out: low-frequency noise against a threshold, with a soft band of
// about a dozen pixels where it crosses.
std::vector<u8> cutOut(std::uint32_t seed) {
    std::vector<u8> alpha(PIXELS);
    const Octaves shape(seed, 2048, 256);
    std::vector<float> n(W);
    for (int y = 0; y < H; ++y) {
        shape.row(y, n.data());
        // Noise of 0.49 maps to 0 and 0.51 to 255; everything outside that band is fully clear or
        // fully opaque.
        for (int x = 0; x < W; ++x) alpha[std::size_t(y) * W + x] = clampByte((n[x] - 0.5f) / 0.02f * 255 + 127.5f);
    }
    return alpha;
}

Picture uniformRandom(std::uint32_t seed) {
    Picture p;
    p.argb.resize(PIXELS * 4);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        const std::uint32_t r = rng(), a = r & 255;
        u8* o = &p.argb[i * 4];
        o[0] = u8(a);
        // Scaling by (a + 1) / 256 keeps the colour at or below alpha without a division: 255
        // becomes 127 at a = 127, and 255 at a = 255.
        o[1] = u8((r >> 8 & 255) * (a + 1) >> 8);
        o[2] = u8((r >> 16 & 255) * (a + 1) >> 8);
        o[3] = u8((r >> 24) * (a + 1) >> 8);
    }
    return p;
}

std::vector<u8> randomBytes(std::uint32_t seed) {
    std::vector<u8> bytes(PIXELS);
    std::mt19937 rng(seed);
    for (u8& b : bytes) b = u8(rng());
    return bytes;
}

// Copies between a picture and its pages, one page row at a time.
void betweenPages(u8* picture, u8* pages, int tile, int bytes_per_pixel, bool into_pages) {
    const std::size_t row = std::size_t(tile) * bytes_per_pixel;
    std::size_t at = 0;
    for (int ty = 0; ty < H / tile; ++ty) {
        for (int tx = 0; tx < W / tile; ++tx) {
            // at runs straight through the pages while place jumps about the picture. With tile
            // 128 and 4 bytes a pixel, pixel (130, 1) lies in the second page at 65536 + 512 + 8 =
            // 66056. The tile must divide W and H, or the right and bottom remainders are not
            // copied.
            for (int y = 0; y < tile; ++y, at += row) {
                u8* place = picture + ((std::size_t(ty) * tile + y) * W + std::size_t(tx) * tile) * bytes_per_pixel;
                if (into_pages) std::memcpy(pages + at, place, row);
                else std::memcpy(place, pages + at, row);
            }
        }
    }
}

std::mutex cacheLock;

const Picture& cached(int key, Picture (*make)()) {
    static std::map<int, std::unique_ptr<Picture>> cache;
    // Held while make runs, so a picture is built once even if two threads ask together. make must
    // not call cached itself, since the mutex is not recursive.
    const std::lock_guard<std::mutex> hold(cacheLock);
    // The key alone identifies a picture: a second maker under a used key would never run. The
    // returned reference stays valid because entries are never removed.
    auto& slot = cache[key];
    if (!slot) slot = std::make_unique<Picture>(make());
    return *slot;
}

}  // namespace

const Picture& sourcePicture(DataSet d) {
    switch (d) {
        case RANDOM: return cached(0, [] { return uniformRandom(1); });
        case LAYER: return cached(1, [] {
            const std::vector<u8> alpha = cutOut(7);
            return photograph(11, &alpha);
        });
        // Same seed as the layer's colour, so the two sets differ only through alpha.
        default: return cached(2, [] { return photograph(11, nullptr); });
    }
}

const Picture& destinationPicture(DataSet d) {
    if (d == RANDOM) return cached(3, [] { return uniformRandom(2); });
    return cached(4, [] { return photograph(21, nullptr); });
}

const std::vector<u8>& maskPicture(DataSet d) {
    // Kept as a picture's bytes: one byte a pixel, a quarter of its length.
    const Picture& p = d == RANDOM ? cached(5, [] { return Picture{randomBytes(13)}; })
                                   : cached(6, [] { return Picture{cutOut(17)}; });
    // This vector holds PIXELS bytes, so it must not go to code that reads four bytes a pixel,
    // such as alphaShares.
    return p.argb;
}

std::vector<u8> toCmyka(const Picture& p) {
    std::vector<u8> out(PIXELS * 5);
    for (std::size_t i = 0; i < PIXELS; ++i) {
        const u8* s = &p.argb[i * 4];
        // Premultiplied colour never exceeds alpha, so no ink is negative. A, R, G, B of 200, 150,
        // 100, 180 give inks 50, 100, 20 and k = 10, stored as 200, 40, 90, 10, 10.
        const int a = s[0], c = a - s[1], m = a - s[2], y = a - s[3];
        const int k = std::min(c, std::min(m, y)) / 2;
        u8* o = &out[i * 5];
        o[0] = u8(a);
        o[1] = u8(c - k);
        o[2] = u8(m - k);
        o[3] = u8(y - k);
        o[4] = u8(k);
    }
    return out;
}

std::vector<std::uint32_t> toWords(const std::vector<u8>& argb) {
    std::vector<std::uint32_t> out(argb.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const u8* s = &argb[i * 4];
        // The casts come before the shifts because a byte promotes to signed int, which an alpha
        // of 128 or more would overflow at 24 bits.
        out[i] = std::uint32_t(s[0]) << 24 | std::uint32_t(s[1]) << 16 | std::uint32_t(s[2]) << 8 | s[3];
    }
    return out;
}

AlphaShares alphaShares(const Picture& p) {
    std::size_t opaque = 0, clear = 0;
    for (std::size_t i = 0; i < PIXELS; ++i) {
        opaque += p.argb[i * 4] == 255;
        clear += p.argb[i * 4] == 0;
    }
    return {double(opaque) / PIXELS, double(clear) / PIXELS};
}

void toPages(const std::vector<u8>& picture, std::vector<u8>& pages, int tile, int bytes_per_pixel) {
    pages.resize(picture.size());
    // The cast is sound because into_pages = true only reads the picture; fromPages relies on the
    // same for its pages.
    betweenPages(const_cast<u8*>(picture.data()), pages.data(), tile, bytes_per_pixel, true);
}

void fromPages(const std::vector<u8>& pages, std::vector<u8>& picture, int tile, int bytes_per_pixel) {
    picture.resize(pages.size());
    betweenPages(picture.data(), const_cast<u8*>(pages.data()), tile, bytes_per_pixel, false);
}

Difference compare(const std::vector<u8>& ours, const std::vector<std::uint32_t>& theirs) {
    Difference d;
    // The length comes from theirs, so ours must hold at least four bytes for each word.
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const std::uint32_t w = theirs[i];
        const u8 t[4] = {u8(w >> 24), u8(w >> 16), u8(w >> 8), u8(w)};
        for (int c = 0; c < 4; ++c) {
            const int diff = std::abs(int(ours[i * 4 + c]) - int(t[c]));
            d.largest = std::max(d.largest, diff);
            d.over_one += diff > 1;
        }
    }
    return d;
}

void evictCaches() {
    static std::vector<u8> scratch(std::size_t(192) << 20);
    static u8 value = 0;
    // A new value each call makes every pass write changed bytes over the 192 MiB; ClobberMemory
    // then keeps the compiler from dropping the writes.
    std::memset(scratch.data(), ++value, scratch.size());
    benchmark::ClobberMemory();
}

std::vector<u8> toRgba(const std::vector<u8>& argb) {
    std::vector<u8> out(argb.size());
    for (std::size_t i = 0; i < argb.size(); i += 4) {
        // Only the order changes; the colours stay premultiplied. The length must be a multiple of
        // four.
        out[i] = argb[i + 1];
        out[i + 1] = argb[i + 2];
        out[i + 2] = argb[i + 3];
        out[i + 3] = argb[i];
    }
    return out;
}

void compareBytes(benchmark::State& state, const std::vector<u8>& ours, const u8* theirs, std::size_t n) {
    std::size_t differ = 0;
    int largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(int(ours[i]) - int(theirs[i]));
        differ += d != 0;
        largest = std::max(largest, d);
    }
    // n must be above zero for the share to be defined, and no larger than either buffer.
    state.counters["differ"] = double(differ) / double(n);
    state.counters["max_diff"] = largest;
}

}  // namespace benchpics
