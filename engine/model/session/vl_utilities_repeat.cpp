// VL_UTILITIES: the "Image Clip" commands, which double a pixel store into a
// mirrored, seamless tile. Here, beside the session's scratch stores and
// progress display they use.
#include <cstdint>
#include <numbers>

#include "engine/foundation/core/points.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* IMAGE_CLIP = "Image Clip";
constexpr std::int32_t IMAGE_CLIP_PROGRESS_KIND = 1;
// Failures found in this code are reported under this one location, whichever of the three
// commands was running.
constexpr const char* LOC_REPEAT = "VL_UTILITIES::repeatImage( PIX_STORE* )";

enum class Doubling { Across, Down };

// The progress fractions a doubling reports (below 0: none).
struct Steps {
    float after_flip;
    // Only this fraction is tested for being negative before it is reported, so -1.0f switches off
    // the middle report alone.
    float after_first_copy;
    float at_end;
};

// Closes the progress range and display; a pending failure stays as it is.
void endDisplay() {
    ENGINE_ROUTINE;
    // A failure already pending is set aside under a new status level, so both closing calls start
    // from a clear status. clearError then drops that level and the caller still sees the first
    // failure.
    const bool failed = statusFailed();
    if (failed) openLevel();
    theSession->progressEnd();
    theSession->endProgressDisplay();
    if (failed) clearError();
}

// source doubled into a new simple store: across (its mirror to the right)
// or down (its mirror below). Null after a failure (reported here).
PIX_STORE* doubled(SCRATCH_MANAGER* scratch, PIX_STORE* source, Doubling how, const Steps& steps) {
    ENGINE_ROUTINE;
    std::uint32_t w = 0, h = 0;
    source->viewSize(&w, &h);
    Otype type = 0;
    if (!statusFailed()) source->viewPixelType(&type);
    if (statusFailed()) return nullptr;
    // Only the side that doubles is checked, because 2 * w and 2 * h are computed in 32 unsigned
    // bits. A side of 2147483647 still fits as 4294967294, while 2147483648 would wrap to 0 and is
    // refused.
    if ((how == Doubling::Across ? w : h) > UINT32_MAX / 2) {
        reportError(-30804, "Invalid store geometry", LOC_REPEAT);
        return nullptr;
    }
    float resolution = 72.0f;
    source->viewResolution(&resolution);
    BBOX box;
    source->viewBBox(&box);

    // Both pointers start null because the cleanup below runs after a failure at any step and
    // hands them to deleteScratchStore as they are.
    PIX_STORE* flipped = nullptr;
    PIX_STORE* result = nullptr;
    if (!statusFailed()) scratch->viewTmpStore(&flipped, FALSE);
    // A null store without a failure is turned into one here, so the steps that follow need to
    // test only the status.
    if (!statusFailed() && !flipped) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REPEAT);
    if (!statusFailed()) {
        source->flip(how == Doubling::Across ? std::numbers::pi_v<float> / 2 : std::numbers::pi_v<float>, flipped,
                     nullptr);
    }
    // The flipped pixels are read from their file from here on.
    bool flipped_open = false;
    if (!statusFailed()) {
        // flipped_open records that the open succeeded, so the close further down is made only for
        // a store that was really opened.
        flipped->open(FALSE);
        flipped_open = !statusFailed();
    }
    if (!statusFailed()) theSession->progressReport(steps.after_flip);
    if (!statusFailed()) scratch->viewSimpleStore(&result);
    if (!statusFailed() && !result) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_REPEAT);
    if (!statusFailed()) {
        // One side doubles and the pixel type stays that of the source: 300 by 200 becomes 600 by
        // 200 across, or 300 by 400 down.
        result->createBlank(how == Doubling::Across ? 2 * w : w, how == Doubling::Down ? 2 * h : h, type, 0, 0, 0);
    }
    if (!statusFailed()) result->setResolution(resolution);
    if (!statusFailed()) {
        // The point is the source position that falls on the result's origin, so the box's own
        // corner puts the original at the top left.
        LONG_POINT at_origin(box.left, box.top);
        result->copyFrom(source, box, at_origin, 1.0f, -1, -1, 0);
    }
    if (!statusFailed() && steps.after_first_copy >= 0.0f) theSession->progressReport(steps.after_first_copy);
    if (!statusFailed()) {
        BBOX mirror;
        flipped->viewBBox(&mirror);
        // Moving the point back by one width or height pushes the mirror into the second half.
        // With w = 300 and mirror.left = 0 the point is -300, so the mirror's column 0 lands on
        // column 300.
        LONG_POINT beside(mirror.left - (how == Doubling::Across ? static_cast<std::int32_t>(w) : 0),
                          mirror.top - (how == Doubling::Down ? static_cast<std::int32_t>(h) : 0));
        result->copyFrom(flipped, mirror, beside, 1.0f, -1, -1, 0);
    }
    if (flipped_open) {
        // The close has to happen after a failed copy too, so it runs on its own status level and
        // cannot replace the failure that is pending.
        const bool failed = statusFailed();
        if (failed) openLevel();
        flipped->close(FALSE);
        if (failed) clearError();
    }
    // The mirror is finished with on success and failure alike. The last report comes before the
    // final status test, so a failure in either call also discards the result.
    theSession->deleteScratchStore(flipped);
    if (!statusFailed()) theSession->progressReport(steps.at_end);
    if (statusFailed()) {
        theSession->deleteScratchStore(result);
        return nullptr;
    }
    return result;
}

enum class Repeat { Horizontally, Vertically, TwoByTwo };

PIX_STORE* repeatImage(PIX_STORE* source, Repeat how) {
    ENGINE_ROUTINE;
    if (!source || !theSession) {
        reportError(-3, "Invalid invocation of the method", LOC_REPEAT);
        return nullptr;
    }
    // The scratch manager is fetched before the display opens, so these early returns have no
    // progress range to close.
    SCRATCH_MANAGER* scratch = nullptr;
    theSession->viewScratchManager(&scratch);
    if (statusFailed()) return nullptr;
    if (!scratch) {
        reportError(-3, "Invalid invocation of the method", LOC_REPEAT);
        return nullptr;
    }
    theSession->beginProgressDisplay(IMAGE_CLIP_PROGRESS_KIND, IMAGE_CLIP);
    theSession->progressBegin();
    if (!statusFailed()) theSession->progressReport(0.3f);
    PIX_STORE* result = nullptr;
    if (!statusFailed()) {
        switch (how) {
        case Repeat::Horizontally:
            result = doubled(scratch, source, Doubling::Across, {0.5f, -1.0f, 1.0f});
            break;
        case Repeat::Vertically:
            result = doubled(scratch, source, Doubling::Down, {0.5f, 0.8f, 1.0f});
            break;
        case Repeat::TwoByTwo: {
            // The mirrored column is built first and then doubled across: 300 by 200 becomes 300
            // by 400, then 600 by 400. The fractions of the two passes follow on from each other
            // (0.5, 0.6, 0.8, 1.0), so the display never runs backwards.
            PIX_STORE* column = doubled(scratch, source, Doubling::Down, {0.5f, -1.0f, 0.6f});
            if (column) result = doubled(scratch, column, Doubling::Across, {0.8f, -1.0f, 1.0f});
            // The column is only an intermediate store and goes whether or not the second doubling
            // worked. It is null here when the first one failed.
            theSession->deleteScratchStore(column);
            break;
        }
        }
    }
    // The display closes whatever happened; a failure stays for the caller.
    endDisplay();
    // The result can exist although the status has failed, for instance when closing the display
    // failed, so it is deleted here and never returned beside a failure.
    if (statusFailed()) {
        theSession->deleteScratchStore(result);
        return nullptr;
    }
    return result;
}

}  // namespace

// The store returned is a new one that the caller must release; null means that a failure was
// reported.
PIX_STORE* VL_UTILITIES::repeatImageHorizontally(PIX_STORE* source) { return repeatImage(source, Repeat::Horizontally); }
PIX_STORE* VL_UTILITIES::repeatImageVertically(PIX_STORE* source) { return repeatImage(source, Repeat::Vertically); }
PIX_STORE* VL_UTILITIES::repeatImage2x2(PIX_STORE* source) { return repeatImage(source, Repeat::TwoByTwo); }
