// The colour field's fills: the pixels of the grey, HSV and RGB models
// (kept apart from the widget so that they build and time on their own).
#include <QImage>

#include <cstdint>

#include "app/controls/color_controls.h"
#include "engine/pixels/color/color_convert.h"

namespace {

// The varying value of column or row i: i x 255/256, truncated.
inline int fillRampValue(int i) { return (i * 255) >> 8; }

// Bytes blue, green, red, 0xFF in memory (a 32-bit RGB image).
inline std::uint32_t fillPixelOf(int red, int green, int blue) {
    return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue);
}

}  // namespace

void CColorField::fillGrey(QImage& image) {
    for (int y = 0; y < SIZE; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < SIZE; ++x) row[x] = fillPixelOf(x, x, x);
    }
}

void CColorField::fillHsv(QImage& image, int pair, int hue, int saturation, int value) {
    std::uint8_t hsv[4] = {0xFF, static_cast<std::uint8_t>(hue), static_cast<std::uint8_t>(saturation),
                           static_cast<std::uint8_t>(value)};
    // The channels (1 hue, 2 saturation, 3 brightness) that vary across x and y.
    const int across = pair == 0 ? 2 : 1;
    const int down = pair == 2 ? 2 : 3;
    std::uint8_t rgb[4] = {0, 0, 0, 0};
    for (int y = 0; y < SIZE; ++y) {
        hsv[down] = static_cast<std::uint8_t>(fillRampValue(y));
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < SIZE; ++x) {
            hsv[across] = static_cast<std::uint8_t>(fillRampValue(x));
            hsva8ToRgba8(hsv, rgb);
            row[x] = fillPixelOf(rgb[1], rgb[2], rgb[3]);
        }
    }
}

void CColorField::fillRgb(QImage& image, int pair, int red, int green, int blue) {
    // Channels 1 red, 2 green, 3 blue.
    const int across = pair == 0 ? 2 : 1;
    const int down = pair == 2 ? 2 : 3;
    int c[4] = {0, red, green, blue};
    for (int y = 0; y < SIZE; ++y) {
        c[down] = fillRampValue(y);
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < SIZE; ++x) {
            c[across] = fillRampValue(x);
            row[x] = fillPixelOf(c[1], c[2], c[3]);
        }
    }
}

