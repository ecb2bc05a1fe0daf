// The session's movie frame source over Plover's exports: what the program
// installs (SESSION::setMovieFrameSource) once it has made its session.
// Start positions read to the end (stop 0); sizes widen to 64 bits; the
// 40-byte bitmap header gives the frame header's size, bits and format.
#pragma once

#include "dsmedia/plover/plover_exports.h"
#include "engine/model/session/movie_frame_source.h"

namespace dsmedia::plover {

class PloverFrameSource : public MovieFrameSource {
public:
    void* InitPlover(const char* path) override { return ::InitPlover(path); }
    std::int32_t FreePlover(void* reader) override { return ::FreePlover(reader); }
    std::int32_t GetDSVideoFileInfo(void* reader, MOVIE_FRAME_HEADER* header, double* frame_rate,
                                    double* duration) override {
        BitmapInfoHeader info;
        const std::int32_t answer = ::GetDSVideoFileInfo(reader, header ? &info : nullptr, frame_rate, duration);
        if (header && answer >= 0) {
            header->width = info.width;
            header->height = info.height;
            header->bit_count = static_cast<std::int16_t>(info.bit_count);
            header->compression = info.compression;
        }
        return answer;
    }
    std::int32_t GetDSSampleStart(void* reader, double start_seconds, std::int32_t) override {
        return ::GetDSSampleStart(reader, start_seconds, 0.0);
    }
    std::int32_t GetDSNextSample(void* reader, std::uint8_t** buffer, std::int64_t* size,
                                 double* sample_time) override {
        std::int32_t narrow = 0;
        const std::int32_t answer = ::GetDSNextSample(reader, buffer, size ? &narrow : nullptr, sample_time);
        if (size) *size = narrow;
        return answer;
    }
    void PloverFreeBuffer(std::uint8_t* buffer) override { ::PloverFreeBuffer(buffer); }
};

}  // namespace dsmedia::plover
