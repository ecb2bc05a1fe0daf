// PIX_STORE: copying between stores and whole-store operations.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/kernel_pair.h"
#include "engine/pixels/tiles/tile.h"

namespace {

// Moves pixels between tiled stores: copying, masking, compositing, pattern filling, type
// conversion, loading from a raster file, comparing and reducing. The region operations share
// walkTilePairs(), which finds the tiles that overlap and runs a small operation on each pair,
// while the whole-store ones step through tile indexes themselves. Errors travel through a shared
// status, so statusFailed() is tested between steps instead of return values. An opened tile goes
// back through releaseTile(), or through releaseTileAfterFailure() once the status has failed.
// Operations that build a store commit it after its tiles are written.
constexpr const char* LOC_COPY_FROM =
    "PIX_STORE::copyFrom( PIX_STORE, const BBOX&, LONG_POINT&, \t\t\tconst float, const int, const int )";
constexpr const char* LOC_ONE_BAND = "PIX_STORE::getOneBandPixels( char ** , Otype , int , int, int ,int& )";
constexpr const char* LOC_INTEREST = "PIX_STORE::setInterestBBox( PIX_STORE * ref_pix_store_ptr )";
constexpr const char* LOC_CONVERTED = "PIX_STORE::createConverted( PIX_STORE*, Otype, int, PIX_STORE* )";
constexpr const char* LOC_CREATE_FILE = "PIX_STORE::create( FOREIGN_RASTER_FILE*, Otype, int )";

// The alpha of an opacity for a store type; -1 when the type takes none
// (type 2 has no alpha; types 0 and 14 have no conversion).
std::int32_t alphaOfOpacity(Otype type, float opacity) noexcept {
    // Written as a negated range test so that a NaN opacity is refused too; a plain "less than 0
    // or greater than 1" would let it through.
    if (!(opacity >= 0.0f && opacity <= 1.0f)) return -1;
    // Relies on the numeric order of Otype: the types that take an alpha lie between RGBA8 and
    // GRAYA8, with GRAY8 the exception inside that range. A new type placed in that range would be
    // given an alpha here.
    if (type < RGBA8 || type > GRAYA8 || type == GRAY8) return -1;
    // Truncates and does not round: 0.5 gives 127, and only 1.0 gives 255.
    return static_cast<std::int32_t>(opacity * 255.0f);
}

// This and the three helpers below do nothing when there is no engine host. Callers test
// statusFailed() right after the begin, count and beach-ball calls, so a failure raised there
// stops the work between tiles.
void progressBegin() {
    if (ENGINE_HOST* host = engineHost()) host->progressBegin();
}
void progressEnd() {
    if (ENGINE_HOST* host = engineHost()) host->progressEnd();
}
void progressCount(std::int32_t done, std::int32_t total) {
    if (ENGINE_HOST* host = engineHost()) host->progressReportCount(done, total);
}
void beachBall() {
    if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
}

// Tile (0, 0) of the reduced store opened for editing, and the factor that
// fits a width x height image into the reduced store's box.
void openPreview(PIX_STORE* reduced, std::uint32_t width, std::uint32_t height, TILE** preview,
                 std::int32_t* factor) {
    // On success the caller holds the preview tile and must release it through the reduced store.
    // If the tile cannot be opened, factor keeps the value the caller gave it.
    ENGINE_ROUTINE;
    reduced->_editTile(0, 0, preview);
    if (statusFailed()) return;
    BBOX rb;
    reduced->viewBBox(&rb);
    // Division rounded up, so that the whole image fits: a width of 1000 in a box of 300 gives
    // (1000 + 299) / 300 = 4, where 3 would leave 100 columns over. The larger of the two factors
    // is used for both axes, which keeps the proportions. The max with 1 prevents a division by
    // zero for an empty box.
    const std::int64_t fw = (std::int64_t{width} + rb.viewWidth() - 1) / std::max(rb.viewWidth(), 1);
    const std::int64_t fh = (std::int64_t{height} + rb.viewHeight() - 1) / std::max(rb.viewHeight(), 1);
    *factor = static_cast<std::int32_t>(std::max<std::int64_t>({fw, fh, 1}));
}

}  // namespace

// ---------------------------------------------------------------------------
// The tile-pair walk

template <class SOURCE_OPEN, class TILE_OP>
void PIX_STORE::walkTilePairs(PIX_STORE* source, const BBOX& box, const LONG_POINT& offset, SOURCE_OPEN open_source,
                              TILE_OP operate, bool progress) {
    // The box is in source coordinates, and a source pixel p lands at p - offset in this store.
    // For each source tile the walk works out which part lands here, opens that tile once, and
    // applies the operation to each target tile the part touches. The area passed to the operation
    // is in source coordinates.
    ENGINE_ROUTINE;
    BBOX source_bbox, clipped;
    source->viewBBox(&source_bbox);
    box.intersect(source_bbox, clipped);
    // Nothing to copy is not an error: an empty overlap or an unset target returns silently,
    // before progress is begun.
    if (clipped.isEmpty() || !isSet()) return;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    source->viewTileRange(clipped, &r0, &c0, &r1, &c1);
    if (progress) {
        progressBegin();
        if (statusFailed()) return;
    }
    for (std::int32_t r = r0; r <= r1; ++r) {
        if (progress) progressCount(r - r0, r1 - r0 + 1);
        if (statusFailed()) return;
        for (std::int32_t c = c0; c <= c1; ++c) {
            beachBall();
            if (statusFailed()) return;
            BBOX part;
            source->viewTileBBox(r, c, &part);
            part.intersect(clipped, part);
            // Clipping goes through both coordinate systems. With offset x = 100, source columns
            // 0..255 become target columns -100..155, are cut to 0..155 by a store starting at 0,
            // and move back to source columns 100..255.
            BBOX target = part.movedBy(-offset.x, -offset.y);
            target.intersect(bbox_, target);
            if (part.isEmpty() || target.isEmpty()) continue;
            // Only the source pixels that land in this store.
            part = target.movedBy(offset.x, offset.y);
            // Opened only after the empty test above, so source tiles that do not reach this store
            // are never loaded. The tile then stays open across the target loops below and has to
            // be given back on each way out of them.
            TILE* from = nullptr;
            open_source(r, c, &from);
            if (statusFailed()) return;
            std::int32_t tr0 = 0, tc0 = 0, tr1 = -1, tc1 = -1;
            viewTileRange(target, &tr0, &tc0, &tr1, &tc1);
            // With an offset that is no multiple of the tile size, one source tile covers several
            // target tiles. Source columns 256..511 at offset 100 land on 156..411, which touches
            // two target tiles 256 wide.
            for (std::int32_t tr = tr0; tr <= tr1; ++tr) {
                for (std::int32_t tc = tc0; tc <= tc1; ++tc) {
                    TILE* to = nullptr;
                    _editTile(tr, tc, &to);
                    if (statusFailed()) return source->releaseTileAfterFailure(from);
                    // The part is the same for each target tile and is not trimmed to the box of
                    // this one, so the operation has to confine itself to the pixels the tile
                    // holds.
                    operate(to, from, part);
                    if (statusFailed()) {
                        // Both tiles are open at this point, so both are given back, the target to
                        // this store and the source tile to its own.
                        releaseTileAfterFailure(to);
                        return source->releaseTileAfterFailure(from);
                    }
                    releaseTile(to);
                    if (statusFailed()) return source->releaseTileAfterFailure(from);
                }
            }
            source->releaseTile(from);
            if (statusFailed()) return;
        }
    }
    if (progress) progressEnd();
}

void PIX_STORE::copyFrom(PIX_STORE* source, const BBOX& box, LONG_POINT& offset, float opacity,
                         std::int32_t source_channel, std::int32_t target_channel, std::int16_t tile_kind) {
    // The opacity does not blend: after the pixels are copied, their alpha is overwritten with the
    // converted opacity. An opacity outside 0..1, or a store type without an alpha conversion,
    // gives -1 and leaves the alphas as the tile copy made them.
    ENGINE_ROUTINE;
    PAGE_GETTER getter = nullptr;
    // The tile kind picks the member function that fetches the source page, and so which version
    // of the page is read. An unknown kind is reported before a tile of either store is opened.
    switch (tile_kind) {
        case 0: getter = &PIX_STORE::viewPage; break;
        case 1: getter = &PIX_STORE::viewUnmodPage; break;
        case 2: getter = &PIX_STORE::viewPreviousPage; break;
        default:
            reportError(PIX_STORE_UNKNOWN_TILE_KIND, MSG_PIX_STORE_UNKNOWN_TILE_KIND, LOC_COPY_FROM);
            return;
    }
    const std::int32_t alpha = alphaOfOpacity(pixel_type_, opacity);
    // Both channels must be non-negative for a single-channel copy; if either is negative, whole
    // pixels are copied.
    const bool one_channel = source_channel >= 0 && target_channel >= 0;
    const LONG_POINT at(offset.x, offset.y);
    walkTilePairs(
        source, box, at,
        [&](std::int32_t r, std::int32_t c, TILE** tile) {
            source->openTile(r, c, getter, FALSE, "PIX_STORE::copyFrom( )", tile);
        },
        [&](TILE* to, TILE* from, const BBOX& part) {
            if (one_channel) {
                to->copyOneChanFrom(from, source_channel, target_channel, at, &part);
            } else {
                to->copyFrom(from, at, &part);
            }
            // The copied pixels take the opacity's alpha.
            if (!statusFailed() && alpha >= 0) to->setAlphas(part, at, alpha);
        },
        false);
}

void PIX_STORE::applyMaskFrom(PIX_STORE* mask, const BBOX& box, LONG_POINT* offset) {
    // The roles are turned round here: the operation is called on the mask's tile and changes the
    // target's. It therefore gets the negated offset, while the walk itself uses the plain one. A
    // null offset stands for no shift.
    ENGINE_ROUTINE;
    const LONG_POINT at = offset ? LONG_POINT(offset->x, offset->y) : LONG_POINT();
    const LONG_POINT back(-at.x, -at.y);
    walkTilePairs(
        mask, box, at, [&](std::int32_t r, std::int32_t c, TILE** tile) { mask->viewTile(r, c, tile); },
        [&](TILE* to, TILE* from, const BBOX& part) { from->attenuateTile(to, part, back, FALSE, TRUE); }, false);
}

void PIX_STORE::multiplyAlpha(PIX_STORE* other, const BBOX& box, LONG_POINT& offset) {
    // The box is in the coordinates of the other store, and its tiles are opened for viewing only;
    // the product is written into this store's tiles.
    ENGINE_ROUTINE;
    const LONG_POINT at(offset.x, offset.y);
    walkTilePairs(
        other, box, at, [&](std::int32_t r, std::int32_t c, TILE** tile) { other->viewTile(r, c, tile); },
        [&](TILE* to, TILE* from, const BBOX& part) { to->multiplyFirstBytesFrom(from, at, &part); }, false);
}

void PIX_STORE::compositeFrom(PIX_STORE* source, const BBOX& box, LONG_POINT* offset, std::int32_t opacity,
                              std::int32_t premultiplied) {
    ENGINE_ROUTINE;
    const LONG_POINT at = offset ? LONG_POINT(offset->x, offset->y) : LONG_POINT();
    // The opacity is a byte value here, clamped before scaling: 300 counts as 255 and becomes 1.0,
    // and 51 becomes 0.2.
    const float o = static_cast<float>(std::clamp(opacity, 0, 255)) / 255.0f;
    walkTilePairs(
        source, box, at, [&](std::int32_t r, std::int32_t c, TILE** tile) { source->viewTile(r, c, tile); },
        [&](TILE* to, TILE* from, const BBOX& part) {
            // The composite takes its area in target coordinates, unlike the copy operations, so
            // the source part is moved back by the offset. The offset is passed as well, for
            // finding the matching source pixels.
            to->compositeTile(from, part.movedBy(-at.x, -at.y), at, o, premultiplied ? TRUE : FALSE);
        },
        true);
}

void PIX_STORE::compositeOverFrom(PIX_STORE* source, const BBOX& box, const LONG_POINT& offset,
                                  std::int32_t opacity) {
    // Differs from compositeFrom() in its opacity, which goes to the tile operation as the integer
    // it is, neither clamped nor scaled.
    ENGINE_ROUTINE;
    walkTilePairs(
        source, box, offset, [&](std::int32_t r, std::int32_t c, TILE** tile) { source->viewTile(r, c, tile); },
        [&](TILE* to, TILE* from, const BBOX& part) {
            to->compositeOverTile(from, part.movedBy(-offset.x, -offset.y), offset, opacity);
        },
        true);
}

// ---------------------------------------------------------------------------
// Whole stores

void PIX_STORE::copyWholeFrom(PIX_STORE* source, Otype type) {
    // An unset store is first created with the source's size, tile size, scale and background; a
    // store that is already set is opened and keeps its own type and layout. The requested type
    // therefore has an effect only on an unset store, and type 0 means the source's own.
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0;
    source->viewSize(&width, &height);
    if (statusFailed()) return;
    const Otype new_type = type != 0 ? type : source->pixel_type_;
    const bool was_unset = !isSet();
    progressBegin();
    if (statusFailed()) return;
    if (was_unset) {
        float resolution = 0.0f;
        source->viewResolution(&resolution);
        // A missing resolution must not stop the copy, so the failure is cleared here; otherwise
        // the status test below would end it.
        if (statusFailed()) clearError();  // a store without a resolution
        if (source->background_) background_->setColor(source->background_);
        if (!statusFailed()) {
            _create(width, height, new_type, source->tile_width_, source->tile_height_, resolution,
                    source->background_, static_cast<std::int32_t>(source->scale_), FALSE, 0);
        }
    } else {
        open(FALSE);
    }
    if (statusFailed()) return;
    // Frees the data only if this call created it. A store that was set beforehand keeps its data,
    // with whatever tiles were already copied.
    const auto fail = [&]() {
        ENGINE_ROUTINE;
        if (was_unset) {
            openLevel();
            freeData();
        }
    };
    // Tiles are paired by index and not by position, so only the rows and columns present in both
    // stores are visited. A store created above has the source's tile size and scale, which lines
    // the two grids up.
    const std::uint32_t rows = std::min(tile_rows_, source->tile_rows_);
    const std::uint32_t columns = std::min(tile_columns_, source->tile_columns_);
    const LONG_POINT zero;
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            // Counts tiles in row order: with 4 columns and 3 rows, tile (1, 2) is reported as 6
            // of 12.
            progressCount(static_cast<std::int32_t>(r * columns + c), static_cast<std::int32_t>(rows * columns));
            if (statusFailed()) return fail();
            TILE* to = nullptr;
            TILE* from = nullptr;
            _editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &to);
            if (statusFailed()) return fail();
            source->viewTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &from);
            if (!statusFailed()) to->copyFrom(from, zero, nullptr);
            if (statusFailed()) {
                source->releaseTileAfterFailure(from);
                releaseTileAfterFailure(to);
                return fail();
            }
            source->releaseTile(from);
            releaseTile(to);
            if (statusFailed()) return fail();
        }
    }
    // The flag is copied in both directions because a store that was already set may carry one
    // from its earlier content.
    if (source->viewContentFlag()) {
        setContentFlag();
    } else {
        clearContentFlag();
    }
    commit();
    if (statusFailed()) return;
    close(FALSE);
    if (statusFailed()) return;
    progressEnd();
}

void PIX_STORE::createConverted(PIX_STORE* source, Otype type, std::int32_t alpha, PIX_STORE* reduced) {
    // Builds this store as a copy of the source in another pixel type and, when a reduced store is
    // given, fills its tile (0, 0) with a sampled preview in the same pass. The preview tile stays
    // open during the whole conversion and is released once at the end.
    ENGINE_ROUTINE;
    // A pair of types the kernels cannot convert would leave every page
    // blank: refused before anything is made.
    if (source->pixelType() != type && kernelPairOf(source->pixelType(), type, OP_COPY).isEmpty()) {
        reportError(TILE_OUTSIDE, MSG_TILE_MODE_NOT_SUPPORTED, LOC_CONVERTED);
        return;
    }
    std::uint32_t width = 0, height = 0;
    source->viewSize(&width, &height);
    if (statusFailed()) return;
    progressBegin();
    if (statusFailed()) return;
    float resolution = 0.0f;
    source->viewResolution(&resolution);
    if (statusFailed()) clearError();
    // Takes over the source's tile size and scale so that tile (r, c) covers the same area in both
    // stores; the loop below relies on this when it pairs tiles by index.
    _create(width, height, type, source->tile_width_, source->tile_height_, resolution, nullptr,
            static_cast<std::int32_t>(source->scale_), FALSE, alpha);
    if (statusFailed()) return;
    TILE* preview = nullptr;
    std::int32_t factor = 1;
    if (reduced) openPreview(reduced, width, height, &preview, &factor);
    const bool same_type = source->pixelType() == type;
    if (statusFailed()) return;
    // The preview tile given back after a failure (none without a reduced
    // store).
    const auto giveBack = [&]() {
        if (reduced && preview) reduced->releaseTileAfterFailure(preview);
    };
    // A store whose file takes stored bytes straight gets its pages through
    // one buffer, never holding them all in memory.
    const bool fill_straight = scale_ == 1 && writesStoredBytesStraight();
    if (fill_straight) {
        fillStraightFrom(source, type, same_type, preview, factor);
        if (statusFailed()) {
            if (preview) reduced->releaseTileAfterFailure(preview);
            return;
        }
    }
    // The straight fill has already delivered the pages, so the loop condition skips the tile loop
    // in that case. Control then rejoins at the release of the preview and the commit.
    for (std::uint32_t r = 0; !fill_straight && r < tile_rows_; ++r) {
        progressCount(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(tile_rows_));
        if (statusFailed()) return giveBack();
        for (std::uint32_t c = 0; c < tile_columns_; ++c) {
            beachBall();
            if (statusFailed()) return giveBack();
            TILE* to = nullptr;
            TILE* from = nullptr;
            // A source of the same type copies every byte of the tile box
            // into the page: a page about to be written whole is not read
            // or zeroed first. Conversions may leave bytes as they were.
            if (same_type) {
                editWholeTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &to);
            } else {
                _editTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &to);
            }
            if (statusFailed()) return giveBack();
            source->viewTile(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), &from);
            if (!statusFailed()) {
                // The source tile converts its pixels into the page.
                BBOX tb;
                to->viewBBox(tb);
                from->copyToBuffer(type, tb, to->viewPixels(), FALSE);
            }
            if (!statusFailed() && preview) {
                BBOX tb;
                to->viewBBox(tb);
                // Samples the page after conversion, so the preview gets pixels in the new type.
                // This has to happen while the target tile is still open.
                preview->sampleFromBuffer(to->viewPixels(), tb, factor);
            }
            if (statusFailed()) {
                source->releaseTileAfterFailure(from);
                releaseTileAfterFailure(to);
                return giveBack();
            }
            source->releaseTile(from);
            releaseTile(to);
            if (statusFailed()) return giveBack();
        }
    }
    if (preview) reduced->releaseTile(preview);
    if (statusFailed()) return;
    commit();
    if (statusFailed()) return;
    progressEnd();
}

void PIX_STORE::create(FOREIGN_RASTER_FILE* file, Otype type, std::int32_t alpha, PIX_TILE_SINK* display,
                       PIX_STORE* reduced) {
    // The file is called in a fixed order: size and resolution, then the tiling, then viewFirst()
    // once and viewNext() for each later page. Unlike the store copies above, a resolution that
    // cannot be read ends the call.
    ENGINE_ROUTINE;
    if (!file) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE_FILE);
        return;
    }
    std::uint32_t width = 0, height = 0;
    file->viewSize(&width, &height);
    if (statusFailed()) return;
    float resolution = 0.0f;
    file->viewResolution(&resolution);
    if (statusFailed()) return;
    progressBegin();
    if (statusFailed()) return;
    // Passes 0 for both tile dimensions and reads tile_width_ and tile_height_ back afterwards, so
    // the file is tiled to the size the store ended up with.
    _create(width, height, type, 0, 0, resolution, nullptr, 1, FALSE, alpha);
    if (statusFailed()) return;
    TILE* preview = nullptr;
    // A failure from here on leaves the store unset again.
    const auto fail = [&]() {
        // The preview tile goes back to the reduced store before this store's data is freed. The
        // preview is tested for null because failures can come before it is opened.
        ENGINE_ROUTINE;
        openLevel();
        if (preview) reduced->releaseTileAfterFailure(preview);
        freeData();
    };
    std::uint32_t columns = 0, rows = 0;
    file->setTiling(tile_width_, tile_height_, &columns, &rows);
    if (statusFailed()) return fail();
    // Pages are matched to tiles by their running number alone, so file and store must agree on
    // the grid. A different column count would put pages in the wrong place without any other
    // sign.
    if (columns != tile_columns_ || rows != tile_rows_) {
        reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE_FILE);
        return fail();
    }
    std::int32_t factor = 1;
    if (reduced) openPreview(reduced, width, height, &preview, &factor);
    if (statusFailed()) return fail();
    // A store whose file takes stored bytes straight gets its pages through
    // one buffer, never holding them all in memory.
    const bool fill_straight = scale_ == 1 && writesStoredBytesStraight();
    if (fill_straight) {
        fillStraightFromFile(file, display, preview, factor, LOC_CREATE_FILE);
        if (statusFailed()) return fail();
    }
    Boolean last = FALSE;
    // Zero pages after a straight fill makes the loop below a no-op. The product is taken in 64
    // bits so that large tile counts do not wrap.
    const std::int64_t pages = fill_straight ? 0 : std::int64_t{tile_rows_} * tile_columns_;
    for (std::int64_t n = 0; n < pages; ++n) {
        progressCount(static_cast<std::int32_t>(n), static_cast<std::int32_t>(pages));
        if (statusFailed()) return fail();
        // A page handed out after the last one the file has is an error of
        // the file: its tiling said otherwise.
        if (last) {
            reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, LOC_CREATE_FILE);
            return fail();
        }
        TILE* to = nullptr;
        // Turns the running number into a tile position: with 4 columns, page 6 is row 1, column
        // 2. The page is opened for writing whole because the file supplies its content.
        editWholeTile(static_cast<std::int32_t>(n / tile_columns_), static_cast<std::int32_t>(n % tile_columns_), &to);
        if (statusFailed()) return fail();
        char* page = reinterpret_cast<char*>(to->viewPixels());
        if (n == 0) {
            file->viewFirst(page, &last);
        } else {
            file->viewNext(page, &last);
        }
        BBOX tb;
        to->viewBBox(tb);
        // Preview and display are served while the tile is still open, since its pixels are read
        // here. Either may be absent, and a failure in one step skips the next.
        if (!statusFailed() && preview) preview->sampleFromBuffer(to->viewPixels(), tb, factor);
        if (!statusFailed() && display) display->takeTile(to);
        if (statusFailed()) {
            releaseTileAfterFailure(to);
            return fail();
        }
        releaseTile(to);
        if (statusFailed()) return fail();
    }
    if (preview) reduced->releaseTile(preview);
    // Cleared so that a failure from here on does not make fail() give the same tile back a second
    // time.
    preview = nullptr;
    if (statusFailed()) return fail();
    commit();
    if (statusFailed()) return fail();
    progressEnd();
}

void PIX_STORE::fillWithPattern(PIX_STORE* pattern) {
    // Repeats the pattern from the origin, one tile-pair walk per repetition. A pattern 100 wide
    // in a store 250 wide is laid at 0, 100 and 200, and the walk cuts the last one at the store's
    // edge.
    ENGINE_ROUTINE;
    std::uint32_t width = 0, height = 0, pw = 0, ph = 0;
    viewSize(&width, &height);
    if (statusFailed()) return;
    pattern->viewSize(&pw, &ph);
    if (statusFailed()) return;
    // Types 0 and 14 have no opacity conversion: no alpha is written there
    // (nor in grey without alpha).
    const std::int32_t opaque = 255;
    const bool has_alpha = alphaOfOpacity(pixel_type_, 1.0f) >= 0;
    for (std::uint32_t iy = 0; iy * ph < height; ++iy) {
        for (std::uint32_t ix = 0; ix * pw < width; ++ix) {
            // BBOX takes its edges in the order top, left, right, bottom, and they are inclusive,
            // hence the -1 on the far edges.
            const BBOX rep(static_cast<std::int32_t>(iy * ph), static_cast<std::int32_t>(ix * pw),
                           static_cast<std::int32_t>(ix * pw + pw - 1), static_cast<std::int32_t>(iy * ph + ph - 1));
            // Negative because the walk subtracts the offset: for the repetition at column 200 the
            // offset is -200, and pattern column 0 lands at 0 - (-200) = 200.
            const LONG_POINT at(-static_cast<std::int32_t>(ix * pw), -static_cast<std::int32_t>(iy * ph));
            BBOX clipped;
            rep.intersect(bbox_, clipped);
            if (clipped.isEmpty()) continue;
            BBOX pattern_box(0, 0, static_cast<std::int32_t>(pw - 1), static_cast<std::int32_t>(ph - 1));
            walkTilePairs(
                pattern, pattern_box, at,
                [&](std::int32_t r, std::int32_t c, TILE** tile) { pattern->viewTile(r, c, tile); },
                [&](TILE* to, TILE* from, const BBOX& part) {
                    to->copyFrom(from, at, &part);
                    // Filled pixels are made opaque whatever alpha the pattern carries, provided
                    // the store's type takes one.
                    if (!statusFailed() && has_alpha) to->setAlphas(part, at, opaque);
                },
                false);
            if (statusFailed()) return;
        }
    }
}

void PIX_STORE::setUniformAlpha(float opacity) { setUniformAlpha(opacity, bbox_); }

void PIX_STORE::setUniformAlpha(float opacity, const BBOX& area) { _setUniformAlpha(opacity, area, false); }

// Gives the same pixels as setUniformAlpha(), but tiles that already hold the alpha are not opened
// for editing.
void PIX_STORE::keepUniformAlpha(float opacity, const BBOX& area) { _setUniformAlpha(opacity, area, true); }

void PIX_STORE::_setUniformAlpha(float opacity, const BBOX& area, bool keep_matching) {
    ENGINE_ROUTINE;
    const std::int32_t alpha = static_cast<std::int32_t>(opacity * 255.0f);
    // GRAY8 has no alpha to set, so the call is a silent no-op, as it is for an unset store or an
    // area outside it.
    if (pixel_type_ == GRAY8 || !isSet()) return;
    BBOX part;
    area.intersect(bbox_, part);
    if (part.isEmpty()) return;
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(part, &r0, &c0, &r1, &c1);
    const LONG_POINT zero;
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            TILE* tile = nullptr;
            if (keep_matching) {
                // A tile that holds the alpha already is left as it is: no
                // edit, so no new version of its page.
                viewTile(r, c, &tile);
                if (statusFailed()) return;
                // Compares only the pixels inside the requested area, so other alphas elsewhere in
                // the tile do not force an edit.
                const bool matches = tile->hasAlphas(part, zero, alpha);
                // The viewing handle is given back before the same tile is opened for editing
                // below; the two are never held together.
                releaseTile(tile);
                if (statusFailed()) return;
                if (matches) continue;
                tile = nullptr;
            }
            _editTile(r, c, &tile);
            if (statusFailed()) return;
            tile->setAlphas(part, zero, alpha);
            if (statusFailed()) return releaseTileAfterFailure(tile);
            releaseTile(tile);
            if (statusFailed()) return;
        }
    }
}

// ---------------------------------------------------------------------------
// Bands and differences

void PIX_STORE::getOneBandPixels(char** buffer, Otype type, std::int32_t first_x, std::int32_t last_x,
                                 std::int32_t row, std::int32_t& last_row) {
    // Copies columns first_x..last_x from the given row down to the end of its tile row, and
    // returns the last row delivered in last_row. Callers go through a store by asking again from
    // last_row + 1. The type must equal the store's own, as no conversion is done here.
    ENGINE_ROUTINE;
    if (!isSet() || type != pixel_type_ || first_x > last_x || row < bbox_.top || row > bbox_.bottom) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_TYPE_NOT_CORRECT, LOC_ONE_BAND);
        return;
    }
    const std::int64_t b = bytesPerPixel();
    const std::int64_t n = std::int64_t{last_x} - first_x + 1;
    const bool made = *buffer == nullptr;
    // A null buffer is allocated here and then belongs to the caller, who frees it with delete[].
    // It is sized for a full tile height even if this band is shorter, so it can be passed in
    // again for later bands of the same width.
    if (made) {
        *buffer = new (std::nothrow) char[static_cast<std::size_t>(b * (n * tile_height_ + 1))];
        if (!*buffer) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_ONE_BAND);
            return;
        }
    }
    // The band: from row to the end of its tile row, inside the store.
    const std::int32_t tile_row = static_cast<std::int32_t>(row / static_cast<std::int64_t>(span_y_));
    BBOX tile_box;
    viewTileBBox(tile_row, 0, &tile_box);
    // A start in the middle of a tile row gives a short band: if the tile row covers 256..511, row
    // 300 yields 300..511. In the last tile row the store's bottom edge ends it.
    const BBOX band(row, first_x, last_x, std::min(tile_box.bottom, bbox_.bottom));
    std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
    viewTileRange(band, &r0, &c0, &r1, &c1);
    for (std::int32_t c = c0; c <= c1; ++c) {
        TILE* tile = nullptr;
        viewTile(tile_row, c, &tile);
        if (!statusFailed()) tile->copyToBuffer(type, band, reinterpret_cast<std::uint8_t*>(*buffer), FALSE);
        if (statusFailed()) {
            releaseTileAfterFailure(tile);
            // Only a buffer made by this call is freed; one passed in stays with its caller. The
            // pointer is reset so the caller's own delete[] does not free it twice.
            if (made) {
                delete[] *buffer;
                *buffer = nullptr;
            }
            return;
        }
        releaseTile(tile);
        if (statusFailed()) return;
    }
    last_row = band.bottom;
}

void PIX_STORE::setInterestBBox(PIX_STORE* ref) {
    // Finds the smallest box around the pixels that differ from the reference store, comparing raw
    // bytes band by band. Both stores must have the same type and box, since the bytes are
    // compared position by position.
    ENGINE_ROUTINE;
    if (!isSet() || !ref->isSet() || pixel_type_ != ref->pixel_type_ || !(bbox_ == ref->bbox_)) {
        reportError(PIX_STORE_NOT_SET, MSG_PIX_STORE_TYPE_NOT_CORRECT, LOC_INTEREST);
        return;
    }
    const std::int32_t width = bbox_.viewWidth(), height = bbox_.viewHeight();
    const std::size_t b = static_cast<std::size_t>(bytesPerPixel());
    // Starts with an inverted box, so the first differing pixel sets all four edges, and max_x
    // still at -1 after the loop means the stores are equal.
    std::int32_t min_x = width, max_x = -1, min_y = height, max_y = -1;
    char* mine = nullptr;
    char* theirs = nullptr;
    for (std::int32_t y = 0; y < height;) {
        std::int32_t last = y, ref_last = y;
        getOneBandPixels(&mine, pixel_type_, 0, width - 1, y, last);
        if (!statusFailed()) ref->getOneBandPixels(&theirs, pixel_type_, 0, width - 1, y, ref_last);
        if (statusFailed()) break;
        // The stores may have different tile heights, so only rows present in both buffers are
        // compared. With bands 0..255 and 0..127 the comparison ends at 127, and both stores are
        // read again from 128.
        last = std::min(last, ref_last);
        for (std::int32_t row = y; row <= last; ++row) {
            const char* a = mine + static_cast<std::size_t>(row - y) * width * b;
            const char* z = theirs + static_cast<std::size_t>(row - y) * width * b;
            // Tests the whole row first, so the pixel-by-pixel search runs only on rows known to
            // differ.
            if (std::memcmp(a, z, width * b) == 0) continue;
            for (std::int32_t x = 0; x < width; ++x) {
                if (std::memcmp(a + x * b, z + x * b, b) == 0) continue;
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, row);
                // Rows are visited in ascending order, so the latest differing row is the largest
                // and needs no max.
                max_y = row;
            }
        }
        y = last + 1;
    }
    // Reached after a failed band as well, so the buffers are freed before the status is tested.
    // On failure the previous interest box is kept.
    delete[] mine;
    delete[] theirs;
    if (statusFailed()) return;
    delete interest_bbox_;
    interest_bbox_ = nullptr;
    // Equal stores end with no interest box at all, the old one having been deleted above.
    if (max_x < 0) return;
    interest_bbox_ = new (std::nothrow) BBOX(min_y, min_x, max_x, max_y);
    if (!interest_bbox_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_INTEREST);
}

// ---------------------------------------------------------------------------
// Device-independent rows and reduction

void PIX_STORE::copyToDIBBuffer(std::int32_t bytes_per_pixel, char* buffer, std::int32_t) {
    ENGINE_ROUTINE;
    if (!isSet()) return;
    // Stored pixels per row, rounded up: a width of 101 at scale 2 gives 100 / 2 + 1 = 51.
    const std::int64_t w = (std::int64_t{bbox_.viewWidth()} - 1) / scale_ + 1;
    const std::int64_t h = (std::int64_t{bbox_.viewHeight()} - 1) / scale_ + 1;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    if (bytes_per_pixel == 4) {
        copyToPixelBuffer(RGBA8, bbox_, buffer, TRUE);
        if (statusFailed()) return;
        // A, R, G, B to B, G, R, A: each pixel's four bytes swapped as one
        // word, a loop the compiler vectorises (a byte reversal per pixel
        // cost three times the copy).
        for (std::int64_t i = 0; i < w * h; ++i) {
            std::uint32_t v;
            std::memcpy(&v, bytes + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(bytes + 4 * i, &v, 4);
        }
    } else if (bytes_per_pixel == 3) {
        copyToColorBuffer(RGBA8, bbox_, buffer, TRUE);
        if (statusFailed()) return;
        // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16. The
        // caller's buffer must hold stride * h bytes, more than the packed pixels whenever padding
        // is needed.
        const std::int64_t stride = (3 * w + 3) & ~std::int64_t{3};
        // The packed rows are spread out inside the same buffer. A row's padded place starts at or
        // after its packed one, so working from the last row and last pixel backwards never
        // overwrites pixels still to be read.
        for (std::int64_t r = h - 1; r >= 0; --r) {
            for (std::int64_t x = w - 1; x >= 0; --x) {
                const std::uint8_t* s = bytes + r * 3 * w + 3 * x;
                // The three bytes are read before any is written because source and destination
                // can overlap; in row 0 they are the same bytes.
                const std::uint8_t red = s[0], green = s[1], blue = s[2];
                std::uint8_t* d = bytes + r * stride + 3 * x;
                d[0] = blue;
                d[1] = green;
                d[2] = red;
            }
            std::memset(bytes + r * stride + 3 * w, 0, static_cast<std::size_t>(stride - 3 * w));
        }
    }
}

void PIX_STORE::reduceInto(std::uint32_t factor, PIX_STORE* target) {
    // Reduces by picking, not averaging: target pixel (x, y) takes the one source pixel at (x *
    // factor, y * factor) from the box's corner. The target is created here with the same pixel
    // type, and is freed again if the reduction fails.
    ENGINE_ROUTINE;
    if (factor < 1 || !isSet()) {
        reportError(PIX_STORE_IMPROPER_SCALE, MSG_PIX_STORE_IMPROPER_SCALE,
                    "PIX_STORE::reduceInto( unsigned, PIX_STORE* )");
        return;
    }
    open(TRUE);
    if (statusFailed()) return;
    const std::int64_t a = factor;
    // Rounds down, so leftover columns are dropped and each sample stays inside the source: 1000
    // by 3 gives 333 columns, the last one sampled from 996.
    const std::uint32_t width = static_cast<std::uint32_t>(bbox_.viewWidth() / a);
    const std::uint32_t height = static_cast<std::uint32_t>(bbox_.viewHeight() / a);
    const auto fail = [&]() {
        ENGINE_ROUTINE;
        openLevel();
        // Balances the open(TRUE) above; the normal path does the same once the target is
        // committed.
        close(TRUE);
        target->freeData();
    };
    target->createBlank(width, height, pixel_type_, 0, 0, 255);
    if (statusFailed()) return fail();
    const std::size_t b = static_cast<std::size_t>(bytesPerPixel());
    const std::int64_t ss = scale_;
    std::uint32_t trows = 0, tcols = 0;
    target->viewTileCounts(&trows, &tcols);
    for (std::uint32_t tr = 0; tr < trows; ++tr) {
        for (std::uint32_t tc = 0; tc < tcols; ++tc) {
            TILE* to = nullptr;
            target->_editTile(static_cast<std::int32_t>(tr), static_cast<std::int32_t>(tc), &to);
            if (statusFailed()) return fail();
            BBOX tb, valid;
            to->viewBBox(tb);
            // A tile at the right or bottom edge can reach past the image, so only the part inside
            // the target's box is filled.
            tb.intersect(target->bbox_, valid);
            // The source pixels that the target tile's pixels sample.
            const BBOX wanted(static_cast<std::int32_t>(bbox_.top + valid.top * a),
                              static_cast<std::int32_t>(bbox_.left + valid.left * a),
                              static_cast<std::int32_t>(bbox_.left + valid.right * a),
                              static_cast<std::int32_t>(bbox_.top + valid.bottom * a));
            std::int32_t r0 = 0, c0 = 0, r1 = -1, c1 = -1;
            viewTileRange(wanted, &r0, &c0, &r1, &c1);
            for (std::int32_t r = r0; r <= r1 && !statusFailed(); ++r) {
                for (std::int32_t c = c0; c <= c1; ++c) {
                    TILE* from = nullptr;
                    // Reads the previous version of the source page, so changes in the current
                    // version do not show in the result.
                    viewPreviousTile(r, c, &from);
                    // Leaves only the column loop. The row loop then ends through its own status
                    // test, and the failure is handled once below, where the target tile is
                    // released.
                    if (statusFailed()) break;
                    BBOX fb;
                    from->viewBBox(fb);
                    for (std::int32_t y = valid.top; y <= valid.bottom; ++y) {
                        const std::int64_t sy = bbox_.top + y * a;
                        // The target rows and columns are run through for each source tile, and
                        // positions outside that tile are skipped; another tile in the range
                        // supplies them.
                        if (sy < fb.top || sy > fb.bottom) continue;
                        for (std::int32_t x = valid.left; x <= valid.right; ++x) {
                            // Positions are in image coordinates, while a store with a scale keeps
                            // fewer pixels, so the source address divides by the scale: at scale
                            // 4, column 10 of a tile is its stored column 2. The target address
                            // has no such division.
                            const std::int64_t sx = bbox_.left + x * a;
                            if (sx < fb.left || sx > fb.right) continue;
                            // The stored pixel that holds image position (sx, sy).
                            const std::uint8_t* s = from->viewPixels() + ((sy - fb.top) / ss) * from->viewRowBytes() +
                                                    ((sx - fb.left) / ss) * static_cast<std::int64_t>(b);
                            std::uint8_t* d = to->viewPixels() + std::int64_t{y - tb.top} * to->viewRowBytes() +
                                              std::int64_t{x - tb.left} * static_cast<std::int64_t>(b);
                            std::memcpy(d, s, b);
                        }
                    }
                    releaseTile(from);
                    if (statusFailed()) break;
                }
            }
            if (statusFailed()) {
                target->releaseTileAfterFailure(to);
                return fail();
            }
            target->releaseTile(to);
            if (statusFailed()) return fail();
        }
    }
    target->commit();
    if (statusFailed()) return fail();
    close(TRUE);
    // From here on a failure returns directly and not through fail(), which would close this store
    // a second time and free a target that is already committed.
    if (statusFailed()) return;
    // The effective box is set to the whole target after its pixels are committed, and a second
    // commit follows before the target is closed.
    target->__updateEffectiveBBox(target->bbox_);
    target->effective_bbox_ = target->bbox_;
    target->commit();
    if (statusFailed()) return;
    target->close(FALSE);
}
