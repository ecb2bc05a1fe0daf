/*
 * Turns fractions reported by nested tasks into one mark and hands the position reached to a
 * service that may answer false to stop. A caller reports how far its next step will get and may
 * then open a range inside that step: progressBegin packs position and mark into one 32-bit word
 * on a stack, and progressEnd pops it and jumps to the range's end. At a display depth of zero,
 * ranges and reports do nothing, which is how a cancel silences them.
 */
#include "engine/model/session/progress_bar.h"

#include <cmath>
#include <new>

namespace {

constexpr const char* LOC_REPORT = "PROGRESS_BAR::_progressReport( float percentile, Boolean absolute )";
constexpr const char* LOC_END = "PROGRESS_BAR::progressEnd( )";
constexpr const char* LOC_TEXT = "PROGRESS_BAR::updateProgressBarText( )";
constexpr const char* LOC_BEACH_BALL = "PROGRESS_BAR::updateBeachBall( )";

}  // namespace

PROGRESS_BAR::PROGRESS_BAR(std::int32_t depth) : max_depth_(depth > 0 ? depth : 0) {
    ENGINE_ROUTINE;
    if (max_depth_ == 0) return;
    ranges_ = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(max_depth_)];
    if (!ranges_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, "STACK::STACK( int )");
}

PROGRESS_BAR::~PROGRESS_BAR() {
    delete[] ranges_;
    ranges_ = nullptr;
    display_depth_ = 0;
}

void PROGRESS_BAR::cancel(const char* location) {
    display_depth_ = 0;
    reportError(STATUS_SILENT, "", location);
}

void PROGRESS_BAR::beginDisplay(std::int32_t kind, const char* title) {
    // Nested displays share the outermost one, and their kind and title are ignored. Position 0
    // with the mark at the top makes the first progressBegin cover the whole scale.
    if (display_depth_ == 0) {
        service_->begin(kind, title);
        range_depth_ = 0;
        position_ = 0;
        mark_ = SCALE_TOP;
        saved_ = 0;
    }
    ++display_depth_;
}

void PROGRESS_BAR::endDisplay() {
    --display_depth_;
    if (display_depth_ > 0) return;
    if (display_depth_ == 0) service_->end();
    display_depth_ = 0;
}

void PROGRESS_BAR::endAll() {
    for (; display_depth_ > 0; --display_depth_) service_->end();
    display_depth_ = 0;
}

void PROGRESS_BAR::progressBegin() {
    if (display_depth_ <= 0) return;
    ++range_depth_;
    if (range_depth_ < 1 || range_depth_ > max_depth_ || !ranges_) return;
    // After a report of 0.5 on the full scale the position is 0 and the mark 32767, so the range
    // pushed is 0 to 32767 and the mark starts again at 0.
    ranges_[saved_++] = std::uint32_t{position_} | (std::uint32_t{mark_} << 16);
    mark_ = position_;
}

void PROGRESS_BAR::_progressReport(float percentile, Boolean absolute) {
    ENGINE_ROUTINE;
    if (display_depth_ <= 0) return;
    if (range_depth_ == 0 || range_depth_ > max_depth_ || saved_ == 0) {
        // No saved range can place the fraction, but the call still gives the service a chance to
        // cancel.
        if (!service_->report(0.0, 0.0)) cancel(LOC_REPORT);
        return;
    }
    const std::uint32_t top = ranges_[saved_ - 1];
    const auto start = static_cast<std::uint16_t>(top & 0xFFFF);
    const auto end = static_cast<std::uint16_t>(top >> 16);
    // Fractions outside 0 .. 1 (and NaN) would wrap the 16-bit mark: held
    // to the range instead.
    if (!(percentile >= 0.0f)) percentile = 0.0f;
    if (percentile > 1.0f) percentile = 1.0f;
    const std::uint16_t old = mark_;
    position_ = old;
    if (absolute) mark_ = start;
    const float span = static_cast<float>(end - start) * percentile;
    mark_ = static_cast<std::uint16_t>(mark_ + static_cast<std::uint16_t>(static_cast<std::int32_t>(std::trunc(span))));
    // An absolute fraction below one already reported cannot move the mark back.
    if (mark_ < position_) mark_ = position_;
    if (mark_ > end) mark_ = end;
    if (mark_ <= old) return;
    // The service hears the mark from before this advance, because the work up to the new mark has
    // only been announced.
    if (!service_->report(old, SCALE_TOP)) cancel(LOC_REPORT);
}

void PROGRESS_BAR::progressReportCount(std::int32_t current, std::int32_t total) {
    // A total of 0 or less reports the start of the range.
    const float fraction = total > 0 ? static_cast<float>(current) / static_cast<float>(total) : 0.0f;
    _progressReport(fraction, TRUE);
}

void PROGRESS_BAR::progressEnd() {
    ENGINE_ROUTINE;
    if (display_depth_ <= 0 || range_depth_ <= 0) return;  // an end without its begin closes nothing
    --range_depth_;
    // A range too deep to be saved pops nothing: with a limit of 2, the third end leaves depth 2,
    // above 1.
    if (range_depth_ > max_depth_ - 1 || saved_ == 0) return;
    const std::uint32_t top = ranges_[--saved_];
    position_ = static_cast<std::uint16_t>(top & 0xFFFF);
    mark_ = static_cast<std::uint16_t>(top >> 16);
    position_ = mark_;
    if (!service_->report(mark_, SCALE_TOP)) cancel(LOC_END);
}

void PROGRESS_BAR::setCount(std::int32_t a, std::int32_t b) { (void)service_->setCount(a, b); }

void PROGRESS_BAR::setText(const char* text) { (void)service_->setText(text); }

void PROGRESS_BAR::updateProgressBarText(BRED_OP* op) {
    ENGINE_ROUTINE;
    if (!service_->setTextFromOp(op)) cancel(LOC_TEXT);
}

void PROGRESS_BAR::updateBeachBall() {
    ENGINE_ROUTINE;
    if (!service_->busyTick()) cancel(LOC_BEACH_BALL);
}
