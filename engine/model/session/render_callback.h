// IRenderCallback: the one callback table that crosses the program, the
// movie maker, the media library and the delivery library. Laid out like a
// COM interface (six slots, the object first), but never registered,
// queried or reference counted in earnest: every implementation is an
// object embedded in a longer-lived owner, or one static object.
//
//  1. Slots in order: QueryInterface (answers 0, leaves the out pointer as
//     it was), AddRef and Release (count only; the object is never deleted
//     through Release), Progress, Frame, GetBitsPerPixel.
//  2. Frame pixels: height rows of width x bytes-per-pixel bytes, top row
//     first, blue, green, red (and alpha), each row padded to a multiple of
//     4 bytes; the buffer is the caller's and lives only for the call. The
//     bytes per pixel are GetBitsPerPixel's answer divided by 8, asked again
//     for every frame. The cue is the frame's sound mark: a positive value is
//     the index of an effect sound starting at this frame; 0 or -1 none.
//  3. Stop conventions. The program's progress service takes a Progress
//     answer of exactly 1 as a stop of the engine job it watches (any other
//     goes on); the media library's render takes a negative answer as a stop.
//     A failure answer from Frame never stops the engine.
//  4. All four deliverables are built by one toolchain: this C++ table is
//     the slot table. No virtual destructor: nothing is deleted through it.
#pragma once

#include <cstdint>

inline constexpr std::int32_t RENDER_S_OK = 0;
inline constexpr std::int32_t RENDER_E_FAIL = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t RENDER_E_NOTIMPL = static_cast<std::int32_t>(0x80004001u);

class IRenderCallback {
public:
    // 1: answers 0; *out is left as it was.
    virtual std::int32_t QueryInterface(const void* interface_id, void** out) = 0;
    // 1: the new count.
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    // The done and total seconds (or the engine's position of 65535) of the
    // job; the answer as in 3.
    virtual std::int32_t Progress(float done, float total) = 0;
    // One rendered frame (2); a status.
    virtual std::int32_t Frame(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::int32_t bytes_per_pixel, std::int32_t sound_cue) = 0;
    // Writes the bits per pixel the frames are wanted at (24 or 32); a status.
    virtual std::int32_t GetBitsPerPixel(std::int32_t* bits) = 0;

protected:
    IRenderCallback() = default;
    ~IRenderCallback() = default;
    IRenderCallback(const IRenderCallback&) = default;
    IRenderCallback& operator=(const IRenderCallback&) = default;
};

// The first three slots as every implementation answers them: queries
// answer 0 and leave the out pointer, the count only counts.
class CountedRenderCallback : public IRenderCallback {
public:
    std::int32_t QueryInterface(const void*, void**) override { return 0; }
    std::uint32_t AddRef() override { return ++count_; }
    std::uint32_t Release() override { return --count_; }
    std::uint32_t viewCount() const noexcept { return count_; }

protected:
    CountedRenderCallback() = default;
    ~CountedRenderCallback() = default;

private:
    std::uint32_t count_ = 0;
};
