// A QImage as the bytes an engine picture holds (A, R, G, B a pixel, rows
// from the top; a picture file keeps no alpha, so opaque), and how near two
// such runs of bytes come.
#pragma once

#include <QImage>

#include <cmath>
#include <cstdint>
#include <vector>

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

// The peak signal-to-noise ratio of the colour bytes (the alpha byte first
// in each pixel left out), in dB: 1000 when they are equal, 0 when the runs
// differ in length or are empty.
inline double argbColourPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 0) continue;
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
        ++count;
    }
    if (sum == 0) return 1000;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

}  // namespace uitest
