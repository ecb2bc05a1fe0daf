// The index image libvips's vips_mapim takes for a projective warp: for
// every pixel of the output area, the point of the source it comes from.
#pragma once

#include <vips/vips.h>

#include <cstddef>
#include <vector>

namespace benchpics {

// The preimages under the matrix m (source to target units) of the pixels of
// the w x h area whose top-left pixel is at (left, top), as two floats a
// pixel in xy (which the image reads, so it must outlive it).
inline VipsImage* preimageIndex(const float m[3][3], double left, double top, int w, int h, std::vector<float>& xy) {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            a[r][c] = double(m[r0][c0]) * m[r1][c1] - double(m[r0][c1]) * m[r1][c0];
        }
    }
    xy.resize(std::size_t(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double tx = x + left, ty = y + top;
            const double q = a[2][0] * tx + a[2][1] * ty + a[2][2];
            xy[(std::size_t(y) * w + x) * 2] = float((a[0][0] * tx + a[0][1] * ty + a[0][2]) / q);
            xy[(std::size_t(y) * w + x) * 2 + 1] = float((a[1][0] * tx + a[1][1] * ty + a[1][2]) / q);
        }
    }
    return vips_image_new_from_memory(xy.data(), xy.size() * sizeof(float), w, h, 2, VIPS_FORMAT_FLOAT);
}

}  // namespace benchpics
