// CAviWriter: 32-bit frames into an AVI file, compressed by the encoder that
// the compression options name (platform/media/avi_file.h over FFmpeg).
//
// Protocol:
//  1. Closed -> Open (TRUE) -> open -> the first WriteFrame makes the file
//     (a temporary one beside the target, see avi_file.h) -> Close writes
//     the hold frames, saves the options and renames the file over the
//     target -> closed. Frames written while closed are ignored.
//  2. Open on an open writer closes the earlier file first.
//  3. Appending (Open with append on an existing file whose first video
//     stream has the given width and height) keeps the stream's codec and
//     rate and continues after its last frame; a size that differs shows
//     "Can not append AVI frames that frame size is different from the
//     original." and is refused, the file untouched.
//  4. The frame size is rounded down to multiples of 4: of each source row
//     the first rounded-width pixels are taken, the rows past the rounded
//     height are dropped. Rows are stored top-down.
//  5. An encoder that refuses the frames (none in the table, none in the
//     installed FFmpeg) shows message 4223 and asks the session's
//     compressor chooser ("Save As AVI"), until one takes them or the
//     choice is cancelled (WriteFrame FALSE; no file is left).
//  6. The compression options are a COMPVARS record of 64 bytes, loaded
//     from the profile section "AVI" (ten values named after its fields)
//     the first time they are needed and saved back at each Close.
//
// Engine thread only; failures are answered, never put on the status stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/core/engine_types.h"
#include "platform/media/avi_file.h"

// The Video for Windows compression options, kept byte for byte where they
// cross the profile or the automation interface: sixteen 32-bit fields at
// offsets 0 to 60; the five pointers (hic, lpbiIn, lpbiOut, lpBitsOut,
// lpBitsPrev, lpState) are written 0 and never read.
struct COMPVARS {
    std::int32_t cbSize = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t hic = 0;
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t lpbiIn = 0;
    std::uint32_t lpbiOut = 0;
    std::uint32_t lpBitsOut = 0;
    std::uint32_t lpBitsPrev = 0;
    std::int32_t lFrame = 0;
    std::int32_t lKey = 0;
    std::int32_t lDataRate = 0;
    std::int32_t lQ = 0;
    std::int32_t lKeyCount = 0;
    std::uint32_t lpState = 0;
    std::int32_t cbState = 0;
};
inline constexpr std::size_t COMPVARS_SIZE = 64;
// The record as its 64 bytes (little-endian, pointers 0), and back
// (pointers read as 0).
void writeCompVars(const COMPVARS& vars, std::uint8_t* bytes);
void readCompVars(const std::uint8_t* bytes, COMPVARS* vars);

class CAviWriter {
public:
    static constexpr std::int32_t STR_AVI_ERROR = 4223;
    static constexpr std::int32_t STR_SAVE_AS_AVI = 5095;
    static constexpr const char* PROFILE_SECTION = "AVI";
    static constexpr const char* APPEND_SIZE_MESSAGE =
        "Can not append AVI frames that frame size is different from the original.";

    CAviWriter() = default;
    ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Opens path for frames of width x height at fps, held hold seconds at
    // Close; options: a caller's record (its fields after the size are
    // taken when its size is 64) or null. FALSE: the folder cannot take a
    // file, or appending is refused (3).
    Boolean Open(const char* path, const COMPVARS* options, std::int32_t width, std::int32_t height, float fps,
                 float hold, Boolean append);
    // One frame of width x height 32-bit pixels (the width given to Open),
    // top row first. TRUE when it was written or the writer is closed.
    Boolean WriteFrame(const std::uint8_t* pixels);
    // Writes the last frame again int(hold x fps + 0.51) times, saves the
    // options and finishes the file. FALSE (nothing saved, the target as it
    // was) when a write failed.
    Boolean Close();
    // The writer's record, loaded first when not loaded (size not 64).
    COMPVARS* GetOptions();
    // The ten values from / to the profile section "AVI"; nothing without
    // the session's profile.
    void LoadOptions();
    void SaveOptions();

    Boolean isOpen() const noexcept { return open_; }
    // The index of the next frame.
    std::int32_t viewPosition() const noexcept { return position_; }
    std::int32_t viewRoundedWidth() const noexcept { return width_; }
    std::int32_t viewRoundedHeight() const noexcept { return height_; }

private:
    // The media file made at the first frame; FALSE when it cannot be.
    Boolean makeStream();
    void reset() noexcept;

    Boolean open_ = FALSE;
    std::int32_t position_ = 0;
    float fps_ = 0.0f;
    float hold_ = 0.0f;
    std::string path_;
    Boolean append_ = FALSE;
    COMPVARS vars_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t width_remainder_ = 0;
    platform::media::AviFileWriter file_;
};
