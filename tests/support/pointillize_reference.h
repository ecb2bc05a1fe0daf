// Pointillize typed again for the tests, straight from its rules but laid
// out on one canvas in picture coordinates instead of carried strips: the
// tiles of tw x th from the box's corner (one more row and column), each
// dot tile drawing its centres from the generator, every centre of the tile
// painting its disc cut against the centres less than d - 1 away (its own
// tile's, and the carried ones: the tile to the left's in its last d - 1
// columns, the tile above's in its last d - 1 rows), the background laid
// where the tile first touches the canvas, and each tile's output area
// (shifted by h up and left) written back inside the box grown by h above
// and to the left.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace pointillize_reference {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::int32_t w = 0, h = 0;
    std::int32_t bytes = 4;
    bool alpha = true;
    Bytes px;
};

struct Box {
    std::int32_t top, left, right, bottom;
};

struct Settings {
    std::int32_t point_size = 3;
    std::int32_t density = 100;
    float variance = 10.0f;
    std::uint8_t background[5] = {255, 255, 0, 0, 0};  // one pixel of the picture's type
    std::int32_t tile_w = 32, tile_h = 32;
};

struct Outcome {
    Bytes px;
    std::uint32_t state = 0;
    std::int64_t dots_painted = 0;
};

class Run {
public:
    Run(const Picture& picture, Box box, const Settings& s, std::uint32_t state)
        : p_(picture), box_(box), s_(s), state_(state) {}

    Outcome go() {
        d_ = std::max(static_cast<std::int32_t>(static_cast<float>(s_.point_size) + 0.5f), 1);
        m_ = d_ - 1;
        hh_ = d_ / 2;
        makeDisc();
        const std::int32_t tw = s_.tile_w, th = s_.tile_h;
        const std::int32_t rt = (box_.bottom - box_.top) / th + 2, ct = (box_.right - box_.left) / tw + 2;
        const std::uint32_t n = ((static_cast<std::uint32_t>(tw * th) * static_cast<std::uint32_t>(s_.density)) / 100) /
                                static_cast<std::uint32_t>(area_);
        // The canvas spans the box grown by a tile and a dot on every side.
        cx0_ = box_.left - d_;
        cy0_ = box_.top - d_;
        cw_ = ct * tw + 2 * d_ + 2;
        ch_ = rt * th + 2 * d_ + 2;
        canvas_.assign(static_cast<std::size_t>(cw_) * ch_ * p_.bytes, 0);
        Outcome out;
        Bytes result = p_.px;
        std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> centres;  // (a, b) -> (y, x) picture
        for (std::int32_t a = 0; a < rt; ++a) {
            for (std::int32_t b = 0; b < ct; ++b) {
                const std::int32_t top = box_.top + a * th, left = box_.left + b * tw;
                const bool dots = a < rt - 1 && b < ct - 1;
                if (dots) {
                    // The background where this tile first touches the canvas.
                    for (std::int32_t y = top - hh_ + (a > 0 ? m_ : 0); y < top - hh_ + th + m_; ++y)
                        for (std::int32_t x = left - hh_ + (b > 0 ? m_ : 0); x < left - hh_ + tw + m_; ++x) {
                            const std::uint8_t* src = source(x, y);
                            std::uint8_t* q = canvas(x, y);
                            if (!p_.alpha) {
                                q[0] = s_.background[0];
                                continue;
                            }
                            if (src[0] == 0) continue;
                            q[0] = src[0];
                            for (int k = 1; k < p_.bytes; ++k) q[k] = std::min(s_.background[k], src[0]);
                        }
                    std::vector<std::pair<int, int>>& own = centres[{a, b}];
                    for (std::uint32_t i = 0; i < n; ++i) {
                        const std::uint32_t r = next() % static_cast<std::uint32_t>(tw * th - 1);
                        own.emplace_back(top + static_cast<std::int32_t>(r) / tw, left + static_cast<std::int32_t>(r) % tw);
                    }
                    std::sort(own.begin(), own.end());
                    own.erase(std::unique(own.begin(), own.end()), own.end());
                    std::vector<std::pair<int, int>> near = own;
                    if (b > 0)
                        for (auto c : centres[{a, b - 1}])
                            if (c.second >= left - m_) near.push_back(c);
                    if (a > 0)
                        for (auto c : centres[{a - 1, b}])
                            if (c.first >= top - m_) near.push_back(c);
                    for (auto c : own) {
                        std::vector<std::uint8_t> work = disc_;
                        for (auto o : near)
                            if (o != c && std::abs(o.first - c.first) <= m_ - 1 && std::abs(o.second - c.second) <= m_ - 1)
                                cut(work, c, o);
                        paint(work, c, out);
                    }
                }
                // The output area, inside the box grown by h up and left.
                for (std::int32_t y = top - hh_; y < top - hh_ + th; ++y)
                    for (std::int32_t x = left - hh_; x < left - hh_ + tw; ++x) {
                        if (y < box_.top - hh_ || y > box_.bottom || x < box_.left - hh_ || x > box_.right) continue;
                        if (y < 0 || x < 0 || y >= p_.h || x >= p_.w) continue;
                        std::copy(canvas(x, y), canvas(x, y) + p_.bytes,
                                  result.begin() + (static_cast<std::ptrdiff_t>(y) * p_.w + x) * p_.bytes);
                    }
            }
        }
        out.px = result;
        out.state = state_;
        return out;
    }

private:
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    const std::uint8_t* source(std::int32_t x, std::int32_t y) const {
        static const std::uint8_t zero[5] = {};
        if (x < 0 || y < 0 || x >= p_.w || y >= p_.h) return zero;
        return p_.px.data() + (static_cast<std::size_t>(y) * p_.w + x) * p_.bytes;
    }
    std::uint8_t* canvas(std::int32_t x, std::int32_t y) {
        return canvas_.data() + (static_cast<std::size_t>(y - cy0_) * cw_ + (x - cx0_)) * p_.bytes;
    }
    void makeDisc() {
        disc_.assign(static_cast<std::size_t>(d_) * d_, 0);
        area_ = 0;
        const float r = d_ * 0.5f, r2 = r * r;
        for (std::int32_t j = 0; j < d_; ++j) {
            const auto g = static_cast<std::int32_t>(std::sqrt(r2 - (r - (j + 0.5)) * (r - (j + 0.5))) + 0.5);
            const std::int32_t lo = d_ % 2 ? d_ / 2 - g + 1 : d_ / 2 - g, hi = d_ / 2 + g - 1;
            for (std::int32_t x = std::max(lo, 0); x <= std::min(hi, d_ - 1); ++x) {
                disc_[static_cast<std::size_t>(j) * d_ + x] = 1;
                ++area_;
            }
        }
    }
    // The dot centred at c (row, column) cut against the centre o.
    void cut(std::vector<std::uint8_t>& work, std::pair<int, int> c, std::pair<int, int> o) const {
        const int dy = o.first - c.first, dx = o.second - c.second;
        // The other dot's box over this one's, in this one's coordinates.
        const int top = std::max(0, dy), bottom = std::min(d_ - 1, dy + d_ - 1);
        const int left = std::max(0, dx), right = std::min(d_ - 1, dx + d_ - 1);
        const auto off = [&](int row, int c0, int c1) {
            for (int col = c0; col <= c1; ++col)
                if (col >= 0 && col < d_) work[static_cast<std::size_t>(row) * d_ + col] = 0;
        };
        if (dy == 0 && dx < 0) {
            for (int row = top; row <= bottom; ++row) off(row, 0, static_cast<int>(right * 0.5) - 1);
        } else if (dy == 0) {
            for (int row = top; row <= bottom; ++row) off(row, right - static_cast<int>((right - left) * 0.5), right);
        } else if (dx == 0 && dy < 0) {
            for (int row = 0; row < static_cast<int>(bottom * 0.5); ++row) off(row, left, right);
        } else if (dx == 0) {
            for (int row = bottom - static_cast<int>((bottom - top) * 0.5); row <= bottom; ++row) off(row, left, right);
        } else {
            const int ox = dx + hh_, oy = dy + hh_;
            const float k = static_cast<float>(hh_ - ox) / static_cast<float>(oy - hh_);
            const float b0 = static_cast<float>(hh_ + oy) * 0.5f - static_cast<float>(hh_ + ox) * k * 0.5f;
            for (int row = top; row <= bottom; ++row) {
                const int col = static_cast<int>((static_cast<float>(row) - b0) / k);
                if (dx > 0) {
                    off(row, std::max(col, left), right);
                } else {
                    off(row, left, std::min(col, right) - 1);
                }
            }
        }
    }
    void paint(const std::vector<std::uint8_t>& work, std::pair<int, int> c, Outcome& out) {
        const int first = p_.alpha ? 1 : 0;
        std::int64_t sums[5] = {};
        std::int64_t n = 0;
        for (int r = 0; r < d_; ++r)
            for (int q = 0; q < d_; ++q) {
                if (!work[static_cast<std::size_t>(r) * d_ + q]) continue;
                const std::uint8_t* v = source(c.second - hh_ + q, c.first - hh_ + r);
                const int a = p_.alpha ? v[0] : 255;
                if (a == 0) continue;
                for (int k = first; k < p_.bytes; ++k) sums[k] += a == 255 ? v[k] : static_cast<int>(v[k] * 255.0 / a);
                ++n;
            }
        if (n == 0) return;
        ++out.dots_painted;
        const auto modulus = static_cast<std::uint32_t>(static_cast<double>(s_.variance) + 1.0);
        int mean[5] = {};
        for (int k = first; k < p_.bytes; ++k) {
            const std::int64_t base = sums[k] / n;
            const std::uint32_t q = next() % modulus;
            const std::int64_t v = q % 2 == 0 ? base + q : base - q;
            mean[k] = v <= 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
        }
        for (int r = 0; r < d_; ++r)
            for (int q = 0; q < d_; ++q) {
                if (!work[static_cast<std::size_t>(r) * d_ + q]) continue;
                std::uint8_t* o = canvas(c.second - hh_ + q, c.first - hh_ + r);
                const int a = p_.alpha ? o[0] : 255;
                for (int k = first; k < p_.bytes; ++k)
                    o[k] = a == 255 ? static_cast<std::uint8_t>(mean[k])
                                    : static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(mean[k]) *
                                                                                 static_cast<float>(a) * (1.0f / 255.0f)));
            }
    }

    Picture p_;
    Box box_;
    Settings s_;
    std::uint32_t state_;
    std::int32_t d_ = 1, m_ = 0, hh_ = 0, area_ = 1;
    std::vector<std::uint8_t> disc_;
    std::int32_t cx0_ = 0, cy0_ = 0, cw_ = 0, ch_ = 0;
    Bytes canvas_;
};

inline Outcome pointillize(const Picture& picture, Box box, const Settings& s, std::uint32_t state) {
    return Run(picture, box, s, state).go();
}

}  // namespace pointillize_reference
