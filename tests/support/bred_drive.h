// Driving an edit controller headless, as a user would: a gesture written as
// a script ("D10,10 G20,15 U30,20": press, drag, release at window
// positions; M motion, E enter, X exit, C multi-click, A aux, K the Enter
// key, at (0, 0) unless a position follows, as the view gives the pointer's)
// is fed to BRED's handlers one event at a time, with the modifier key codes
// given.
// ProbeOp is a test op whose predicates a test sets and that logs what the
// controller handed it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/model/ops/bred_op.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/q418_canvas.h"
#include "support/graphic_test.h"

struct DRIVE_KEYS {
    std::int16_t first = 0;
    std::int16_t second = 0;
};

// Feeds the script to the controller; stops at the first failure left on
// the status stack (FALSE then).
inline bool drive(BRED& b, const char* script, DRIVE_KEYS keys = {}) {
    const char* at = script;
    while (*at) {
        while (*at == ' ') ++at;
        if (!*at) break;
        const char code = *at++;
        float x = 0.0f;
        float y = 0.0f;
        const bool placed = code != 'K' || (*at && *at != ' ');
        if (placed) {
            char* end = nullptr;
            x = std::strtof(at, &end);
            at = end;
            if (*at == ',') ++at;
            y = std::strtof(at, &end);
            at = end;
        }
        auto fill = [&](Q418_EVENT& e) {
            e.position = FLOAT_POINT(x, y);
            e.first_key = keys.first;
            e.second_key = keys.second;
        };
        switch (code) {
            case 'D': { DOWN_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'G': { DRAG_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'U': { UP_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'M': { MOTION_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'E': { ENTER_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'X': { EXIT_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'C': { MULTI_CLICK_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'A': { AUX_EVENT e; fill(e); b.handleEvent(e); break; }
            case 'K': { VL_KEY_EVENT e(13); fill(e); b.handleEvent(e); break; }
            default: return false;
        }
        if (statusFailed()) return false;
    }
    return true;
}

// Probe ops and their recorded copies are stored under a concrete class id
// of the file format; while a ProbeOpClass lives (made after the session,
// which registers the classes afresh) that id loads as a test op, so that a
// picture's file can go back and forth over levels that hold them.
inline constexpr Otype PROBE_OP_CLASS_ID = 81;

class ProbeOpClass {
public:
    ProbeOpClass() {
        previous_ = PERS_CLASS_FACTORY::registerClass(
            PROBE_OP_CLASS_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new (std::nothrow) TestOp(ic); });
    }
    ~ProbeOpClass() { PERS_CLASS_FACTORY::registerClass(PROBE_OP_CLASS_ID, previous_); }
    ProbeOpClass(const ProbeOpClass&) = delete;
    ProbeOpClass& operator=(const ProbeOpClass&) = delete;

private:
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

// A test op driven through a controller: its predicates are set by the test;
// it completes on a release (unless told otherwise), may fail on one event
// type, and logs the events and hooks it saw ("D10,10", "acquire",
// "release", "perform").
class ProbeOp : public TestOp {
public:
    explicit ProbeOp(const TestOpSettings& s = {}, const char* name = "probe")
        : TestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PROBE_OP_CLASS_ID)) {
        settings = s;
        setName(name);
    }

    // A copy of the probe's class holding its settings.
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        if (settings.fail_duplicate) {
            *out = nullptr;
            reportError(-1, "copy failed", "ProbeOp::duplicate");
            return;
        }
        Boolean made = FALSE;
        const TestOpSettings kept = settings;
        TestOp* copy = _duplicateWith<TestOp>(mgr, &made, "ProbeOp::duplicate", [kept] {
            auto* op = new (std::nothrow) TestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PROBE_OP_CLASS_ID));
            if (op) op->settings = kept;
            return op;
        });
        if (copy && made) INT_OBJECT::_copyTo(copy);
        *out = copy;
        if (is_new) *is_new = made;
    }

    Boolean modifiesPicture() override { return modifies; }
    Boolean isRecordable() override { return recordable; }
    Boolean isWholePicture() override { return whole_picture; }
    Boolean isAreaWide() override { return area_wide; }
    BRED_OP* viewAlternateOp() override { return alternate ? alternate : this; }
    void acquireData() override { log.push_back("acquire"); }
    void releaseData() override { log.push_back("release"); }
    void performOn(BRED* bred) override {
        log.push_back("perform");
        if (fail_on == 'P') reportError(-1, "probe failed", "ProbeOp::performOn");
        // Told to paint, the op adds its value as its replay does.
        if (paints && bred && !statusFailed()) replayOn(bred->viewPicture());
        if (nested && bred) bred->perform(nested);
    }

    void handleEvent(DOWN_EVENT& e, BRED*, Boolean* done) override { note('D', e, done); }
    void handleEvent(UP_EVENT& e, Boolean* done) override { note('U', e, done); }
    void handleEvent(DRAG_EVENT& e, Boolean* done) override { note('G', e, done); }
    void handleEvent(MOTION_EVENT& e, Boolean* done) override { note('M', e, done); }
    void handleEvent(EXIT_EVENT& e, Boolean* done) override { note('X', e, done); }
    void handleEvent(VL_KEY_EVENT& e, Boolean* done) override { note('K', e, done); }
    using BRED_OP::handleEvent;

    Boolean modifies = TRUE;
    Boolean recordable = TRUE;
    Boolean whole_picture = FALSE;
    Boolean area_wide = FALSE;
    Boolean paints = FALSE;  // performOn adds settings.add over the box
    char complete_on = 'U';
    char fail_on = 0;
    BRED_OP* alternate = nullptr;  // not owned
    BRED_OP* nested = nullptr;     // performed from performOn (not owned)
    std::vector<std::string> log;

private:
    void note(char code, const Q418_EVENT& e, Boolean* done) {
        std::string entry(1, code);
        entry += std::to_string(static_cast<int>(e.position.x));
        entry += ',';
        entry += std::to_string(static_cast<int>(e.position.y));
        log.push_back(entry);
        *done = code == complete_on ? TRUE : FALSE;
        if (code == fail_on) reportError(-1, "probe failed", "ProbeOp::handleEvent");
    }
};

// The members of a stored list as T, in order (null for one of another
// class); the graphics of a picture's current layer; the ops of an op list.
template <typename T>
std::vector<T*> membersAs(PERS_LINKED_LIST* list) {
    std::vector<T*> out;
    if (!list) return out;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
        out.push_back(dynamic_cast<T*>(member));
    return out;
}
inline std::vector<GRAPHIC*> graphicsOf(PICTURE& picture) { return membersAs<GRAPHIC>(picture._viewGraphicList()); }
inline std::vector<BRED_OP*> opsOf(PERS_LINKED_LIST* list) { return membersAs<BRED_OP>(list); }

// A picture with its file, its controller over a canvas, and a probe op as
// the session's current tool.
class BredTest : public GraphicTest {
protected:
    void SetUp() override {
        GraphicTest::SetUp();
        probe_class_ = std::make_unique<ProbeOpClass>();
        BRED::last_recorded_was_rotation = FALSE;
        picture_ = std::make_unique<PICTURE>(DISPLAY_SIDE, DISPLAY_SIDE);
        ASSERT_TRUE(picture_->hasObjectFile());
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
        session_->setCurrentTool(&probe_);
        probe_.settings.box = BBOX(10, 10, 40, 40);
    }
    void TearDown() override {
        session_->setCurrentTool(nullptr);
        session_->setCurrentBred(nullptr);
        session_->setCurrentPicture(nullptr);
        bred_.reset();
        picture_.reset();
        probe_class_.reset();
        GraphicTest::TearDown();
    }
    // Replaces the picture by a new one (of the size) with its own
    // controller over the canvas, both the session's current ones.
    void startNewPicture(std::int32_t width = DISPLAY_SIDE, std::int32_t height = DISPLAY_SIDE) {
        bred_.reset();
        picture_ = std::make_unique<PICTURE>(width, height);
        bred_ = std::make_unique<BRED>(picture_.get());
        bred_->setCanvas(&canvas_);
        session_->setCurrentPicture(picture_.get());
        session_->setCurrentBred(bred_.get());
    }
    REGION* ownRegion(std::int32_t top, std::int32_t left, std::int32_t right, std::int32_t bottom) {
        return REGION::create(RECTANGLE::create(LONG_POINT(left, top), LONG_POINT(right, bottom)), "test");
    }
    // A probe op adding add over the lens's box (of kind kind, not
    // cacheable) performed with the lens alone selected; the selection
    // cleared again after.
    void performOnLens(LENS* lens, std::uint8_t add, std::int16_t kind = 0) {
        SELECTION* selection = picture_->viewSelection();
        selection->clear(FALSE);
        selection->addLens(lens, FALSE);
        TestOpSettings s;
        s.box = lens->viewRegionBox();
        s.add = add;
        s.kind = kind;
        s.cacheable = FALSE;
        ProbeOp op(s, "probe");
        bred_->perform(&op);
        selection->clear(FALSE);
    }

    std::unique_ptr<ProbeOpClass> probe_class_;  // made after the session
    Q418_CANVAS canvas_;
    ProbeOp probe_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
};

