// CPageRenderCallback: the render callback (engine/model/session/
// render_callback.h) embedded in the effect page and the render page. It
// forwards to two operations of its page, which the page base implements:
//   OnRenderProgress (done, total): nonzero to go on, zero to ask for a stop;
//   OnRenderFrame (pixels, width, height, bytes per pixel, cue): nonzero when
//   the frame was taken.
// Both run on the thread that runs the render; a page only posts from them.
//
//  1. The count starts at 0; the bits per pixel at 24 until the owning page
//     sets 32 at the end of its own construction.
//  2. Progress: without a page E_FAIL; a stop asked for answers 1 (the
//     program's progress service takes exactly 1 as a stop), else 0.
//  3. Frame: without a page 0; a frame taken answers 0, one refused E_FAIL.
//  4. GetBitsPerPixel writes the bits per pixel and answers 0.
#pragma once

#include <cstdint>

#include "engine/model/session/render_callback.h"

class CRenderPageHandlers {
public:
    virtual std::int32_t OnRenderProgress(float done, float total) = 0;
    virtual std::int32_t OnRenderFrame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                       std::int32_t bytes_per_pixel, std::int32_t sound_cue) = 0;

protected:
    ~CRenderPageHandlers() = default;
};

class CPageRenderCallback : public CountedRenderCallback {
public:
    static constexpr std::int32_t STOP = 1;

    CPageRenderCallback() = default;

    void setPage(CRenderPageHandlers* page) noexcept { page_ = page; }
    void setBitsPerPixel(std::int32_t bits) noexcept { bits_per_pixel_ = bits; }

    std::int32_t Progress(float done, float total) override {
        if (!page_) return RENDER_E_FAIL;
        return page_->OnRenderProgress(done, total) == 0 ? STOP : RENDER_S_OK;
    }
    std::int32_t Frame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::int32_t bytes_per_pixel, std::int32_t sound_cue) override {
        if (!page_) return RENDER_S_OK;
        return page_->OnRenderFrame(pixels, width, height, bytes_per_pixel, sound_cue) != 0 ? RENDER_S_OK
                                                                                            : RENDER_E_FAIL;
    }
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = bits_per_pixel_;
        return RENDER_S_OK;
    }

private:
    std::int32_t bits_per_pixel_ = 24;
    CRenderPageHandlers* page_ = nullptr;
};
