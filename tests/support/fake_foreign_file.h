// A FOREIGN_RASTER_FILE over an image held in memory: its size, colour kind
// and pixels (of one pixel type, rows from the top), handed out page by page
// as an image file reader would, the pages past the image padded with
// zeros. It can be told to fail its open, to stand for the user's cancel, to
// fail at a given page, or to report a size of 0; it records what it was
// asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"

class FAKE_FOREIGN_FILE : public FOREIGN_RASTER_FILE {
public:
    static constexpr Status_Code FAILURE = -999;

    FAKE_FOREIGN_FILE(std::uint32_t width, std::uint32_t height, Otype type, std::int32_t kind,
                      std::vector<std::uint8_t> pixels)
        : width_(width), height_(height), type_(type), kind_(kind), pixels_(std::move(pixels)) {}

    // What the fake does wrong.
    bool fail_open = false;
    bool cancel_open = false;
    bool zero_size = false;
    std::int32_t fail_at_page = -1;
    bool keep_attached = false;
    float resolution = 300.0f;

    // What it was asked.
    double parameter = -1.0;
    Otype target_type = 0;
    bool opened = false;
    bool closed = false;
    std::int32_t pages_given = 0;
    PICTURE* lenses_picture = nullptr;

    void setImportParameter(double value) override { parameter = value; }
    Boolean keepsAttached() override { return keep_attached ? TRUE : FALSE; }
    void openWithFeedback(Boolean* ok) override {
        ENGINE_ROUTINE;
        if (fail_open) {
            reportError(FAILURE, "fake open failed", "FAKE_FOREIGN_FILE::openWithFeedback");
            return;
        }
        if (cancel_open) {
            *ok = FALSE;
            return;
        }
        opened = true;
    }
    void close() override { closed = true; }
    void viewSize(std::uint32_t* width, std::uint32_t* height) override {
        *width = zero_size ? 0 : width_;
        *height = zero_size ? 0 : height_;
    }
    void viewResolution(float* value) override { *value = resolution; }
    std::int32_t viewColorKind() override { return kind_; }
    void setTargetType(Otype type) override { target_type = type; }
    void setTiling(std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t* columns,
                   std::uint32_t* rows) override {
        tile_width_ = tile_width;
        tile_height_ = tile_height;
        *columns = tile_width ? (width_ + tile_width - 1) / tile_width : 0;
        *rows = tile_height ? (height_ + tile_height - 1) / tile_height : 0;
        columns_ = *columns;
        rows_ = *rows;
    }
    void viewFirst(char* page, Boolean* last) override {
        next_ = 0;
        viewNext(page, last);
    }
    void viewNext(char* page, Boolean* last) override {
        ENGINE_ROUTINE;
        if (static_cast<std::int32_t>(next_) == fail_at_page) {
            reportError(FAILURE, "fake read failed", "FAKE_FOREIGN_FILE::viewNext");
            return;
        }
        const std::uint32_t b = static_cast<std::uint32_t>(pixBytesPerPixel[type_]);
        const std::uint32_t top = next_ / columns_ * tile_height_, left = next_ % columns_ * tile_width_;
        std::memset(page, 0, static_cast<std::size_t>(tile_width_) * tile_height_ * b);
        for (std::uint32_t y = top; y < std::min(top + tile_height_, height_); ++y) {
            const std::uint32_t n = std::min(tile_width_, width_ - left);
            std::memcpy(page + static_cast<std::size_t>(y - top) * tile_width_ * b,
                        pixels_.data() + (static_cast<std::size_t>(y) * width_ + left) * b,
                        static_cast<std::size_t>(n) * b);
        }
        ++next_;
        ++pages_given;
        *last = next_ >= columns_ * rows_ ? TRUE : FALSE;
    }
    void turnPathsIntoLenses(PICTURE* picture) override { lenses_picture = picture; }

private:
    std::uint32_t width_, height_;
    Otype type_;
    std::int32_t kind_;
    std::vector<std::uint8_t> pixels_;
    std::uint32_t tile_width_ = 0, tile_height_ = 0, columns_ = 0, rows_ = 0, next_ = 0;
};
