// What the canvas tests share: a render layer over an image of canvas pixels
// that supplies it in tiles of 64 x 64 and records the boxes it is asked for,
// and the plain reference of what a window buffer shows (nearest sampling
// at the canvas's level, 192 outside the zoomed picture).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/model/layers/canvas_layer.h"
#include "engine/model/layers/rend_layer.h"
#include "engine/model/session/canvas_window.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/pixels/kernels/pix_ops.h"
#include "engine/pixels/tiles/tile.h"
#include "support/engine_test.h"
#include "support/quiet_window.h"
#include "support/recording_pane.h"

class ImageRendLayer : public REND_LAYER {
public:
    static constexpr std::int32_t TILE_SIZE = 64;

    // Opaque random pixels (seed 0: every pixel zero, transparent).
    ImageRendLayer(std::int32_t w, std::int32_t h, std::uint32_t seed)
        : REND_LAYER(nullptr), width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {
        pixel_type_ = RGBA8;
        if (seed == 0) return;
        std::mt19937 random(seed);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 255;
            for (int k = 1; k < 4; ++k) pixels[i + k] = static_cast<std::uint8_t>(random());
        }
    }
    void viewRefSize(std::int32_t* w, std::int32_t* h) override {
        *w = width;
        *h = height;
    }
    // Like a picture: the box is cleared, then every tile meeting it handed
    // over (an overlay fills it with transparent pixels instead).
    void supplyPixels(CANVAS_LAYER* cv, const BBOX& box) override {
        supplied.push_back(box);
        if (overlay) {
            static const char none[4] = {};
            cv->fill(none);
        } else {
            cv->clear();
        }
        for (std::int32_t top = box.top / TILE_SIZE * TILE_SIZE; top <= box.bottom; top += TILE_SIZE) {
            for (std::int32_t left = box.left / TILE_SIZE * TILE_SIZE; left <= box.right; left += TILE_SIZE) {
                handTile(cv, BBOX(top, left, std::min(left + TILE_SIZE, width) - 1, std::min(top + TILE_SIZE, height) - 1));
            }
        }
    }
    // The tile of the box as a changed tile, to every canvas layer.
    void showTile(const BBOX& box) {
        std::vector<std::uint8_t> data = copyOf(box);
        TILE tile(data.data(), box, RGBA8, 0, 0, 1);
        updateDisplay(&tile, nullptr);
    }
    std::uint8_t* at(std::int32_t x, std::int32_t y) { return pixels.data() + 4 * (static_cast<std::size_t>(y) * width + x); }
    void setPixel(std::int32_t x, std::int32_t y, std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = at(x, y);
        p[0] = a, p[1] = r, p[2] = g, p[3] = b;
    }

    std::int32_t width, height;
    std::vector<std::uint8_t> pixels;
    std::vector<BBOX> supplied;
    bool overlay = false;

private:
    std::vector<std::uint8_t> copyOf(const BBOX& box) {
        std::vector<std::uint8_t> data;
        for (std::int32_t y = box.top; y <= box.bottom; ++y) data.insert(data.end(), at(box.left, y), at(box.right, y) + 4);
        return data;
    }
    void handTile(CANVAS_LAYER* cv, const BBOX& box) {
        std::vector<std::uint8_t> data = copyOf(box);
        TILE tile(data.data(), box, RGBA8, 0, 0, 1);
        const std::size_t cell = pixOpIndex(RGBA8, RGBA8, OP_COPY);
        cv->updatePixels(&tile, LONG_POINT(), pixOpTable[cell], blockOpTable[cell], 255, nullptr);
    }
};


// What the window buffer of the canvas shows of the image: window pixel
// (x, y) is zoomed z = view corner + (x, y); inside the zoomed picture it is
// the image's pixel z (n + 1) ... floor(z / (n + 1)) for n >= 0, z (1 - n) for
// n < 0; outside, 192 in every byte.
inline std::vector<std::uint8_t> referenceView(ImageRendLayer& image, const Q418_CANVAS& canvas) {
    const BBOX& view = canvas.viewZoomedViewBBox();
    const BBOX& zoomed = canvas.viewZoomedPictureBBox();
    const std::int32_t n = canvas.viewZoomLevel();
    std::vector<std::uint8_t> out;
    for (std::int32_t y = view.top; y <= view.bottom; ++y) {
        for (std::int32_t x = view.left; x <= view.right; ++x) {
            if (x < zoomed.left || x > zoomed.right || y < zoomed.top || y > zoomed.bottom) {
                out.insert(out.end(), 4, 192);
                continue;
            }
            const std::int32_t px = n >= 0 ? x / (n + 1) : x * (1 - n);
            const std::int32_t py = n >= 0 ? y / (n + 1) : y * (1 - n);
            const std::uint8_t* p = image.at(px, py);
            out.insert(out.end(), p, p + 4);
        }
    }
    return out;
}

// A window over a pane of cw x ch showing an image of pw x ph.
struct ShownImage {
    ShownImage(std::int32_t pw, std::int32_t ph, std::int32_t cw, std::int32_t ch, Boolean centre, std::uint32_t seed = 7)
        : image(pw, ph, seed), pane(cw, ch), window(&pane, nullptr) {
        window.showRendLayer(&image, nullptr, centre);
    }
    Q418_CANVAS& canvas() { return *window.viewWindowCanvas(); }
    std::vector<std::uint8_t> shown() const { return pane.buffer; }
    std::vector<std::uint8_t> reference() { return referenceView(image, canvas()); }

    ImageRendLayer image;
    RecordingPane pane;
    QuietWindow window;
};
