// CSendMovieJob: the conversion File > Send Movie hands to the delivery
// library: the movie re-encoded for sending, through Kestrels.
//
//  1. Convert: an output ending in ".asf" (any case) is an ASF, otherwise
//     an AVI; the source's pictures and sound from 0 to its duration on the
//     same span, at quality 100, the integer part of the frame rate (at
//     least 1), the set bit rate, sample rate and channels.
//  2. Convert answers true only when the render answered success: a
//     negative answer, a missing libkestrels or a missing editing export
//     answers false, with the answer in viewResult (E_FAIL for a missing
//     library).
//  3. SendMovieConvertCallback (the job as its context): 0 when Convert
//     succeeds, E_FAIL otherwise.
// Runs on the delivery library's worker; one job per conversion.
#pragma once

#include <cstdint>
#include <string>

#include "moviemaker/media/kestrels_user.h"

class IRenderCallback;

namespace moviemaker {

class CSendMovieJob {
public:
    static constexpr std::int32_t QUALITY = 100;

    void SetSource(const std::string& path, double duration);
    void SetOutput(const std::string& path, std::int32_t width, std::int32_t height, std::int32_t bit_rate,
                   double frame_rate, std::int32_t sample_rate, std::int32_t channels);
    void SetCallback(IRenderCallback* callback) { callback_ = callback; }
    bool Convert();
    std::int32_t viewResult() const noexcept { return result_; }

private:
    CKestrelsUser kestrels_;
    std::string source_;
    std::string output_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bit_rate_ = 0;
    double frame_rate_ = 0.0;
    double duration_ = 0.0;
    std::int32_t sample_rate_ = 0;
    std::int32_t channels_ = 0;
    IRenderCallback* callback_ = nullptr;
    std::int32_t result_ = 0;
};

// True when the output path's extension is "asf" (any case).
bool IsAsfPath(const std::string& path);
// The integer frame rate a render asks for: the integer part, at least 1.
std::int32_t WholeFrameRate(double rate);

}  // namespace moviemaker

extern "C" int SendMovieConvertCallback(void* job);
