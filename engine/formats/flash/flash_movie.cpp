// SWF_FLASH_MOVIE and SWF_FLASH_SHAPE: shapes built from boxes, poly-lines
// and loops, JPEG bitmaps, the frame changes and the placements.
#include "engine/formats/flash/flash_movie.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/foundation/core/linked_list.h"
#include "engine/formats/jpeg_compressor.h"
#include "engine/geometry/base/geom_comp.h"
#include "engine/geometry/base/point_array.h"
#include "engine/geometry/curves/bezier_curve.h"
#include "engine/geometry/loops/loop.h"
#include "engine/geometry/loops/shape_elmt.h"
#include "engine/geometry/loops/shape_set_cal.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_SET_BITMAP = "FLASH_SHAPE::setBitmap( PIX_STORE *, int, int )";
constexpr const char* LOC_LOOPS = "FLASH_SHAPE::setShapeFromLoops( GEOM_COMP *, Boolean )";
constexpr const char* LOC_POLYLINE = "FLASH_SHAPE::setShapeFromPolyLine( GEOM_COMP *, Boolean )";
// The bitmap fills: a first fill of this id (written, never used), then the
// shape's own bitmap.
constexpr std::uint16_t UNUSED_BITMAP_ID = 65535;
// Both scales are 16.16 fixed point, the real factor times 65536: 20 x 65536 = 0x140000.
constexpr std::int32_t FIRST_BITMAP_SCALE = 0xA0000;   // 10.0
constexpr std::int32_t BITMAP_SCALE = 0x140000;        // 20.0: one pixel, 20 twips
constexpr std::uint16_t QUADRATIC_TOLERANCE = 2;

// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5 + 0.5 = 128. Nothing is clamped here,
// so callers have to pass values within 0 to 1.
std::uint8_t channelByte(float value) noexcept {
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value * 255.0f + 0.5f));
}

// A point already rounded to whole twips. The builders take edge lengths as differences of such
// points instead of rounding each length, so rounding errors do not add up along an outline and a
// closed one ends exactly where it began.
struct TWIPS_POINT {
    std::int32_t x = 0, y = 0;
    bool operator==(const TWIPS_POINT&) const noexcept = default;
};

TWIPS_POINT twipsOf(float x, float y) noexcept { return TWIPS_POINT{swfTwips(x), swfTwips(y)}; }

// The record that selects the shape's styles. Without a style there is
// nothing to select, and a style-change record of no flags would read as
// the end record: it is left out.
void addStyleRecord(SWF_DEFINE_SHAPE3& tag, std::int32_t fill, std::int32_t line) {
    if (fill || line) tag.addShapeRecord(std::make_unique<SWF_STYLE_CHANGE>(FALSE, 0, 0, 0, fill, line));
}

}  // namespace

// Rounds halves away from zero, so shapes mirrored about the origin stay symmetric: 1.03 pixels
// are 20.6 twips and give 21, and -1.03 gives -21. A plain cast would cut both towards zero.
std::int32_t swfTwips(double pixels) noexcept {
    const double twips = pixels * 20.0;
    return static_cast<std::int32_t>(twips >= 0.0 ? twips + 0.5 : twips - 0.5);
}

// ---------------------------------------------------------------------------
// The shape's styles and colours

void SWF_FLASH_SHAPE::setFillColor(COLOR* colour, float fill_opacity_value) {
    ENGINE_ROUTINE;
    // A null colour keeps the present channels but still switches the fill on. When getRGB fails,
    // neither the opacity nor the style bit changes.
    if (colour) colour->getRGB(&fill_red_, &fill_green_, &fill_blue_);
    if (statusFailed()) return;
    fill_opacity = fill_opacity_value;
    style |= STYLE_FILL;
}

void SWF_FLASH_SHAPE::setLineColor(COLOR* colour, float line_opacity_value, std::int32_t width) {
    ENGINE_ROUTINE;
    if (colour) colour->getRGB(&line_red_, &line_green_, &line_blue_);
    if (statusFailed()) return;
    line_opacity = line_opacity_value;
    // The width is kept in pixels; newShapeTag converts it to twips when the line style is
    // written.
    line_width_ = static_cast<float>(width);
    style |= STYLE_LINE;
}

// The alpha is the product of the overall and the fill opacity: 0.5 and 0.5 give 0.25, stored as
// 64. That product is fixed in the shape tag, so SWF_FLASH_MOVIE::place later has to express an
// opacity change as a difference from it.
SWF_COLOR SWF_FLASH_SHAPE::fillColor() const noexcept {
    SWF_COLOR c;
    c.red = channelByte(fill_red_), c.green = channelByte(fill_green_), c.blue = channelByte(fill_blue_);
    c.alpha = channelByte(opacity * fill_opacity);
    c.with_alpha = TRUE;
    return c;
}

SWF_COLOR SWF_FLASH_SHAPE::lineColor() const noexcept {
    SWF_COLOR c;
    c.red = channelByte(line_red_), c.green = channelByte(line_green_), c.blue = channelByte(line_blue_);
    c.alpha = channelByte(opacity * line_opacity);
    c.with_alpha = TRUE;
    return c;
}

// Gives 0 until one of the builders has reached finishShape.
std::uint16_t SWF_FLASH_SHAPE::viewCharacterId() const noexcept {
    return shape_tag_ ? shape_tag_->viewCharacterId() : 0;
}

// Compresses the store's pixels to JPEG and adds them to the movie as a bitmap tag. It has to run
// before the shape is built, because newShapeTag looks at the style bit and the tag pointer set
// here to choose a bitmap fill.
void SWF_FLASH_SHAPE::setBitmap(PIX_STORE* store, std::int32_t method, std::int32_t quality) {
    ENGINE_ROUTINE;
    if (method != 0) {
        reportError(FLASH_COMPRESS_METHOD, MSG_FLASH_COMPRESS_METHOD, LOC_SET_BITMAP);
        return;
    }
    if (!store) {
        reportInvalidInvocation(LOC_SET_BITMAP);
        return;
    }
    BBOX box;
    store->viewBBox(&box);
    if (statusFailed()) return;
    // Box edges are inclusive, hence the + 1: left 0 and right 99 make 100 pixels.
    const std::int32_t width = box.isEmpty() ? 0 : box.right - box.left + 1;
    const std::int32_t height = box.isEmpty() ? 0 : box.bottom - box.top + 1;
    float resolution = 72.0f;
    store->viewResolution(&resolution);
    if (statusFailed()) return;
    const std::int32_t dpi = static_cast<std::int32_t>(std::lround(resolution));
    // The colour bytes of the box (red, green, blue a pixel), then room for
    // the JPEG.
    char* pixels = nullptr;
    if (width > 0 && height > 0) {
        store->viewColorBuffer(RGBA8, box, &pixels, TRUE);
        if (statusFailed()) return;
    }
    // The product is computed in 64 bits so that a large box cannot overflow an int.
    const std::int64_t raw = std::int64_t(width) * height * 3;
    std::vector<std::uint8_t> output;
    try {
        // Room for twice the raw size plus a fixed reserve: 100 x 50 pixels are 15,000 raw bytes
        // and get 36,144. The vector is cut to the real size after compression.
        output.resize(static_cast<std::size_t>(2 * raw + 6144));
    } catch (const std::bad_alloc&) {
        // The pixel buffer is a plain pointer that nothing frees automatically, so this exit has
        // to hand it back to the store.
        store->freeBuffer(pixels);
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_SET_BITMAP);
        return;
    }
    JPEG_COMPRESSOR compressor;
    compressor.setParameters(width, height, dpi, dpi, reinterpret_cast<const std::uint8_t*>(pixels), output.data(),
                             static_cast<std::int64_t>(output.size()), JPEG_COMPRESSOR::RGB, FALSE);
    std::int64_t size = -1;
    const Boolean done = compressor.compress(static_cast<std::int16_t>(quality), &size);
    // Freed before the status is tested, so that a failed compression does not leak the buffer.
    if (pixels) store->freeBuffer(pixels);
    if (statusFailed()) return;
    // size starts at -1, so a compressor that never set it is also caught here.
    if (!done || size <= 0) {
        reportError(FLASH_LIB_ERROR, MSG_FLASH_LIB_ERROR, LOC_SET_BITMAP);
        return;
    }
    output.resize(static_cast<std::size_t>(size));
    output.shrink_to_fit();
    // The character id is drawn only after the compression has succeeded, so a failed one uses up
    // no id.
    const std::uint16_t id = movie_->viewTagList().nextCharacterId();
    if (statusFailed()) return;
    auto tag = std::make_unique<SWF_DEFINE_BITS_JPEG2>(id, std::move(output));
    // The plain pointer is taken before the move below gives the tag to the movie. The movie owns
    // the tag, and this shape only refers to it.
    bitmap_tag_ = tag.get();
    style |= STYLE_BITMAP;
    movie_->addTag(std::move(tag));
}

// Starts a shape tag with the styles this shape has switched on and hands back the indexes the
// builders put in their style-change records. An index of 0 means no such style. The builders then
// add the edges and pass the tag to finishShape.
std::unique_ptr<SWF_DEFINE_SHAPE3> SWF_FLASH_SHAPE::newShapeTag(const SWF_RECT& bounds, std::int32_t* fill_index,
                                                                std::int32_t* line_index) {
    ENGINE_ROUTINE;
    *fill_index = 0;
    *line_index = 0;
    const std::uint16_t id = movie_->viewTagList().nextCharacterId();
    if (statusFailed()) return nullptr;
    auto tag = std::make_unique<SWF_DEFINE_SHAPE3>(id, bounds);
    // A bitmap takes precedence over a solid fill. The pointer is tested as well because
    // duplicateForId copies the style bits but not the bitmap tag; such a shape falls through to
    // the solid fill if it has one.
    if ((style & STYLE_BITMAP) && bitmap_tag_) {
        tag->addFillStyle(std::make_unique<SWF_BITMAP_FILL>(
            FALSE, UNUSED_BITMAP_ID,
            std::make_unique<SWF_MATRIX>(TRUE, FIRST_BITMAP_SCALE, FIRST_BITMAP_SCALE, FALSE, 0, 0, 0, 0)));
        std::int32_t tx = 0, ty = 0;
        // The poly-line and loop builders draw around a centre and set float_box_ before calling
        // here, so the bitmap is shifted by half the box: 100 pixels wide gives -50 pixels, or
        // -1000 twips.
        if (!float_box_.isEmpty()) {
            tx = swfTwips((float_box_.right - float_box_.left) * -0.5f);
            ty = swfTwips((float_box_.bottom - float_box_.top) * -0.5f);
        }
        *fill_index = tag->addFillStyle(std::make_unique<SWF_BITMAP_FILL>(
            FALSE, bitmap_tag_->viewCharacterId(),
            std::make_unique<SWF_MATRIX>(TRUE, BITMAP_SCALE, BITMAP_SCALE, FALSE, 0, 0, tx, ty)));
    } else if (style & STYLE_FILL) {
        *fill_index = tag->addSolidFill(fillColor());
    }
    if (style & STYLE_LINE) {
        *line_index = tag->addLineStyle(static_cast<std::uint16_t>(swfTwips(line_width_)), lineColor());
    }
    // The style lists stand before the shape records in the SWF format, so they are closed here,
    // before a builder adds its first record.
    tag->finishStyles();
    return tag;
}

// The last step of the three builders: ends the record list, remembers the tag for its character
// id and gives it to the movie. Until this runs, SWF_FLASH_MOVIE::place has no new shape to show.
void SWF_FLASH_SHAPE::finishShape(std::unique_ptr<SWF_DEFINE_SHAPE3> tag) {
    tag->addShapeRecord(std::make_unique<SWF_END_SHAPE>());
    shape_tag_ = tag.get();
    movie_->addTag(std::move(tag));
}

// ---------------------------------------------------------------------------
// The three builders

void SWF_FLASH_SHAPE::setShapeFromBox(const BBOX& box, Boolean centred) {
    ENGINE_ROUTINE;
    std::int32_t x = 0, y = 0;
    if (centred) {
        // The centre is a whole pixel. With left 10 and right 21 it is 31 / 2 = 15, so the bounds
        // run from (10 - 15) x 20 = -100 to (22 - 15) x 20 = 140, which is 240 twips for 12
        // pixels.
        x = (box.right + box.left) / 2;
        y = (box.bottom + box.top) / 2;
    }
    const SWF_RECT bounds((box.left - x) * 20, (box.top - y) * 20, (box.right + 1 - x) * 20, (box.bottom + 1 - y) * 20);
    std::int32_t fill = 0, line = 0;
    auto tag = newShapeTag(bounds, &fill, &line);
    if (statusFailed()) return;
    // The outline is drawn around the origin, and this translation puts it back in its place on
    // the stage.
    if (centred) setTranslation(static_cast<float>(x), static_cast<float>(y));
    tag->addShapeRecord(
        std::make_unique<SWF_STYLE_CHANGE>(TRUE, (box.left - x) * 20, (box.top - y) * 20, 0, fill, line));
    const std::int32_t w = box.isEmpty() ? 0 : box.right - box.left + 1;
    const std::int32_t h = box.isEmpty() ? 0 : box.bottom - box.top + 1;
    SWF_SHAPE& shape = tag->viewShape();
    // Four relative edges lead right, down, left and up, back to the start, so the outline closes
    // without a further record.
    swfAddStraightEdge(shape, w * 20, 0);
    swfAddStraightEdge(shape, 0, h * 20);
    swfAddStraightEdge(shape, -w * 20, 0);
    swfAddStraightEdge(shape, 0, -h * 20);
    finishShape(std::move(tag));
}

void SWF_FLASH_SHAPE::setShapeFromPolyLine(GEOM_COMP* geometry, Boolean open) {
    ENGINE_ROUTINE;
    // The cast gives null for a null geometry as well as for one of another type, so one test
    // covers both.
    auto* poly = dynamic_cast<ANALYTIC_SHAPE*>(geometry);
    if (!poly) {
        reportInvalidInvocation(LOC_POLYLINE);
        return;
    }
    FLOAT_POINT centre;
    geometry->viewCentroid(centre);
    if (statusFailed()) return;
    FLOAT_BBOX box;
    geometry->viewBBox(box);
    if (statusFailed()) return;
    origin_x_ = centre.x, origin_y_ = centre.y;
    // Has to be stored before newShapeTag, which reads it to centre a bitmap fill.
    float_box_ = box;
    const TWIPS_POINT o = twipsOf(centre.x, centre.y);
    const SWF_RECT bounds(swfTwips(box.left) - o.x, swfTwips(box.top) - o.y, swfTwips(box.right) - o.x,
                          swfTwips(box.bottom) - o.y);
    std::int32_t fill = 0, line = 0;
    auto tag = newShapeTag(bounds, &fill, &line);
    if (statusFailed()) return;
    // The points below are written relative to the centroid, and the translation carries the
    // position. A later setTranslation can therefore move the shape without rewriting it.
    setTranslation(centre.x, centre.y);
    addStyleRecord(*tag, fill, line);
    FLOAT_POINT_ARRAY* points = poly->viewVertices();
    const std::int32_t count = points ? points->viewCount() : 0;
    // With fewer than two vertices no edge is written, but the shape is still finished with its
    // styles.
    if (count >= 2) {
        FLOAT_POINT p;
        points->viewPointAt(0, p);
        const TWIPS_POINT first = twipsOf(p.x, p.y);
        TWIPS_POINT previous = first;
        // This record only moves the pen. The 0 indexes select no new style, so the ones chosen by
        // addStyleRecord stay in force.
        tag->addShapeRecord(std::make_unique<SWF_STYLE_CHANGE>(TRUE, first.x - o.x, first.y - o.y, 0, 0, 0));
        for (std::int32_t i = 1; i < count; ++i) {
            points->viewPointAt(i, p);
            const TWIPS_POINT next = twipsOf(p.x, p.y);
            // Points that round to the same twip are skipped, as they would give an edge of no
            // length: 10.00 and 10.02 both become 200. previous stays put, so a run of tiny steps
            // is drawn once it adds up to a twip.
            if (next == previous) continue;
            swfAddStraightEdge(tag->viewShape(), next.x - previous.x, next.y - previous.y);
            previous = next;
        }
        if (!open) swfAddStraightEdge(tag->viewShape(), first.x - previous.x, first.y - previous.y);
    }
    // Leaving here destroys the unfinished tag; it never reaches the movie, and shape_tag_ keeps
    // its old value.
    if (statusFailed()) return;
    finishShape(std::move(tag));
}

void SWF_FLASH_SHAPE::setShapeFromLoops(GEOM_COMP* geometry, Boolean flag) {
    ENGINE_ROUTINE;
    if (!geometry) {
        reportInvalidInvocation(LOC_LOOPS);
        return;
    }
    SHAPE_SET_CAL loops(geometry);
    if (statusFailed()) return;
    FLOAT_POINT centre;
    geometry->viewCentroid(centre);
    if (statusFailed()) return;
    // The bounds come from the loop set, while the centre the outlines are drawn around comes from
    // the geometry's own centroid.
    const FLOAT_BBOX box = loops._updateBBox();
    if (statusFailed()) return;
    origin_x_ = centre.x, origin_y_ = centre.y;
    float_box_ = box;
    const TWIPS_POINT o = twipsOf(centre.x, centre.y);
    const SWF_RECT bounds(swfTwips(box.left) - o.x, swfTwips(box.top) - o.y, swfTwips(box.right) - o.x,
                          swfTwips(box.bottom) - o.y);
    std::int32_t fill = 0, line = 0;
    auto tag = newShapeTag(bounds, &fill, &line);
    if (statusFailed()) return;
    setTranslation(centre.x, centre.y);
    // The styles are selected once, ahead of the loops. The loops all go into the same shape tag,
    // and each starts with a record that only moves the pen.
    addStyleRecord(*tag, fill, line);
    SWF_SHAPE& shape = tag->viewShape();
    LOOP_LIST* list = loops.viewLoops();
    for (LOOP* loop : list ? list->loops() : std::vector<LOOP*>()) {
        const std::int32_t elements = loop->viewNumOfElmts();
        SHAPE_ELMT* first = elements > 0 ? loop->viewElmtAt(0) : nullptr;
        // A loop without a first element adds no records at all.
        if (!first) continue;
        const FLOAT_POINT start = first->viewStartPt();
        TWIPS_POINT previous = twipsOf(start.x, start.y);
        tag->addShapeRecord(
            std::make_unique<SWF_STYLE_CHANGE>(TRUE, previous.x - o.x, previous.y - o.y, 0, 0, 0));
        const std::int32_t n = flag ? elements - 1 : elements;
        if (n < 1) continue;
        for (std::int32_t i = 0; i < elements; ++i) {
            SHAPE_ELMT* element = loop->viewElmtAt(i);
            if (!element) continue;
            // Elements of type 1, and those without a curve, become one straight edge to their end
            // point.
            if (element->viewType() == 1 || !element->viewCurve()) {
                const FLOAT_POINT end = element->viewEndPt();
                const TWIPS_POINT next = twipsOf(end.x, end.y);
                swfAddStraightEdge(shape, next.x - previous.x, next.y - previous.y);
                previous = next;
                continue;
            }
            QUADRATIC_CURVE_LIST quadratics;
            // SWF curved edges are quadratic, so other curves have to be replaced by a chain of
            // quadratics first.
            element->viewCurve()->appendQuadraticCurves(&quadratics, QUADRATIC_TOLERANCE);
            if (statusFailed()) return;
            LL_Member member = nullptr;
            Boolean found = FALSE;
            for (quadratics.viewFirst(&member, &found); found; quadratics.viewNext(&member, &found)) {
                const auto* quadratic = static_cast<const QUADRATIC_CURVE*>(member);
                // Only points 1 and 2 are read. The start of each quadratic is taken to be
                // previous, the rounded end of the piece before it, which leaves no gaps between
                // pieces.
                const CONTROL_PT c = quadratic->viewControlPt(1);
                const CONTROL_PT a = quadratic->viewControlPt(2);
                const TWIPS_POINT control = twipsOf(c.x, c.y);
                const TWIPS_POINT anchor = twipsOf(a.x, a.y);
                // The control point is given relative to the pen and the anchor relative to the
                // control point. From (0,0) with control (100,50) and anchor (200,0) the two pairs
                // are (100,50) and (100,-50).
                swfAddCurvedEdge(shape, control.x - previous.x, control.y - previous.y, anchor.x - control.x,
                                 anchor.y - control.y);
                previous = anchor;
            }
            if (statusFailed()) return;
        }
    }
    finishShape(std::move(tag));
}

// ---------------------------------------------------------------------------
// Frame changes

FLASH_TRANSFORM& SWF_FLASH_SHAPE::transform() {
    // Created on first use, so a null transform tells SWF_FLASH_MOVIE::place that no change is
    // pending since the last resetFrame.
    if (!transform_) transform_ = std::make_unique<FLASH_TRANSFORM>();
    return *transform_;
}

// Copies the first two rows only; the third is not read. The last column is the translation in
// pixels, so this also replaces what setTranslation or a builder stored.
void SWF_FLASH_SHAPE::setMatrix(const float m[3][3]) {
    FLASH_TRANSFORM& t = transform();
    t.m[0][0] = m[0][0], t.m[0][1] = m[0][1], t.m[0][2] = m[0][2];
    t.m[1][0] = m[1][0], t.m[1][1] = m[1][1], t.m[1][2] = m[1][2];
    t.changes |= FLASH_TRANSFORM::MATRIX;
}

// Changes only the last column and keeps any scale and rotation set before.
void SWF_FLASH_SHAPE::setTranslation(float x, float y) {
    FLASH_TRANSFORM& t = transform();
    t.m[0][2] = x, t.m[1][2] = y;
    t.changes |= FLASH_TRANSFORM::MATRIX;
}

void SWF_FLASH_SHAPE::setColor(float red, float green, float blue) {
    // The change is kept as a difference from the fill colour, which itself is not altered: from
    // red 0.25 to 0.75 the difference is 0.5, which place writes as an added 128.
    const float dr = red - fill_red_, dg = green - fill_green_, db = blue - fill_blue_;
    if (dr == 0.0f && dg == 0.0f && db == 0.0f) return;
    FLASH_TRANSFORM& t = transform();
    t.red = dr, t.green = dg, t.blue = db;
    t.changes |= FLASH_TRANSFORM::COLOR_DELTA;
}

void SWF_FLASH_SHAPE::setFillOpacity(float new_opacity) {
    if (new_opacity == fill_opacity) return;
    FLASH_TRANSFORM& t = transform();
    // fill_opacity keeps its old value, because place needs both the old and the new one to work
    // out the alpha difference. setOpacity below does the same.
    t.new_fill_opacity = new_opacity;
    t.changes |= FLASH_TRANSFORM::FILL_OPACITY;
}

void SWF_FLASH_SHAPE::setOpacity(float new_opacity) {
    if (new_opacity == opacity) return;
    FLASH_TRANSFORM& t = transform();
    t.new_opacity = new_opacity;
    t.changes |= FLASH_TRANSFORM::OPACITY;
}

void SWF_FLASH_SHAPE::place() {
    ENGINE_ROUTINE;
    movie_->place(this);
    if (statusFailed()) return;
    // Cleared only after a successful placement. A later placement at the same depth then moves
    // the character already there instead of naming it again.
    flags &= ~FLAG_NEW;
}

// Gives the id a fresh shape that takes over the old depth and the style and flag bits. Colours,
// bitmap and outline are not copied, so the caller has to set and build them before place has
// something to show.
FLASH_SHAPE* SWF_FLASH_SHAPE::duplicateForId(std::int32_t object_id) {
    ENGINE_ROUTINE;
    SWF_FLASH_SHAPE* fresh = movie_->replaceShape(object_id);
    if (statusFailed() || !fresh) return nullptr;
    fresh->style = style;
    fresh->flags |= flags;
    return fresh;
}

void SWF_FLASH_SHAPE::resetFrame() {
    // Drops the pending changes, the translation from the builders included, and keeps the old
    // flags in previous_flags for comparison.
    transform_.reset();
    previous_flags = flags;
    flags = 0;
}

// ---------------------------------------------------------------------------
// The movie

SWF_FLASH_MOVIE::SWF_FLASH_MOVIE(const char* path, std::int32_t width, std::int32_t height, std::int32_t frame_rate)
    : path_(path ? path : ""), width_twips_(width * 20), height_twips_(height * 20), frame_rate_(frame_rate) {}

SWF_FLASH_MOVIE::~SWF_FLASH_MOVIE() = default;

SWF_FLASH_SHAPE* SWF_FLASH_MOVIE::newShape() {
    // shapes_ owns the shapes. Each is allocated on its own, so the plain pointers in by_id_ and
    // at the callers stay valid while the vector grows.
    shapes_.push_back(std::make_unique<SWF_FLASH_SHAPE>(this));
    return shapes_.back().get();
}

FLASH_SHAPE* SWF_FLASH_MOVIE::shapeForId(std::int32_t object_id) {
    auto found = by_id_.find(object_id);
    if (found != by_id_.end()) return found->second;
    SWF_FLASH_SHAPE* shape = newShape();
    by_id_[object_id] = shape;
    return shape;
}

SWF_FLASH_SHAPE* SWF_FLASH_MOVIE::replaceShape(std::int32_t object_id) {
    SWF_FLASH_SHAPE* shape = newShape();
    auto found = by_id_.find(object_id);
    // The new shape inherits the old depth, so place treats it as already standing there. The old
    // shape stays in shapes_ but leaves by_id_, which hides it from findShapeAtDepth.
    if (found != by_id_.end()) shape->setDepth(found->second->viewDepth());
    by_id_[object_id] = shape;
    return shape;
}

SWF_FLASH_SHAPE* SWF_FLASH_MOVIE::findShapeAtDepth(std::int32_t depth) const {
    for (const auto& [id, shape] : by_id_)
        if (shape->viewDepth() == depth) return shape;
    return nullptr;
}

void SWF_FLASH_MOVIE::beginKeyFrame() {
    // Depths start again just above the background. Unlike beginFrame, this also discards the
    // pending changes and flags of the shapes.
    current_depth = base_depth_count;
    for (const auto& shape : shapes_) shape->resetFrame();
}

void SWF_FLASH_MOVIE::beginFrame() { current_depth = base_depth_count; }

void SWF_FLASH_MOVIE::showFrame() { addTag(std::make_unique<SWF_SHOW_FRAME>()); }

void SWF_FLASH_MOVIE::setBackgroundColor(COLOR* colour) {
    ENGINE_ROUTINE;
    // A null colour leaves these at 0, so the background becomes black.
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (colour) colour->getRGB(&r, &g, &b);
    if (statusFailed()) return;
    SWF_COLOR c;
    c.red = channelByte(r), c.green = channelByte(g), c.blue = channelByte(b);
    addTag(std::make_unique<SWF_SET_BACKGROUND_COLOR>(c));
}

void SWF_FLASH_MOVIE::setBackgroundPicture(PIX_STORE* store) {
    ENGINE_ROUTINE;
    if (!store) {
        reportInvalidInvocation("FLASH_MOVIE::setBackgroundPicture( PIX_STORE * )");
        return;
    }
    // The background uses object id 1, so a caller asking shapeForId for 1 gets this shape. The
    // bitmap is set before the box is built, so that the box is filled with it.
    FLASH_SHAPE* shape = shapeForId(1);
    shape->setBitmap(store, 0, 128);
    if (statusFailed()) return;
    BBOX box;
    store->viewBBox(&box);
    if (statusFailed()) return;
    shape->setShapeFromBox(box, FALSE);
    if (statusFailed()) return;
    // Raising the base makes beginFrame and beginKeyFrame start above the background.
    ++base_depth_count;
    current_depth = std::max(current_depth, base_depth_count);
    // The background has to land on depth 1 whatever the current depth is. The value is restored
    // without a test in between, so it comes back after a failed placement too.
    const std::int32_t kept = current_depth;
    current_depth = 1;
    shape->place();
    current_depth = kept;
}

void SWF_FLASH_MOVIE::place(SWF_FLASH_SHAPE* shape) {
    ENGINE_ROUTINE;
    // A shape that was never built has nothing to place.
    if (!shape || !shape->viewShapeTag()) return;
    // The depth is read but not advanced here; whoever places several shapes has to change
    // current_depth between them.
    const std::int32_t depth = current_depth;
    std::unique_ptr<SWF_MATRIX> matrix;
    std::unique_ptr<SWF_CXFORM> cxform;
    if (const FLASH_TRANSFORM* t = shape->viewTransform()) {
        if (t->changes & FLASH_TRANSFORM::MATRIX) {
            // The pairs are flagged as present only when one of their values is not 0. Factors
            // become 16.16 fixed point, so 1.5 gives 98,304, and the translation becomes twips.
            const Boolean scale = t->m[0][0] != 0.0f || t->m[1][1] != 0.0f ? TRUE : FALSE;
            const Boolean rotate = t->m[0][1] != 0.0f || t->m[1][0] != 0.0f ? TRUE : FALSE;
            matrix = std::make_unique<SWF_MATRIX>(
                scale, static_cast<std::int32_t>(t->m[0][0] * 65536.0f), static_cast<std::int32_t>(t->m[1][1] * 65536.0f),
                rotate, static_cast<std::int32_t>(t->m[1][0] * 65536.0f), static_cast<std::int32_t>(t->m[0][1] * 65536.0f),
                swfTwips(t->m[0][2]), swfTwips(t->m[1][2]));
        }
        const std::uint32_t colour_bits =
            t->changes & (FLASH_TRANSFORM::COLOR_DELTA | FLASH_TRANSFORM::FILL_OPACITY | FLASH_TRANSFORM::OPACITY);
        if (colour_bits) {
            const float f = shape->fill_opacity, o = shape->opacity;
            const float f2 = t->new_fill_opacity, o2 = t->new_opacity;
            float a = 0.0f;
            const bool fill_changed = colour_bits & FLASH_TRANSFORM::FILL_OPACITY;
            const bool overall_changed = colour_bits & FLASH_TRANSFORM::OPACITY;
            // The shape's alpha already contains f x o, so only the difference is added. With f =
            // 0.5, o = 1 and a new fill opacity of 1, a is 1 x (1 - 0.5) = 0.5, written as 128. A
            // pure colour change leaves a at 0.
            if (fill_changed && overall_changed) a = o2 * f2 - f * o;
            else if (fill_changed) a = o * (f2 - f);
            else if (overall_changed) a = f * (o2 - o);
            const std::int32_t multiply[4] = {255, 255, 255, 255};
            const std::int32_t add[4] = {static_cast<std::int32_t>(t->red * 255.0f + 0.5f),
                                         static_cast<std::int32_t>(t->green * 255.0f + 0.5f),
                                         static_cast<std::int32_t>(t->blue * 255.0f + 0.5f),
                                         static_cast<std::int32_t>(a * 255.0f + 0.5f)};
            cxform = std::make_unique<SWF_CXFORM>(TRUE, FALSE, multiply, add);
        }
    }
    Boolean move = TRUE;
    Boolean has_character = FALSE;
    // At an unchanged depth the object is only modified, and the character is named again just
    // when the shape is marked new.
    if (shape->viewDepth() == depth) {
        has_character = (shape->flags & FLASH_SHAPE::FLAG_NEW) ? TRUE : FALSE;
    } else {
        // This search must come before setDepth below, or the shape would find itself. A hit means
        // the depth is occupied, and the placement replaces what stands there.
        move = findShapeAtDepth(depth) ? TRUE : FALSE;
        // A shape coming down from a higher depth is first removed there; otherwise it would be
        // shown at both depths.
        if (shape->viewDepth() > depth)
            addTag(std::make_unique<SWF_REMOVE_OBJECT2>(static_cast<std::uint16_t>(shape->viewDepth())));
        shape->setDepth(depth);
        has_character = TRUE;
    }
    addTag(std::make_unique<SWF_PLACE_OBJECT2>(move, has_character, static_cast<std::uint16_t>(depth),
                                               shape->viewCharacterId(), std::move(matrix), std::move(cxform)));
}

Boolean SWF_FLASH_MOVIE::save(const char* path) {
    // A null path falls back to the one given to the constructor.
    return tags_.save(path ? path : path_.c_str(), width_twips_, height_twips_, frame_rate_);
}
