/*
 * Drives an interpreter through one complete pass and turns its vectors into buffers of store
 * pixels for a callback. The interpreter's box is first cut to the store's, and the result becomes
 * the region of interest. The list is then refilled until the interpreter says it is complete,
 * with each row run clipped to the store and read into one reused buffer. Errors travel through
 * the shared status stack, so the loops test it beside their own end conditions.
 */
#include "engine/geometry/base/covered_pixels.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/core/bbox.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/store/pix_store.h"

bool walkCoveredPixels(GEOM_INTERP* interp, PIX_STORE* store, Otype type, int bytes_per_pixel,
                       std::int32_t bucket_pixels, Otype list_type, const COVERED_PIXEL_ERRORS& errors,
                       const std::function<void(const std::uint8_t*, std::size_t)>& on_run) {
    BBOX op_box, store_box, box;
    interp->viewOpBBox(op_box);
    if (statusFailed()) return false;
    store->viewBBox(&store_box);
    op_box.intersect(store_box, box);
    if (box.isEmpty()) return true;
    std::unique_ptr<PIX_VEC_LIST> list(new (std::nothrow) PIX_VEC_LIST(bucket_pixels, list_type));
    if (!list) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, errors.location);
        return false;
    }
    // The list's constructor can leave an error pending although the allocation succeeded. The
    // interpreter has not been started yet, so no end call is due.
    if (statusFailed()) return false;
    interp->initForInterpreting(1);
    interp->setROI(box);
    std::vector<std::uint8_t> pixels;
    Boolean complete = FALSE;
    while (!complete && !statusFailed()) {
        list->clear();
        interp->interpretGeom(list.get(), &complete, FALSE);
        if (statusFailed()) break;
        PIX_VEC* v = nullptr;
        Boolean found = FALSE;
        for (list->viewFirst(&v, &found); found && !statusFailed(); list->viewNext(&v, &found)) {
            const Otype kind = v->viewKind();
            if (kind == PIX_VEC_COLUMN || kind == PIX_VEC_COLUMN_COPY) {
                reportError(errors.columns, errors.columns_message, errors.location);
                // This break leaves only the inner loop; the pending error then ends the outer
                // one.
                break;
            }
            // This range test relies on the numeric order of the vector kinds from PIX_VEC_PIXEL
            // to PIX_VEC_ROW_COPY.
            if (kind < PIX_VEC_PIXEL || kind > PIX_VEC_ROW_COPY) {
                reportError(errors.bad_vector, errors.bad_vector_message, errors.location);
                break;
            }
            if (v->viewCount() <= 0) continue;
            // The vector's pixels on the store.
            const std::int32_t y = v->viewY();
            // Both ends are inclusive. With X -3, count 10 and a store spanning 0 to 4, x0 is 0,
            // x1 is min(6, 4) = 4, and 5 pixels are read.
            const std::int32_t x0 = std::max(v->viewX(), store_box.left);
            const std::int32_t x1 = std::min(v->viewX() + v->viewCount() - 1, store_box.right);
            if (y < store_box.top || y > store_box.bottom || x1 < x0) continue;
            const auto count = static_cast<std::size_t>(x1 - x0 + 1);
            pixels.resize(count * static_cast<std::size_t>(bytes_per_pixel));
            store->copyToPixelBuffer(type, BBOX(y, x0, x1, y), reinterpret_cast<char*>(pixels.data()), TRUE);
            if (statusFailed()) break;
            // The buffer is overwritten by the next run, so the callback must copy whatever it
            // wants to keep.
            on_run(pixels.data(), count);
        }
    }
    // The interpreter's end also after a failure (which stays pending).
    const bool failed = statusFailed();
    // The outcome is saved first, because the new level hides the old error from statusFailed; the
    // return value needs both.
    if (failed) openLevel();
    interp->endInterpreting();
    return !failed && !statusFailed();
}
