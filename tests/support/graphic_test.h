// Fixtures of the picture-tree tests: an operation whose answers a test sets
// (box, border, margin, kind, cacheable, erasing, unbounded) and that counts
// its replays (and may add a value to the display pixels of its box), a cache
// that counts its deletion, one-tile grey display stores, and a lens over a
// rectangle region that the fixture owns.
#pragma once

#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic_cache.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_tree.h"
#include "engine/pixels/color/pix_types.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"

// The answers of a test operation; its copies share them by value.
struct TestOpSettings {
    BBOX box;
    std::int16_t border = 0;
    std::int32_t margin = 0;
    std::int16_t kind = 0;
    Boolean cacheable = TRUE;
    Boolean erasing = FALSE;
    Boolean unbounded = FALSE;
    Boolean whole_region = FALSE;
    Boolean whole_area = FALSE;
    Boolean plug_in_missing = FALSE;
    const char* plug_in_name = "";
    Boolean fail_replay = FALSE;     // the replay reports -1 "replay failed"
    Boolean fail_duplicate = FALSE;  // a copy reports -1 "copy failed"
    std::uint8_t add = 0;  // added to the display pixels of box when replayed
};

// Display stores of one 128 x 128 grey tile: pixel (x, y) starts as
// (x + 3 y) % 200.
inline constexpr std::int32_t DISPLAY_SIDE = 128;
inline std::uint8_t& displayPixel(MEMORY_PIX_STORE* store, std::int32_t x, std::int32_t y) {
    return store->pageBytes(0)[y * DISPLAY_SIDE + x];
}
inline std::unique_ptr<MEMORY_PIX_STORE> newDisplayStore() {
    auto store = std::make_unique<MEMORY_PIX_STORE>();
    store->_create(DISPLAY_SIDE, DISPLAY_SIDE, GRAY8, DISPLAY_SIDE, DISPLAY_SIDE, 72.0f, nullptr, 1, FALSE, 255);
    for (std::int32_t y = 0; y < DISPLAY_SIDE; ++y)
        for (std::int32_t x = 0; x < DISPLAY_SIDE; ++x)
            displayPixel(store.get(), x, y) = static_cast<std::uint8_t>((x + 3 * y) % 200);
    return store;
}
// The display bytes, row after row.
inline std::vector<std::uint8_t> displayBytes(MEMORY_PIX_STORE* store) {
    return std::vector<std::uint8_t>(store->pageBytes(0), store->pageBytes(0) + DISPLAY_SIDE * DISPLAY_SIDE);
}

// The replays of every test op, in order, by name.
inline std::vector<std::string>& replayLog() {
    static std::vector<std::string> log;
    return log;
}

class TestOp : public BRED_OP {
public:
    explicit TestOp(const TestOpSettings& s = {}, const char* name = "") : settings(s) { setName(name); }
    explicit TestOp(const ImplConstr& ic) : BRED_OP(ic) {}

    std::int16_t viewKind() const override { return settings.kind; }
    void replayOn(PICTURE* picture) override {
        replayLog().push_back(viewName());
        if (settings.fail_replay) {
            reportError(-1, "replay failed", "TestOp::replayOn");
            return;
        }
        auto* display = picture ? dynamic_cast<MEMORY_PIX_STORE*>(picture->viewDisplayStore()) : nullptr;
        if (!settings.add || !display) return;
        BBOX box;
        settings.box.intersect(BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1), box);
        for (std::int32_t y = box.top; y <= box.bottom; ++y)
            for (std::int32_t x = box.left; x <= box.right; ++x) displayPixel(display, x, y) += settings.add;
    }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        if (pass_copy) {
            // What a duplication pass answers for an op it copied before.
            *out = pass_copy;
            if (is_new) *is_new = FALSE;
            return;
        }
        if (settings.fail_duplicate) {
            *out = nullptr;
            reportError(-1, "copy failed", "TestOp::duplicate");
            return;
        }
        Boolean made = FALSE;
        TestOp* copy = _duplicateWith<TestOp>(mgr, &made, "TestOp::duplicate",
                                              [this] { return new (std::nothrow) TestOp(settings); });
        if (copy && made) INT_OBJECT::_copyTo(copy);
        *out = copy;
        if (is_new) *is_new = made;
    }
    Boolean isErasing() override { return settings.erasing; }
    Boolean isCacheable() override { return settings.cacheable; }
    Boolean isUnbounded() override { return settings.unbounded; }
    Boolean dependsOnWholeRegion() override { return settings.whole_region; }
    Boolean rendersWholeArea() override { return settings.whole_area; }
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t*) override {
        box = settings.box;
        *border = settings.border;
        *margin = settings.margin;
    }
    Boolean isPlugInAvailable() override { return settings.plug_in_missing ? FALSE : TRUE; }
    std::string viewPlugInName() const override { return settings.plug_in_name; }

    TestOpSettings settings;
    BRED_OP* pass_copy = nullptr;  // not owned
};

// A test operation with a shape (borrowed), as an RTOP's first operation;
// it keeps the sum of the moves it is given.
class ShapedOp : public TestOp {
public:
    ShapedOp(const TestOpSettings& s, GEOM_COMP* shape) : TestOp(s), shape_(shape) {}
    void viewOpShape(GEOM_COMP** out) override { *out = shape_; }
    void moveBy(float dx, float dy) override { moved = FLOAT_POINT(moved.x + dx, moved.y + dy); }
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        Boolean made = FALSE;
        *out = _duplicateWith<ShapedOp>(mgr, &made, "ShapedOp::duplicate",
                                        [this] { return new (std::nothrow) ShapedOp(settings, shape_); });
        if (is_new) *is_new = made;
    }

    FLOAT_POINT moved{0, 0};

private:
    GEOM_COMP* shape_;
};

// A cache that counts its deletion.
class RecordingCache : public GRAPHIC_CACHE {
public:
    struct Log {
        int deleted = 0;
    };
    explicit RecordingCache(Log* log) : GRAPHIC_CACHE(std::int32_t{0}), log_(log) {}
    ~RecordingCache() override { ++log_->deleted; }

private:
    Log* log_;
};

class GraphicTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        replayLog().clear();
    }
    void TearDown() override {
        lenses_.clear();
        regions_.clear();
        shapes_.clear();
        displays_.clear();
        SessionScratchTest::TearDown();
    }
    // A region over the rectangle (top, left, right, bottom) owned by the
    // fixture with its shape.
    REGION* region(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        shapes_.emplace_back(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)));
        regions_.emplace_back(REGION::create(shapes_.back().get(), "test"));
        return regions_.back().get();
    }
    // Keeps a region (and its shape) made elsewhere until the test ends.
    void adopt(REGION* r) {
        if (!r) return;
        shapes_.emplace_back(r->viewShape());
        regions_.emplace_back(r);
    }
    LENS* lens(REGION* r) {
        lenses_.emplace_back(new LENS(r, ImplConstr::detached(LENS::CLASS_ID, LENS::BODY_SIZE, LENS::LINK_SIZE)));
        return lenses_.back().get();
    }
    // Records a copy of an op with the given settings and name.
    BRED_OP* record(GRAPHIC* g, const TestOpSettings& s, const char* name = "", PICTURE* picture = nullptr) {
        TestOp op(s, name);
        BRED_OP* added = nullptr;
        g->addOp(&op, nullptr, &added, picture);
        return added;
    }
    static TestOpSettings boxed(BBOX box, std::int16_t border = 0) {
        TestOpSettings s;
        s.box = box;
        s.border = border;
        return s;
    }

    // A new display store given to picture (kept until the test ends), whose
    // running replay box becomes the whole picture.
    MEMORY_PIX_STORE* giveDisplay(PICTURE& picture) {
        displays_.push_back(newDisplayStore());
        picture.setDisplayStore(displays_.back().get());
        picture.setReplayBBox(BBOX(0, 0, DISPLAY_SIDE - 1, DISPLAY_SIDE - 1));
        return displays_.back().get();
    }

    // A cache log that outlives every graphic of the test.
    RecordingCache::Log& newLog() { return logs_.emplace_back(); }

    std::deque<RecordingCache::Log> logs_;
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> displays_;
    std::vector<std::unique_ptr<GEOM_COMP>> shapes_;  // deleted after their regions
    std::vector<std::unique_ptr<REGION>> regions_;
    std::vector<std::unique_ptr<LENS>> lenses_;  // deleted before their regions
};
