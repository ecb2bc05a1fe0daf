// Crystallize: the effect and its operation (the rules are in the header).
#include "engine/effects/area/crystallize.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/effects/area/area_effect.h"
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Turns the picture into flat-coloured triangles and gives the operation that carries the effect
// its parameter and scaling calls. initEffect derives the cell, row spacing and jitter for the
// scale; setAttributes then fixes the boxes, starts the generator and lays the first row of
// points. _perform adds one row at a time, reads the band between the last two rows, lets
// nextTriangle and fillTriangle average it in place and writes it back. The two rows, their
// cursors and the generator are shared state used up by the pass, so setAttributes must run again
// before another _perform.
constexpr const char* LOC_SET_ATTRIBUTES =
    "CRYSTALIZE_EFFECT::setAttributes( const BBOX& bbox, \t\t\t\tBoolean use_alpha, Boolean invert_alpha )";

// The randomness a pass works with: the stored one held to 0..100 (the
// triangles then stay within two cells each way).
std::int32_t heldRandomness(std::int32_t randomness) noexcept { return std::clamp(randomness, 0, 100); }

// One jittered coordinate around v (whole part w, hundredths h), drawing
// from the effect's generator.
std::int32_t jittered(EFFECT& effect, std::int32_t v, std::int32_t w, std::int32_t h) {
    const std::uint32_t s = effect.nextRandom();
    // h is the chance in a hundred that the range is one value wider, so the mean width keeps the
    // fraction lost in w. Cell 10 with randomness 25 gives 250 hundredths, so w = 2 and h = 50:
    // half the draws pick from v-1..v+1, the others from v-1..v.
    if (s % 100u < static_cast<std::uint32_t>(h)) {
        const std::uint32_t t = effect.nextRandom();
        return static_cast<std::int32_t>(t % static_cast<std::uint32_t>(w + 1)) + v - w / 2;
    }
    // With w = 0 there is no range to draw from and a remainder by zero would be undefined, so v
    // is returned after a single draw. The number of draws thus depends on the parameters, and any
    // extra draw shifts all later points.
    if (w != 0) {
        const std::uint32_t t = effect.nextRandom();
        return static_cast<std::int32_t>(t % static_cast<std::uint32_t>(w)) + v - w / 2;
    }
    return v;
}

// The triangle's cells set to the mean of each byte over them (BPP bytes a
// pixel); spans hold per row the first column and one past the last.
template <int BPP>
void meanOver(std::uint8_t* band, std::int32_t band_width, std::int32_t first_row, const std::int32_t* spans,
              std::int32_t rows) {
    // The sums are 32 bits wide: at 255 a byte they hold about 16.8 million pixels, far more than
    // a triangle of moderate cell size covers.
    std::uint32_t sums[BPP] = {};
    std::uint32_t count = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t from = spans[2 * r], to = spans[2 * r + 1];
        if (to <= from) continue;
        const std::uint8_t* p =
            band + (static_cast<std::size_t>(first_row + r) * band_width + static_cast<std::size_t>(from)) * BPP;
        for (std::int32_t x = from; x < to; ++x, p += BPP)
            for (int k = 0; k < BPP; ++k) sums[k] += p[k];
        count += static_cast<std::uint32_t>(to - from);
    }
    // A triangle clipped away to empty spans leaves the band as it was, and the division below
    // never sees a zero count.
    if (count == 0) return;
    std::uint8_t mean[BPP];
    // The mean is truncated, not rounded: bytes 10, 11 and 11 give 10. Each byte of the pixel is
    // averaged alone, with no weighting by another channel.
    for (int k = 0; k < BPP; ++k) mean[k] = static_cast<std::uint8_t>(sums[k] / count);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t from = spans[2 * r], to = spans[2 * r + 1];
        std::uint8_t* p =
            band + (static_cast<std::size_t>(first_row + r) * band_width + static_cast<std::size_t>(from)) * BPP;
        for (std::int32_t x = from; x < to; ++x, p += BPP) std::memcpy(p, mean, BPP);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CRYSTALIZE_EFFECT

CRYSTALIZE_EFFECT::CRYSTALIZE_EFFECT(const ImplConstr& ic) : REPLAYING_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The defaults go only into an object that has a body and for which startsReplaying() is
    // false; otherwise the values it holds are left alone.
    if (statusFailed() || !viewBody() || startsReplaying()) return;
    setCellSize(NEW_CELL);
    setRandomness(NEW_RANDOMNESS);
}

CRYSTALIZE_EFFECT::~CRYSTALIZE_EFFECT() = default;

void CRYSTALIZE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    // A scale factor below 1 counts as 1, which also keeps the division valid.
    const std::int32_t scale = std::max(viewScaleFactor(), 1);
    const double cell = static_cast<double>(viewCellSize()) / scale + 0.5;
    // The limits are tested on the double before the cast, so a huge stored size cannot overflow
    // the integer. A size of 25 at scale 2 gives 12.5 + 0.5, so cell_ = 13.
    cell_ = cell < CELL_LOWEST ? CELL_LOWEST : cell > CELL_HIGHEST ? CELL_HIGHEST : static_cast<std::int32_t>(cell);
    // 0.866 is about the height of an equilateral triangle of side 1, so without jitter the
    // triangles are nearly equilateral: cell 13 puts the rows about 11.26 apart.
    row_spacing_ = static_cast<float>(cell_) * 0.866f;
    const std::int64_t r = heldRandomness(viewRandomness());
    // Jitter widths are kept in hundredths of a pixel and computed in 64 bits before being split.
    // Cell 13 with randomness 50 gives jx = 650, split into 6 and 50, and jy = 562, split into 5
    // and 62.
    const std::int64_t jx = r * cell_;
    const std::int64_t jy = r * cell_ * 866 / 1000;
    jx_whole_ = static_cast<std::int32_t>(jx / 100);
    jx_hundredths_ = static_cast<std::int32_t>(jx % 100);
    jy_whole_ = static_cast<std::int32_t>(jy / 100);
    jy_hundredths_ = static_cast<std::int32_t>(jy % 100);
}

void CRYSTALIZE_EFFECT::releaseBuffers() {
    // Swapping with an empty vector gives the storage back, which clear() would not do. bandBox
    // and nextTriangle both cope with the empty rows this leaves.
    std::vector<CRYSTAL_POINT>().swap(previous_);
    std::vector<CRYSTAL_POINT>().swap(current_);
    std::vector<std::int32_t>().swap(spans_);
}

void CRYSTALIZE_EFFECT::viewMargin(std::int16_t* margin) {
    if (!margin) return;
    // The reach is one cell plus the jitter width, taken from the stored size and not divided by
    // the scale factor: cell 20 with randomness 50 gives 30. It is clamped before the cast so that
    // it fits the 16-bit margin.
    const double reach = (heldRandomness(viewRandomness()) * 0.01 + 1.0) * static_cast<double>(viewCellSize());
    *margin = static_cast<std::int16_t>(static_cast<std::int32_t>(std::clamp(reach, -32768.0, 32767.0)));
}

void CRYSTALIZE_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    // Rows left from an earlier pass must go first, since nextRow would otherwise take the old
    // current row as the previous one.
    releaseBuffers();
    box_ = storeBoxOf(box, viewScaleFactor());
    // box_ places the grid and clip_box_ limits the pixels touched. Keeping them apart means the
    // store's edges cut the triangles off without moving the points.
    clip_box_ = box_;
    if (PIX_STORE* store = viewSourceStore()) {
        BBOX store_box;
        store->viewBBox(&store_box);
        if (statusFailed()) return;
        const float f = 1.0f / static_cast<float>(std::max(viewScaleFactor(), 1));
        const BBOX in_store(static_cast<std::int32_t>(static_cast<float>(store_box.top) * f),
                            static_cast<std::int32_t>(static_cast<float>(store_box.left) * f),
                            static_cast<std::int32_t>(static_cast<float>(store_box.right) * f),
                            static_cast<std::int32_t>(static_cast<float>(store_box.bottom) * f));
        box_.intersect(in_store, clip_box_);
    }
    // Enough for the longest row, so push_back in nextRow does not allocate outside this try
    // block. For a width of 100 and cell 10, a row starting half a cell early has 12 points
    // against a capacity of 13. cell_ is the divisor here, so initEffect must have run.
    const std::size_t capacity = static_cast<std::size_t>(box_.viewWidth() / cell_) + 3;
    try {
        previous_.reserve(capacity);
        current_.reserve(capacity);
        // Two entries a row, so room for 4 x cell_ + 4 rows. A triangle is at most about two row
        // spacings high even at full jitter, so the assign in fillTriangle stays within this.
        spans_.reserve(static_cast<std::size_t>(8) * static_cast<std::size_t>(cell_) + 8);
    } catch (const std::bad_alloc&) {
        releaseBuffers();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_ATTRIBUTES);
        return;
    }
    previous_cursor_ = current_cursor_ = 0;
    row_counter_ = 0;
    // The first row lies half a spacing above the box, so that its triangles already reach over
    // the top edge.
    next_row_y_ = static_cast<float>(box_.top) - row_spacing_ * 0.5f;
    // The generator has to be started before nextRow draws from it. The row laid here is only the
    // upper edge of the first band; the first nextRow in _perform supplies the lower one.
    startPassGenerator();
    nextRow();
}

bool CRYSTALIZE_EFFECT::nextRow() {
    // Rows go on until one would lie more than a full spacing below the box, so that jitter at the
    // bottom edge still has points beneath it.
    if (static_cast<float>(box_.bottom) + row_spacing_ < next_row_y_) return false;
    // The finished row becomes the upper one, and the older row's storage is reused for the new
    // points. Both cursors must restart with it.
    std::swap(previous_, current_);
    current_.clear();
    previous_cursor_ = current_cursor_ = 0;
    ++row_counter_;
    // Odd rows start half a cell further left, which staggers the points into triangles.
    // nextTriangle relies on the same parity, so the two must change together.
    std::int32_t x = row_counter_ % 2 == 0 ? box_.left : box_.left - cell_ / 2;
    const auto y = static_cast<std::int32_t>(next_row_y_ + 0.5f);
    // The first and last points of a row are not jittered: they stay at or beyond the left and
    // right edges, so the row spans the box at any randomness. Each row therefore has at least two
    // points.
    current_.push_back({x, y});
    for (;;) {
        x += cell_;
        if (x >= box_.right) break;
        CRYSTAL_POINT p;
        // x is drawn before y, in separate statements, so the order of the draws is fixed.
        // Swapping them would give another pattern from the same generator state.
        p.x = jittered(*this, x, jx_whole_, jx_hundredths_);
        p.y = jittered(*this, y, jy_whole_, jy_hundredths_);
        current_.push_back(p);
    }
    current_.push_back({x, y});
    next_row_y_ += row_spacing_;
    return true;
}

BBOX CRYSTALIZE_EFFECT::bandBox() const noexcept {
    if (clip_box_.isEmpty() || previous_.empty() || current_.empty()) return BBOX();
    // Jitter moves points up and down, so the band runs from the highest point of the upper row to
    // the lowest of the lower row, not between the nominal row heights. Neighbouring bands can
    // therefore overlap.
    std::int32_t low = previous_.front().y;
    for (const CRYSTAL_POINT& p : previous_) low = std::min(low, p.y);
    std::int32_t high = current_.front().y;
    for (const CRYSTAL_POINT& p : current_) high = std::max(high, p.y);
    const std::int32_t top = std::max(box_.top, std::min(box_.bottom, low));
    const std::int32_t bottom = std::min(box_.bottom, std::max(box_.top, high));
    BBOX band(top, box_.left, box_.right, bottom), clipped;
    band.intersect(clip_box_, clipped);
    return clipped;
}

bool CRYSTALIZE_EFFECT::nextTriangle(TRIANGLE* triangle) {
    const std::size_t i = previous_cursor_, j = current_cursor_;
    const bool previous_left = i + 1 < previous_.size(), current_left = j + 1 < current_.size();
    if (!previous_left && !current_left) return false;
    // The cursor that lags moves next; when they are level, the row that starts further left
    // moves, which is the previous one for an even counter. The triangles then run p0 c0 p1, p1 c0
    // c1, p1 c1 p2 and so on, each sharing an edge with the one before.
    bool advance_previous = i != j ? j >= i : row_counter_ % 2 == 0;
    // A row at its last point is never advanced.
    if (advance_previous && !previous_left) advance_previous = false;
    if (!advance_previous && !current_left) advance_previous = true;
    CRYSTAL_POINT v0 = previous_[i], v1 = current_[j], v2;
    if (advance_previous) {
        v2 = previous_[++previous_cursor_];
    } else {
        v2 = current_[++current_cursor_];
    }
    // Three compare-and-swap steps order the corners from top to bottom. fillTriangle depends on
    // this: it takes v[0] to v[2] as the long edge.
    if (v2.y < v0.y) std::swap(v0, v2);
    if (v1.y < v0.y) std::swap(v0, v1);
    if (v2.y < v1.y) std::swap(v1, v2);
    triangle->v[0] = v0;
    triangle->v[1] = v1;
    triangle->v[2] = v2;
    return true;
}

void CRYSTALIZE_EFFECT::fillTriangle(const TRIANGLE& t, std::uint8_t* band, const BBOX& band_box) {
    const CRYSTAL_POINT& a = t.v[0];
    const CRYSTAL_POINT& b = t.v[1];
    const CRYSTAL_POINT& c = t.v[2];
    if (a.y == c.y) return;  // flat: covers nothing
    const std::int32_t left = std::min({a.x, b.x, c.x}), right = std::max({a.x, b.x, c.x});
    const std::int32_t top = a.y;
    // Relative to the triangle's box.
    const std::int32_t x0 = a.x - left, x1 = b.x - left, x2 = c.x - left;
    const std::int32_t y1 = b.y - top, y2 = c.y - top;
    const float long_slope = static_cast<float>(x2 - x0) / static_cast<float>(y2);
    // Compares the long edge with the middle corner at that corner's row. For (0,0), (10,4), (0,8)
    // the long edge is at 0 and the corner at 10, so the long edge is the left side and the two
    // short ones form the right.
    const bool long_right = static_cast<float>(x0) + long_slope * static_cast<float>(y1) > static_cast<float>(x1);
    // Rows of the band the triangle reaches, and its columns inside the
    // box (never its right-most one).
    const std::int32_t row_from = std::max(top, band_box.top), row_to = std::min(c.y, band_box.bottom + 1);
    if (row_to <= row_from) return;
    const std::int32_t column_from = std::max(left, band_box.left) - left;
    const std::int32_t column_to = std::min(right, band_box.right + 1) - left;
    if (column_to <= column_from) return;
    spans_.assign(static_cast<std::size_t>(row_to - row_from) * 2, 0);
    std::int32_t* spans = spans_.data();
    // Stores one row's span in band columns, first and one past last. Coordinates relative to the
    // triangle's left are not negative apart from rounding, so the cast rounds down. A span
    // clipped to nothing gets equal ends, which meanOver skips.
    const auto put = [&](std::int32_t r, float l, float rt) {
        const std::int32_t y = top + r;
        if (y < row_from || y >= row_to) return;
        const std::int32_t from = std::max(static_cast<std::int32_t>(l), column_from);
        const std::int32_t to = std::min(static_cast<std::int32_t>(rt), column_to);
        std::int32_t* s = spans + 2 * (y - row_from);
        s[0] = from + left - band_box.left;
        s[1] = (to > from ? to : from) + left - band_box.left;
    };
    float l = 0.0f, rt = 0.0f, dl = 0.0f, dr = 0.0f;
    if (y1 > 0) {
        const float short_slope = static_cast<float>(x1 - x0) / static_cast<float>(y1);
        l = rt = static_cast<float>(x0);
        dl = long_right ? short_slope : long_slope;
        dr = long_right ? long_slope : short_slope;
        // The walk starts at the top corner even when that lies above the band, because l and rt
        // are built up row by row; put drops the rows outside.
        for (std::int32_t r = 0; r < y1; ++r) {
            put(r, l, rt);
            l += dl;
            rt += dr;
        }
    } else {
        // With a flat top there is no upper part: both sides start at the two top corners, and
        // only the long edge's slope is set here. The other side gets its slope below.
        l = static_cast<float>(std::min(x0, x1));
        rt = static_cast<float>(std::max(x0, x1));
        dl = long_right ? 0.0f : long_slope;
        dr = long_right ? long_slope : 0.0f;
    }
    if (y2 > y1) {
        const float lower_slope = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
        // Past the middle corner only the short side changes direction; the long edge keeps its
        // slope. In the example above dr goes from 2.5 to -2.5, and row 4 covers columns 0 to 9.
        if (long_right) {
            dl = lower_slope;
        } else {
            dr = lower_slope;
        }
        for (std::int32_t r = y1; r < y2; ++r) {
            put(r, l, rt);
            l += dl;
            rt += dr;
        }
    }
    const std::int32_t width = band_box.viewWidth(), first = row_from - band_box.top, rows = row_to - row_from;
    // Pixel sizes other than these four leave the band unchanged.
    switch (viewBytesPerPixel()) {
        case 1:
            meanOver<1>(band, width, first, spans, rows);
            break;
        case 2:
            meanOver<2>(band, width, first, spans, rows);
            break;
        case 4:
            meanOver<4>(band, width, first, spans, rows);
            break;
        case 5:
            meanOver<5>(band, width, first, spans, rows);
            break;
        default:
            break;
    }
}

void CRYSTALIZE_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    SESSION* const session = theSession;
    if (session) session->progressBegin();
    if (statusFailed()) return;
    const std::int32_t total = box_.viewHeight();
    const std::int32_t f = std::max(viewScaleFactor(), 1);
    const Otype type = viewPixelType();
    const bool workable = store && viewBytesPerPixel() > 0 && !clip_box_.isEmpty();
    std::int32_t done = 0;
    while (nextRow()) {
        // The count is cut to a whole number at each row, so with a spacing of 11.258 it runs 11,
        // 22, 33 and falls slightly behind the true height.
        done = static_cast<std::int32_t>(static_cast<float>(done) + row_spacing_);
        if (session) session->progressReportCount(done, std::max(total, 1));
        if (statusFailed()) return;
        // Without a store, a pixel size or any pixels to touch, the rows are still stepped
        // through, so progress is reported but nothing is read or written.
        if (!workable) continue;
        const BBOX band_box = bandBox();
        if (band_box.isEmpty()) continue;
        const BBOX picture_box = pictureBoxOf(band_box, f);
        char* buffer = nullptr;
        store->viewPixelBuffer(type, picture_box, &buffer, TRUE, FALSE);
        if (statusFailed()) return;
        if (!buffer) continue;
        auto* band = reinterpret_cast<std::uint8_t*>(buffer);
        TRIANGLE triangle;
        while (nextTriangle(&triangle)) fillTriangle(triangle, band, band_box);
        writeResult(buffer, picture_box, EFFECT_WRITE_COPY);
        {
            ENGINE_ROUTINE;
            const bool failed = statusFailed();
            // The buffer is given back whether or not writeResult failed; with a failure pending,
            // a new status level is opened before the release.
            if (failed) openLevel();
            store->freeBuffer(buffer);
        }
        if (statusFailed()) return;
    }
    if (session) session->progressEnd();
}

Boolean CRYSTALIZE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const CRYSTALIZE_EFFECT*>(other) : nullptr;
    // The values are compared as stored, not as held for a pass, so randomness 100 and 150 count
    // as different. Null or another class gives FALSE.
    return o && o->viewCellSize() == viewCellSize() && o->viewRandomness() == viewRandomness() ? TRUE : FALSE;
}

void CRYSTALIZE_EFFECT::copyParametersTo(EFFECT* other) {
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<CRYSTALIZE_EFFECT*>(other) : nullptr;
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    o->setCellSize(viewCellSize());
    o->setRandomness(viewRandomness());
    // The recorded state goes along with the two parameters; a copy of cell size and randomness
    // alone would leave the other effect with its own.
    o->setRecordedState(viewRecordedState());
    EFFECT::copyParametersTo(o);
}

Boolean CRYSTALIZE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    const CRYSTALIZE_EFFECT* a = nullptr;
    const CRYSTALIZE_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    const auto between = [t](std::int32_t from, std::int32_t to) {
        // The result is cut toward zero: from 10 to 21 at t = 0.5 gives 15. t is not limited here,
        // so a value outside 0..1 extrapolates.
        return static_cast<std::int32_t>(static_cast<float>(to - from) * t + static_cast<float>(from));
    };
    setCellSize(between(a->viewCellSize(), b->viewCellSize()));
    setRandomness(between(a->viewRandomness(), b->viewRandomness()));
    return TRUE;
}

// ---------------------------------------------------------------------------
// CRYSTALIZE_OP

CRYSTALIZE_EFFECT* CRYSTALIZE_OP::viewCrystalizeEffect() const noexcept {
    // Null when there is no effect or it is of another class, so each caller tests the result.
    return dynamic_cast<CRYSTALIZE_EFFECT*>(viewEffect());
}

void CRYSTALIZE_OP::setCellSize(std::int32_t cell) noexcept {
    // Only the upper limit is applied here; a small or negative size is passed on as it is.
    if (CRYSTALIZE_EFFECT* effect = viewCrystalizeEffect()) effect->setCellSize(std::min(cell, CELL_CAP));
}

void CRYSTALIZE_OP::setRandomness(std::int32_t randomness) noexcept {
    if (CRYSTALIZE_EFFECT* effect = viewCrystalizeEffect()) effect->setRandomness(randomness);
}

void CRYSTALIZE_OP::viewParameters(GEOM_INTERP** interp, std::int32_t* cell, std::int32_t* randomness) const {
    if (interp) *interp = const_cast<CRYSTALIZE_OP*>(this)->viewBrush();
    const CRYSTALIZE_EFFECT* effect = viewCrystalizeEffect();
    // Each output pointer may be null; without an effect the two numbers come back as 0.
    if (cell) *cell = effect ? effect->viewCellSize() : 0;
    if (randomness) *randomness = effect ? effect->viewRandomness() : 0;
}

void CRYSTALIZE_OP::viewMargin(std::int16_t* margin) const {
    if (!margin) return;
    *margin = 0;
    if (CRYSTALIZE_EFFECT* effect = viewCrystalizeEffect()) effect->viewMargin(margin);
}

void CRYSTALIZE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateReplaying(mgr, out, is_new);
}

void CRYSTALIZE_OP::scaleBy(PICTURE* picture, OP_RASTER_MGR* mgr, const BBOX& box, float x_factor, float y_factor,
                            const LONG_POINT& anchor, BRED_OP** replacement) {
    // scaleEffectForScaleBy takes no arguments and reads the factor from this field, so it must be
    // stored before the base class takes over. Only the horizontal factor is kept.
    scale_by_factor_ = x_factor;
    EFFECT_OP_OF::scaleBy(picture, mgr, box, x_factor, y_factor, anchor, replacement);
}

void CRYSTALIZE_OP::scaleEffectBy(float x_factor, float y_factor) {
    CRYSTALIZE_EFFECT* effect = viewCrystalizeEffect();
    if (!effect) return;
    // The size follows the mean of the two factors: 20 scaled by 2 across and 1 down gives 30.
    // Fractions are cut, and the result is held between SCALE_LOW and CELL_CAP.
    const auto cell = static_cast<std::int32_t>((x_factor + y_factor) * static_cast<float>(effect->viewCellSize()) * 0.5f);
    effect->setCellSize(std::clamp(cell, SCALE_LOW, CELL_CAP));
}

void CRYSTALIZE_OP::scaleEffectForScaleBy() {
    CRYSTALIZE_EFFECT* effect = viewCrystalizeEffect();
    if (!effect) return;
    // Goes through the operation's own setter, so CELL_CAP applies but SCALE_LOW does not: 15 x
    // 1.5 gives 22.
    setCellSize(static_cast<std::int32_t>(static_cast<float>(effect->viewCellSize()) * scale_by_factor_));
}

// ---------------------------------------------------------------------------

void registerCrystallizeClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<CRYSTALIZE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<CRYSTALIZE_OP>();
    registerEffectPairOf<CRYSTALIZE_OP, CRYSTALIZE_EFFECT>();
    registerCachedObject("CrystalizeOp", makeCachedObject<CRYSTALIZE_OP>);
}
