// MovieFrameSource: the movie frame reader the program links (the frame
// reader library), as the movie-frame raster files call it. The session
// holds the one in use (SESSION::setMovieFrameSource); without one, movies
// are not read as frames.
//
// A reader handle reads one movie forward only: seek once with
// GetDSSampleStart, then take decoded frames one after the other with
// GetDSNextSample. Results below 0 are failures.
#pragma once

#include <cstdint>

// The decoded frames' format (the frame reader's bitmap information):
// rows are bottom-up unless the height is negative.
struct MOVIE_FRAME_HEADER {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bit_count = 0;
    std::uint32_t compression = 0;
};

// A frame format code the reader gives for streams it cannot decode.
inline constexpr std::uint32_t MOVIE_FRAME_UNDECODABLE = 0x85288548u;

class MovieFrameSource {
public:
    virtual ~MovieFrameSource() = default;
    // Opens the movie; null when it cannot be opened.
    virtual void* InitPlover(const char* path) = 0;
    // Closes and deletes a reader; a failure for null.
    virtual std::int32_t FreePlover(void* reader) = 0;
    // The frames' format, frames per second and length in seconds.
    virtual std::int32_t GetDSVideoFileInfo(void* reader, MOVIE_FRAME_HEADER* header, double* frame_rate,
                                            double* duration) = 0;
    // Positions the reader at the start time before reading.
    virtual std::int32_t GetDSSampleStart(void* reader, double start_seconds, std::int32_t flags) = 0;
    // The next decoded frame (null at the end of the movie), its size in
    // bytes and its time in seconds; the caller frees it with
    // PloverFreeBuffer.
    virtual std::int32_t GetDSNextSample(void* reader, std::uint8_t** buffer, std::int64_t* size,
                                         double* sample_time) = 0;
    // Frees a frame (null allowed).
    virtual void PloverFreeBuffer(std::uint8_t* buffer) = 0;
};
