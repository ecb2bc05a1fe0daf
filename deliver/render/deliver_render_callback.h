// CDeliverRenderCallback: the delivery library's render callback
// (engine/model/session/render_callback.h), one static object handed to the
// media library for a conversion. Its owner is the converting dialog, reached
// only by posted messages; the cancel handlers set the stop flag on the GUI
// thread while the conversion reads it on its worker (an atomic).
//
//  1. Progress (done, total) with the stop flag set: "Stop converting\n" to
//     the debug output, the flag cleared, E_FAIL (the media library stops on
//     a negative answer), so a stop is answered once. Otherwise the owner is
//     posted DELIVER_RENDER_PROGRESS with done and total in hundredths of a
//     second (truncated), and the answer is 0.
//  2. Frame and GetBitsPerPixel answer E_NOTIMPL.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "engine/model/session/render_callback.h"

// The message the converting dialog is posted (WM_USER + 202).
inline constexpr std::uint32_t DELIVER_RENDER_PROGRESS = 0x0400 + 202;

class CDeliverRenderCallback : public CountedRenderCallback {
public:
    // The owner window's post: message, wParam, lParam.
    using Post = std::function<void(std::uint32_t message, std::intptr_t w_param, std::intptr_t l_param)>;
    // Where the debug output goes (standard error when empty).
    using DebugOutput = std::function<void(const char* text)>;

    void setOwner(Post post) { owner_ = std::move(post); }
    void setDebugOutput(DebugOutput out) { debug_ = std::move(out); }
    void setStop(bool stop) noexcept { stop_.store(stop ? 1 : 0); }
    bool viewStop() const noexcept { return stop_.load() != 0; }

    std::int32_t Progress(float done, float total) override {
        if (stop_.exchange(0) != 0) {
            if (debug_)
                debug_("Stop converting\n");
            else
                std::fputs("Stop converting\n", stderr);
            return RENDER_E_FAIL;
        }
        if (owner_)
            owner_(DELIVER_RENDER_PROGRESS, static_cast<std::intptr_t>(static_cast<double>(done) * 100.0),
                   static_cast<std::intptr_t>(static_cast<double>(total) * 100.0));
        return RENDER_S_OK;
    }
    std::int32_t Frame(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return RENDER_E_NOTIMPL;
    }
    std::int32_t GetBitsPerPixel(std::int32_t*) override { return RENDER_E_NOTIMPL; }

private:
    Post owner_;
    DebugOutput debug_;
    std::atomic<std::int32_t> stop_{0};
};
