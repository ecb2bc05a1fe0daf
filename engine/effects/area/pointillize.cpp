// Pointillize: the effect and its operation (the rules are in the header).
#include "engine/effects/area/pointillize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/effects/area/area_effect.h"
#include "engine/effects/framework/effect_catalogue.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Covers an area with round dots over a background colour, each dot taking the mean source colour
// beneath it plus a random offset per channel. initEffect fixes the pixel layout, setAttributes
// then sizes the buffers and builds the dot tables, and _perform walks the tiles row by row,
// handing each to runTile. A dot can reach past its tile, so centres and unfinished pixels are
// carried right and down in member strips, which ties the tiles to that order. The random draws
// form one sequence as well: a tile's centres first, then the colours of its dots.
constexpr const char* LOC_NEW = "POINTILLIZE_EFFECT::POINTILLIZE_EFFECT( )";
constexpr const char* LOC_SET_ATTRIBUTES =
    "POINTILLIZE_EFFECT::setAttributes( const BBOX& bbox, \t\t\t\tBoolean use_alpha, Boolean invert_alpha )";
constexpr const char* LOC_PERFORM = "POINTILLIZE_EFFECT::_perform( )";

// The float nearest 1/255.
constexpr float ONE_255 = 1.0f / 255.0f;

// Copies rows x columns pixels between two buffers of the given strides
// (pixels).
void copyBlock(std::uint8_t* to, std::size_t to_stride, const std::uint8_t* from, std::size_t from_stride,
               std::int32_t rows, std::int32_t columns, std::int32_t bpp) {
    // A dot of one pixel leaves the carry strips empty, with data pointers that may be null, so an
    // empty block returns before memcpy. The two buffers must not overlap.
    if (rows <= 0 || columns <= 0) return;
    const std::size_t b = static_cast<std::size_t>(bpp);
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(to + static_cast<std::size_t>(r) * to_stride * b, from + static_cast<std::size_t>(r) * from_stride * b,
                    static_cast<std::size_t>(columns) * b);
}

// The n (1 to 63) bits of a row of bits from the column on.
std::uint32_t bitsAt(const std::uint64_t* row, std::int32_t column, std::int32_t n) noexcept {
    const std::size_t word = static_cast<std::uint32_t>(column) >> 6;
    const unsigned shift = static_cast<unsigned>(column) & 63u;
    std::uint64_t bits = row[word] >> shift;
    // A shift by 64 is undefined, so the next word is joined only when the span starts inside a
    // word. From column 63 with n = 3 the shift is 63: bit 0 of the result is this word's last
    // bit, bits 1 and 2 are the first two of the next. That word is read whether or not the span
    // reaches it, so a row needs a spare word at its end.
    if (shift != 0) bits |= row[word + 1] << (64u - shift);
    return static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
}

// visit(column) for every set bit of a row of bits from column first to
// last, in order.
template <class VISIT>
void forCentres(const std::uint64_t* row, std::int32_t first, std::int32_t last, VISIT&& visit) {
    if (first > last) return;
    const std::int32_t w0 = first >> 6, w1 = last >> 6;
    for (std::int32_t w = w0; w <= w1; ++w) {
        std::uint64_t bits = row[w];
        if (w == w0) bits &= ~std::uint64_t{0} << (first & 63);
        // Masks off the columns past last. For columns 60 to 70 the first word keeps bits 60 to 63
        // and the second bits 0 to 6, by the mask (1 << 7) - 1. When last is bit 63 the whole word
        // counts and the shift would be by 64, hence the test.
        if (w == w1 && (last & 63) != 63) bits &= (std::uint64_t{1} << ((last & 63) + 1)) - 1;
        while (bits != 0) {
            visit(w * 64 + std::countr_zero(bits));
            // Clears the lowest set bit, so columns are visited in ascending order. The painting
            // relies on it: the order of the dots decides which random draws each gets and which
            // one wins where they overlap.
            bits &= bits - 1;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// POINTILLIZE_EFFECT

POINTILLIZE_EFFECT::POINTILLIZE_EFFECT(const ImplConstr& ic) : REPLAYING_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // An effect that starts out replaying keeps the values in its body; the defaults below are for
    // a new one.
    if (statusFailed() || !viewBody() || startsReplaying()) return;
    setPointSize(NEW_POINT_SIZE);
    setDensity(NEW_DENSITY);
    setColorVariance(NEW_VARIANCE);
    setPointOverlap(0);
    auto* red = new (std::nothrow) RGB_COLOR;
    // The colour's own constructor can fail after its memory was obtained. The half-made object is
    // dropped and its error cleared, so both ways of failing end in the one report below, under
    // this constructor's location.
    if (red && statusFailed()) {
        delete red;
        red = nullptr;
        clearError();
    }
    if (!red) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_NEW);
        return;
    }
    red->setRGB(1.0f, 0.0f, 0.0f);
    setLinkAt(BACKGROUND_LINK, red);
}

// The effect owns its background colour. The link is emptied before the delete so that it does not
// point at a destroyed object while the base destructors run. An unloaded effect, or one without a
// body, has no link to read.
POINTILLIZE_EFFECT::~POINTILLIZE_EFFECT() {
    if (isUnloaded() || !viewBody()) return;
    COLOR* colour = viewBackgroundColor();
    setLinkAt(BACKGROUND_LINK, nullptr);
    delete colour;
}

COLOR* POINTILLIZE_EFFECT::viewBackgroundColor() const noexcept {
    return dynamic_cast<COLOR*>(viewLinkSlot(BACKGROUND_LINK).object);
}

// The caller keeps its colour: the value is copied into the effect's own object, or a duplicate is
// linked when there is none yet. A null colour, or the effect's own, changes nothing.
void POINTILLIZE_EFFECT::setBackgroundColor(COLOR* colour) {
    ENGINE_ROUTINE;
    if (!colour) return;
    COLOR* mine = viewBackgroundColor();
    if (mine == colour) return;
    if (mine) {
        colour->copyTo(mine);
        return;
    }
    COLOR* copy = nullptr;
    colour->duplicate(&copy);
    if (statusFailed()) return;
    setLinkAt(BACKGROUND_LINK, copy);
}

void POINTILLIZE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    bpp_ = viewBytesPerPixel();
    // Decides whether byte 0 of a pixel is alpha and the colours start at byte 1. A pixel of one
    // byte counts as plain colour here, whatever its type.
    alpha_ = bpp_ > 1 && type != GRAY8;
    std::memset(background_, 0, sizeof background_);
    COLOR* colour = viewBackgroundColor();
    // The background stays all zeros when there is no colour, when it yields no value for this
    // pixel type, or when a pixel is wider than the array.
    if (colour && bpp_ > 0 && bpp_ <= static_cast<std::int32_t>(sizeof background_)) {
        std::uint8_t* value = nullptr;
        colour->viewValue(type, &value);
        if (value) std::memcpy(background_, value, static_cast<std::size_t>(bpp_));
    }
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
// setAttributes calls this first and again when an allocation fails, so an empty output_ or disc_
// afterwards means there is nothing to draw.
void POINTILLIZE_EFFECT::releaseBuffers() {
    std::vector<std::uint8_t>().swap(output_);
    std::vector<std::uint64_t>().swap(centre_bits_);
    bit_words_ = 0;
    std::vector<std::uint8_t>().swap(right_centres_);
    std::vector<std::uint8_t>().swap(bottom_centres_);
    std::vector<std::uint8_t>().swap(right_strip_);
    std::vector<std::uint8_t>().swap(bottom_strips_);
    std::vector<std::uint8_t>().swap(packed_);
    std::vector<std::uint8_t>().swap(disc_);
    std::vector<std::uint32_t>().swap(cells_from_);
    std::vector<std::uint32_t>().swap(cells_to_);
    std::vector<DOT_CELLS>().swap(dot_cells_);
    std::vector<std::uint8_t>().swap(cut_masks_);
    std::vector<DIVISOR>().swap(count_divisors_);
    area_ = 0;
}

void POINTILLIZE_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    releaseBuffers();
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    // The dot size goes from picture to store pixels, rounded to nearest and held to
    // 1..DOT_HIGHEST. Size 5 at scale 2 gives 2.5 + 0.5, a dot of 3. The upper limit is applied
    // while the value is still a float, so the conversion to an integer cannot overflow.
    const float dot = static_cast<float>(viewPointSize()) / static_cast<float>(s) + 0.5f;
    dot_ = dot >= 1.0f ? static_cast<std::int32_t>(std::min(dot, static_cast<float>(DOT_HIGHEST))) : 1;
    m_ = dot_ - 1;
    h_ = dot_ / 2;
    box_ = storeBoxOf(box, s);
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    tw_ = static_cast<std::int32_t>(tw);
    th_ = static_cast<std::int32_t>(th);
    bpp_ = viewBytesPerPixel();
    if (box_.isEmpty() || tw_ <= 0 || th_ <= 0 || bpp_ <= 0) {
        tile_rows_ = tile_columns_ = 0;
    } else {
        // One more row and column than it takes to cover the box. The output of a tile is shifted
        // up and left by half a dot, so the extra tiles write out what the last real ones carry
        // over. A box 100 wide with tiles of 64 gives 99 / 64 + 2 = 3 columns, the third without
        // dots of its own.
        tile_rows_ = (box_.viewHeight() - 1) / th_ + 2;
        tile_columns_ = (box_.viewWidth() - 1) / tw_ + 2;
        // The source window takes m pixels before the tile and m / 2 after it. With d = 5, m is 4
        // and h is 2: a dot centred on the tile's last column reaches 2 columns further, which is
        // m / 2. For d = 4 the reach is 4 - 1 - 2 = 1, again m / 2 with m = 3.
        sw_ = tw_ + m_ + m_ / 2;
        sh_ = th_ + m_ + m_ / 2;
        const auto z = [](std::int64_t n) { return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)); };
        const std::int64_t b = bpp_, m = m_, tw64 = tw_, th64 = th_, ct = tile_columns_;
        try {
            output_.assign(z((tw64 + m) * (th64 + m) * b), 0);
            // Every column a dot reads (up to tw + 2m - 2) and one word more.
            bit_words_ = static_cast<std::size_t>((tw64 + 2 * m) / 64 + 2);
            // Rows are indexed from m above the tile, and a dot on its last row looks m - 1 rows
            // further down, to row th + 2m - 2. The height used here covers that.
            centre_bits_.assign(z(std::int64_t{sh_} + m + 1) * bit_words_, 0);
            right_centres_.assign(z(m * th64), 0);
            bottom_centres_.assign(z(ct * m * tw64), 0);
            right_strip_.assign(z(m * (m + th64) * b), 0);
            bottom_strips_.assign(z(ct * (m + tw64) * m * b), 0);
            packed_.assign(z(tw64 * th64 * b), 0);
            disc_.assign(static_cast<std::size_t>(dot_) * static_cast<std::size_t>(dot_), 0);
            cells_from_.assign(disc_.size(), 0);
            cells_to_.assign(disc_.size(), 0);
        } catch (const std::bad_alloc&) {
            // Whatever was already allocated is freed, so a later _perform finds output_ empty and
            // returns without drawing.
            releaseBuffers();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_ATTRIBUTES);
            return;
        }
    }
    // The disc: row j spans 2G - 1 cells around the middle column for an
    // odd d, 2G cells for an even one.
    if (!disc_.empty()) {
        const std::int32_t d = dot_;
        const float r = static_cast<float>(d) * 0.5f;
        const float r2 = r * r;
        const std::int32_t c = d / 2;
        area_ = 0;
        for (std::int32_t j = 0; j < d; ++j) {
            // t is the distance of the row's middle from the centre of the dot, and g the rounded
            // half chord there. For d = 3, row 0 has t = 1 and sqrt(2.25 - 1) + 0.5 = 1.6, so g =
            // 1 and one cell; row 1 has g = 2 and three cells. The disc is a plus sign with an
            // area_ of 5.
            const double t = static_cast<double>(r) - (j + 0.5);
            const double under = static_cast<double>(r2) - t * t;
            const auto g = static_cast<std::int32_t>(std::sqrt(std::max(under, 0.0)) + 0.5);
            const std::int32_t from = std::max(d % 2 == 1 ? c - g + 1 : c - g, 0);
            const std::int32_t to = std::min(c + g - 1, d - 1);
            for (std::int32_t x = from; x <= to; ++x) {
                disc_[static_cast<std::size_t>(j) * d + x] = 1;
                ++area_;
            }
        }
    }
    // The cuts of the small dots, and the divisors of their means.
    cut_masks_.clear();
    count_divisors_.clear();
    if (!disc_.empty() && dot_ <= 16) {
        // One mask of d x d bytes for every offset of a neighbour up to d - 2 away in each
        // direction, so that _perform can AND masks instead of working out bisectors. The table
        // grows with about the fourth power of d: for 16 it is 29 x 29 masks of 256 bytes, 215296
        // in all, which is why larger dots call cut directly.
        const std::int32_t d = dot_, reach = dot_ - 2, side = 2 * reach + 1;
        const std::size_t bytes = static_cast<std::size_t>(d) * static_cast<std::size_t>(d);
        try {
            if (reach >= 0) cut_masks_.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * bytes, 1);
            count_divisors_.resize(bytes + 1);
        } catch (const std::bad_alloc&) {
            releaseBuffers();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_ATTRIBUTES);
            return;
        }
        // The offset (0, 0) is the dot itself, so its mask stays all ones. For d = 1 the reach is
        // -1 and no masks exist.
        for (std::int32_t di = -reach; di <= reach && reach >= 0; ++di)
            for (std::int32_t dj = -reach; dj <= reach; ++dj)
                if (di != 0 || dj != 0)
                    cut(cut_masks_.data() + (static_cast<std::size_t>(di + reach) * side + (dj + reach)) * bytes, 0, 0, dj,
                        di);
        // Entry 0 is left unset: paintAs returns before dividing when no pixel was counted.
        for (std::size_t n = 1; n <= bytes; ++n) count_divisors_[n].set(static_cast<std::uint32_t>(n));
    }
    // The dots of up to 3 x 3, cut against every set of their neighbours.
    dot_cells_.clear();
    if (!disc_.empty() && dot_ <= 3) {
        const std::int32_t d = dot_, reach = dot_ - 2;
        // Only a dot of 3 has neighbours near enough to cut it, the eight cells around its centre,
        // which makes 256 combinations. Dots of 1 and 2 need just the uncut disc.
        const std::size_t sets = reach == 1 ? 256 : 1;
        try {
            dot_cells_.resize(sets);
        } catch (const std::bad_alloc&) {
            releaseBuffers();
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_ATTRIBUTES);
            return;
        }
        // Row and column offsets in the bit order of the set that runTile builds: bits 0 to 2 are
        // the row above, 3 and 4 left and right, 5 to 7 the row below. The two places must change
        // together.
        static constexpr std::int32_t NEIGHBOURS[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                                          {0, 1},   {1, -1},  {1, 0},  {1, 1}};
        const std::uint32_t sw = static_cast<std::uint32_t>(sw_), ow = static_cast<std::uint32_t>(tw_ + m_);
        for (std::size_t set = 0; set < sets; ++set) {
            std::uint8_t mask[9];
            std::memcpy(mask, disc_.data(), disc_.size());
            for (int k = 0; k < 8 && reach == 1; ++k) {
                if (!(set >> k & 1)) continue;
                const std::uint8_t* keep =
                    cut_masks_.data() + static_cast<std::size_t>((NEIGHBOURS[k][0] + 1) * 3 + NEIGHBOURS[k][1] + 1) * 9;
                for (int c = 0; c < 9; ++c) mask[c] &= keep[c];
            }
            DOT_CELLS& cells = dot_cells_[set];
            for (std::int32_t r = 0; r < d; ++r)
                for (std::int32_t c = 0; c < d; ++c)
                    if (mask[r * d + c]) {
                        // Offsets are counted from the disc's top left cell, in the row widths of
                        // the source and output windows, so they hold only for this tile size and
                        // dot size. The uncut disc of 3 gives the source offsets 1, sw, sw + 1, sw
                        // + 2 and 2 sw + 1.
                        cells.source[cells.count] = static_cast<std::uint32_t>(r) * sw + static_cast<std::uint32_t>(c);
                        cells.output[cells.count] = static_cast<std::uint32_t>(r) * ow + static_cast<std::uint32_t>(c);
                        ++cells.count;
                    }
        }
    }
    // Comes last, so a failed allocation returns without starting the generator. _perform draws
    // from the state set up here.
    startPassGenerator();
}

void POINTILLIZE_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    SESSION* const session = viewOutputKind() == EFFECT_OUTPUT_SINK ? nullptr : theSession;
    // True after a setAttributes that met an empty box or ran out of memory. A pass with nothing
    // to draw is not an error.
    if (!store || bpp_ <= 0 || tile_rows_ <= 0 || tile_columns_ <= 0 || output_.empty()) return;
    const std::int32_t d = dot_;
    std::vector<std::uint8_t> work, source;
    try {
        work.assign(static_cast<std::size_t>(d) * static_cast<std::size_t>(d), 0);
        source.assign(static_cast<std::size_t>(sw_) * static_cast<std::size_t>(sh_) * static_cast<std::size_t>(bpp_), 0);
    } catch (const std::bad_alloc&) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_PERFORM);
        return;
    }
    const std::uint64_t density = static_cast<std::uint64_t>(std::clamp(viewDensity(), 0, DENSITY_HIGHEST));
    // Dots per tile: the share of the tile's pixels that the density asks for, divided by the
    // disc's area. At a density of 50, a tile of 128 x 128 and an area of 5 give 8192 / 5 = 1638
    // dots. The products are taken in 64 bits, and overlaps are not allowed for, so the area
    // really covered is smaller.
    const std::uint64_t dots =
        area_ == 0 ? 0 : ((static_cast<std::uint64_t>(tw_) * static_cast<std::uint64_t>(th_) * density) / 100) / area_;
    // The colour draws' modulus, trunc(variance + 1.0) (the variance held
    // to 0..10^6).
    const double variance = static_cast<double>(viewColorVariance());
    // A negative variance, or one that is not a number, fails the comparison and counts as 0,
    // which gives modulus 1. Every remainder is then 0 and the colours stay unchanged, although
    // the draws are still made. A variance of 10 gives modulus 11.
    modulus_ = static_cast<std::uint32_t>(std::trunc((variance >= 0.0 ? std::min(variance, 1.0e6) : 0.0) + 1.0));
    modulus_divisor_.set(modulus_);
    const std::uint32_t cells = static_cast<std::uint32_t>(tw_) * static_cast<std::uint32_t>(th_);
    // Centres are drawn as one cell number from 0 to cells - 2. A tile of one pixel uses 1, since
    // the modulus must not be 0.
    spread_divisor_.set(cells > 1 ? cells - 1 : 1);
    width_divisor_.set(static_cast<std::uint32_t>(tw_));
    if (session) session->progressBegin();
    if (statusFailed()) return;
    const std::int32_t total = tile_rows_ * tile_columns_;
    std::int32_t begun = 0;
    for (std::int32_t a = 0; a < tile_rows_; ++a) {
        for (std::int32_t b = 0; b < tile_columns_; ++b) {
            if (session) session->progressReportCount(++begun, total);
            // The progress report can fail too, and that ends the pass as a failed tile does.
            // Tiles already written stay written.
            if (statusFailed()) return;
            const TILE_PLACE tile{a, b, box_.top + a * th_, box_.left + b * tw_};
            runTile(tile, work.data(), static_cast<std::uint32_t>(dots), source.data());
            if (statusFailed()) return;
        }
    }
    if (session) session->progressEnd();
}

void POINTILLIZE_EFFECT::runTile(const TILE_PLACE& tile, std::uint8_t* work, std::uint32_t dots,
                                 std::uint8_t* source) {
    const std::uint8_t* disc = disc_.data();
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    const std::int32_t m = m_, h = h_, tw = tw_, th = th_, bpp = bpp_;
    const std::int32_t ow = tw + m, oh = th + m;
    const std::size_t b = static_cast<std::size_t>(bpp);
    // The tiles of the last row and column draw no dots; they only write out the strips carried to
    // them.
    const bool dot_tile = tile.a < tile_rows_ - 1 && tile.b < tile_columns_ - 1;
    // The source window (zeros where it leaves the store) and its centre
    // mask.
    BBOX store_box;
    store->viewBBox(&store_box);
    const BBOX store_pixels = storeBoxOf(store_box, s);
    // The box takes its arguments as top, left, right, bottom, and its edges are inclusive.
    // Starting m before the tile makes a centre's column in the bit mask also its column in the
    // source window.
    const BBOX window(tile.top - m, tile.left - m, tile.left + tw - 1 + m / 2, tile.top + th - 1 + m / 2);
    if (window.top < store_pixels.top || window.left < store_pixels.left || window.right > store_pixels.right ||
        window.bottom > store_pixels.bottom)
        std::memset(source, 0, static_cast<std::size_t>(sw_) * sh_ * b);
    std::fill(centre_bits_.begin(), centre_bits_.end(), 0);
    store->copyToPixelBuffer(viewPixelType(), pictureBoxOf(window, s), reinterpret_cast<char*>(source), FALSE);
    if (statusFailed()) return;
    // The output window: the carried strips, then the background, which in
    // a dot tile covers the rest (zeros where the source is clear); other
    // tiles start from zeros.
    std::uint8_t* out = output_.data();
    // True when the strips and the background together fill the output window, so clearing it can
    // be skipped. The condition has to match the switch below: a layout that gets no background
    // must be cleared here, or pixels of the tile before would show through.
    const bool laid = dot_tile && (bpp == 2 || bpp == 4 || bpp == 5 || (bpp == 1 && !alpha_));
    if (!laid) std::fill(output_.begin(), output_.end(), 0);
    const std::size_t strip = static_cast<std::size_t>(m) * static_cast<std::size_t>(tw + m) * b;
    if (tile.a > 0) {
        // Three strips overlap at the corners, and the later copy has to win. The right end of
        // this tile's own strip was saved before the neighbour above right painted over it, so
        // that neighbour's version replaces it. The right strip comes last because the tile just
        // done has painted on top of both.
        copyBlock(out, ow, bottom_strips_.data() + tile.b * strip, ow, m, ow, bpp);
        if (tile.b < tile_columns_ - 1)
            copyBlock(out + static_cast<std::size_t>(tw) * b, ow, bottom_strips_.data() + (tile.b + 1) * strip, ow, m, m,
                      bpp);
    }
    if (tile.b > 0) copyBlock(out, ow, right_strip_.data(), m, oh, m, bpp);
    if (dot_tile) {
        const std::int32_t row0 = tile.a > 0 ? m : 0, col0 = tile.b > 0 ? m : 0;
        switch (bpp) {
            case 1:
                if (!alpha_) layBackground<1, false>(out, source, row0, col0);
                break;
            case 2:
                layBackground<2, true>(out, source, row0, col0);
                break;
            case 4:
                layBackground<4, true>(out, source, row0, col0);
                break;
            case 5:
                layBackground<5, true>(out, source, row0, col0);
                break;
            default:
                break;
        }
        // The carried centres, then this tile's.
        if (tile.b > 0)
            for (std::int32_t r = 0; r < th; ++r)
                for (std::int32_t x = 0; x < m; ++x)
                    if (right_centres_[static_cast<std::size_t>(r) * m + x]) setCentre(m + r, x);
        std::uint8_t* bottom = bottom_centres_.data() + static_cast<std::size_t>(tile.b) * m * tw;
        for (std::int32_t r = 0; r < m; ++r)
            for (std::int32_t x = 0; x < tw; ++x)
                if (bottom[static_cast<std::size_t>(r) * tw + x]) setCentre(r, m + x);
        // The carried centres are cleared only after they were set in the mask, because the same
        // arrays now collect this tile's centres for the next ones. This must come before the
        // draws.
        std::fill(right_centres_.begin(), right_centres_.end(), 0);
        std::fill(bottom, bottom + static_cast<std::size_t>(m) * tw, 0);
        for (std::uint32_t n = 0; n < dots; ++n) {
            // A single draw places a dot: the quotient by the tile width is the row, the rest the
            // column. With tw = 128, r = 300 gives row 2 and column 44, to which m is added for
            // the mask. Two draws of the same cell set the same bit and make one dot.
            const std::uint32_t r = spread_divisor_.remainder(nextRandom());
            const std::uint32_t down = width_divisor_.quotient(r);
            const std::int32_t x = m + static_cast<std::int32_t>(r - down * static_cast<std::uint32_t>(tw));
            const std::int32_t y = m + static_cast<std::int32_t>(down);
            setCentre(y, x);
            // A centre in the last m columns or rows can still cut dots of the tile to the right
            // or below. It is saved in that tile's coordinates, tw or th less, which lands it in
            // the margin of m before the tile.
            if (x >= tw) right_centres_[static_cast<std::size_t>(y - m) * m + (x - tw)] = 1;
            if (y >= th) bottom[static_cast<std::size_t>(y - th) * tw + (x - m)] = 1;
        }
        // The dots of the tile, row by row: each centre's disc cut against
        // the centres less than m away in both directions (the cuts only
        // clear cells, so their order does not matter), then painted.
        const std::size_t disc_bytes = static_cast<std::size_t>(dot_) * dot_;
        // Centres m or more away in either direction are ignored, since the two discs then share
        // at most the outermost row or column of their boxes.
        const std::int32_t reach = m - 1, side = 2 * reach + 1;
        const std::uint8_t* const masks = cut_masks_.empty() ? nullptr : cut_masks_.data();
        const DOT_CELLS* const small = dot_cells_.empty() ? nullptr : dot_cells_.data();
        const std::int32_t first = m, last = m + tw - 1;
        for (std::int32_t y = m; y < m + th; ++y) {
            const std::uint64_t* row = centreRow(y);
            forCentres(row, first, last, [&](std::int32_t x) {
                if (small) {
                    std::uint32_t set = 0;
                    // With d = 3 the eight neighbours are read straight from the mask as a table
                    // index. The middle row's own bit is left out: mid bit 0 becomes bit 3 and mid
                    // bit 2 becomes bit 4.
                    if (reach == 1) {
                        const std::uint32_t mid = bitsAt(row, x - 1, 3);
                        set = bitsAt(centreRow(y - 1), x - 1, 3) | (mid & 1u) << 3 | (mid >> 2) << 4 |
                              bitsAt(centreRow(y + 1), x - 1, 3) << 5;
                    }
                    const DOT_CELLS& cells = small[set];
                    paintCells(cells.source, cells.output, cells.count, x, y, source);
                    return;
                }
                // Every dot starts from a fresh copy of the disc, because the cuts below clear
                // cells in place.
                std::memcpy(work, disc, disc_bytes);
                for (std::int32_t i = y - reach; i <= y + reach; ++i) {
                    forCentres(centreRow(i), x - reach, x + reach, [&](std::int32_t j) {
                        if (i == y && j == x) return;
                        if (!masks) {
                            cut(work, x, y, j, i);
                            return;
                        }
                        const std::uint8_t* keep =
                            masks + (static_cast<std::size_t>(i - y + reach) * side + (j - x + reach)) * disc_bytes;
                        for (std::size_t c = 0; c < disc_bytes; ++c) work[c] &= keep[c];
                    });
                }
                paint(work, x, y, source);
            });
        }
    }
    // The carries.
    if (m > 0) {
        // The m rows below and the m columns to the right are not finished: tiles still to come
        // can paint there. They are saved after the dots are painted, and the bottom strip
        // replaces the one read at the top of this call.
        copyBlock(bottom_strips_.data() + tile.b * strip, ow, out + static_cast<std::size_t>(th) * ow * b, ow, m, ow,
                  bpp);
        copyBlock(right_strip_.data(), m, out + static_cast<std::size_t>(tw) * b, ow, oh, m, bpp);
    }
    // The output area, inside the box grown by h above and to the left and
    // inside the store.
    const BBOX limit(box_.top - h, box_.left - h, box_.right, box_.bottom);
    BBOX inside, written;
    limit.intersect(store_pixels, inside);
    // The output window starts h above and left of the tile, the reach of a dot centred on its
    // first pixel. Only tw x th pixels of it are final and get written; the rest travels in the
    // strips.
    BBOX(tile.top - h, tile.left - h, tile.left - h + tw - 1, tile.top - h + th - 1).intersect(inside, written);
    if (written.isEmpty()) return;
    const std::int32_t r0 = written.top - (tile.top - h), c0 = written.left - (tile.left - h);
    // writeResult is handed rows packed to the written width, so the clipped part is first copied
    // out of the wider window.
    copyBlock(packed_.data(), static_cast<std::size_t>(written.viewWidth()),
              out + (static_cast<std::size_t>(r0) * ow + static_cast<std::size_t>(c0)) * b, ow, written.viewHeight(),
              written.viewWidth(), bpp);
    writeResult(reinterpret_cast<char*>(packed_.data()), pictureBoxOf(written, s), EFFECT_WRITE_COPY);
}

// Clears the cells of the dot at (x, y) that lie on the side of the centre at column j, row i.
// Only the rows and columns that both boxes share are touched. The calls that build the mask table
// pass (0, 0) as the dot's own centre, since only the offset between the two centres counts.
void POINTILLIZE_EFFECT::cut(std::uint8_t* work, std::int32_t x, std::int32_t y, std::int32_t j,
                             std::int32_t i) const {
    const std::int32_t d = dot_, h = h_;
    // The intersection of the two boxes in the dot's own coordinates.
    const std::int32_t it = std::max(0, i - y), ib = std::min(d - 1, i - y + d - 1);
    const std::int32_t il = std::max(0, j - x), ir = std::min(d - 1, j - x + d - 1);
    if (it > ib || il > ir) return;
    const auto clear = [&](std::int32_t row, std::int32_t from, std::int32_t to) {
        for (std::int32_t col = std::max(from, 0); col <= std::min(to, d - 1); ++col)
            work[static_cast<std::size_t>(row) * d + col] = 0;
    };
    if (i == y) {
        if (j < x) {
            // Side by side, the shared columns are split between the two dots. With d = 5 and
            // centres 2 apart they share 3 columns: the right dot clears its column 0, the left
            // one its columns 3 and 4, so the left keeps one and the right two.
            for (std::int32_t row = it; row <= ib; ++row) clear(row, 0, ir / 2 - 1);
        } else {
            for (std::int32_t row = it; row <= ib; ++row) clear(row, ir - (ir - il) / 2, ir);
        }
        return;
    }
    if (j == x) {
        if (i < y) {
            for (std::int32_t row = 0; row <= ib / 2 - 1; ++row) clear(row, il, ir);
        } else {
            for (std::int32_t row = ib - (ib - it) / 2; row <= ib; ++row) clear(row, il, ir);
        }
        return;
    }
    // Along the perpendicular bisector of the two centres.
    const std::int32_t ox = j - x + h, oy = i - y + h;
    // The slope of the bisector in rows per column. The cases of an equal row or column returned
    // above, so neither this division nor the one by k below is by zero.
    const float k = static_cast<float>(h - ox) / static_cast<float>(oy - h);
    const float b0 = static_cast<float>(h + oy) * 0.5f - static_cast<float>(h + ox) * k * 0.5f;
    for (std::int32_t row = it; row <= ib; ++row) {
        // The column where the bisector crosses this row. With d = 5 and a neighbour 2 right and 2
        // down, k = -1 and b0 = 6: rows 2, 3 and 4 cross at columns 4, 3 and 2, and each is
        // cleared from there to column 4.
        const auto c = static_cast<std::int32_t>((static_cast<float>(row) - b0) / k);
        if (j > x) {
            clear(row, std::max(c, il), ir);
        } else {
            clear(row, il, std::min(c, ir) - 1);
        }
    }
}

// The background over the output window from (row0, col0) on: the source
// pixel's alpha at the same place, each colour min(background, alpha) (so
// zeros where the source is clear); every pixel without alpha.
template <int BPP, bool ALPHA>
void POINTILLIZE_EFFECT::layBackground(std::uint8_t* out, const std::uint8_t* source, std::int32_t row0,
                                       std::int32_t col0) {
    const std::int32_t m = m_, h = h_, ow = tw_ + m, oh = th_ + m;
    const std::size_t sw = static_cast<std::size_t>(sw_);
    std::uint8_t background[BPP];
    std::memcpy(background, background_, BPP);
    for (std::int32_t row = row0; row < oh; ++row) {
        // The output window starts h before the tile and the source window m before it, so the
        // same picture pixel lies m - h further on in the source.
        const std::uint8_t* __restrict p =
            source + (static_cast<std::size_t>(row - h + m) * sw + static_cast<std::size_t>(m - h + col0)) * BPP;
        std::uint8_t* __restrict q = out + (static_cast<std::size_t>(row) * ow + static_cast<std::size_t>(col0)) * BPP;
        const std::int32_t n = ow - col0;
        for (std::int32_t col = 0; col < n; ++col) {
            if constexpr (ALPHA) {
                const std::uint8_t a = p[col * BPP];
                q[col * BPP] = a;
                for (int k = 1; k < BPP; ++k) q[col * BPP + k] = std::min(background[k], a);
            } else {
                for (int k = 0; k < BPP; ++k) q[col * BPP + k] = background[k];
            }
        }
    }
}

void POINTILLIZE_EFFECT::paint(const std::uint8_t* work, std::int32_t x, std::int32_t y, const std::uint8_t* source) {
    const std::int32_t d = dot_;
    const std::uint32_t sw = static_cast<std::uint32_t>(sw_), ow = static_cast<std::uint32_t>(tw_ + m_);
    std::uint32_t count = 0;
    // Turns the surviving cells into the two offset lists that paintCells takes, so cut dots share
    // their painting with the ready lists of small dots. The lists hold d x d entries, enough for
    // an uncut square.
    for (std::int32_t r = 0; r < d; ++r)
        for (std::int32_t c = 0; c < d; ++c)
            if (work[static_cast<std::size_t>(r) * d + c]) {
                cells_from_[count] = static_cast<std::uint32_t>(r) * sw + static_cast<std::uint32_t>(c);
                cells_to_[count] = static_cast<std::uint32_t>(r) * ow + static_cast<std::uint32_t>(c);
                ++count;
            }
    paintCells(cells_from_.data(), cells_to_.data(), count, x, y, source);
}

void POINTILLIZE_EFFECT::paintCells(const std::uint32_t* from, const std::uint32_t* to, std::uint32_t count,
                                    std::int32_t x, std::int32_t y, const std::uint8_t* source) {
    switch (bpp_) {
        case 1:
            if (alpha_) return;
            return paintAs<1, false>(from, to, count, x, y, source);
        case 2:
            return paintAs<2, true>(from, to, count, x, y, source);
        case 4:
            return paintAs<4, true>(from, to, count, x, y, source);
        case 5:
            return paintAs<5, true>(from, to, count, x, y, source);
        default:
            return;
    }
}

template <int BPP, bool ALPHA>
void POINTILLIZE_EFFECT::paintAs(const std::uint32_t* from, const std::uint32_t* to, std::uint32_t cells,
                                 std::int32_t x, std::int32_t y, const std::uint8_t* source) {
    constexpr int FIRST = ALPHA ? 1 : 0;
    const std::int32_t h = h_, m = m_;
    const std::size_t sw = static_cast<std::size_t>(sw_), ow = static_cast<std::size_t>(tw_ + m);
    std::uint32_t sums[BPP] = {};
    std::uint32_t count = 0;
    const std::uint8_t* src = source + (static_cast<std::size_t>(y - h) * sw + static_cast<std::size_t>(x - h)) * BPP;
    for (std::uint32_t i = 0; i < cells; ++i) {
        const std::uint8_t* p = src + static_cast<std::size_t>(from[i]) * BPP;
        if constexpr (ALPHA) {
            const std::uint32_t a = p[0];
            // Clear pixels count neither in the sum nor in the number, so they do not darken the
            // mean.
            if (a == 0) continue;
            if (a != 255) {
                // Colours are stored multiplied by alpha and are divided out before averaging: 50
                // at alpha 100 gives 127.5, cut to 127.
                for (int k = FIRST; k < BPP; ++k)
                    sums[k] += static_cast<std::uint32_t>(static_cast<std::int32_t>(p[k] * 255.0 / a));
                ++count;
                continue;
            }
        }
        for (int k = FIRST; k < BPP; ++k) sums[k] += p[k];
        ++count;
    }
    // A dot over nothing but clear pixels, or with every cell cut away, paints nothing and takes
    // no draws, so the source's alpha also steers which draws later dots get.
    if (count == 0) return;
    std::uint8_t mean[BPP] = {};
    for (int k = FIRST; k < BPP; ++k) {
        // The divisor table covers every possible count for dots up to 16. For larger dots it is
        // empty and the plain division is used.
        std::int32_t v = static_cast<std::int32_t>(
            count < count_divisors_.size() ? count_divisors_[count].quotient(sums[k]) : sums[k] / count);
        const std::uint32_t q = modulus_divisor_.remainder(nextRandom());
        // One draw per colour channel: an even remainder is added, an odd one subtracted. With
        // modulus 11 the change runs from -9 to +10; a remainder of 4 gives +4, a remainder of 3
        // gives -3. The result is held to 0..255.
        v = q % 2 == 0 ? v + static_cast<std::int32_t>(std::min<std::uint32_t>(q, 1u << 20))
                       : v - static_cast<std::int32_t>(std::min<std::uint32_t>(q, 1u << 20));
        mean[k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
    std::uint8_t* out = output_.data() + (static_cast<std::size_t>(y - m) * ow + static_cast<std::size_t>(x - m)) * BPP;
    for (std::uint32_t i = 0; i < cells; ++i) {
        std::uint8_t* q = out + static_cast<std::size_t>(to[i]) * BPP;
        if constexpr (ALPHA) {
            const std::uint32_t a = q[0];
            // The alpha already in the output is kept and the dot's colour scaled to it, so a dot
            // does not make clear parts visible. A mean of 200 over alpha 128 is stored as 100,
            // and over alpha 0 as 0.
            if (a != 255) {
                for (int k = FIRST; k < BPP; ++k)
                    q[k] = static_cast<std::uint8_t>(
                        static_cast<std::int32_t>(static_cast<float>(mean[k]) * static_cast<float>(a) * ONE_255));
                continue;
            }
        }
        for (int k = FIRST; k < BPP; ++k) q[k] = mean[k];
    }
}

Boolean POINTILLIZE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o =
        other && other->viewClassId() == CLASS_ID ? dynamic_cast<const POINTILLIZE_EFFECT*>(other) : nullptr;
    // The recorded generator state is not compared: two effects that differ only in their random
    // sequence count as equivalent.
    if (!o || o->viewPointSize() != viewPointSize() || o->viewDensity() != viewDensity() ||
        o->viewColorVariance() != viewColorVariance() || o->viewPointOverlap() != viewPointOverlap())
        return FALSE;
    COLOR* mine = viewBackgroundColor();
    COLOR* theirs = o->viewBackgroundColor();
    if (!mine || !theirs) return mine == theirs ? TRUE : FALSE;
    return mine->isEqual(theirs);
}

void POINTILLIZE_EFFECT::copyParametersTo(EFFECT* other) {
    ENGINE_ROUTINE;
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<POINTILLIZE_EFFECT*>(other) : nullptr;
    if (!o || o == this || !o->viewBody() || !viewBody()) return;
    // The background goes first because copying it can fail; in that case the numbers of the other
    // effect are left as they were.
    if (COLOR* colour = viewBackgroundColor()) o->setBackgroundColor(colour);
    if (statusFailed()) return;
    o->setPointSize(viewPointSize());
    o->setDensity(viewDensity());
    o->setColorVariance(viewColorVariance());
    o->setPointOverlap(viewPointOverlap());
    o->setRecordedState(viewRecordedState());
    EFFECT::copyParametersTo(o);
}

Boolean POINTILLIZE_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    ENGINE_ROUTINE;
    if (!first || !second) return FALSE;
    std::int32_t v1 = 0, v2 = 0;
    if (!PERS_OBJECT_FILE::viewEntityVersions(first, second, viewId(), &v1, &v2)) return FALSE;
    Boolean changed = FALSE;
    // The numbers are taken between the two versions only when the second file holds a newer one.
    // If either stored object is of another class, they stay as they are.
    if (v1 < v2) {
        PERS_OBJECT* one = nullptr;
        PERS_OBJECT* two = nullptr;
        first->viewObject(viewId(), &one);
        if (!statusFailed()) second->viewObject(viewId(), &two);
        if (statusFailed()) return FALSE;
        const auto* a = dynamic_cast<POINTILLIZE_EFFECT*>(one);
        const auto* b = dynamic_cast<POINTILLIZE_EFFECT*>(two);
        if (a && b) {
            // Truncated, not rounded: from 10 to 20 at t = 0.25 gives 12.5, stored as 12.
            const auto between = [t](std::int32_t from, std::int32_t to) {
                return static_cast<std::int32_t>(static_cast<float>(to - from) * t + static_cast<float>(from));
            };
            setPointSize(between(a->viewPointSize(), b->viewPointSize()));
            setDensity(between(a->viewDensity(), b->viewDensity()));
            const float va = a->viewColorVariance(), vb = b->viewColorVariance();
            // The variance is a float but is cut to a whole number here, as the size and the
            // density are.
            setColorVariance(static_cast<float>(static_cast<std::int32_t>(va + (vb - va) * t)));
            changed = TRUE;
        }
    }
    // The colour is asked even when the effect's own version did not change, because it is an
    // object of its own and may have changed alone. If it fails, the result is FALSE although the
    // numbers above may already be set.
    if (COLOR* colour = viewBackgroundColor()) {
        if (colour->interpolateObjects(first, second, t)) changed = TRUE;
        if (statusFailed()) return FALSE;
    }
    return changed;
}

// ---------------------------------------------------------------------------
// POINTILLIZE_OP

POINTILLIZE_EFFECT* POINTILLIZE_OP::viewPointillizeEffect() const noexcept {
    return dynamic_cast<POINTILLIZE_EFFECT*>(viewEffect());
}

void POINTILLIZE_OP::setPointSize(std::int32_t size) noexcept {
    if (POINTILLIZE_EFFECT* effect = viewPointillizeEffect()) effect->setPointSize(size);
}

void POINTILLIZE_OP::setDensity(std::int32_t density) noexcept {
    if (POINTILLIZE_EFFECT* effect = viewPointillizeEffect()) effect->setDensity(density);
}

void POINTILLIZE_OP::setColorVariance(float variance) noexcept {
    if (POINTILLIZE_EFFECT* effect = viewPointillizeEffect()) effect->setColorVariance(variance);
}

void POINTILLIZE_OP::setBackgroundColor(COLOR* colour) {
    if (POINTILLIZE_EFFECT* effect = viewPointillizeEffect()) effect->setBackgroundColor(colour);
}

void POINTILLIZE_OP::setPointOverlap(std::int32_t on) noexcept {
    if (POINTILLIZE_EFFECT* effect = viewPointillizeEffect()) effect->setPointOverlap(on);
}

void POINTILLIZE_OP::viewParameters(GEOM_INTERP** interp, std::int32_t* size, std::int32_t* density, float* variance,
                                    COLOR** background, std::uint8_t* overlap) const {
    if (interp) *interp = const_cast<POINTILLIZE_OP*>(this)->viewBrush();
    const POINTILLIZE_EFFECT* effect = viewPointillizeEffect();
    if (size) *size = effect ? effect->viewPointSize() : 0;
    if (density) *density = effect ? effect->viewDensity() : 0;
    if (variance) *variance = effect ? effect->viewColorVariance() : 0.0f;
    // Lends the effect's own colour, not a copy, so the caller must not delete it. Null output
    // pointers are skipped throughout.
    if (background) *background = effect ? effect->viewBackgroundColor() : nullptr;
    if (overlap) *overlap = effect ? effect->viewPointOverlap() : 0;
}

void POINTILLIZE_OP::duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) {
    duplicateReplaying(mgr, out, is_new);
}

void POINTILLIZE_OP::scaleEffectBy(float x_factor, float y_factor) {
    POINTILLIZE_EFFECT* effect = viewPointillizeEffect();
    if (!effect) return;
    // A dot has one size, so uneven scaling uses the mean of both factors. Factors 2 and 1 on a
    // size of 5 give 7.5, cut to 7 before it is held to SCALE_LOW..SCALE_HIGH.
    const auto size =
        static_cast<std::int32_t>((x_factor + y_factor) * static_cast<float>(effect->viewPointSize()) * 0.5f);
    effect->setPointSize(std::clamp(size, SCALE_LOW, SCALE_HIGH));
}

// ---------------------------------------------------------------------------

void registerPointillizeClasses() {
    PERS_CLASS_FACTORY::registerLoadOf<POINTILLIZE_EFFECT>();
    PERS_CLASS_FACTORY::registerLoadOf<POINTILLIZE_OP>();
    registerEffectPairOf<POINTILLIZE_OP, POINTILLIZE_EFFECT>();
    registerCachedObject("PointillizeOp", makeCachedObject<POINTILLIZE_OP>);
}
