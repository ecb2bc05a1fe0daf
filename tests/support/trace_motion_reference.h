// Trace Contours, Motion Blur and De-interlace typed again as plain loops
// over a whole picture (area_reference's Picture, rows top first), for the
// tests to compare the effects' pixels with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/area_reference.h"

namespace trace_motion_reference {

using Bytes = std::vector<std::uint8_t>;
using area_reference::Picture;

// Trace Contours over the whole area: colours un-premultiplied, edges
// repeated; a clear pixel keeps its bytes; for each colour a pixel strictly
// on its side of the level (above with trace_above 1, else below) with a
// non-clear neighbour strictly on the other side is contour, else
// background; the alpha premultiplied back.
inline Bytes traceContours(const Picture& picture, int level, bool above, bool cmyk) {
    const Picture p = area_reference::unpremultiplied(picture);
    const int background = cmyk ? 0 : 255, contour = cmyk ? 255 : 0;
    Bytes out(p.px.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* o = &out[(static_cast<std::size_t>(y) * p.w + x) * p.b];
            for (int c = 0; c < p.b; ++c) o[c] = static_cast<std::uint8_t>(p.at(x, y, c));
            if (p.b == 1 || p.at(x, y, 0) == 0) continue;
            for (int c = 1; c < p.b; ++c) {
                const int v = p.at(x, y, c);
                bool traced = false;
                if (above ? v > level : v < level)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            if ((dx == 0 && dy == 0) || p.repeated(x + dx, y + dy, 0) == 0) continue;
                            const int n = p.repeated(x + dx, y + dy, c);
                            if (above ? n < level : n > level) traced = true;
                        }
                o[c] = static_cast<std::uint8_t>(traced ? contour : background);
            }
        }
    return area_reference::premultiplied(out, p.b);
}

// A motion-blur kernel: width x height weights (row-major) and hotspot.
struct MotionKernel {
    int w = 0, h = 0, hx = 0, hy = 0;
    std::vector<float> weights;
};

// The defaults' kernel: the tent 1.5, 3.5, ..., 11.5, ..., 1.5 over its sum
// 66.5, hotspot (5, 0).
inline MotionKernel defaultMotionKernel() {
    MotionKernel k{11, 1, 5, 0, {}};
    const float tent[11] = {1.5f, 3.5f, 5.5f, 7.5f, 9.5f, 11.5f, 9.5f, 7.5f, 5.5f, 3.5f, 1.5f};
    for (float v : tent) k.weights.push_back(v / 66.5f);
    return k;
}

// The motion blur's whole-area pass: every byte (alpha too) the sum over
// the kernel's elements of trunc(v x weight x 65536) (exact in double
// precision), shifted right by 16, except an alpha whose sum is that of a
// neighbourhood of 255, which stays 255; edges repeated.
inline Bytes motionBlurWholeArea(const Picture& p, const MotionKernel& k) {
    Bytes out(p.px.size());
    // What a neighbourhood of 255 sums to: an alpha summing to it stays 255.
    std::int64_t opaque = 0;
    for (float w : k.weights)
        if (w != 0.0f) opaque += static_cast<std::int64_t>(255.0 * static_cast<double>(w) * 65536.0);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < p.b; ++c) {
                std::int64_t sum = 0;
                for (int r = 0; r < k.h; ++r)
                    for (int col = 0; col < k.w; ++col) {
                        const float w = k.weights[static_cast<std::size_t>(r * k.w + col)];
                        if (w == 0.0f) continue;
                        const int v = p.repeated(x + col - k.hx, y + r - k.hy, c);
                        sum += static_cast<std::int64_t>(static_cast<double>(v) * static_cast<double>(w) * 65536.0);
                    }
                out[(static_cast<std::size_t>(y) * p.w + x) * p.b + c] =
                    c == 0 && p.b > 1 && sum == opaque ? 255 : static_cast<std::uint8_t>(std::min<std::int64_t>(sum >> 16, 255));
            }
    return out;
}

// De-interlace of the rows top .. bottom and columns left .. right of a
// picture (the region inside it): duplication copies each pair's other row
// over the eliminated one; interpolation sets each eliminated row to the
// truncated byte mean of the rows above and below inside the region, or a
// copy of the one there is.
inline Bytes deInterlace(const Picture& p, int top, int left, int right, int bottom, bool interpolate, bool even) {
    Bytes out = p.px;
    const auto rowAt = [&](const Bytes& px, int y, int x) { return &px[(static_cast<std::size_t>(y) * p.w + x) * p.b]; };
    const std::size_t n = static_cast<std::size_t>(right - left + 1) * p.b;
    const int h = bottom - top + 1;
    for (int rel = even ? 1 : 0; rel < h; rel += 2) {
        const int y = top + rel;
        std::uint8_t* o = const_cast<std::uint8_t*>(rowAt(out, y, left));
        if (!interpolate) {
            if (!even && rel + 1 >= h) continue;
            const std::uint8_t* from = rowAt(p.px, even ? y - 1 : y + 1, left);
            std::copy(from, from + n, o);
            continue;
        }
        const bool up = rel > 0, down = rel + 1 < h;
        for (std::size_t i = 0; i < n; ++i) {
            if (up && down) {
                o[i] = static_cast<std::uint8_t>((rowAt(p.px, y - 1, left)[i] + rowAt(p.px, y + 1, left)[i]) / 2);
            } else if (up || down) {
                o[i] = rowAt(p.px, up ? y - 1 : y + 1, left)[i];
            }
        }
    }
    return out;
}

}  // namespace trace_motion_reference
