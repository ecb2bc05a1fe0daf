// REVOLVE_EFFECT and TWIRL_EFFECT (the rules are in the header).
#include "engine/effects/warp/twirl_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/objects/pers_object_file.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"

namespace {

// Twirls the ellipse inscribed in an area: each pixel inside it is taken from a point at the same
// fraction of the way to the rim but at a turned angle, the turn being full at the centre and
// fading to nothing at the rim. setAttributes must run first, since it derives the centre, half
// axes and block grid that _perform and computeBlock read. _perform copies the source once, has
// worker tasks compute blocks of the upper-left quarter together with their three mirror images,
// and then writes the results in order. The dialog preview maps single points through the same
// pointAt, but with its own centre and four separate half axes.
constexpr double TWO_PI = 2.0 * std::numbers::pi;
// This is the float spacing at 1.0. It serves both as the radius below which a pixel counts as the
// centre and as the distance within which a source position counts as a whole pixel.
constexpr float WHOLE = 1.1920929e-7f;

// The quadrant of an angle: 1 right-below the centre, 2 left-below, 3
// left-above, 4 right-above (y down).
int quadrantOf(double angle) noexcept {
    // fmod keeps the sign of its argument, so a negative angle needs one more turn: -pi/4 becomes
    // 7pi/4 and falls in quadrant 4.
    double a = std::fmod(angle, TWO_PI);
    if (a < 0.0) a += TWO_PI;
    if (a <= std::numbers::pi / 2.0) return 1;
    if (a <= std::numbers::pi) return 2;
    if (a <= 4.71238898038469) return 3;
    return 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// REVOLVE_EFFECT

REVOLVE_EFFECT::REVOLVE_EFFECT(const ImplConstr& ic) : AREA_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
    // The default centre goes only into a body that exists and is not attached; an attached one
    // keeps the centre it already holds.
    if (statusFailed() || !viewBody() || isAttached()) return;
    setCentre(0.5f, 0.5f);
}

void REVOLVE_EFFECT::initEffect(PIX_STORE* store, Otype type) {
    ENGINE_ROUTINE;
    AREA_EFFECT::initEffect(store, type);
    if (statusFailed()) return;
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    const std::size_t bytes = static_cast<std::size_t>(std::max(viewBytesPerPixel(), 1)) * tw * th * 4;
    // The allocation does not throw: a failure comes back as null and is reported through the
    // status. The lower limit of 1 keeps the request from being empty.
    pixels_.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(bytes, 1)]);
    if (!pixels_) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, INIT_LOCATION);
}

void REVOLVE_EFFECT::releaseBuffers() {
    pixels_.reset();
    AREA_EFFECT::releaseBuffers();
}

void REVOLVE_EFFECT::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) {
    ENGINE_ROUTINE;
    AREA_EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    if (statusFailed()) return;
    // Clearing the area and the grid first means that each early return below leaves something
    // _perform recognises as no work, instead of the geometry of the previous call.
    area_ = BBOX();
    block_rows_ = block_columns_ = 0;
    PIX_STORE* store = viewSourceStore();
    if (!store) return;
    BBOX sb;
    store->viewBBox(&sb);
    BBOX v;
    box.intersect(sb, v);
    if (v.isEmpty()) return;
    // Clipping is done in picture coordinates; from here on everything is in store pixels, after
    // division by the scale factor.
    v = storeBoxOf(v, viewScaleFactor());
    area_ = v;
    const std::int64_t w = std::int64_t{v.right} - v.left + 1, h = std::int64_t{v.bottom} - v.top + 1;
    // For columns 10 to 19, w is 10, cx_ is 14.5 and cx2_ is 29. The doubled centre stays an
    // integer for even and odd widths alike, so the mirror of column X is exactly cx2_ - X: 10
    // goes to 19.
    cx_ = static_cast<float>(w - 1) * 0.5f + static_cast<float>(v.left);
    cy_ = static_cast<float>(h - 1) * 0.5f + static_cast<float>(v.top);
    cx2_ = static_cast<std::int32_t>(w - 1 + 2 * std::int64_t{v.left});
    cy2_ = static_cast<std::int32_t>(h - 1 + 2 * std::int64_t{v.top});
    // The half axes are half the full width and height, so the ellipse reaches the outer edges of
    // the border pixels, half a pixel beyond their centres: 9.5 to 19.5 in the example above.
    a_ = static_cast<float>(w) * 0.5f;
    b_ = static_cast<float>(h) * 0.5f;
    a2_ = a_ * a_;
    b2_ = b_ * b_;
    // Truncating the centre gives the upper-left quarter, including the middle column or row when
    // the size is odd. Columns 10 to 19 give 10 to 14, columns 10 to 20 give 10 to 15.
    quarter_ = BBOX(v.top, v.left, static_cast<std::int32_t>(cx_), static_cast<std::int32_t>(cy_));
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    if (tw == 0 || th == 0) return;
    block_rows_ = (quarter_.bottom - quarter_.top) / static_cast<std::int32_t>(th) + 1;
    block_columns_ = (quarter_.right - quarter_.left) / static_cast<std::int32_t>(tw) + 1;
}

Boolean REVOLVE_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = dynamic_cast<const REVOLVE_EFFECT*>(other);
    if (!o) return FALSE;
    float a = 0, b = 0, c = 0, d = 0;
    viewCentre(&a, &b);
    o->viewCentre(&c, &d);
    // The floats are compared exactly, and the area from setAttributes plays no part: only
    // parameters count.
    return a == c && b == d && viewBodyInt32(MARGIN_OFFSET) == o->viewBodyInt32(MARGIN_OFFSET) ? TRUE : FALSE;
}

// Finds the point in direction theta on the ellipse x2/a2 + y2/b2 = r2, relative to the centre.
// Putting y = x tan(theta) into that equation gives the formula for x2. With a2 = 16, b2 = 4, r2 =
// 0.25 and theta = 45 degrees, x2 and y2 both come to 0.8, and 0.8/16 + 0.8/4 is 0.25 again. On
// false the callers keep the unturned position.
bool REVOLVE_EFFECT::pointAt(double theta, double r2, double a2, double b2, double* px, double* py) noexcept {
    const double c = std::cos(theta);
    if (c == 0.0) return false;
    const double c2 = c * c;
    const double x2 = r2 * c2 * a2 * b2 / (c2 * (b2 - a2) + a2);
    const double ax = std::sqrt(std::max(x2, 0.0));
    const double ay = std::sqrt(std::max(x2 / c2 - x2, 0.0));
    // The squares have lost the signs, so the quadrant of the angle restores them.
    const int q = quadrantOf(theta);
    *px = q == 1 || q == 4 ? ax : -ax;
    *py = q == 3 || q == 4 ? -ay : ay;
    return std::isfinite(*px) && std::isfinite(*py);
}

void REVOLVE_EFFECT::setPreviewBox(const BBOX& box, float fx, float fy) {
    float x = 0, y = 0;
    viewCentre(&x, &y);
    // -1 for either fraction means keeping the stored one. The result is also written back as the
    // effect's centre, so setting up a preview changes the parameters.
    if (fx != -1.0f) x = fx;
    if (fy != -1.0f) y = fy;
    setCentre(x, y);
    pcx_ = box.left + static_cast<std::int32_t>(static_cast<float>(box.right - box.left) * x + 0.5f);
    pcy_ = box.top + static_cast<std::int32_t>(static_cast<float>(box.bottom - box.top) * y + 0.5f);
    // An off-centre point gives four different distances, so each quadrant is a quarter of its own
    // ellipse. A box from 0 to 100 with x = 0.25 puts the centre at 25, with 25 to the left and 75
    // to the right.
    up_ = static_cast<float>(pcy_ - box.top);
    down_ = static_cast<float>(box.bottom - pcy_);
    right_ = static_cast<float>(box.right - pcx_);
    left_ = static_cast<float>(pcx_ - box.left);
}

void REVOLVE_EFFECT::mapPreviewPoint(std::int32_t x, std::int32_t y, float* out_x, float* out_y) const {
    *out_x = static_cast<float>(x);
    *out_y = static_cast<float>(y);
    const double dx = static_cast<double>(x) - pcx_, dy = static_cast<double>(y) - pcy_;
    if (dx == 0.0 && dy == 0.0) return;
    const auto axes = [this](int q, double* a, double* b) {
        *a = q == 1 || q == 4 ? right_ : left_;
        *b = q == 1 || q == 2 ? down_ : up_;
    };
    const double phi = std::atan2(dy, dx);
    double qa = 0, qb = 0;
    axes(quadrantOf(phi), &qa, &qb);
    if (qa == 0.0 && qb == 0.0) return;
    const double r2 = dx * dx / (qa * qa) + dy * dy / (qb * qb);
    const double f = std::sqrt(r2);
    // Written as a negation so that a NaN, from a zero distance divided by a zero axis, also
    // leaves the point where it is.
    if (!(f < 1.0)) return;
    // As r2 is f squared, the bracket equals (1 - f) squared: halfway out, a quarter of the turn
    // is left.
    const double n = static_cast<double>(viewTurn()) * (1.0 - 2.0 * f + r2);
    const double theta = phi + n;
    double ta = 0, tb = 0;
    // The turned angle may fall in another quadrant with other axes. Using those with the old r2
    // keeps the point at the same fraction of the way to the rim, hence inside the box.
    axes(quadrantOf(theta), &ta, &tb);
    double px = 0, py = 0;
    if (!pointAt(theta, r2, ta * ta, tb * tb, &px, &py)) return;
    *out_x = static_cast<float>(pcx_ + px + 0.5);
    *out_y = static_cast<float>(pcy_ + py + 0.5);
}

// ---------------------------------------------------------------------------
// TWIRL_EFFECT

struct TWIRL_EFFECT::BLOCK {
    // Index 0 is the upper-left block, 1 its mirror to the right, 2 the one diagonally opposite, 3
    // the mirror below. s1 holds the sources of block 0 and s2 those of block 1; blocks 2 and 3
    // are derived from them.
    BBOX box[4];
    std::unique_ptr<std::uint8_t[]> pixels[4];
    std::unique_ptr<float[]> s1x, s1y, s2x, s2y;
};

TWIRL_EFFECT::TWIRL_EFFECT(const ImplConstr& ic) : REVOLVE_EFFECT(ic) {
    ENGINE_ROUTINE;
    if (statusFailed()) return;
    VERSION_CONTROL(CLASS_ID, BODY_SIZE, LINK_SIZE);
}

void TWIRL_EFFECT::initEffect(PIX_STORE* store, Otype type) { REVOLVE_EFFECT::initEffect(store, type); }

void TWIRL_EFFECT::releaseBuffers() { REVOLVE_EFFECT::releaseBuffers(); }

void TWIRL_EFFECT::viewAngle(float* degrees) const noexcept {
    *degrees = static_cast<float>(static_cast<double>(viewRadians()) * 57.29577951308232);
}

void TWIRL_EFFECT::duplicate(EFFECT** copy) { duplicateEffectAs<TWIRL_EFFECT>(this, copy, DUPLICATE_LOCATION); }

Boolean TWIRL_EFFECT::isEquivalent(const EFFECT* other) {
    const auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<const TWIRL_EFFECT*>(other) : nullptr;
    if (!o || viewRadians() != o->viewRadians()) return FALSE;
    return REVOLVE_EFFECT::isEquivalent(other);
}

void TWIRL_EFFECT::copyParametersTo(EFFECT* other) {
    // The class id must match exactly, so null, another class or the object itself leaves
    // everything unchanged.
    auto* o = other && other->viewClassId() == CLASS_ID ? dynamic_cast<TWIRL_EFFECT*>(other) : nullptr;
    if (!o || o == this) return;
    o->setRadians(viewRadians());
    float fx = 0, fy = 0;
    viewCentre(&fx, &fy);
    o->setCentre(fx, fy);
    o->setBodyInt32(MARGIN_OFFSET, viewBodyInt32(MARGIN_OFFSET));
    AREA_EFFECT::copyParametersTo(o);
}

Boolean TWIRL_EFFECT::interpolateObjects(PERS_OBJECT_FILE* first, PERS_OBJECT_FILE* second, float t) {
    const TWIRL_EFFECT* a = nullptr;
    const TWIRL_EFFECT* b = nullptr;
    if (!PERS_OBJECT_FILE::viewKeyFrames(first, second, viewId(), &a, &b)) return FALSE;
    float d1 = 0, d2 = 0;
    a->viewAngle(&d1);
    b->viewAngle(&d2);
    // Only the angle is interpolated, the centre stays. It runs straight between the two values
    // without taking the shorter way round: from 350 to 10 degrees the midpoint is 180.
    setRadians(static_cast<float>(static_cast<double>(d1 + (d2 - d1) * t) * 0.017453292519943295));
    return TRUE;
}

// Computes one block of the quarter and its three mirror images into out. It changes no member and
// reads only shared data, which lets several tasks run it at once as long as each has its own
// BLOCK.
void TWIRL_EFFECT::computeBlock(std::int32_t row, std::int32_t column, const std::uint8_t* src, const BBOX& sbox,
                                BLOCK& out) const {
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    const std::int32_t TW = static_cast<std::int32_t>(tw), TH = static_cast<std::int32_t>(th);
    BBOX blk(area_.top + row * TH, area_.left + column * TW, area_.left + column * TW + TW - 1,
             area_.top + row * TH + TH - 1);
    // Blocks at the right and lower ends of the quarter may be narrower than a tile. W is then the
    // clipped width, and it is also the row stride of the four source arrays.
    blk.intersect(quarter_, blk);
    const std::int32_t W = blk.right - blk.left + 1, H = blk.bottom - blk.top + 1;
    const double angle = viewTurn();
    const double cx = cx_, cy = cy_, a2 = a2_, b2 = b2_;
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    BBOX store_box;
    viewSourceStore()->viewBBox(&store_box);
    const double right_bound = store_box.right / s, bottom_bound = store_box.bottom / s;
    const auto clampX = [right_bound](double v) { return v <= 0.0 ? 0.0 : std::min(v, right_bound); };
    const auto clampY = [bottom_bound](double v) { return v <= 0.0 ? 0.0 : std::min(v, bottom_bound); };
    for (std::int32_t i = 0; i < H; ++i) {
        for (std::int32_t l = 0; l < W; ++l) {
            const double x = blk.left - cx + l, y = blk.top - cy + i;
            const double r2 = x * x / a2 + y * y / b2;
            const double f = std::sqrt(r2);
            // These defaults, the pixel itself and its mirror in the same row, stand for the exact
            // centre, for everything at or beyond the rim, and where pointAt fails.
            double s1x = cx + x, s1y = cy + y, s2x = cx - x, s2y = cy + y;
            if (f < 1.0 && f >= WHOLE) {
                const double n = angle * (1.0 - 2.0 * f + r2);
                const double phi = std::atan2(y, x);
                double px = 0, py = 0;
                if (pointAt(phi + n, r2, a2, b2, &px, &py)) {
                    s1x = clampX(cx + px);
                    s1y = clampY(cy + py);
                }
                // The mirrored pixel lies at angle pi - phi, so its source lies at pi - phi + n.
                // That is directly opposite n - phi, which is why the result is subtracted from
                // the centre rather than added. A twirl is not mirror symmetric, so s2 cannot be
                // had by reflecting s1.
                if (pointAt(n - phi, r2, a2, b2, &px, &py)) {
                    s2x = clampX(cx - px);
                    s2y = clampY(cy - py);
                }
            }
            const std::size_t k = static_cast<std::size_t>(i) * W + l;
            out.s1x[k] = static_cast<float>(s1x);
            out.s1y[k] = static_cast<float>(s1y);
            out.s2x[k] = static_cast<float>(s2x);
            out.s2y[k] = static_cast<float>(s2y);
        }
    }
    const bool last_column = column == block_columns_ - 1, last_row = row == block_rows_ - 1;
    // A whole-numbered centre means an odd size, whose middle column is its own mirror image.
    // Skipping it keeps it from being produced twice: for columns 10 to 20 the quarter ends at 15
    // and the mirror starts at 30 - 15 + 1 = 16.
    const bool odd_x = static_cast<std::int32_t>(cx_ + 0.5f) == static_cast<std::int32_t>(cx_);
    const bool odd_y = static_cast<std::int32_t>(cy_ + 0.5f) == static_cast<std::int32_t>(cy_);
    const std::int32_t skip_x = last_column && odd_x ? 1 : 0, skip_y = last_row && odd_y ? 1 : 0;
    out.box[0] = blk;
    out.box[1] = BBOX(blk.top, cx2_ - blk.right + skip_x, cx2_ - blk.left, blk.bottom);
    out.box[2] = BBOX(cy2_ - blk.bottom + skip_y, cx2_ - blk.right + skip_x, cx2_ - blk.left, cy2_ - blk.top);
    out.box[3] = BBOX(cy2_ - blk.bottom + skip_y, blk.left, blk.right, cy2_ - blk.top);
    const std::int32_t bpp = viewBytesPerPixel();
    const std::int32_t sw = sbox.right - sbox.left + 1;
    const std::int32_t tile_w = TW, tile_h = TH;
    const auto at = [&](std::int32_t x, std::int32_t y) {
        // Clamping to the copied box keeps rounded positions and their neighbours from reading
        // outside the source buffer.
        x = std::clamp(x, sbox.left, sbox.right);
        y = std::clamp(y, sbox.top, sbox.bottom);
        return src + (static_cast<std::size_t>(y - sbox.top) * sw + (x - sbox.left)) * bpp;
    };
    const auto sample = [&](double sx, double sy, std::uint8_t* px) {
        const std::int32_t rx = static_cast<std::int32_t>(sx + 0.5), ry = static_cast<std::int32_t>(sy + 0.5);
        if (std::fabs(sx - rx) <= WHOLE && std::fabs(sy - ry) <= WHOLE) {
            std::memcpy(px, at(rx, ry), static_cast<std::size_t>(bpp));
            return;
        }
        // The test asks whether the right or lower neighbour is the first of a new tile: with
        // tiles of 64, sx = 62.7 rounds to 63 and its neighbour is 64. At the store's edge a
        // position that does not cross takes the nearest pixel alone, while one that does averages
        // the neighbours that exist.
        const bool crosses = static_cast<std::int32_t>(sx + 1.5) % tile_w == 0 ||
                             static_cast<std::int32_t>(sy + 1.5) % tile_h == 0;
        const bool right_in = rx + 1 <= right_bound, below_in = ry + 1 <= bottom_bound;
        if (!crosses && (!right_in || !below_in)) {
            std::memcpy(px, at(rx, ry), static_cast<std::size_t>(bpp));
            return;
        }
        // Eight sums suffice because _perform turns away pixels of more than 8 bytes. The mean
        // gives all pixels equal weight, whatever the fraction of the position, and drops the
        // remainder.
        std::int32_t sum[8] = {};
        std::int32_t count = 0;
        const auto add = [&](std::int32_t x, std::int32_t y) {
            const std::uint8_t* p = at(x, y);
            for (std::int32_t c = 0; c < bpp; ++c) sum[c] += p[c];
            ++count;
        };
        add(rx, ry);
        if (right_in) add(rx + 1, ry);
        if (right_in && below_in) add(rx + 1, ry + 1);
        if (below_in) add(rx, ry + 1);
        for (std::int32_t c = 0; c < bpp; ++c) px[c] = static_cast<std::uint8_t>(sum[c] / count);
    };
    const double cx2 = cx2_, cy2 = cy2_;
    for (int k = 0; k < 4; ++k) {
        const BBOX& o = out.box[k];
        std::uint8_t* px = out.pixels[k].get();
        for (std::int32_t Y = o.top; Y <= o.bottom; ++Y) {
            for (std::int32_t X = o.left; X <= o.right; ++X, px += bpp) {
                // Mirrored columns and rows are folded back onto the block, so the four images
                // share one table index while px advances in plain row order of the output box.
                const std::int32_t l = (k == 1 || k == 2 ? cx2_ - X : X) - blk.left;
                const std::int32_t i = (k >= 2 ? cy2_ - Y : Y) - blk.top;
                const std::size_t j = static_cast<std::size_t>(i) * W + l;
                double sx = 0, sy = 0;
                switch (k) {
                    case 0: sx = out.s1x[j], sy = out.s1y[j]; break;
                    case 1: sx = out.s2x[j], sy = out.s2y[j]; break;
                    // A half turn about the centre maps the twirl onto itself, so the opposite
                    // pixel's source is the opposite of the source: with a doubled centre of 29,
                    // 12 becomes 17.
                    case 2: sx = clampX(cx2 - out.s1x[j]), sy = clampY(cy2 - out.s1y[j]); break;
                    default: sx = clampX(cx2 - out.s2x[j]), sy = clampY(cy2 - out.s2y[j]); break;
                }
                sample(sx, sy, px);
            }
        }
    }
}

void TWIRL_EFFECT::_perform() {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    if (!store || area_.isEmpty() || block_rows_ <= 0 || block_columns_ <= 0) return;
    std::uint32_t tw = 0, th = 0;
    viewTileSize(&tw, &th);
    const std::int32_t bpp = viewBytesPerPixel();
    if (tw == 0 || th == 0 || bpp <= 0 || bpp > 8) return;
    // The sources: the area grown by a pixel, within the store, from the
    // previous version.
    const std::int32_t s = std::max(viewScaleFactor(), 1);
    BBOX store_box;
    store->viewBBox(&store_box);
    // The extra pixel on each side serves the right and lower neighbours that sampling reads at
    // the area's border.
    BBOX sbox(area_.top - 1, area_.left - 1, area_.right + 1, area_.bottom + 1);
    sbox.intersect(storeBoxOf(store_box, s), sbox);
    const std::size_t source_bytes = static_cast<std::size_t>(sbox.right - sbox.left + 1) *
                                     static_cast<std::size_t>(sbox.bottom - sbox.top + 1) * bpp;
    std::unique_ptr<std::uint8_t[]> source(new (std::nothrow) std::uint8_t[source_bytes]);
    const std::int32_t total = block_rows_ * block_columns_;
    const std::int32_t threads = std::max(ENGINE_THREADS::viewThreadCount(), 1);
    // Only this many blocks exist at a time and they are reused from wave to wave, which bounds
    // the memory. With 4 threads and 20 blocks the waves are 8, 8 and 4.
    const std::int32_t wave = std::min(total, threads * 2);
    std::vector<BLOCK> blocks;
    const std::size_t cells = static_cast<std::size_t>(tw) * th;
    bool made = source != nullptr;
    if (made) {
        blocks.resize(static_cast<std::size_t>(wave));
        for (BLOCK& b : blocks) {
            for (auto& p : b.pixels) {
                p.reset(new (std::nothrow) std::uint8_t[cells * bpp]);
                made = made && p;
            }
            b.s1x.reset(new (std::nothrow) float[cells]);
            b.s1y.reset(new (std::nothrow) float[cells]);
            b.s2x.reset(new (std::nothrow) float[cells]);
            b.s2y.reset(new (std::nothrow) float[cells]);
            made = made && b.s1x && b.s1y && b.s2x && b.s2y;
        }
    }
    if (!made) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, INIT_LOCATION);
        return;
    }
    // The whole source is copied before the first write, so blocks written by an earlier wave
    // never feed a later one.
    store->copyToPixelBuffer(viewPixelType(), pictureBoxOf(sbox, s), reinterpret_cast<char*>(source.get()), FALSE);
    if (statusFailed()) return;
    if (theSession) theSession->progressBegin();
    if (statusFailed()) return;
    for (std::int32_t first = 0; first < total && !statusFailed(); first += wave) {
        const std::int32_t count = std::min(wave, total - first);
        ENGINE_THREADS::runTasks(
            count,
            [&](std::int32_t i) {
                // Blocks are numbered row by row: with 3 columns, number 7 is row 2, column 1.
                const std::int32_t n = first + i;
                computeBlock(n / block_columns_, n % block_columns_, source.get(), sbox,
                             blocks[static_cast<std::size_t>(i)]);
            },
            nullptr);
        // Writing happens here, outside the tasks, one block after another; the first failure
        // stops it and leaves the earlier blocks written.
        for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
            BLOCK& b = blocks[static_cast<std::size_t>(i)];
            for (int k = 0; k < 4 && !statusFailed(); ++k) {
                // A mirror box is empty when the skipped middle column or row was all it had, as
                // in an area one pixel wide.
                if (b.box[k].isEmpty()) continue;
                writeResult(reinterpret_cast<char*>(b.pixels[k].get()), pictureBoxOf(b.box[k], s), EFFECT_WRITE_COPY);
            }
        }
        if (statusFailed()) break;
        if (theSession) theSession->progressReportCount(first + count, total);
    }
    if (statusFailed()) return;
    if (theSession) theSession->progressEnd();
}

void registerTwirlEffectClass() { PERS_CLASS_FACTORY::registerLoadOf<TWIRL_EFFECT>(); }
