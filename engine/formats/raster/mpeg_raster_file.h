// MPEG_RASTER_FILE: one frame of a movie as a raster image, read through the
// movie frame reader (MovieFrameSource, the session's unless one is given).
//
// The movie opens in the constructor. It is usable (isMovie) when the
// reader opens it, describes it, has a duration and a frame rate, and can
// decode its frames; otherwise isMovie is FALSE and the file reads through
// the generic reader of its base (the open dispatch's fall-back).
//
// Frames (1): the frame shown for a frame time is the first frame whose time
// is at or after it, read forward from the last seek. A time before the
// frame held (or before the last seek) closes the reader, opens it again
// and seeks, since the reader only moves forward. Past the end of the movie
// the last frame read stays shown.
//
// Pixels (2): 24- and 32-bit frames (blue, green, red, a fourth byte
// skipped) give 255, red, green, blue; 16-bit frames are RGB555 words.
// Bottom-up rows unless the frame header's height is negative; the image
// height is reported positive either way.
//
// A seek or frame failure closes the reader and leaves the silent code
// 10000 at "Status_Code MPEG_RASTER_FILE::UpdateBufferIfNeeded()"; later
// tiles keep the pixels they had.
#pragma once

#include <cstdint>

#include "engine/model/session/movie_frame_source.h"
#include "engine/pixels/store/foreign_raster_file.h"

class MPEG_RASTER_FILE : public FOREIGN_RASTER_FILE {
public:
    // Opens the movie at the path through the source (null: the session's).
    MPEG_RASTER_FILE(const VL_PATH* path, double frame_time, MovieFrameSource* source = nullptr);
    // Frees the frame held and the reader.
    ~MPEG_RASTER_FILE() override;

    // The current tile from the frame at the frame time.
    void viewTile(char* tile) override;
    // With an owner picture and a refresh pending: the owner's display store
    // drawn again from the frame at the frame time.
    void refresh() override;
    // Brings the frame held up to the frame time (see Frames above).
    void UpdateBufferIfNeeded();

    Boolean hasReader() const noexcept { return reader_ ? TRUE : FALSE; }
    double viewSampleTime() const noexcept { return sample_time_; }
    double viewSeekTime() const noexcept { return seek_time_; }
    const MOVIE_FRAME_HEADER& viewFrameHeader() const noexcept { return header_; }

private:
    void closeReader() noexcept;
    void freeSample() noexcept;
    // The tile n (from 0) of a grid of tile_width x tile_height, tiles
    // across, into buffer (tile_width pixels a row).
    void drawTile(std::uint32_t n, std::uint32_t tile_width, std::uint32_t tile_height, std::uint32_t across,
                  char* buffer);

    MovieFrameSource* source_ = nullptr;
    MOVIE_FRAME_HEADER header_;
    void* reader_ = nullptr;
    std::uint8_t* sample_ = nullptr;
    std::int64_t sample_size_ = 0;
    double seek_time_ = 0.0;
    double sample_time_ = -1.0;
    std::int64_t frame_bytes_ = 0;
};
