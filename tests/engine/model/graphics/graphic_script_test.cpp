// Graphics as shapes of an exported Flash movie, against a movie and shape
// records that log what they are told: what the preparation answers, how a
// lens and an op holder are defined in their first frame, that a shape is
// never defined twice, and what later frames send.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "support/opacity_spread_maker.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/pixels/color/color.h"
#include "support/graphic_test.h"
#include "support/test_raster_op.h"

namespace {

// Callers may pass fewer values than five: the rest default to 0, and printf ignores arguments its
// format does not use. Integers arrive as doubles through the parameters, so every conversion in a
// format must be a floating one such as %g. Output is cut at 159 characters.
std::string text(const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0) {
    char out[160];
    std::snprintf(out, sizeof out, format, a, b, c, d, e);
    return out;
}

// The box is written as top, left, right, bottom after the kind, so the rectangle (20, 10)-(60,
// 30) reads "k900 10 20 60 30". A null shape gives "none" in place of a crash.
std::string shapeText(GEOM_COMP* shape) {
    if (!shape) return "none";
    BBOX box;
    shape->viewBBox(box);
    return text("k%g %g %g %g %g", shape->viewKind(), box.top, box.left, box.right, box.bottom);
}

// A null colour gives "none", so an op whose colour was left unset shows up in the log instead of
// being dereferenced.
std::string colourText(COLOR* colour) {
    if (!colour) return "none";
    float r = 0, g = 0, b = 0;
    colour->getRGB(&r, &g, &b);
    return text("%g %g %g", r, g, b);
}

// A shape record that logs every operation into its movie's log.
class RecordingShape : public FLASH_SHAPE {
public:
    // Both pointers are borrowed from the movie that makes the record: the log it writes to and
    // the list that will own its duplicates. The movie must stay at its address as long as the
    // record is used.
    RecordingShape(std::vector<std::string>* log, std::string name, std::vector<std::unique_ptr<RecordingShape>>* frames)
        : log_(log), name_(std::move(name)), frames_(frames) {}

    void setColor(float, float, float) override {}
    // The base class is called first so that the record keeps its own state as a real one would;
    // the log line comes on top of that.
    void setFillColor(COLOR* colour, float value) override {
        FLASH_SHAPE::setFillColor(colour, value);
        add("fill(" + colourText(colour) + text(" %g)", value));
    }
    void setLineColor(COLOR* colour, float value, std::int32_t width) override {
        FLASH_SHAPE::setLineColor(colour, value, width);
        add("line(" + colourText(colour) + text(" %g %g)", value, width));
    }
    // Logs the right and bottom of the store's box, then mode and quality. For the cache box of
    // these tests that gives 40 and 20, which are 60 - 20 and 30 - 10.
    void setBitmap(PIX_STORE* store, std::int32_t mode, std::int32_t quality) override {
        BBOX box;
        if (store) store->viewBBox(&box);
        add(text("bitmap(%g %g %g %g)", box.right, box.bottom, mode, quality));
    }
    void setShapeFromLoops(GEOM_COMP* shape, Boolean stroke) override { add("outline(" + shapeText(shape) + text(" %g)", stroke)); }
    void setShapeFromPolyLine(GEOM_COMP* shape, Boolean stroke) override {
        add("polyline(" + shapeText(shape) + text(" %g)", stroke));
    }
    void setShapeFromBox(const BBOX& box, Boolean stroke) override {
        add(text("box(%g %g %g %g %g)", box.top, box.left, box.right, box.bottom, stroke));
    }
    // The base call is kept because the tests read the record's state, such as isNew(), after the
    // walk, and not just the log.
    void place() override {
        FLASH_SHAPE::place();
        add("place");
    }
    // Stands in for a record of a later frame. The duplicate is owned by the movie's frame list
    // and takes over the flags without the new bit, so it counts as defined, and the style. Its
    // name gains a quote mark, which lets the log tell calls on "s'" from calls on "s".
    FLASH_SHAPE* duplicateForId(std::int32_t) override {
        add("duplicateForId");
        // The list holds unique_ptrs, so the raw pointer returned below stays valid when the
        // vector grows.
        frames_->push_back(std::make_unique<RecordingShape>(log_, name_ + "'", frames_));
        RecordingShape* fresh = frames_->back().get();
        fresh->flags = flags & ~FLAG_NEW;
        fresh->style = style;
        return fresh;
    }
    // Logs just the two translation entries of the matrix.
    void setMatrix(const float m[3][3]) override { add(text("matrix(%g %g)", m[0][2], m[1][2])); }

private:
    void add(const std::string& call) { log_->push_back(name_ + ":" + call); }

    std::vector<std::string>* log_;
    std::string name_;
    std::vector<std::unique_ptr<RecordingShape>>* frames_;
};

class RecordingMovie : public FLASH_MOVIE {
public:
    // Creates the record on the first request for an id and returns the same one afterwards. A
    // graphic that asks for no record therefore leaves the map empty, which a test can check.
    FLASH_SHAPE* shapeForId(std::int32_t entity_id) override {
        auto& record = shapes[entity_id];
        if (!record) record = std::make_unique<RecordingShape>(&log, "s", &frames);
        return record.get();
    }
    // The record of a graphic made before the frames (with its flags).
    RecordingShape* record(GRAPHIC* g, std::uint32_t flags, std::uint32_t first_frame = 0, std::uint32_t style = 0) {
        // Goes through shapeForId so that the walk under test later finds this same record. The
        // cast holds because the map is filled with RecordingShape objects alone. The flags are
        // overwritten, so a record prepared without FLAG_NEW counts as already defined.
        auto* shape = static_cast<RecordingShape*>(shapeForId(g->viewId()));
        shape->flags = flags;
        shape->previous_flags = first_frame;
        shape->style = style;
        return shape;
    }
    std::map<std::int32_t, std::unique_ptr<RecordingShape>> shapes;
    // Owns the duplicates made by duplicateForId; they live until the movie is reset or destroyed.
    std::vector<std::unique_ptr<RecordingShape>> frames;
    std::vector<std::string> log;
};

// An op of a chosen class id (20 paint, 249 border fill, 250 line tool, or
// any other) with the read-outs the script asks for.
class ScriptOp : public BRED_OP {
public:
    // The op is built detached with the class id given, which is what lets one test class play a
    // paint, a border or any other op. With a null log the frame calls go unrecorded.
    explicit ScriptOp(Otype class_id, std::vector<std::string>* log = nullptr)
        : BRED_OP(ImplConstr::detached(class_id, BODY_SIZE, LINK_SIZE)), log_(log) {}

    Boolean isEffectOp() override { return effect; }
    // The colour pointer handed out still belongs to the op, so it must not outlive the op or be
    // deleted by the caller.
    void viewPaintParams(GEOM_INTERP** b, float* o, COLOR** c) override {
        *b = brush;
        *o = opacity;
        *c = colour.get();
    }
    void viewBorderWidths(float* i, float* o) override {
        *i = inner;
        *o = outer;
    }
    void viewOpShape(GEOM_COMP** out) override { *out = stroke; }
    // Writes into the same log as the shape records, so a test sees the order of op frames and
    // shape calls. It changes nothing on the shape, hence a "place" in the log comes from the walk
    // itself.
    void updateScriptFrame(FLASH_SHAPE*, PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float t) override {
        if (log_) log_->push_back(text("op%g:frame(%g)", viewClassId(), t));
    }

    Boolean effect = FALSE;
    GEOM_INTERP* brush = nullptr;  // not owned
    float opacity = 1.0f;
    // Null until a test assigns one.
    std::unique_ptr<RGB_COLOR> colour;
    float inner = 0.0f;
    float outer = 0.0f;
    GEOM_COMP* stroke = nullptr;  // not owned

private:
    std::vector<std::string>* log_;
};

// A line brush: kind 803 with one size.
class LineBrush : public BRUSH_BASE {
public:
    // The kind has to be set by hand after the base constructor, since the stroke width is looked
    // up according to the brush's kind.
    explicit LineBrush(std::int32_t size)
        : BRUSH_BASE(ImplConstr::detached(BRUSH_BASE::CLASS_ID, BRUSH_BASE::BODY_SIZE, BRUSH_BASE::LINK_SIZE)),
          size_(size) {
        interpKind = GEOM_INTERP_KIND_LINE_BRUSH;
    }
    void viewLineWidth(long& width) const override { width = size_; }

private:
    std::int32_t size_;
};

std::unique_ptr<RGB_COLOR> rgb(float r, float g, float b) {
    auto colour = std::make_unique<RGB_COLOR>();
    colour->setRGB(r, g, b);
    return colour;
}

class GraphicScriptTest : public GraphicTest {
protected:
    // The list takes over an op made with new; the returned pointer keeps its own type so that a
    // test can go on setting its fields.
    template <class OP>
    OP* append(GRAPHIC* g, OP* op) {
        op->setParent(g);
        g->viewOpList()->addAtEnd(op);
        return op;
    }
    // Passes the address of the movie's log. The movie is a member that is reset by assignment and
    // not replaced, so this address stays good across the cases of a test.
    ScriptOp* scriptOp(GRAPHIC* g, Otype class_id) { return append(g, new ScriptOp(class_id, &movie.log)); }
    // Uses the same class id as the plain op of the preparation test: the effect flag, and not the
    // class, makes the difference.
    ScriptOp* effectOp(GRAPHIC* g) {
        ScriptOp* op = scriptOp(g, 134);
        op->effect = TRUE;
        return op;
    }
    // A cache holding a current store over the box.
    void giveCache(GRAPHIC* g, const BBOX& box) {
        // The graphic gets the cache before it is filled. Validity is then marked twice, once in
        // the cache and once on the graphic, and both marks are needed for a current store.
        auto* cache = new GRAPHIC_CACHE(g->viewId());
        g->setCache(cache);
        cache->rebuild(box, GRAY8, 1);
        ASSERT_NO_FAILURE();
        cache->setValid(TRUE);
        g->cache_valid = TRUE;
    }
    // A lens over (20, 10)-(60, 30) with its own entity id.
    LENS* scriptLens() {
        // The arguments run top, left, right, bottom, unlike the points of the RECTANGLE factory,
        // which are x then y.
        LENS* l = lens(region(10, 20, 60, 30));
        return l;
    }

    RecordingMovie movie;
};

TEST_F(GraphicScriptTest, ADisabledGraphicAdvancesTheCounterAndAddsNothing) {
    LENS* l = scriptLens();
    // An effect op and a current cache are both supplied, so nothing but the disabled state can
    // explain an empty log.
    effectOp(l);
    giveCache(l, BBOX(10, 20, 60, 30));
    l->setDisabled(TRUE);
    EXPECT_EQ(l->prepareScript(&movie, nullptr, nullptr), 0);
    l->updateScript(nullptr, &movie, nullptr, nullptr, 0.0f, 0);
    ASSERT_NO_FAILURE();
    // One step from the preparation and one from the update: a disabled graphic still uses up its
    // depth, so the numbering of the graphics after it does not shift.
    EXPECT_EQ(movie.current_depth, 2);
    EXPECT_TRUE(movie.shapes.empty()) << "no record asked for";
    EXPECT_TRUE(movie.log.empty());
}

// A lens with one effect op is defined in its first frame as a bitmap fill
// of its cache clipped by its outline; without a cache only the outline.
TEST_F(GraphicScriptTest, AnEffectLensIsABitmapFillOfItsCacheClippedByItsOutline) {
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "with a cache" : "without a cache");
        // Assigning a fresh movie empties the records and the log and puts the depth counter back
        // to its start, while the movie's address stays the same.
        movie = RecordingMovie{};
        LENS* l = scriptLens();
        effectOp(l);
        if (cached) giveCache(l, BBOX(10, 20, 60, 30));
        // The answer is 2 in both rounds: it follows from the record being new, not from a cache
        // being there.
        EXPECT_EQ(l->prepareScript(&movie, nullptr, nullptr), 2) << "a new record needs a bitmap";
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(l->cacheable);
        l->updateScript(nullptr, &movie, nullptr, nullptr, 0.0f, 0);
        ASSERT_NO_FAILURE();
        std::vector<std::string> expected;
        // The bitmap has to come before the outline that clips it, and place closes the
        // definition.
        if (cached) expected.push_back("s:bitmap(40 20 0 128)");
        expected.push_back("s:outline(k900 10 20 60 30 0)");
        expected.push_back("s:place");
        EXPECT_EQ(movie.log, expected);
        EXPECT_FALSE(movie.shapes.begin()->second->isNew());

        // Later frames send a new bitmap only when the pixels or the shape
        // change, on a record of the frame.
        movie.log.clear();
        l->updateScript(nullptr, &movie, nullptr, nullptr, 0.5f, 0);
        EXPECT_TRUE(movie.log.empty()) << "no change: nothing sent";
        // The bit is added to a record that is no longer new, so what follows is a change and not
        // a first definition.
        movie.shapes.begin()->second->flags |= FLASH_SHAPE::CHANGE_PIXELS;
        l->updateScript(nullptr, &movie, nullptr, nullptr, 0.5f, 0);
        ASSERT_NO_FAILURE();
        if (cached) {
            // The calls after the duplication carry the name "s'": the new bitmap goes to the
            // duplicate and the record already defined is left alone.
            EXPECT_EQ(movie.log, (std::vector<std::string>{"s:duplicateForId", "s':bitmap(40 20 0 128)",
                                                           "s':outline(k900 10 20 60 30 0)", "s':place"}));
        } else {
            EXPECT_EQ(movie.log, std::vector<std::string>{"s:place"}) << "no cache: no bitmap";
        }
        // One preparation and three updates, including the update that sent nothing, make 4.
        EXPECT_EQ(movie.current_depth, 4);
        lenses_.clear();
    }
}

// The answers read as bits: 2 asks for a bitmap, 1 for rendering again. A new effect lens gives 2,
// a defined one with a changing shape gives 1, and a new one with a changing shape gives 2 + 1 =
// 3. The cacheable flag is separate: a defined effect lens answers 0 and is still cacheable, a
// defined raster lens is not.
TEST_F(GraphicScriptTest, ThePreparationAnswersWhatTheMovieMustDoForEachFrame) {
    constexpr std::uint32_t NEW = FLASH_SHAPE::FLAG_NEW;
    constexpr std::uint32_t EFFECT = FLASH_SHAPE::FLAG_EFFECT;
    struct CASE {
        const char* what;
        int ops;  // 0 a plain op, 1 an effect op, 2 a raster op, 3 a disabled effect op
        std::uint32_t flags;
        // Goes into the record's previous_flags. One case has no current flags at all and still
        // answers 2 because of these bits.
        std::uint32_t first_frame;
        int answer;
        Boolean cacheable;
    } cases[] = {
        {"an effect lens, new", 1, NEW, 0, 2, TRUE},
        {"an effect lens whose shape changes", 1, NEW | FLASH_SHAPE::CHANGE_SHAPE, 0, 3, TRUE},
        {"an effect lens defined before", 1, 0, 0, 0, TRUE},
        {"defined before, but its first frame needs the bitmap", 1, 0, EFFECT | FLASH_SHAPE::CHANGE_PIXELS, 2, TRUE},
        {"defined before, its shape changing", 1, FLASH_SHAPE::CHANGE_SHAPE, 0, 1, TRUE},
        {"a raster lens, new", 2, NEW, 0, 2, TRUE},
        {"a raster lens defined before", 2, 0, 0, 0, FALSE},
        {"changing pixels re-render", 0, FLASH_SHAPE::CHANGE_PIXELS, 0, 1, FALSE},
        {"a disabled effect op is not asked", 3, NEW, 0, 0, FALSE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        movie = RecordingMovie{};
        LENS* l = scriptLens();
        if (c.ops == 2) {
            append(l, new TestRasterOp);
        } else if (c.ops == 0) {
            scriptOp(l, 134);
        } else {
            // Cases 1 and 3 use the same effect op and differ in its disabled state alone.
            effectOp(l)->setDisabled(c.ops == 3 ? TRUE : FALSE);
        }
        // The record must exist before the preparation; otherwise the lens would be given a
        // freshly made one and the flags of the case would not count.
        movie.record(l, c.flags, c.first_frame);
        EXPECT_EQ(l->prepareScript(&movie, nullptr, nullptr), c.answer);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(l->cacheable, c.cacheable);
        EXPECT_EQ(movie.current_depth, 1);
        lenses_.clear();
    }
}

// The fill comes from the first enabled paint op whose opacity is above 0,
// the line from the first such border fill with its two widths rounded.
TEST_F(GraphicScriptTest, APaintLensTakesItsFillAndLineFromItsPaintAndBorderOps) {
    // The two border widths are added before rounding: 1.4 + 2.3 = 3.7 gives a line of 4, while
    // rounding each first would give 1 + 2 = 3. In the first case the border is fully opaque, yet
    // its width of 0 is enough to drop the line.
    struct CASE {
        const char* what;
        float paint_opacity;
        float inner;
        float outer;
        float border_opacity;
        bool raster;
        std::vector<std::string> log;
    } cases[] = {
        {"an invisible paint and a border of width 0 give neither", 0.0f, 0.0f, 0.0f, 1.0f, false,
         {"s:outline(k900 10 20 60 30 0)", "s:place"}},
        {"a paint and a border", 0.5f, 1.4f, 2.3f, 0.75f, false,
         {"s:fill(1 0 0 0.5)", "s:line(0 1 0 0.75 4)", "s:outline(k900 10 20 60 30 0)", "s:place"}},
        {"an invisible border keeps its line away", 0.25f, 2.0f, 2.0f, 0.0f, false,
         {"s:fill(1 0 0 0.25)", "s:outline(k900 10 20 60 30 0)", "s:place"}},
        {"a raster lens with a cache: its bitmap, then the paint", 0.5f, 0.0f, 0.0f, 1.0f, true,
         {"s:bitmap(40 20 0 128)", "s:fill(1 0 0 0.5)", "s:outline(k900 10 20 60 30 0)", "s:place"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        movie = RecordingMovie{};
        LENS* l = scriptLens();
        // Placed ahead of the visible paint on purpose: were it read, the fill would be logged as
        // 0 0 1 instead of 1 0 0.
        ScriptOp* hidden = scriptOp(l, 20);  // disabled: never read
        hidden->setDisabled(TRUE);
        hidden->colour = rgb(0, 0, 1);
        ScriptOp* paint = scriptOp(l, 20);
        paint->opacity = c.paint_opacity;
        paint->colour = rgb(1, 0, 0);
        ScriptOp* border = scriptOp(l, 249);
        border->opacity = c.border_opacity;
        border->colour = rgb(0, 1, 0);
        border->inner = c.inner;
        border->outer = c.outer;
        if (c.raster) {
            append(l, new TestRasterOp);
            giveCache(l, BBOX(10, 20, 60, 30));
        }
        // Paint and border ops need no bitmap even on a new record; the raster op is what turns
        // the answer into 2.
        EXPECT_EQ(l->prepareScript(&movie, nullptr, nullptr), c.raster ? 2 : 0);
        l->updateScript(nullptr, &movie, nullptr, nullptr, 0.0f, 0);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(movie.log, c.log);
        lenses_.clear();
    }

    // The read-outs themselves.
    LENS* l = scriptLens();
    ScriptOp* border = scriptOp(l, 249);
    border->opacity = 0.5f;
    border->colour = rgb(0, 0, 1);
    border->inner = 1.2f;
    border->outer = 1.2f;
    RGB_COLOR colour;
    // Starts at a value the read-out cannot give, so that a width left unwritten would be noticed.
    std::int32_t width = -1;
    EXPECT_FLOAT_EQ(l->viewLineFromBorderOp(&colour, &width), 0.5f);
    EXPECT_EQ(width, 2) << "2.4 rounds to 2";
    EXPECT_EQ(colourText(&colour), "0 0 1");
    EXPECT_EQ(l->viewFillFromPaintOp(&colour), 0.0f) << "no paint op";
    // With its one border op disabled the lens answers opacity 0 and also sets the width back to
    // 0, instead of leaving the 2 read before.
    border->setDisabled(TRUE);
    EXPECT_EQ(l->viewLineFromBorderOp(&colour, &width), 0.0f);
    EXPECT_EQ(width, 0);
    EXPECT_NO_FAILURE();
}

// A defined shape is never defined again: later frames send only what the
// change bits name (at t = 0 also the first-frame bits).
TEST_F(GraphicScriptTest, LaterFramesOfAPaintLensSendOnlyWhatChanged) {
    // Note which bits lead to place: current change bits do, even when no paint is sent, while
    // first-frame bits at t = 0 reach the paint op without a place. With the bitmap style a colour
    // change leaves the paint op alone.
    struct CASE {
        const char* what;
        std::uint32_t flags;
        std::uint32_t first_frame;
        std::uint32_t style;
        float t;
        std::vector<std::string> log;
    } cases[] = {
        {"nothing changed", 0, 0, 0, 0.5f, {}},
        {"the paint changed", FLASH_SHAPE::CHANGE_PAINT, 0, 0, 0.5f, {"op20:frame(0.5)", "s:place"}},
        {"the paint is kept", FLASH_SHAPE::CHANGE_COLOR, 0, FLASH_SHAPE::STYLE_BITMAP, 0.5f, {"s:place"}},
        {"first frame bits at t = 0", 0, FLASH_SHAPE::CHANGE_COLOR, 0, 0.0f, {"op20:frame(0)"}},
        {"first frame bits later", 0, FLASH_SHAPE::CHANGE_COLOR, 0, 0.5f, {}},
        {"the opacity changed", FLASH_SHAPE::CHANGE_OPACITY, 0, 0, 0.5f, {"s:place"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        movie = RecordingMovie{};
        LENS* l = scriptLens();
        // A uniform opacity spread at 128 of 255.
        l->viewRegion()->setLinkAt(REGION::SPREAD_LINK,
                                   makeOpacitySpread(OPACITY_SPREAD::UNIFORM_CLASS_ID, 0, 128));
        scriptOp(l, 20)->colour = rgb(1, 1, 1);
        // This op logs its frames too, so the absence of "op249" from the expected logs shows that
        // it is not asked in these cases.
        scriptOp(l, 249);
        // Defines the shape at t = 0, so that the second update below meets a record that is
        // already defined.
        l->updateScript(nullptr, &movie, nullptr, nullptr, 0.0f, 0);
        ASSERT_NO_FAILURE();
        RecordingShape* shape = movie.shapes.begin()->second.get();
        // The half step matters: 128.5 / 255 is about 0.5039 and 128 / 255 about 0.5020, far more
        // apart than the tolerance.
        EXPECT_NEAR(shape->opacity, 128.5f / 255.0f, 1e-6) << "the uniform spread's opacity";
        // Moved away from the spread's value, so that a second application of the spread would
        // show up in the last check of the loop.
        shape->opacity = 1.0f;
        movie.log.clear();
        // Replaces the whole flag word, so no bit left over from the definition can reach the
        // second update.
        shape->flags = c.flags;
        shape->previous_flags = c.first_frame;
        shape->style = c.style;
        l->updateScript(nullptr, &movie, nullptr, nullptr, c.t, 0);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(movie.log, c.log);
        // A later frame mixes the opacity between the key files; without
        // them nothing is sent.
        EXPECT_NEAR(shape->opacity, 1.0f, 1e-6);
        lenses_.clear();
    }
}

// An op holder is described by its first op alone.
TEST_F(GraphicScriptTest, AnOpHolderIsDefinedByItsFirstPaintOrLineToolOp) {
    // The expected box ends at 39 and 29: right and bottom are the last pixel, not the size.
    PICTURE picture(40, 30);
    ASSERT_NO_FAILURE();
    BRUSH round;
    // The two sides differ so that the log shows which one becomes the line width: it is 6, not 3.
    round.setSize(3.0f, 6.0f);  // a footprint of 3 x 6
    LineBrush line(7);
    GEOM_INTERP border_brush;  // kind 0: no stroke width
    std::unique_ptr<GEOM_COMP> rectangle(RECTANGLE::create(LONG_POINT(20, 10), LONG_POINT(60, 30)));
    // Its expected text is built by shapeText from the circle itself, so the cases do not depend
    // on its default box.
    CIRCLE circle;
    // A null stroke means the whole picture, sent as a filled box. The rectangle goes out as a
    // polyline, the circle as a general outline. Opacity 0 removes the line call but not the
    // outline.
    struct CASE {
        const char* what;
        Otype class_id;
        GEOM_INTERP* brush;
        GEOM_COMP* stroke;
        float opacity;
        std::vector<std::string> log;
        Status_Code code;
    } cases[] = {
        {"a whole-picture paint: a filled box of the picture", 20, nullptr, nullptr, 0.5f,
         {"s:fill(1 0 0 0.5)", "s:box(0 0 39 29 1)", "s:place"}, 0},
        {"a polyline stroke of a round brush", 20, &round, rectangle.get(), 0.75f,
         {"s:line(1 0 0 0.75 6)", "s:polyline(k900 10 20 60 30 1)", "s:place"}, 0},
        {"another stroke of a line brush", 250, &line, &circle, 1.0f,
         {"s:line(1 0 0 1 7)", "s:outline(" + shapeText(&circle) + " 1)", "s:place"}, 0},
        {"an invisible stroke keeps its outline", 250, &line, &circle, 0.0f,
         {"s:outline(" + shapeText(&circle) + " 1)", "s:place"}, 0},
        {"a brush of another kind", 20, &border_brush, rectangle.get(), 1.0f, {}, GRAPHIC::GI_TYPE_ERROR},
        {"a first op that does not paint", 134, &round, rectangle.get(), 1.0f, {}, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        movie = RecordingMovie{};
        std::unique_ptr<RTOP> holder(RTOP::create());
        ScriptOp* op = scriptOp(holder.get(), c.class_id);
        // Brush and stroke are borrowed from the locals above the loop, which outlive each holder.
        op->brush = c.brush;
        op->stroke = c.stroke;
        op->opacity = c.opacity;
        op->colour = rgb(1, 0, 0);
        scriptOp(holder.get(), 20);  // never looked at
        holder->updateScript(&picture, &movie, nullptr, nullptr, 0.0f, 0);
        EXPECT_EQ(movie.log, c.log);
        if (c.code) {
            // Takes the pending failure away; without this the ASSERT_NO_FAILURE below would stop
            // the test on an error it expects.
            EXPECT_EQ(takeCode(), c.code);
            EXPECT_TRUE(movie.shapes.begin()->second->isNew()) << "the shape stays undefined";
        }
        ASSERT_NO_FAILURE();
    }
    EXPECT_STREQ(GRAPHIC::MSG_GI_TYPE_ERROR, "GI type error");
}

TEST_F(GraphicScriptTest, LaterFramesOfAnOpHolderSendItsStrokeMatrixAndItsPaint) {
    std::unique_ptr<RTOP> holder(RTOP::create());
    std::unique_ptr<GEOM_COMP> rectangle(RECTANGLE::create(LONG_POINT(20, 10), LONG_POINT(60, 30)));
    BRUSH round;
    ScriptOp* op = scriptOp(holder.get(), 20);
    op->brush = &round;
    op->stroke = rectangle.get();
    // The record is made beforehand without the new bit, so the holder sends no outline or line:
    // its paint op is asked for the frame and place follows. That is also why the update can do
    // without a picture.
    RecordingShape* shape = movie.record(holder.get(), FLASH_SHAPE::CHANGE_PAINT, 0);
    holder->updateScript(nullptr, &movie, nullptr, nullptr, 0.5f, 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(movie.log, (std::vector<std::string>{"op20:frame(0.5)", "s:place"}));
    EXPECT_FALSE(shape->isNew());
}

}  // namespace
