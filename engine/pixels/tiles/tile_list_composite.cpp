// Colour and pixel-list compositing: a colour painted through a coverage (a
// mask tile or full coverage), a list blended or composited through its mask
// list, the fast list composite with its inline paths, and the strokes that
// never build up beyond their constant opacity.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/core/status_stack.h"
#include "engine/pixels/kernels/pix_arith.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "engine/pixels/tiles/tile.h"

namespace {

using u8 = std::uint8_t;

constexpr const char* LOC_BOX =
    "TILE::compositePixels( const BBOX&, TILE*, Otype, char *, long, \t\t\t\t        Boolean, Boolean, u_char, "
    "\t\t\t\t\tu_char, u_char, u_char, u_int, char * )";
constexpr const char* LOC_LIST =
    "TILE::compositePixels( PIX_VEC_LIST \t*pix_vec_list_ptr,                 PIX_VEC_LIST *mask_pix_vec_list_ptr, "
    "\t\t\t\t long \t\torigin_x_offset, \t\t\t     long \t\torigin_y_offset, \t\t\t\t long \t\topacity,         "
    "\t\t\t\t Boolean \tuse_alpha )";
constexpr const char* LOC_FAST =
    "TILE::fastCompositePixels( PIX_VEC_LIST*, long, long, long, \t\t\t\t        Boolean, Boolean, u_char, "
    "u_char,\t\t\t\t\tu_char, u_char, u_int, char *, int )";
constexpr const char* LOC_FOR_CONST =
    "TILE::compositePixelForConstOpacity( PIX_VEC_LIST*,TILE*,long,char *,u_char,u_char,u_char,u_char,u_int, char*, "
    "Boolean )";
constexpr const char* LOC_WITH_CONST =
    "TILE::compositePixelWithConstOpacity( PIX_VEC_LIST*,TILE*,long,char *,u_char,u_char,u_char,u_char,u_int, "
    "char*, Boolean )";

// Full coverage in every byte of the widest pixel.
constexpr u8 FULL_COVERAGE[8] = {255, 255, 255, 255, 255, 255, 255, 255};

// Coverage pixels for the kernels go through a run on the stack.
constexpr std::int32_t RUN = 256;

// Brings an opacity into 0 to 255, so that the tests against 255 below catch larger values too:
// 300 becomes 255 and -5 becomes 0.
std::int32_t opacityOf(std::int32_t opacity) { return std::clamp(opacity, 0, 255); }

// Rows of a span through the kernels, the source stepping by its own steps;
// the colour fixed, or without one the source pixel itself (row by row, as
// the block call restarts its colour on every row).
void runRows(const KERNEL_PAIR& kernels, const u8* source, std::ptrdiff_t step, std::ptrdiff_t row_step, u8* first,
             std::int32_t rows, std::int32_t columns, std::ptrdiff_t dest_row, std::ptrdiff_t dest_step,
             std::int32_t value, const u8* colour) {
    // A fixed colour does not step, so all rows can go in one block call. Steps of 0 for the
    // source read the same coverage pixel again for each destination pixel.
    if (colour) {
        runKernelPair(kernels, source, first, value, colour, rows, columns, dest_row, dest_step, row_step, step);
        return;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        const u8* s = source + r * row_step;
        runKernelPair(kernels, s, first + r * dest_row, value, s, 1, columns, 0, dest_step, 0, step, step);
    }
}

}  // namespace

// Paints one colour over the part of the box inside this tile. The opacity and alphaIn choose the
// operation, installConditional decides between writeSpanIf and the plain kernels, and the
// coverage is either one full pixel read again and again or the pixels of the mask, inverted on
// request.
void TILE::compositePixels(const BBOX& box, TILE* mask, Otype coverage_type, const u8* colour, std::int32_t opacity,
                           Boolean useMaskTile, Boolean invert, std::uint8_t skipCondition,
                           const CONDITION_VALUES& condition, const u8* alternative, Boolean alphaIn) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_BOX)) return;
    // The type indexes pixBytesPerPixel further down, so one outside this range has to be refused
    // before that.
    if (coverage_type < RGBA8 || coverage_type > GRAYA8) {
        reportError(TILE_TYPES_DIFFER, MSG_TILE_TYPES_DIFFER, LOC_BOX);
        return;
    }
    const std::int32_t o = opacityOf(opacity);
    // At 255 the operation without an opacity serves; any lower value needs the one that takes it
    // into account.
    const std::int32_t op = o == 255 ? (alphaIn ? OP_BLEND_IN : OP_BLEND) : (alphaIn ? OP_BLEND_OPACITY_IN : OP_BLEND_OPACITY);
    const bool conditional = installConditional(coverage_type, op, skipCondition ? TRUE : FALSE);
    // A given colour wins over the alternative, and given tells the conditional path which of the
    // two it received. With both null, paint is null and runRows takes each coverage pixel as its
    // own colour.
    const u8* paint = colour ? colour : alternative;
    const Boolean given = colour ? TRUE : FALSE;
    BBOX clip;
    box.intersect(bbox_, clip);
    if (!useMaskTile) {
        SPAN span;
        if (!spanOf(clip, SPANNED, &span)) return;
        if (conditional) {
            writeSpanIf(span, FULL_COVERAGE, 0, 0, o, paint, given, condition);
        } else {
            runRows(kernels_, FULL_COVERAGE, 0, 0, span.first, span.rows, span.columns, row_bytes_, pixel_bytes_, o,
                    paint);
        }
        return;
    }
    if (!mask) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_BOX);
        return;
    }
    // The kernels read coverage_bytes from each mask pixel but advance by the mask's own pixel
    // size. A mask pixel may therefore be wider than the coverage type, but not narrower.
    const std::int32_t coverage_bytes = pixBytesPerPixel[coverage_type];
    // Mask and tile pixels are paired one to one, which holds only when both are kept at the same
    // scale.
    if (mask->scale_ != scale_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, LOC_BOX);
        return;
    }
    if (coverage_bytes > mask->pixel_bytes_) {
        reportError(TILE_TYPES_DIFFER, MSG_TILE_TYPES_DIFFER, LOC_BOX);
        return;
    }
    // The mask covers the clip: the clip goes no further than the mask.
    clip.intersect(mask->bbox_, clip);
    SPAN mine, theirs;
    if (!spanOf(clip, MEASURED, &mine) || !mask->spanOf(clip, MEASURED, &theirs)) return;
    // The two spans are measured separately on the same clip; taking the smaller counts keeps the
    // walk inside both tiles.
    mine.rows = std::min(mine.rows, theirs.rows);
    mine.columns = std::min(mine.columns, theirs.columns);
    const u8* coverage = theirs.first;
    std::ptrdiff_t step = mask->pixel_bytes_, row_step = mask->row_bytes_;
    std::unique_ptr<u8[]> inverted;
    // The inversion goes into a packed copy, so the mask itself keeps its pixels. Only the first
    // byte of a pixel is turned round, 200 becoming 55; its other bytes are copied as they are.
    if (invert) {
        const std::size_t pixels = static_cast<std::size_t>(mine.rows) * static_cast<std::size_t>(mine.columns);
        inverted.reset(new (std::nothrow) u8[pixels * static_cast<std::size_t>(coverage_bytes)]);
        if (!inverted) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_BOX);
            return;
        }
        u8* w = inverted.get();
        for (std::int32_t r = 0; r < mine.rows; ++r) {
            const u8* m = theirs.first + r * mask->row_bytes_;
            for (std::int32_t i = 0; i < mine.columns; ++i, m += step, w += coverage_bytes) {
                std::memcpy(w, m, static_cast<std::size_t>(coverage_bytes));
                w[0] = static_cast<u8>(255 - m[0]);
            }
        }
        coverage = inverted.get();
        // From here the steps are those of the copy, not of the mask: 10 columns of 4 bytes make a
        // row step of 40, with no padding between rows.
        step = coverage_bytes;
        row_step = std::ptrdiff_t{mine.columns} * coverage_bytes;
    }
    if (conditional) {
        writeSpanIf(mine, coverage, step, row_step, o, paint, given, condition);
    } else {
        runRows(kernels_, coverage, step, row_step, mine.first, mine.rows, mine.columns, row_bytes_, pixel_bytes_, o,
                paint);
    }
}

// Without use_alpha the list is written by an over operation and mask_list is not looked at. With
// it, each list pixel is the colour and the coverage comes from the mask list, or is full when
// there is none. The list itself must not be null.
void TILE::compositePixels(PIX_VEC_LIST* list, PIX_VEC_LIST* mask_list, std::int32_t origin_x_offset,
                           std::int32_t origin_y_offset, std::int32_t opacity, Boolean use_alpha) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_LIST)) return;
    const std::int32_t o = opacityOf(opacity);
    const Otype type = list->viewPixelType();
    if (!use_alpha) {
        kernels_ = kernelPairOf(type, pixel_type_, OP_OVER_OPACITY);
        writePixVecList(list, origin_x_offset, origin_y_offset, o, nullptr);
        return;
    }
    kernels_ = kernelPairOf(type, pixel_type_, o == 255 ? OP_BLEND : OP_BLEND_OPACITY);
    const std::int32_t bytes = list->viewPixelBytes();
    const std::int32_t mask_bytes = mask_list ? mask_list->viewPixelBytes() : 0;
    // Counts the whole elements in the mask list's bucket; it limits how far the coverage may be
    // read below.
    const std::int64_t mask_pixels = mask_bytes > 0 ? mask_list->viewBucketBytes() / mask_bytes : 0;
    // Starts at zero, and only the first byte of each pixel is written later, so the other bytes
    // stay 0 for every block. The room allows for list pixels of up to 5 bytes.
    u8 run[RUN * 5] = {};
    Proc_Data r;
    for (TILE_VECTORS vectors(this, list, origin_x_offset, origin_y_offset); vectors.next(&r);) {
        if (r.count <= 0) continue;
        if (!mask_list) {
            // The coverage has steps of 0 and so repeats, while the colour advances through the
            // list by vecStep.
            runKernelPair(kernels_, FULL_COVERAGE, r.tilePixel, o, r.vecPixel, 1, r.count, 0, r.tileStep, 0, 0,
                          r.vecStep);
            continue;
        }
        // The coverage of element k is the first byte of the mask list's
        // element k, as a pixel of the list's type.
        if (mask_bytes <= 0 || bytes <= 0) return;
        // The distance from the start of the bucket gives the element's index: 40 bytes in, with
        // 4-byte pixels, is element 10. The mask list has to keep its elements in the same order.
        const std::int64_t k = (r.vecPixel - list->viewBucket()) / bytes;
        // Elements beyond the end of the mask list are left unpainted. If k is already past the
        // end, n is negative and the loop does not run.
        const std::int64_t n = std::min<std::int64_t>(r.count, mask_pixels - k);
        // The stack run holds 256 pixels, so longer runs go in blocks: 600 elements are done as
        // 256, 256 and 88.
        for (std::int64_t done = 0; done < n; done += RUN) {
            const std::int32_t m = static_cast<std::int32_t>(std::min<std::int64_t>(RUN, n - done));
            const u8* from = mask_list->viewBucket() + (k + done) * mask_bytes;
            for (std::int32_t j = 0; j < m; ++j) run[j * bytes] = from[j * mask_bytes];
            runKernelPair(kernels_, run, r.tilePixel + done * r.tileStep, o, r.vecPixel + done * r.vecStep, 1, m, 0,
                          r.tileStep, 0, bytes, r.vecStep);
        }
    }
}

// With a fastMode and equal pixel types the runs are composited inline by fastCompositeRun;
// otherwise the list goes through the kernels, with or without a condition. The inline path uses
// neither alphaOut, the condition nor the colour.
void TILE::fastCompositePixels(PIX_VEC_LIST* list, std::int32_t x, std::int32_t y, std::int32_t opacity,
                               Boolean alphaIn, Boolean alphaOut, std::uint8_t fastMode,
                               const CONDITION_VALUES& condition, const u8* colour, int plainCopy) {
    ENGINE_ROUTINE;
    if (!checkEditable(LOC_FAST)) return;
    // Cleared before the path is chosen, so that the inline path, which installs nothing, does not
    // leave the choice of an earlier call behind.
    kernels_ = KERNEL_PAIR{};
    condition_routine_ = nullptr;
    const Otype type = list->viewPixelType();
    const std::int32_t o = opacityOf(opacity);
    // The inline path copies the list's bytes as the tile's: only for one type.
    if (fastMode == 0 || type != pixel_type_) {
        // alphaOut counts only when alphaIn is set; without alphaIn the plain over operation is
        // taken whatever alphaOut says.
        const std::int32_t op = !alphaIn ? OP_OVER_OPACITY : !alphaOut ? OP_OVER_OPACITY_IN : OP_OVER_OPACITY_OUT;
        if (installConditional(type, op, FALSE)) {
            writePixVecListIf(list, x, y, o, nullptr, condition, colour);
        } else {
            writePixVecList(list, x, y, o, nullptr);
        }
        return;
    }
    // The runs of a list's rows lie a whole list row apart, too short for the
    // processor to foresee: each run's pixels are asked for a few runs before
    // they are written. A row that goes on past this tile goes on into the
    // tile beside it, which callers walking a row of tiles write next: as
    // much of it again is asked for too, into the outer cache.
    constexpr int AHEAD = 8;
    Proc_Data queued[AHEAD];
    int taken = 0;
    Proc_Data r;
    PIX_VEC* vector = nullptr;
    for (TILE_VECTORS vectors(this, list, x, y); vectors.next(&r, &vector);) {
        if (r.count <= 0) continue;
        // Only packed pixels are asked for, since the byte count assumes they lie side by side.
        // Steps of 64 bytes up to 8192 keep it to 128 requests at most.
        if (r.vecStep == pixel_bytes_) {
            const u8* from = r.vecPixel;
            const std::ptrdiff_t bytes = std::ptrdiff_t{r.count} * pixel_bytes_;
            for (std::ptrdiff_t at = 0; at < bytes && at < 8192; at += 64) __builtin_prefetch(from + at);
            // Bytes from the start of this run to the end of its vector. If the run takes 400
            // bytes and 1000 remain, bytes 400 to 799 are asked for as well; if the vector ends
            // with the run, nothing more is.
            const std::ptrdiff_t beyond = vector->viewDataPtr() + std::ptrdiff_t{vector->viewCount()} * pixel_bytes_ - from;
            for (std::ptrdiff_t at = bytes; at < std::min(beyond, 2 * bytes) && at < 8192; at += 64) {
                __builtin_prefetch(from + at, 0, 2);
            }
        }
        if (r.tileStep == pixel_bytes_) {
            u8* to = r.tilePixel;
            const std::ptrdiff_t bytes = std::ptrdiff_t{r.count} * pixel_bytes_;
            for (std::ptrdiff_t at = 0; at < bytes && at < 8192; at += 64) __builtin_prefetch(to + at, 1);
        }
        // The queue is a ring of eight. The first eight runs only fill it; from the ninth on, the
        // slot holds the run taken eight earlier, which must be composited before it is
        // overwritten.
        Proc_Data& slot = queued[taken++ % AHEAD];
        if (taken > AHEAD) fastCompositeRun(slot, o, alphaIn, plainCopy);
        slot = r;
    }
    // Composites what is still queued, oldest first, so runs are written in the order they were
    // taken. After 11 runs, 0 to 2 are done and k goes from 3 to 10; after 3 runs it goes from 0
    // to 2.
    for (int k = std::max(0, taken - AHEAD); k < taken; ++k) fastCompositeRun(queued[k % AHEAD], o, alphaIn, plainCopy);
}

// Works on bytes of one pixel type, the alpha in byte 0. Unless plainCopy is set, the colour bytes
// of the source count as already multiplied by its alpha.
void TILE::fastCompositeRun(const Proc_Data& record, std::int32_t o, Boolean alphaIn, int plainCopy) {
    const std::int32_t n = record.count, len = pixel_bytes_;
    const u8* s = record.vecPixel;
    u8* d = record.tilePixel;
    const std::ptrdiff_t s_step = record.vecStep, d_step = record.tileStep;
    // The weights add up to 256, so mix can shift instead of dividing. Adding 1 above 128 makes
    // 255 a full 256 with h at 0. At 128 both are 128, and 200 over 100 gives 150.
    const std::uint32_t f = o > 128 ? static_cast<std::uint32_t>(o) + 1 : static_cast<std::uint32_t>(o), h = 256 - f;
    const auto mix = [&](const u8* from, u8* to, int first) {
        for (int i = first; i < len; ++i) to[i] = static_cast<u8>((f * from[i] + h * to[i]) >> 8);
    };
    // Here alpha is a byte like the others: it is copied or mixed too, and does not weigh the
    // colours.
    if (plainCopy) {
        if (o == 255 && s_step == len && d_step == len) {
            std::memmove(d, s, static_cast<std::size_t>(n) * static_cast<std::size_t>(len));  // the whole run at once
        } else if (o == 255) {
            for (std::int32_t e = 0; e < n; ++e) std::memcpy(d + e * d_step, s + e * s_step, static_cast<std::size_t>(len));
        } else {
            for (std::int32_t e = 0; e < n; ++e) mix(s + e * s_step, d + e * d_step, 0);
        }
        return;
    }
    // 64 bits are needed: the longest formula below can reach 2 * 255^4, about 8.4 billion, which
    // does not fit in 32.
    const std::uint64_t ou = static_cast<std::uint64_t>(o);
    for (std::int32_t e = 0; e < n; ++e) {
        const u8* sp = s + e * s_step;
        u8* dp = d + e * d_step;
        // Both alphas are kept aside because the byte loop writes dp[0] first, while the later
        // bytes still need the old value.
        const std::uint64_t sa = sp[0], da = dp[0];
        if (sa == 255 && da == 255) {
            // Both opaque: only the colour bytes change.
            if (o == 255) std::memcpy(dp + 1, sp + 1, static_cast<std::size_t>(len - 1));
            else mix(sp, dp, 1);
            continue;
        }
        for (int i = 0; i < len; ++i) {
            const std::uint64_t v = sp[i], t = dp[i];
            std::uint64_t out;
            if (!alphaIn) {
                // Source over tile, the divisor 65025 being 255 * 255. At full opacity a source
                // alpha of 128 over 100 gives 128 + 100 * 127 / 255 = 177, the division cutting
                // off the fraction.
                out = o == 255 ? v + t * (255 - sa) / 255 : (v * ou * 255 + t * (65025 - ou * sa)) / 65025;
            } else if (o == 255) {
                // The source also counts by the tile's own alpha, so a pixel with da at 0 comes
                // out unchanged. The opacity adds a third factor below, hence 255 cubed as the
                // divisor there.
                out = (v * da * 255 + t * (65025 - sa * da)) / 65025;
            } else {
                out = (v * da * ou * 255 + t * (16581375 - sa * da * ou)) / 16581375;
            }
            dp[i] = static_cast<u8>(out);
        }
    }
}

// The list gives only coverage here, and the paint is the caller's colour, which must not be null.
void TILE::compositePixelForConstOpacity(PIX_VEC_LIST* coverage, TILE* base, std::int32_t opacity, const u8* colour,
                                         std::uint8_t skipCondition, const CONDITION_VALUES& condition,
                                         const u8* alternative, Boolean keepAlpha) {
    compositeConstOpacity(coverage, base, opacity, colour, skipCondition, condition, alternative, keepAlpha, false,
                          LOC_FOR_CONST);
}

// Here each list element brings its own colour and alpha, so a GRAY8 list is refused.
void TILE::compositePixelWithConstOpacity(PIX_VEC_LIST* list, TILE* base, std::int32_t opacity, const u8* colour,
                                          std::uint8_t skipCondition, const CONDITION_VALUES& condition,
                                          const u8* alternative, Boolean keepAlpha) {
    compositeConstOpacity(list, base, opacity, colour, skipCondition, condition, alternative, keepAlpha, true,
                          LOC_WITH_CONST);
}

// Each run is composited in a scratch copy of the base, not on the tile, and the tile then moves
// toward that result by the element's first byte. Painting the same place again moves it closer to
// the same target, so overlapping dabs do not add up past the stroke's opacity.
void TILE::compositeConstOpacity(PIX_VEC_LIST* list, TILE* base, std::int32_t opacity, const u8* colour,
                                 std::uint8_t skipCondition, const CONDITION_VALUES& condition, const u8* alternative,
                                 Boolean keepAlpha, bool colours_in_list, const char* location) {
    ENGINE_ROUTINE;
    if (!checkEditable(location)) return;
    const Otype list_type = list->viewPixelType();
    if (colours_in_list ? list_type == GRAY8 : colour == nullptr) {
        reportError(colours_in_list ? TILE_TYPES_DIFFER : STATUS_INVALID_INVOCATION,
                    colours_in_list ? MSG_TILE_TYPES_DIFFER : MSG_INVALID_INVOCATION, location);
        return;
    }
    // The base holds this tile's pixels as they were before the stroke.
    if (!base || !base->pixels_ || !pixels_ || base->pixel_type_ != pixel_type_ || base->row_bytes_ != row_bytes_ ||
        base->height_ != height_) {
        reportError(TILE_GEOMETRIES_DIFFER, MSG_TILE_GEOMETRIES_DIFFER, location);
        return;
    }
    // A GRAY8 list has no colour channels, so the paint is then in the tile's type; otherwise it
    // is in the list's.
    const Otype paint_type = list_type == GRAY8 ? pixel_type_ : list_type;
    const std::int32_t o = opacityOf(opacity);
    kernels_ = kernelPairOf(paint_type, pixel_type_, keepAlpha ? OP_OVER_IN : OP_OVER);
    condition_routine_ = conditionRoutineOf(list_type, pixel_type_);
    const bool conditional = !skipCondition && condition_routine_;
    const int channels = std::clamp(pixChannelCount[paint_type], 0, 5);  // at most a CMYKA8 pixel
    // The paint of one colour: each channel at the opacity, rounded.
    const auto paintOf = [&](const u8* from, u8* paint) {
        // Adding 127 before the division rounds to the nearest: 100 at opacity 129 is 50.59 and
        // becomes 51.
        for (int i = 0; i < channels; ++i) paint[i] = static_cast<u8>((from[i] * o + 127) / 255);
    };
    // The paint of an element: its colour divided by its alpha, at the opacity.
    const auto elementPaint = [&](const u8* v, u8* paint) {
        // v[0] must not be 0, as it divides. The first division is in integers and drops the
        // fraction: a channel of 50 under an alpha of 100 gives 12750 / 100 = 127.
        paint[0] = static_cast<u8>(o);
        for (int i = 1; i < channels; ++i) {
            paint[i] = pixarith::tb((static_cast<double>(v[i] * 255 / v[0] * o) + 127.0) * pixarith::R1);
        }
    };
    u8 fixed_paint[5] = {};
    if (!colours_in_list) paintOf(colour, fixed_paint);
    // One tile row's worth of bytes, used again for every run, so a run may not be longer than a
    // tile row.
    std::unique_ptr<u8[]> scratch(new (std::nothrow) u8[static_cast<std::size_t>(row_bytes_)]);
    if (!scratch) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
        return;
    }
    const Boolean given = colour ? TRUE : FALSE;
    Proc_Data r;
    for (TILE_VECTORS vectors(this, list, 0, 0); vectors.next(&r);) {
        const std::int32_t n = r.count;
        if (n <= 0) continue;
        const auto tile = [&](std::int32_t e) { return r.tilePixel + e * r.tileStep; };
        // The same byte offset in the base, which is why row size, height and pixel type were
        // compared above.
        const auto before = [&](std::int32_t e) { return base->pixels_ + (tile(e) - pixels_); };
        const auto element = [&](std::int32_t e) { return r.vecPixel + e * r.vecStep; };
        u8* const run = scratch.get();
        for (std::int32_t e = 0; e < n; ++e) std::memcpy(run + e * pixel_bytes_, before(e), static_cast<std::size_t>(pixel_bytes_));
        // With one paint and no condition the whole run takes a single kernel call, the paint
        // repeated by steps of 0.
        if (!colours_in_list && !conditional) {
            runKernelPair(kernels_, fixed_paint, run, 0, nullptr, 1, n, 0, pixel_bytes_, 0, 0);
        } else {
            for (std::int32_t e = 0; e < n; ++e) {
                const u8* v = element(e);
                if (colours_in_list && v[0] == 0) continue;  // a clear element paints nothing
                u8 paint[5] = {};
                if (conditional) {
                    // Falls back from the colour to the alternative and then to the element
                    // itself. The routine gets the addresses of v and c, so the paint is made from
                    // them only after it returns.
                    const u8* c = colour ? colour : alternative ? alternative : v;
                    condition_routine_(&v, before(e), run + e * pixel_bytes_, &c, given, condition.c1,
                                       condition.c2, condition.c3, condition.cword);
                    if (!colours_in_list) paintOf(c, paint);
                }
                if (colours_in_list) {
                    // Tested again because v may point at another pixel after the condition, and
                    // elementPaint divides by its first byte.
                    if (v[0] == 0) continue;
                    elementPaint(v, paint);
                } else if (!conditional) {
                    std::memcpy(paint, fixed_paint, sizeof paint);
                }
                runOnePixel(paint, run + e * pixel_bytes_, 0, nullptr);
            }
        }
        // The tile moves toward the composited pixels by each element's weight.
        for (std::int32_t e = 0; e < n; ++e) {
            u8* t = tile(e);
            const u8* s = run + e * pixel_bytes_;
            // Read from the list again, not through v, so the condition does not alter the weight.
            const std::int32_t v0 = element(e)[0];
            if (!colours_in_list) {
                // With 100 in the tile, 200 in the run and a weight of 128, the first pass gives
                // 150 and a second 175: closer each time, but not beyond 200.
                for (std::int32_t i = 0; i < pixel_bytes_; ++i) t[i] = static_cast<u8>(t[i] + (s[i] - t[i]) * v0 / 255);
                continue;
            }
            // Taken before the loop, which may change t[0]. With keepAlpha a tile pixel of alpha 0
            // has weight 0 and does not move toward the paint.
            const std::int32_t weight = (keepAlpha ? t[0] : 255) * v0;
            for (std::int32_t i = 0; i < pixel_bytes_; ++i) {
                t[i] = pixarith::tb(t[i] + static_cast<double>((s[i] - t[i]) * weight) * pixarith::R2);
            }
        }
    }
}
