// A picture window's pane for tests: it owns a width x height buffer of
// canvas pixels (bytes A, R, G, B), records every call the window makes, and
// XORs the lines drawn into an overlay plane of one byte per pixel, so that
// drawing the same lines twice leaves the plane as it was. A zero-length
// polyline drawn with a pen wider than 1 is a dot: a pen-wide square.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/model/session/q418_canvas.h"
#include "support/canvas_fakes.h"

class RecordingPane : public FakeCanvasPane {
public:
    RecordingPane(std::int32_t w, std::int32_t h)
        : width(w), height(h), buffer(static_cast<std::size_t>(w) * h * 4, 0),
          overlay(static_cast<std::size_t>(w) * h, 0) {}

    void viewCanvasSize(std::int32_t* w, std::int32_t* h) override {
        *w = width;
        *h = height;
    }
    void setCanvas(Q418_CANVAS* c) override {
        calls.push_back(c ? "setCanvas" : "noCanvas");
        shown_canvas = c;
    }
    std::uint8_t* viewWindowBuffer() override { return buffer.data(); }
    std::uint8_t* newWindowBuffer(std::int32_t w, std::int32_t h) override {
        calls.push_back("newWindowBuffer");
        next.assign(static_cast<std::size_t>(w) * h * 4, 0);
        next_width = w;
        next_height = h;
        return next.data();
    }
    void useWindowBuffer(std::uint8_t* b) override {
        calls.push_back("useWindowBuffer");
        if (b != next.data()) return;
        buffer.swap(next);
        next.clear();
        width = next_width;
        height = next_height;
        overlay.assign(static_cast<std::size_t>(width) * height, 0);
    }
    void invalidate(const BBOX& box) override {
        calls.push_back("invalidate");
        invalidated.push_back(box);
    }
    void setScrollRange(std::int32_t w, std::int32_t h) override {
        calls.push_back("setScrollRange");
        range_width = w;
        range_height = h;
    }
    void setScrollPosition(const LONG_POINT& p) override {
        calls.push_back("setScrollPosition");
        position = p;
    }
    void updateAfterZoom() override { calls.push_back("updateAfterZoom"); }
    void drawLines(const LONG_POINT* points, std::int32_t count, std::int32_t, std::int16_t) override {
        calls.push_back("drawLines");
        for (std::int32_t i = 0; i + 1 < count; ++i) {
            xorLine(points[i], points[i + 1]);
            lines.emplace_back(points[i], points[i + 1]);
        }
    }
    void drawPolylines(const LONG_POINT* points, const std::int32_t* counts, std::int32_t polylines, std::int32_t width,
                       std::int16_t style) override {
        calls.push_back("drawPolylines");
        pens.emplace_back(width, style);
        for (std::int32_t p = 0; p < polylines; ++p) {
            if (width > 1 && counts[p] == 2 && points[0].x == points[1].x && points[0].y == points[1].y) {
                xorDot(points[0], width);
            } else {
                for (std::int32_t i = 0; i + 1 < counts[p]; ++i) xorLine(points[i], points[i + 1]);
            }
            points += counts[p];
        }
    }
    // The window repaints a box (window coordinates): its overlay pixels are
    // gone and the canvas draws its overlays over it again.
    void repaint(Q418_CANVAS& canvas, const BBOX& box) {
        for (std::int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, height - 1); ++y)
            for (std::int32_t x = std::max(box.left, 0); x <= std::min(box.right, width - 1); ++x)
                overlay[static_cast<std::size_t>(y) * width + x] = 0;
        const BBOX& view = canvas.viewZoomedViewBBox();
        canvas.paintOverlays(box.movedBy(view.left, view.top));
    }
    void drawToolOutline() override { calls.push_back("drawToolOutline"); }
    void eraseToolOutline() override { calls.push_back("eraseToolOutline"); }
    void setCursor(const char* name) override { calls.push_back(std::string("setCursor ") + (name ? name : "")); }

    // The calls named so, counted.
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& c : calls) n += c == name;
        return n;
    }
    // Pixels set in the overlay plane.
    std::size_t overlaySet() const {
        std::size_t n = 0;
        for (std::uint8_t b : overlay) n += b != 0;
        return n;
    }
    bool overlayAt(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && overlay[static_cast<std::size_t>(y) * width + x] != 0;
    }
    const std::uint8_t* pixel(std::int32_t x, std::int32_t y) const {
        return buffer.data() + 4 * (static_cast<std::size_t>(y) * width + x);
    }

    std::int32_t width, height;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint8_t> overlay;
    std::vector<std::uint8_t> next;
    std::int32_t next_width = 0, next_height = 0;
    std::vector<std::string> calls;
    std::vector<BBOX> invalidated;
    std::vector<std::pair<LONG_POINT, LONG_POINT>> lines;
    std::vector<std::pair<std::int32_t, std::int16_t>> pens;  // of drawPolylines: width, style
    std::int32_t range_width = 0, range_height = 0;
    LONG_POINT position;
    Q418_CANVAS* shown_canvas = nullptr;

private:
    void xorDot(const LONG_POINT& c, std::int32_t w) {
        for (std::int32_t y = c.y - w / 2; y < c.y - w / 2 + w; ++y)
            for (std::int32_t x = c.x - w / 2; x < c.x - w / 2 + w; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) overlay[static_cast<std::size_t>(y) * width + x] ^= 1;
    }
    // Every pixel of the line (both ends included) inside the plane flips.
    void xorLine(const LONG_POINT& a, const LONG_POINT& b) {
        std::int32_t x = a.x, y = a.y;
        const std::int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
        const std::int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        std::int32_t err = dx + dy;
        for (;;) {
            if (x >= 0 && y >= 0 && x < width && y < height) overlay[static_cast<std::size_t>(y) * width + x] ^= 1;
            if (x == b.x && y == b.y) break;
            const std::int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
};
