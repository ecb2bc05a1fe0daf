// The shape-driven operation base: which events reach the working shape and
// which of them can finish it, the kept event word and position, the live
// update, the failure step that always leaves the operation idle, and its
// stored body.
#include <cstring>
#include <memory>
#include <string>

#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "support/engine_test.h"
#include "support/memory_object_file.h"
#include "support/object_round_trip.h"
#include "support/test_shape.h"

namespace {

// A shape that logs what reaches it and answers complete to the event types
// it is told.
class SCRIPT_SHAPE : public TEST_SHAPE {
public:
    // The script is kept outside the shape because the operation deletes the shape when a
    // construction finishes or fails. The log and the deletion count can then still be read by the
    // test.
    struct SCRIPT {
        std::string log;
        std::string finish_on;  // letters of the event types that finish it
        Boolean live = FALSE;
        int deleted = 0;
    };
    explicit SCRIPT_SHAPE(SCRIPT* script) : script_(script) {}
    // Counts in the shared script, since nothing stored in the shape itself could be read after
    // this point.
    ~SCRIPT_SHAPE() override { ++script_->deleted; }
    void initForConstruction() override {}
    Boolean viewLiveUpdate() const override { return script_->live; }
    void handleEvent(DOWN_EVENT& e, Boolean* done) override { log('D', e, done); }
    void handleEvent(UP_EVENT& e, Boolean* done) override { log('U', e, done); }
    void handleEvent(EXIT_EVENT& e, Boolean* done) override { log('X', e, done); }
    void handleEvent(MULTI_CLICK_EVENT& e, Boolean* done) override { log('C', e, done); }
    void handleEvent(VL_KEY_EVENT& e, Boolean* done) override { log('K', e, done); }
    // These four handlers receive no done pointer, so they log directly and bypass log(). A letter
    // such as 'M' in finish_on therefore has no effect.
    void handleEvent(DRAG_EVENT&) override { script_->log += 'G'; }
    void handleEvent(TYPE5_EVENT&) override { script_->log += 'E'; }
    void handleEvent(MOTION_EVENT&) override { script_->log += 'M'; }
    void handleEvent(TYPE9_EVENT&) override { script_->log += 'A'; }

private:
    // Writes *done on both outcomes, so a stale value in the caller's flag cannot pass for an
    // answer. With finish_on "U", a press writes FALSE and a release writes TRUE.
    void log(char c, Q418_EVENT&, Boolean* done) {
        script_->log += c;
        *done = script_->finish_on.find(c) != std::string::npos ? TRUE : FALSE;
    }
    // Borrowed. The script must outlive the shape, because even the destructor writes to it; the
    // tests declare the script before the operation so that it is destroyed later.
    SCRIPT* script_;
};

// Records the construction hooks as letters in call order: B begin, S step, N end, F failure. A
// string such as "BNF" therefore checks both which hooks ran and their sequence.
class SCRIPT_OP : public GEOM_OP {
public:
    explicit SCRIPT_OP(SCRIPT_SHAPE::SCRIPT* script) : script_(script) {}
    // An operation built this way has no script, so it must not be sent a press: the shape it
    // would create dereferences the script on its first event and in its destructor.
    SCRIPT_OP(const ImplConstr& ic) : GEOM_OP(ic), script_(nullptr) {}
    void noteConstructionBegin(const LONG_POINT& point, GEOM_COMP** shape_ptr) override {
        hooks += 'B';
        begin_point = point;  // assignment keeps the leading word
        // Returns before *shape_ptr is written, so the caller learns of the failure from the
        // reported status and receives no shape from this hook.
        if (fail_begin) {
            reportError(-1, "no shape", "SCRIPT_OP::noteConstructionBegin");
            return;
        }
        *shape_ptr = new SCRIPT_SHAPE(script_);
    }
    void noteConstructionStep() override { hooks += 'S'; }
    void noteConstructionEnd() override {
        hooks += 'N';
        // The letter is already recorded when the error is raised, which is how a failing end
        // still shows as N before the F of the failure hook.
        if (fail_end) reportError(-2, "end failed", "SCRIPT_OP::noteConstructionEnd");
    }
    void noteConstructionFailure() override {
        hooks += 'F';
        // Sampled inside the hook, because the failure is reported again once event handling
        // returns and a later check could not tell the two states apart.
        failure_level_clean = statusFailed() ? FALSE : TRUE;
    }

    std::string hooks;
    LONG_POINT begin_point;
    Boolean fail_begin = FALSE;
    Boolean fail_end = FALSE;
    Boolean failure_level_clean = FALSE;

private:
    SCRIPT_SHAPE::SCRIPT* script_;
};

class GeomOpTest : public EngineTest {
protected:
    // The BRED is given a raw pointer to the picture, so the picture has to exist first, and the
    // session is made before both.
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        picture_ = std::make_unique<PICTURE>(64, 64);
        bred_ = std::make_unique<BRED>(picture_.get());
    }
    // The members are reset by hand, in reverse order of creation, because their own destructors
    // would run only after EngineTest::TearDown.
    void TearDown() override {
        bred_.reset();
        picture_.reset();
        session_.reset();
        EngineTest::TearDown();
    }
    // The event word in position.flag is not a parameter here; a test that needs one sets it on
    // the returned event.
    static DOWN_EVENT down(float x, float y, std::int16_t first = 0, std::int16_t second = 0) {
        DOWN_EVENT e;
        e.position = FLOAT_POINT(x, y);
        e.first_key = first;
        e.second_key = second;
        return e;
    }
    template <class E>
    static E at(float x, float y, std::int16_t word = 0) {
        // The word is written after the point is assigned, so the event ends up with exactly the
        // word passed in.
        E e;
        e.position = FLOAT_POINT(x, y);
        e.position.flag = word;
        return e;
    }

    std::unique_ptr<SESSION> session_;
    std::unique_ptr<PICTURE> picture_;
    std::unique_ptr<BRED> bred_;
};

TEST_F(GeomOpTest, OnlyPressReleaseExitClickAndKeyEventsCanFinish) {
    // Each event type, sent to a shape that answers complete to all of them.
    struct CASE {
        const char* name;
        // The handlers take their event by non-const reference, so each lambda builds a named
        // local event instead of passing a temporary.
        std::function<void(GEOM_OP&, Boolean*)> send;
        Boolean finishes;
    };
    const std::vector<CASE> cases = {
        {"up", [](GEOM_OP& op, Boolean* d) { auto e = at<UP_EVENT>(1, 1); op.handleEvent(e, d); }, TRUE},
        {"exit", [](GEOM_OP& op, Boolean* d) { auto e = at<EXIT_EVENT>(1, 1); op.handleEvent(e, d); }, TRUE},
        {"click", [](GEOM_OP& op, Boolean* d) { auto e = at<MULTI_CLICK_EVENT>(1, 1); op.handleEvent(e, d); }, TRUE},
        {"key", [](GEOM_OP& op, Boolean* d) { VL_KEY_EVENT e(13); op.handleEvent(e, d); }, TRUE},
        {"drag", [](GEOM_OP& op, Boolean* d) { auto e = at<DRAG_EVENT>(1, 1); op.handleEvent(e, d); }, FALSE},
        {"enter", [](GEOM_OP& op, Boolean* d) { auto e = at<ENTER_EVENT>(1, 1); op.handleEvent(e, d); }, FALSE},
        {"motion", [](GEOM_OP& op, Boolean* d) { auto e = at<MOTION_EVENT>(1, 1); op.handleEvent(e, d); }, FALSE},
        {"aux", [](GEOM_OP& op, Boolean* d) { auto e = at<AUX_EVENT>(1, 1); op.handleEvent(e, d); }, FALSE},
    };
    for (const CASE& c : cases) {
        SCRIPT_SHAPE::SCRIPT script;
        SCRIPT_OP op(&script);
        // Starts TRUE so that the check after the press proves the flag was cleared. finish_on is
        // still empty here, so the shape answers FALSE to the press.
        Boolean done = TRUE;
        auto press = down(2, 2);
        op.handleEvent(press, bred_.get(), &done);
        ASSERT_NO_FAILURE();
        EXPECT_FALSE(done) << c.name;
        // Set after the press: the list contains 'D', which would have finished the construction
        // before the event under test was sent.
        script.finish_on = "UXCKD";
        // Primed with the opposite of the expected answer, so an event that leaves the flag
        // untouched fails. For "drag" it starts TRUE and has to come back FALSE.
        done = !c.finishes;
        c.send(op, &done);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(done, c.finishes) << c.name;
        EXPECT_EQ(op.hooks, c.finishes ? "BN" : "B") << c.name;
        EXPECT_EQ(op.viewShape() == nullptr, c.finishes) << c.name << ": a finished shape is forgotten";
        // Read while the operation is still alive, so a count of 1 comes from finishing the
        // construction and not from the operation's destructor.
        EXPECT_EQ(script.deleted, c.finishes ? 1 : 0) << c.name;
    }
}

TEST_F(GeomOpTest, APressStartsOneConstructionAndLaterPressesGoToItsShape) {
    SCRIPT_SHAPE::SCRIPT script;
    SCRIPT_OP op(&script);
    Boolean done = TRUE;
    // The fractions tell truncation from rounding: 10.9 becomes 10, and -3.7 becomes -3 where a
    // floor would give -4. The two modifiers sit in different key slots, so both slots have to be
    // examined.
    auto first = down(10.9f, -3.7f, MODIFIER_WITH_ALT, MODIFIER_SHIFT);
    first.position.flag = 5;
    op.handleEvent(first, bred_.get(), &done);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.begin_point.x, 10);
    EXPECT_EQ(op.begin_point.y, -3);
    EXPECT_EQ(op.begin_point.flag, 5) << "the event word leads the point";
    // The modifiers are static members, shared by all operations, so they are read through the
    // class.
    EXPECT_TRUE(GEOM_OP::press_shift);
    EXPECT_TRUE(GEOM_OP::press_alt);
    EXPECT_EQ(op.viewBred(), bred_.get());
    EXPECT_EQ(op.viewPicture(), picture_.get());
    EXPECT_EQ(op.viewEventX(), 10);
    EXPECT_EQ(op.viewEventY(), -3);
    EXPECT_EQ(op.viewEventWord(), 5);

    // A polygon's second vertex: the same shape, the modifiers of the first
    // press kept.
    GEOM_COMP* shape = op.viewShape();
    // Carries no modifiers and an event word of 0. The kept position moves to (-2, 7), again
    // truncated toward zero, while the modifiers stay as they were.
    auto second = down(-2.5f, 7.2f);
    op.handleEvent(second, bred_.get(), &done);
    EXPECT_EQ(op.viewShape(), shape);
    EXPECT_EQ(op.hooks, "B");
    EXPECT_TRUE(GEOM_OP::press_shift);
    EXPECT_EQ(op.viewEventX(), -2);
    EXPECT_EQ(op.viewEventY(), 7);

    // Motion reaches the shape but neither finishes nor moves the position.
    script.finish_on = "M";
    // The coordinates and the word 9 all differ from the kept -2, 7 and 0, so a motion that was
    // wrongly stored would show.
    auto motion = at<MOTION_EVENT>(30, 40, 9);
    done = TRUE;
    op.handleEvent(motion, &done);
    EXPECT_FALSE(done);
    EXPECT_EQ(op.viewEventX(), -2);
    EXPECT_EQ(op.viewEventWord(), 0);
    // Both presses reached the shape, although the hooks hold a single B.
    EXPECT_EQ(script.log, "DDM");
    EXPECT_NO_FAILURE();
}

TEST_F(GeomOpTest, LiveUpdateTellsTheOpAfterEveryEventThatDidNotFinish) {
    SCRIPT_SHAPE::SCRIPT script;
    // With live update on, a handled event that leaves the construction open can add an S. The
    // release is scripted to finish, so it adds N instead.
    script.live = TRUE;
    script.finish_on = "U";
    SCRIPT_OP op(&script);
    Boolean done = FALSE;
    auto press = down(1, 1);
    op.handleEvent(press, bred_.get(), &done);
    auto drag = at<DRAG_EVENT>(2, 2);
    op.handleEvent(drag, &done);
    auto motion = at<MOTION_EVENT>(3, 3);
    op.handleEvent(motion, &done);
    auto up = at<UP_EVENT>(4, 4);
    op.handleEvent(up, &done);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(done);
    EXPECT_EQ(op.hooks, "BSSN") << "press and drag step, motion does not, the release ends";
    // Checked after the release has ended the construction, so the operation's answer does not
    // depend on still having a shape.
    EXPECT_TRUE(op.isLiveUpdate());
}

TEST_F(GeomOpTest, EveryFailureLeavesTheOpIdleWithTheFailureReported) {
    // A press whose construction cannot begin.
    {
        SCRIPT_SHAPE::SCRIPT script;
        SCRIPT_OP op(&script);
        op.fail_begin = TRUE;
        Boolean done = FALSE;
        auto press = down(1, 1);
        op.handleEvent(press, bred_.get(), &done);
        EXPECT_EQ(takeCode(), -1);
        EXPECT_EQ(op.viewShape(), nullptr);
        EXPECT_EQ(op.viewBred(), nullptr);
        // No F here: when the begin step itself fails, the failure hook is not run.
        EXPECT_EQ(op.hooks, "B");
    }
    // A construction end that fails: the failure hook runs on a clean level,
    // the cursors are refreshed, the shape is gone.
    {
        SCRIPT_SHAPE::SCRIPT script;
        script.finish_on = "U";
        SCRIPT_OP op(&script);
        op.fail_end = TRUE;
        Boolean done = FALSE;
        auto press = down(1, 1);
        op.handleEvent(press, bred_.get(), &done);
        // Taken after the press, so the expected difference of 1 belongs to the failing release
        // alone.
        const std::int32_t cursors = session_->cursor_updates;
        auto up = at<UP_EVENT>(2, 2);
        op.handleEvent(up, &done);
        EXPECT_EQ(takeCode(), -2);
        EXPECT_EQ(op.hooks, "BNF");
        EXPECT_TRUE(op.failure_level_clean);
        EXPECT_EQ(session_->cursor_updates, cursors + 1);
        EXPECT_EQ(op.viewShape(), nullptr);
        EXPECT_EQ(op.viewPicture(), nullptr);
        EXPECT_EQ(script.deleted, 1);
    }
    // An unknown event type: -5910 at the routing step's location.
    {
        SCRIPT_SHAPE::SCRIPT script;
        SCRIPT_OP op(&script);
        Boolean done = FALSE;
        auto press = down(1, 1);
        op.handleEvent(press, bred_.get(), &done);
        // A plain base event suffices, because the type number 10 is passed separately and is what
        // selects the route.
        Q418_EVENT odd;
        op._handleEvent(10, odd, bred_.get(), &done);
        EXPECT_EQ(statusCode(), GEOM_OP_UNKNOWN_EVENT);
        EXPECT_STREQ(statusMessage(), "Unknown event type");
        // The location is compared character for character, including the tabs inside the
        // signature.
        EXPECT_STREQ(statusLocation(),
                     "GEOM_OP::_handleEvent( Otype event_type,\t\t Q418_EVENT& q418_event, Boolean "
                     "*is_op_completed_ptr )");
        // Removes the expected failure so that it does not carry over into what follows.
        clearError();
        EXPECT_EQ(op.hooks, "BF");
        EXPECT_EQ(op.viewShape(), nullptr);
    }
}

TEST_F(GeomOpTest, TheShapeDrivenBaseStoresTheOperationBody) {
    MEMORY_OBJECT_FILE file;
    // The object is stored under GEOM_OP's class id, so the file must be told to build a SCRIPT_OP
    // for that id when it loads the object again.
    file.registerClass(GEOM_OP::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
        return new SCRIPT_OP(ImplConstr{f, id, GEOM_OP::CLASS_ID, GEOM_OP::BODY_SIZE, GEOM_OP::LINK_SIZE, -1, -1});
    });
    auto* op = new SCRIPT_OP(ImplConstr::detached(GEOM_OP::CLASS_ID, GEOM_OP::BODY_SIZE, GEOM_OP::LINK_SIZE));
    op->setName("Lasso");
    op->setLinksOwned(TRUE);
    file.addObject(op);
    file.flushObjects();
    // The id is the handle used after the unload; the op pointer is not touched again from there
    // on.
    const std::int32_t id = op->viewId();
    ASSERT_NO_FAILURE();
    // The stored body is 40 bytes: the name from byte 0 and the links-owned flag at byte 36. The
    // remaining bytes must be zero, including the tail after "Lasso".
    std::vector<std::uint8_t> golden(40, 0);
    std::memcpy(golden.data(), "Lasso", 5);
    golden[36] = 1;
    EXPECT_EQ(file.entities[id].body, golden);
    // Drops the live objects so that viewObject has to rebuild the operation from its stored
    // bytes.
    file.unloadObjects();
    PERS_OBJECT* loaded = nullptr;
    file.viewObject(id, &loaded);
    ASSERT_NO_FAILURE();
    auto* again = dynamic_cast<GEOM_OP*>(loaded);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->viewClassId(), 281);
    EXPECT_TRUE(again->viewLinksOwned());
    // Storing the loaded operation again must give the same bytes, which also covers fields
    // without a getter check here.
    EXPECT_EQ(storedBody(again), golden);
}

}  // namespace
