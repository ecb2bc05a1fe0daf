// A QImage as the bytes an engine picture holds (A, R, G, B a pixel, rows
// from the top; a picture file keeps no alpha, so opaque), and how near two
// such runs of bytes come.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

#include "support/image_tools.h"

namespace uitest {

inline std::vector<std::uint8_t> argbBytesOf(const QImage& image) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bytes.insert(bytes.end(), {255, static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                                       static_cast<std::uint8_t>(qBlue(p))});
        }
    }
    return bytes;
}

// The peak signal-to-noise ratio of their colour bytes (the alpha byte
// first in each pixel left out), in dB, as image_tools::psnr reckons it.
inline double argbColourPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return image_tools::psnr(a, b, 0);
}

}  // namespace uitest
