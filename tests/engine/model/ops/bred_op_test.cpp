// The operation base: what an operation that overrides nothing answers, the
// display names of the kind codes, the anchor truncation of the float
// transforms, the base failures (-3 at their locations) and the stored body
// of an operation and of an op list through object files.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/objects/class_factory.h"
#include "engine/model/ops/bred_op.h"
#include "support/graphic_test.h"
#include "support/memory_object_file.h"
#include "support/object_round_trip.h"

namespace {

// An operation that overrides nothing (a transient one: class id 0).
class PlainOp : public BRED_OP {
public:
    // A detached ImplConstr ties the op to no object file, so the tests can keep it on the stack
    // and build as many as they like.
    PlainOp() : BRED_OP(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {}
    // Takes identity and sizes from the caller. The round trip test needs this form to build the
    // same class under BRED_OP::CLASS_ID, both for the original and for the object that the file
    // loads.
    explicit PlainOp(const ImplConstr& ic) : BRED_OP(ic) {}
};

// Records the transform calls that reach the integer-anchor forms.
class TransformLog : public PlainOp {
public:
    // One recorded call. For scale, shear and move, a and b hold the x and y arguments; for rotate
    // and flip, a holds the angle and b stays 0. The anchor is kept as the integers that arrived,
    // so a test can see how a float anchor was converted.
    struct CALL {
        std::string what;
        float a = 0, b = 0;
        std::int32_t x = 0, y = 0;
        std::int16_t flag = 0;
    };
    // These overrides take the integer anchor. Declaring them hides the base overloads of the same
    // names, so the using declarations below are needed for the tests to call the FLOAT_POINT
    // forms, which then arrive here through virtual dispatch.
    void scale(float x, float y, const LONG_POINT& p) override { log("scale", x, y, p); }
    void shear(float x, float y, const LONG_POINT& p) override { log("shear", x, y, p); }
    void rotate(float angle, const LONG_POINT& p) override { log("rotate", angle, 0, p); }
    void flip(float angle, const LONG_POINT& p) override { log("flip", angle, 0, p); }
    // A move has no anchor, so a default LONG_POINT fills the record; x, y and flag mean nothing
    // in a "move" entry.
    void moveBy(float x, float y) override { log("move", x, y, LONG_POINT()); }
    using BRED_OP::flip;
    using BRED_OP::rotate;
    using BRED_OP::scale;
    using BRED_OP::shear;

    // Entries stand in call order, and the checks go by index. A test that starts a new group of
    // calls has to clear the vector first.
    std::vector<CALL> calls;

private:
    void log(const char* what, float a, float b, const LONG_POINT& p) {
        calls.push_back(CALL{what, a, b, p.x, p.y, p.flag});
    }
};

class BredOpTest : public SessionPoolTest {};

TEST_F(BredOpTest, AnOpThatOverridesNothingAnswersThePlainDefaults) {
    PlainOp op;
    EXPECT_TRUE(op.isOp());
    // The answers are joined with ||, so a single TRUE among them fails the check, though the
    // message won't tell which one it was.
    EXPECT_FALSE(op.isLens() || op.isGraphic() || op.isOpLayer() || op.isRtop() || op.isGroup());
    EXPECT_EQ(op.viewKind(), 0);
    EXPECT_STREQ(op.viewOpName(), "");
    // With no alternate of its own an op hands back itself, so a caller that asks for the
    // alternate still gets a usable op and not null.
    EXPECT_EQ(op.viewAlternateOp(), &op);
    // The calls run while this table is built; the loop below only compares the stored answers and
    // prints the name of one that isn't FALSE.
    const std::vector<std::pair<const char*, Boolean>> predicates = {
        {"isBrushDriven", op.isBrushDriven()},       {"isAreaWide", op.isAreaWide()},
        {"isEffectOp", op.isEffectOp()},             {"isWholePicture", op.isWholePicture()},
        {"isShapeTool", op.isShapeTool()},           {"modifiesPicture", op.modifiesPicture()},
        {"isRecordable", op.isRecordable()},         {"isEraser", op.isEraser()},
        {"isReserved", op.isReserved()},             {"viewRegionLayerFlag", op.viewRegionLayerFlag()},
        {"needsWholeArea", op.needsWholeArea()},     {"viewPresetFlag", op.viewPresetFlag()},
        {"hasToolSettings", op.hasToolSettings()},   {"interpolateObjects", op.interpolateObjects(nullptr, nullptr, 0.5f)},
    };
    for (const auto& [name, answer] : predicates) EXPECT_FALSE(answer) << name;
    // The base calls itself equivalent even to a null op, so this default makes no comparison. An
    // op whose settings matter has to override it.
    EXPECT_TRUE(op.isEquivalent(nullptr));
    EXPECT_TRUE(op.isCacheable());
    EXPECT_EQ(op.hasPendingConstruction(), 0);
    EXPECT_EQ(op.viewController(), nullptr);
    EXPECT_EQ(op.viewPicture(), nullptr);
    EXPECT_FALSE(op.viewLinksOwned());
    // The pointer starts as a non-null value so that the null seen below must have been written by
    // viewOpShape. The cast address is never dereferenced here.
    GEOM_COMP* shape = reinterpret_cast<GEOM_COMP*>(&op);
    op.viewOpShape(&shape);
    EXPECT_EQ(shape, nullptr);
    // Asking an op for these defaults must not set the session's error status, unlike the
    // operations that report -3 in a later test.
    EXPECT_NO_FAILURE();
}

TEST_F(BredOpTest, KindCodesNameTheirOps) {
    struct CASE {
        std::int32_t kind;
        Boolean fill;
        const char* name;
    };
    // Rows that differ only in fill show where the flag picks another text: kind 6 is "Dodge"
    // without it and "Brighten" with it. Different codes may share a text, as 72, 79 and 91 do
    // with "Scale", so a name can't be mapped back to its kind. The last rows step outside the
    // table at both ends: 110, -1 and 100000 must give an empty string, not null.
    const CASE cases[] = {
        {0, FALSE, ""},           {1, FALSE, "Erase"},         {5, FALSE, "Rasterize Image Clip"},
        {6, FALSE, "Dodge"},      {6, TRUE, "Brighten"},       {7, FALSE, "Burn"},
        {7, TRUE, "Darken"},      {8, FALSE, "Ras. Image Clip"}, {38, FALSE, "Pattern Fill"},
        {39, FALSE, "Paint"},     {39, TRUE, "Color Fill"},    {40, FALSE, "Airbrush"},
        {47, FALSE, "Pointillize"}, {48, FALSE, ""},           {49, FALSE, "Rotate Picture"},
        {55, FALSE, "Bucket Fill"}, {56, FALSE, ""},           {57, FALSE, "Area"},
        {69, FALSE, "Polygon"},   {72, FALSE, "Scale"},        {73, FALSE, "Select"},
        {76, FALSE, "Zoom in"},   {77, FALSE, "Zoom out"},     {78, FALSE, "Perspective"},
        {79, FALSE, "Scale"},     {80, FALSE, "Ras. Image Clip"}, {81, FALSE, "Grab hand"},
        {90, FALSE, "Mask Move"}, {91, FALSE, "Scale"},        {92, FALSE, "Shear Effect"},
        {98, FALSE, "Bezier curve"}, {100, FALSE, "Modfing text shape...."}, {102, FALSE, "Color Fill"},
        {103, FALSE, "Dodge"},    {104, FALSE, "Burn"},        {108, FALSE, "3D Bevel..."},
        {109, FALSE, "3D Column..."}, {110, FALSE, ""},        {-1, FALSE, ""},
        {100000, FALSE, ""},
    };
    // EXPECT_STREQ compares the characters, and it tells a null pointer from an empty string, so a
    // missing text can't pass as "".
    for (const CASE& c : cases) EXPECT_STREQ(opKindName(c.kind, c.fill), c.name) << "kind " << c.kind;
    // Every code from 0 to 109 has a text (48 and 56 name themselves).
    for (std::int32_t kind = 0; kind < 110; ++kind) ASSERT_NE(opKindName(kind), nullptr) << kind;

    // PlainOp has kind 0 and so an empty name. Here the kind comes from the settings, and
    // viewOpName must look up the text for 86.
    TestOpSettings s;
    s.kind = 86;
    TestOp toned(s);
    EXPECT_STREQ(toned.viewOpName(), "Tone Cast") << "the op names its kind";
}

TEST_F(BredOpTest, FloatAnchorsAreTruncatedTowardZeroKeepingTheLeadingWord) {
    TransformLog op;
    // The values separate truncation from other conversions: 10.9 becomes 10, where rounding gives
    // 11, and -3.7 becomes -3, where both floor and rounding give -4.
    FLOAT_POINT anchor(10.9f, -3.7f);
    // The flag travels with the point but is not a coordinate. A conversion that built a new
    // LONG_POINT from x and y alone would lose the 7.
    anchor.flag = 7;
    op.scale(2.0f, 3.0f, anchor);
    op.shear(0.5f, 0.25f, anchor);
    op.rotate(90.0f, anchor);
    op.flip(45.0f, anchor);
    // An ASSERT, because the loop below indexes four entries and would read past the end if a call
    // had not arrived.
    ASSERT_EQ(op.calls.size(), 4u);
    const char* names[] = {"scale", "shear", "rotate", "flip"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(op.calls[i].what, names[i]);
        EXPECT_EQ(op.calls[i].x, 10) << names[i];
        EXPECT_EQ(op.calls[i].y, -3) << names[i];
        EXPECT_EQ(op.calls[i].flag, 7) << names[i];
    }
    EXPECT_EQ(op.calls[0].a, 2.0f);
    EXPECT_EQ(op.calls[0].b, 3.0f);

    // scaleAndMove: the scale, then the move by the offset; scaleAbout
    // scales and hands back no replacement.
    op.calls.clear();
    // The anchor (-0.5, 0.5) truncates to (0, 0), where floor would give -1 for x. The offset is
    // not truncated: 4.5 and -2.25 must reach moveBy unchanged, and after the scale.
    op.scaleAndMove(1.0f, 1.0f, FLOAT_POINT(-0.5f, 0.5f), FLOAT_POINT(4.5f, -2.25f));
    ASSERT_EQ(op.calls.size(), 2u);
    EXPECT_EQ(op.calls[0].what, "scale");
    EXPECT_EQ(op.calls[0].x, 0);
    EXPECT_EQ(op.calls[0].y, 0);
    EXPECT_EQ(op.calls[1].what, "move");
    EXPECT_EQ(op.calls[1].a, 4.5f);
    EXPECT_EQ(op.calls[1].b, -2.25f);
    op.calls.clear();
    // Starting from a non-null pointer proves that the call itself stores the null. The same is
    // done again before scaleBy.
    BRED_OP* replacement = &op;
    op.scaleAbout(nullptr, nullptr, 2.0f, 2.0f, LONG_POINT(3, 4), &replacement);
    EXPECT_EQ(replacement, nullptr);
    replacement = &op;
    op.scaleBy(nullptr, nullptr, BBOX(0, 0, 9, 9), 0.5f, 0.5f, LONG_POINT(5, 6), &replacement);
    EXPECT_EQ(replacement, nullptr);
    ASSERT_EQ(op.calls.size(), 2u);
    // The log was not cleared between the two calls, so entry 0 belongs to scaleAbout and entry 1
    // to scaleBy, with its anchor x of 5 and factor of 0.5.
    EXPECT_EQ(op.calls[1].x, 5);
    EXPECT_EQ(op.calls[1].a, 0.5f);
    EXPECT_NO_FAILURE();
}

// Every operation a concrete op must provide reports -3 at its own location.
TEST_F(BredOpTest, TheOperationsAConcreteOpMustProvideReportInvalidInvocation) {
    PlainOp op;
    std::int16_t s = 0;
    float f = 0;
    std::int32_t l = 0;
    const float m[3][3] = {};
    const LONG_POINT p;
    struct CASE {
        const char* location;
        std::function<void()> call;
    };
    // The locations are compared character by character, so the tabs and uneven spaces inside them
    // are part of the expected text and must not be tidied. The lambdas capture the locals above
    // by reference and run later in the loop. The scale row passes a FLOAT_POINT yet expects the
    // LONG_POINT location, because the float form forwards to the integer one and the report comes
    // from there.
    const std::vector<CASE> cases = {
        {"BRED_OP::performOn( BRED *br_ptr )", [&] { op.performOn(nullptr); }},
        {"BRED_OP::replayOn( PICTURE *pic_ptr )", [&] { op.replayOn(nullptr); }},
        {"BRED_OP::moveBy( long x_disp, long y_disp )", [&] { op.moveBy(1.5f, 2.5f); }},
        {"BRED_OP::moveMaskBy( long x_disp, long y_disp )", [&] { op.moveMaskBy(1, 2); }},
        {"BRED_OP::scale( float x_factor, float y_factor, \t\t\t\t const LONG_POINT& anchor_point )",
         [&] { op.scale(1.0f, 1.0f, FLOAT_POINT(1.5f, 1.5f)); }},
        {"BRED_OP::shear( float x_factor, float y_factor, \t\t\t\t const LONG_POINT& anchor_point )",
         [&] { op.shear(1.0f, 1.0f, p); }},
        {"BRED_OP::rotate( float rotate_angle, \t\t\t\t  const LONG_POINT& anchor_point )",
         [&] { op.rotate(1.0f, p); }},
        {"BRED_OP::flip( float flip_angle, \t\t\t\tconst LONG_POINT& anchor_point )", [&] { op.flip(1.0f, p); }},
        {"BRED_OP::bilinear( const LONG_POINT& ul_pt, const LONG_POINT& ur_pt, const LONG_POINT& ll_pt, const "
         "LONG_POINT& lr_pt )",
         [&] { op.bilinear(p, p, p, p); }},
        {"BRED_OP::perspective(const float[3][3])", [&] { op.perspective(m); }},
        {"BRED_OP::perspective(const float, const float, const float)", [&] { op.perspective(1.0f, 2.0f, 3.0f); }},
        {"BRED_OP::perspective(const LONG_POINT&, const LONG_POINT&, const LONG_POINT&, const LONG_POINT&)",
         [&] { op.perspective(p, p, p, p); }},
        {"BRED_OP::attenuatorPtr()", [&] { EXPECT_EQ(op.attenuatorPtr(), nullptr); }},
        {"BRED_OP::setAttenuator(ATTENUATOR *)", [&] { op.setAttenuator(nullptr); }},
        {"BRED_OP::SCPixelType()", [&] { EXPECT_EQ(op.SCPixelType(), 0); }},
        {"BRED_OP::setSCPixelType( Otype )", [&] { op.setSCPixelType(3); }},
        {"BRED_OP::viewDefaultBrush( short*, short*, short*)", [&] { op.viewDefaultBrush(&s, &s, &s); }},
        {"BRED_OP::viewUserBrush( short*, short*, short* )", [&] { op.viewUserBrush(&s, &s, &s); }},
        {"BRED_OP::setUserBrush( short, short, short )", [&] { op.setUserBrush(1, 2, 3); }},
        {"BRED_OP::viewDefaultOpacity( float *opacity_ptr )", [&] { op.viewDefaultOpacity(&f); }},
        {"BRED_OP::viewUserOpacity( float *opacity_ptr )", [&] { op.viewUserOpacity(&f); }},
        {"BRED_OP::setUserOpacity( float opacity )", [&] { op.setUserOpacity(0.5f); }},
        {"BRED_OP::viewDefaultSpacing( long *spacing_ptr )", [&] { op.viewDefaultSpacing(&l); }},
        {"BRED_OP::viewUserSpacing( long *spacing_ptr )", [&] { op.viewUserSpacing(&l); }},
        {"BRED_OP::setUserSpacing( long spacing)", [&] { op.setUserSpacing(4); }},
    };
    for (const CASE& c : cases) {
        c.call();
        EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION) << c.location;
        EXPECT_STREQ(statusLocation(), c.location);
        // Clearing after each case keeps one report from being taken for the next: an operation
        // that reported nothing would otherwise pass the code check on the old status.
        clearError();
    }

    // The rendered box: empty box and zero outputs before the report.
    BBOX box(1, 2, 3, 4);
    // Non-zero start values, like the filled box above, make sure that the empty box and the zeros
    // checked below were written by the call.
    std::int16_t border = 5;
    std::int32_t margin = 6, extra = 7;
    op.viewRenderedBBox(box, &border, &margin, &extra);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "BRED_OP::viewRenderedBBox( BBOX&, short *, long *, \t\t\t\t\t\tlong * )");
    clearError();
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(border, 0);
    EXPECT_EQ(margin, 0);
    EXPECT_EQ(extra, 0);

    // A transient op is copied only by its own override.
    BRED_OP* copy = &op;
    Boolean is_new = TRUE;
    // Both outputs start at the opposite of what is expected. Besides reporting, the base must
    // leave a null copy and is_new FALSE, so that a caller who misses the status doesn't take the
    // original for a new object.
    op.duplicate(nullptr, &copy, &is_new);
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(is_new);
    clearError();
}

TEST_F(BredOpTest, ThePressHandlerEndsTheGestureBeforeReportingTheOthersNeverEndIt) {
    PlainOp op;
    Boolean done = FALSE;
    DOWN_EVENT down;
    // done starts FALSE here and must become TRUE although the call also fails; the output is set
    // even on the failure path.
    op.handleEvent(down, nullptr, &done);
    EXPECT_TRUE(done) << "completed is set, so that the controller ends the gesture";
    EXPECT_EQ(statusCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(),
                 "BRED_OP::handleEvent( DOWN_EVENT& down_event,\t\t BRED *curr_bred_ptr, Boolean "
                 "*is_op_completed_ptr )");
    clearError();

    AUX_EVENT aux;
    MOTION_EVENT motion;
    VL_KEY_EVENT key;
    MULTI_CLICK_EVENT click;
    ENTER_EVENT enter;
    DRAG_EVENT drag;
    EXIT_EVENT exit_event;
    UP_EVENT up;
    const std::vector<std::function<void(Boolean*)>> handlers = {
        [&](Boolean* d) { op.handleEvent(aux, d); },   [&](Boolean* d) { op.handleEvent(motion, d); },
        [&](Boolean* d) { op.handleEvent(key, d); },   [&](Boolean* d) { op.handleEvent(click, d); },
        [&](Boolean* d) { op.handleEvent(enter, d); }, [&](Boolean* d) { op.handleEvent(drag, d); },
        [&](Boolean* d) { op.handleEvent(exit_event, d); }, [&](Boolean* d) { op.handleEvent(up, d); },
    };
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        // Set to TRUE before each handler, so that the FALSE below shows the handler writing its
        // output and not a value left by the one before.
        done = TRUE;
        handlers[i](&done);
        EXPECT_FALSE(done) << "handler " << i;
    }
    // The press handler's report was cleared above, so this check concerns the eight handlers of
    // the table: they decline the event without an error.
    EXPECT_NO_FAILURE();
}

TEST_F(BredOpTest, CopyToCarriesTheNameAndFlagsWord) {
    PlainOp a;
    a.setName("Soft light");
    a.setDisabled(TRUE);
    a.setMarked(TRUE);
    PlainOp b;
    a.copyTo(&b);
    // The qualified call skips virtual dispatch and reads the name held by INT_OBJECT itself,
    // which is what copyTo has to carry.
    EXPECT_STREQ(b.INT_OBJECT::viewName(), "Soft light");
    // Comparing the whole word covers the marked flag as well as the disabled one.
    EXPECT_EQ(b.viewFlags(), a.viewFlags());
    EXPECT_TRUE(b.isDisabled());
}

// ----- Stored bytes

constexpr Otype STORED_OP_ID = 81;

class StoredOp : public TestOp {
public:
    // Builds the op under STORED_OP_ID, the id for which BredOpListFileTest registers a loader.
    // The two must agree, or the members would not come back as StoredOp.
    StoredOp() : TestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, STORED_OP_ID)) {}
    explicit StoredOp(const ImplConstr& ic) : TestOp(ic) {}
};

// The stored body of an operation: name at 0, flags at 32, the links-owned
// flag at 36 (body offsets 4, 36 and 40).
std::vector<std::uint8_t> opGolden(const char* name, std::int32_t flags, std::uint8_t links_owned) {
    // Offsets here count from the start of the stored bytes, 4 less than the body offsets: flags
    // at body offset 36 are written at 32, and the links-owned flag at 40 is written at 36.
    StoredBytes expected(40);
    std::vector<std::uint8_t> bytes = expected.i32(32, flags).bytes();
    // Copies the characters without a terminator, leaving the rest of the name field as
    // StoredBytes made it. A name must stay under 32 characters, or it would run into the flags.
    std::memcpy(bytes.data(), name, std::strlen(name));
    bytes[36] = links_owned;
    return bytes;
}

TEST_F(BredOpTest, TheBaseBodyRoundTripsWithTheLinksOwnedFlagAt40) {
    MEMORY_OBJECT_FILE file;
    // The file needs a constructor for this class id before it can load the object. The ids and
    // sizes given to ImplConstr match those of the op made below, so both have the same body
    // layout.
    file.registerClass(BRED_OP::CLASS_ID, [](PERS_OBJECT_FILE* f, std::int32_t id, std::int32_t, std::int16_t) {
        return new PlainOp(ImplConstr{f, id, BRED_OP::CLASS_ID, BRED_OP::BODY_SIZE, BRED_OP::LINK_SIZE, -1, -1});
    });
    auto* op = new PlainOp(ImplConstr::detached(BRED_OP::CLASS_ID, BRED_OP::BODY_SIZE, BRED_OP::LINK_SIZE));
    EXPECT_EQ(op->viewClassId(), BRED_OP::CLASS_ID);
    op->setName("Blur 3");
    op->setDisabled(TRUE);
    op->setLinksOwned(TRUE);
    file.addObject(op);
    file.flushObjects();
    // Taken while the op is still loaded; after unloadObjects the test goes by the id and no
    // longer touches op.
    const std::int32_t id = op->viewId();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(file.entities[id].body, opGolden("Blur 3", INT_OBJECT::FLAG_DISABLED, 1));
    EXPECT_EQ(file.entities[id].links.size(), 1u) << "the parent link of INT_OBJECT";

    // Dropping the loaded objects forces viewObject to build a new one from the stored bytes
    // instead of handing back the one still in memory.
    file.unloadObjects();
    PERS_OBJECT* loaded = nullptr;
    file.viewObject(id, &loaded);
    ASSERT_NO_FAILURE();
    auto* again = dynamic_cast<PlainOp*>(loaded);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->viewLinksOwned());
    EXPECT_TRUE(again->isDisabled());
    EXPECT_STREQ(again->INT_OBJECT::viewName(), "Blur 3");
    // Checks the bytes of the loaded op too, so a field that is written but not read back would
    // show up here.
    EXPECT_EQ(storedBody(again), opGolden("Blur 3", INT_OBJECT::FLAG_DISABLED, 1));
}

class BredOpListFileTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        // The class factory's table outlives a single test, so the loader that was registered
        // before is kept and put back in TearDown.
        previous_ = PERS_CLASS_FACTORY::registerClass(
            STORED_OP_ID,
            [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* { return new StoredOp(ic); });
    }
    void TearDown() override {
        // The base fixture is torn down while the StoredOp loader is still registered; the earlier
        // loader returns only after that.
        ObjectRoundTripTest::TearDown();
        PERS_CLASS_FACTORY::registerClass(STORED_OP_ID, previous_);
    }
    PERS_LOAD_CONSTRUCTOR previous_ = nullptr;
};

TEST_F(BredOpListFileTest, AnOpListRoundTripsItsMembersInOrder) {
    BRED_OP_LIST* list = BRED_OP_LIST::create("test");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->viewClassId(), 10);
    auto* first = new StoredOp;
    first->setName("first");
    // Only the first member gets the flag, so the two expected bodies differ in name and in flag,
    // and swapped members or a shared value would be noticed.
    first->setLinksOwned(TRUE);
    auto* second = new StoredOp;
    second->setName("second");
    list->addAtEnd(first);
    list->addAtEnd(second);
    // Only the list is passed in; its members have to reach the file through the list's links.
    const std::vector<std::int32_t> ids = writeObjects("ops.q418", {list});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<BRED_OP_LIST*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewLinkSlotCount(), 2) << "link area 12: two links";
    EXPECT_EQ(storedBody(loaded), le32({2})) << "the member count";
    std::vector<std::vector<std::uint8_t>> bodies;
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    // viewFirst and viewNext report through found whether they delivered a member, so member is
    // used only while found is TRUE.
    for (loaded->viewFirst(&member, &found); found; loaded->viewNext(&member, &found)) {
        ASSERT_NE(dynamic_cast<StoredOp*>(member), nullptr);
        // The operation part: the first 40 stored bytes of every op's body.
        const std::vector<std::uint8_t> body = storedBody(member);
        // Stops the test before the slice below, since begin() + 40 would be invalid on a shorter
        // body.
        ASSERT_GE(body.size(), 40u);
        bodies.emplace_back(body.begin(), body.begin() + 40);
    }
    // Checked before the count, so that a walk cut short by a load failure is reported as that
    // failure and not just as a wrong number of members.
    ASSERT_NO_FAILURE();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], opGolden("first", 0, 1));
    EXPECT_EQ(bodies[1], opGolden("second", 0, 0));
}

}  // namespace
