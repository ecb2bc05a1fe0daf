// Transform records: stored angles, matrices at a fraction, absorbing and
// sameness, the list's copy, and the stored bytes of every record and of the
// list after a round trip through a new object file.
#include <cmath>
#include <memory>

#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/base/transform_object.h"
#include "support/object_round_trip.h"
#include "support/test_shape.h"
#include "support/matrix_expect.h"

namespace {

// Builds a heap record by passing the class's own id, body size and link size after the value
// arguments. The result is a raw pointer, so the caller must hand it to a unique_ptr or to a list.
template <class T, class... A>
T* record(const A&... args) {
    return new T(args..., ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
}

using ListPtr = std::unique_ptr<TRANSFORM_OBJECT_LIST, void (*)(TRANSFORM_OBJECT_LIST*)>;
// Lists are made by create and released by destroy, so the smart pointer carries destroy as its
// deleter in place of a plain delete.
ListPtr newList() { return ListPtr(TRANSFORM_OBJECT_LIST::create("test"), &TRANSFORM_OBJECT_LIST::destroy); }

class TransformObjectTest : public EngineTest {};

TEST_F(TransformObjectTest, AnglesAreStoredInTheirRange) {
    struct Case {
        bool flip;
        double angle;
        float stored;
    };
    // Rotations wrap by a full turn into the range above -pi up to pi: 7.0 - 2pi = 0.7168, 3.5 -
    // 2pi = -2.7832, and -pi itself is stored as +pi. Flips wrap by half a turn, because a mirror
    // line turned by pi is the same line: -0.5 + pi = 2.6416 and 4.0 - pi = 0.8584.
    const Case cases[] = {
        {false, 7.0, 0.7168147f},   {false, 3.5, -2.7831855f}, {false, -3.141592653589793, 3.1415927f},
        {false, 0.0, 0.0f},         {true, -0.5, 2.6415927f},  {true, 4.0, 0.8584073f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.flip ? "flip " : "rotate ") << k.angle);
        const float a = static_cast<float>(k.angle);
        // The two branches have unrelated pointer types, so one is cast to the base to give the
        // conditional a common type.
        std::unique_ptr<TRANSFORM_OBJECT> r(k.flip ? static_cast<TRANSFORM_OBJECT*>(record<FLIP_OBJECT>(a))
                                                   : record<ROTATE_OBJECT>(a));
        // The angle is read through the concrete class, so the cast must follow the same flip
        // switch that chose the class above.
        const float got = k.flip ? static_cast<FLIP_OBJECT*>(r.get())->viewAngle()
                                 : static_cast<ROTATE_OBJECT*>(r.get())->viewAngle();
        EXPECT_FLOAT_EQ(got, k.stored);
    }
    EXPECT_NO_FAILURE();
}

TEST_F(TransformObjectTest, MatricesAtAFraction) {
    const float t0 = 0.0f, half = 0.5f, t1 = 1.0f;
    float m[3][3];

    // The x shear is scaled by the fraction, 0.2 * 0.5 = 0.1. The y shear of 0.3 has no effect
    // while x is nonzero.
    std::unique_ptr<SHEAR_OBJECT> shear(record<SHEAR_OBJECT>(0.2f, 0.3f));
    shear->viewMatrix(&half, m);
    const float shear_x[3][3] = {{1, 0.1f, 0}, {0, 1, 0}, {0, 0, 1}};
    expectMatrix(m, shear_x);
    // With x at 0 the y shear takes over: 0.3 * 0.5 = 0.15, placed below the diagonal.
    std::unique_ptr<SHEAR_OBJECT> shear_y(record<SHEAR_OBJECT>(0.0f, 0.3f));
    shear_y->viewMatrix(&half, m);
    const float shear_y_m[3][3] = {{1, 0, 0}, {0.15f, 1, 0}, {0, 0, 1}};
    expectMatrix(m, shear_y_m);

    // Scales start from 1, not 0: 1 + (3 - 1) * 0.5 = 2 and 1 + (0.5 - 1) * 0.5 = 0.75.
    std::unique_ptr<SCALE_OBJECT> scale(record<SCALE_OBJECT>(3.0f, 0.5f));
    scale->viewMatrix(&half, m);
    const float scale_m[3][3] = {{2, 0, 0}, {0, 0.75f, 0}, {0, 0, 1}};
    expectMatrix(m, scale_m);

    // The fraction applies to the angle, not to the matrix entries, so the halfway matrix is still
    // a pure rotation, by 0.5 radians.
    std::unique_ptr<ROTATE_OBJECT> rotate(record<ROTATE_OBJECT>(1.0f));
    rotate->viewMatrix(&half, m);
    const float rotate_m[3][3] = {{std::cos(0.5f), -std::sin(0.5f), 0}, {std::sin(0.5f), std::cos(0.5f), 0}, {0, 0, 1}};
    expectMatrix(m, rotate_m);

    // A flip: the identity at 0, a projection onto the mirror line at 0.5, the
    // reflection at 1.
    std::unique_ptr<FLIP_OBJECT> flip(record<FLIP_OBJECT>(0.3f));
    float id[3][3];
    setIdentity3x3(id);
    flip->viewMatrix(&t0, m);
    expectMatrix(m, id, 1e-6f);
    flip->viewMatrix(&half, m);
    // The determinant is 1 for the identity and -1 for the reflection. Zero at the halfway point
    // means the plane is flattened onto a line.
    EXPECT_NEAR(m[0][0] * m[1][1] - m[0][1] * m[1][0], 0.0f, 1e-6f);
    flip->viewMatrix(&t1, m);
    // Reflecting across a line at angle 0.3 uses twice that angle, hence 0.6 in each sine and
    // cosine.
    const float reflect[3][3] = {{std::cos(0.6f), std::sin(0.6f), 0}, {std::sin(0.6f), -std::cos(0.6f), 0}, {0, 0, 1}};
    expectMatrix(m, reflect, 1e-6f);
    EXPECT_NO_FAILURE();
}

TEST_F(TransformObjectTest, ScaleRecordsAbsorbFollowingScales) {
    ListPtr list = newList();
    TRANSFORM_OBJECT* r = record<SCALE_OBJECT>(2.0f, 3.0f);
    // The call takes the address of the pointer so it can report what became of the record: the
    // pointer stays set when the record joins the list and turns null when an existing record
    // absorbs it.
    list->addTransform(&r);
    EXPECT_NE(r, nullptr);
    r = record<SCALE_OBJECT>(0.5f, 2.0f);
    list->addTransform(&r);
    EXPECT_EQ(r, nullptr) << "absorbed and deleted";
    ASSERT_EQ(list->viewCount(), 1);
    auto* merged = dynamic_cast<SCALE_OBJECT*>(list->viewRecordAt(0));
    ASSERT_NE(merged, nullptr);
    // The factors multiply per axis: 2 * 0.5 = 1 and 3 * 2 = 6.
    EXPECT_EQ(merged->viewX(), 1.0f);
    EXPECT_EQ(merged->viewY(), 6.0f);

    ListPtr mixed = newList();
    // The rotation between the two scales keeps them apart, since merging them across it would
    // change the combined transform. The casts give the braced list a single element type.
    for (TRANSFORM_OBJECT* each : {static_cast<TRANSFORM_OBJECT*>(record<SCALE_OBJECT>(2.0f, 3.0f)),
                                   static_cast<TRANSFORM_OBJECT*>(record<ROTATE_OBJECT>(0.5f)),
                                   static_cast<TRANSFORM_OBJECT*>(record<SCALE_OBJECT>(0.5f, 2.0f))})
        mixed->addTransform(&each);
    EXPECT_EQ(mixed->viewCount(), 3);
    // Rotations do not merge either.
    TRANSFORM_OBJECT* again = record<ROTATE_OBJECT>(0.5f);
    mixed->addTransform(&again);
    EXPECT_EQ(mixed->viewCount(), 4);
    EXPECT_NO_FAILURE();
}

TEST_F(TransformObjectTest, Sameness) {
    // The shear d repeats the numbers of a, so only the class can tell those two apart.
    std::unique_ptr<TRANSFORM_OBJECT> a(record<SCALE_OBJECT>(2.0f, 3.0f)), b(record<SCALE_OBJECT>(2.0f, 3.0f)),
        c(record<SCALE_OBJECT>(2.0f, 3.5f)), d(record<SHEAR_OBJECT>(2.0f, 3.0f));
    EXPECT_TRUE(a->isSameAs(b.get()));
    EXPECT_FALSE(a->isSameAs(c.get()));
    EXPECT_FALSE(a->isSameAs(d.get())) << "another class";
    // The second box is empty because its first corner (5, 5) lies beyond its second (1, 1). The
    // two boxes hold different numbers, so a plain field comparison would call the records
    // different.
    const FLOAT_BBOX empty_a, empty_b(5.0f, 5.0f, 1.0f, 1.0f);
    std::unique_ptr<TRANSFORM_OBJECT> p(record<PERSPECTIVE_OBJECT>(FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(1, 2),
                                                                   FLOAT_POINT(2, 2), FLOAT_BBOX(0, 0, 10, 10), empty_a));
    std::unique_ptr<TRANSFORM_OBJECT> q(record<PERSPECTIVE_OBJECT>(FLOAT_POINT(1, 1), FLOAT_POINT(2, 1), FLOAT_POINT(1, 2),
                                                                   FLOAT_POINT(2, 2), FLOAT_BBOX(0, 0, 10, 10), empty_b));
    EXPECT_TRUE(p->isSameAs(q.get())) << "two empty boxes are equal whatever their values";
    EXPECT_TRUE(p->isPerspective());
    EXPECT_FALSE(a->isPerspective());
}

TEST_F(TransformObjectTest, PerspectiveRecordMovesTheTopEdgeByT) {
    // The top edge of the box (0,0)-(100,50) pulled in by 20 on each side.
    const FLOAT_BBOX box(0, 0, 100, 50);
    // The corners go in as top left, top right, bottom left, bottom right. The same box is then
    // passed twice, as the reference box and as the recorded one.
    std::unique_ptr<PERSPECTIVE_OBJECT> p(record<PERSPECTIVE_OBJECT>(
        FLOAT_POINT(20, 0), FLOAT_POINT(80, 0), FLOAT_POINT(0, 50), FLOAT_POINT(100, 50), box, box));
    p->cached_box = box;
    const float t1 = 1.0f, half = 0.5f;
    float m[3][3];
    // At 1 the matrix carries the box onto the recorded corners: (0, 0) lands at x = 20, while
    // (100, 50) stays where it is.
    p->viewMatrix(&t1, m);
    ASSERT_NO_FAILURE();
    const FLOAT_POINT top_left = perspectiveMapPoint(m, FLOAT_POINT(0, 0));
    EXPECT_NEAR(top_left.x, 20.0f, 1e-3f);
    const FLOAT_POINT bottom_right = perspectiveMapPoint(m, FLOAT_POINT(100, 50));
    EXPECT_NEAR(bottom_right.x, 100.0f, 1e-3f);
    EXPECT_NEAR(bottom_right.y, 50.0f, 1e-3f);
    p->viewMatrix(&half, m);
    // Halfway, the top left corner has moved half of its 20 units.
    EXPECT_NEAR(perspectiveMapPoint(m, FLOAT_POINT(0, 0)).x, 10.0f, 1e-3f);
    EXPECT_EQ(p->cached_box, box) << "equal reference and recorded boxes leave the cached box";

    // Corners that fit no edge case give the identity.
    std::unique_ptr<PERSPECTIVE_OBJECT> odd(record<PERSPECTIVE_OBJECT>(
        FLOAT_POINT(20, 7), FLOAT_POINT(80, 3), FLOAT_POINT(9, 50), FLOAT_POINT(100, 41), box, box));
    odd->cached_box = box;
    odd->viewMatrix(&t1, m);
    // Before this call m held the halfway perspective matrix, so an identity here shows the
    // fallback wrote the output. It also raises no failure.
    EXPECT_TRUE(isIdentity3x3(m));
    EXPECT_NO_FAILURE();
}

TEST_F(TransformObjectTest, ListCopyHasItsOwnRecordsAndMergesScales) {
    ListPtr list = newList();
    // Appended directly, so two scale records stand one after the other.
    list->addAtEnd(record<SCALE_OBJECT>(2.0f, 2.0f));
    // Appending with addAtEnd skips the absorbing done by addTransform, so the source list really
    // holds three records.
    list->addAtEnd(record<SCALE_OBJECT>(3.0f, 1.0f));
    list->addAtEnd(record<FLIP_OBJECT>(1.0f));
    TRANSFORM_OBJECT_LIST* copy = nullptr;
    list->duplicate(&copy, nullptr);
    ASSERT_NO_FAILURE();
    ListPtr owned(copy, &TRANSFORM_OBJECT_LIST::destroy);
    // Copying merges the neighbouring scales, so three records become two and the x factor is 2 *
    // 3 = 6.
    ASSERT_EQ(copy->viewCount(), 2);
    auto* scale = dynamic_cast<SCALE_OBJECT*>(copy->viewRecordAt(0));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->viewX(), 6.0f);
    // The flip sits at index 1 in the copy and index 2 in the source. It must be a separate object
    // with equal content, or both lists would share one record.
    EXPECT_NE(copy->viewRecordAt(1), list->viewRecordAt(2));
    EXPECT_TRUE(copy->viewRecordAt(1)->isSameAs(list->viewRecordAt(2)));
}

// The base class can be constructed, so the restriction shows only at run time: duplicate raises a
// failure code and leaves the output pointer null.
TEST_F(TransformObjectTest, TheBaseRecordIsAbstract) {
    TRANSFORM_OBJECT base(ImplConstr::detached(TRANSFORM_OBJECT::CLASS_ID, 4, 4));
    TRANSFORM_OBJECT* out = nullptr;
    base.duplicate(&out, nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_EQ(out, nullptr);
}

class TransformObjectFileTest : public ObjectRoundTripTest {};

TEST_F(TransformObjectFileTest, RecordsAndTheirListKeepTheirBytes) {
    TRANSFORM_OBJECT_LIST* list = TRANSFORM_OBJECT_LIST::create("test");
    FLOAT_POINT tl(1.5f, 2.5f);
    // A nonzero flag on one corner shows that the word is stored with its point and survives
    // loading.
    tl.flag = 9;
    TRANSFORM_OBJECT* records[] = {
        record<ROTATE_OBJECT>(0.5f),
        record<SCALE_OBJECT>(2.0f, 3.0f),
        record<SHEAR_OBJECT>(0.0f, -0.25f),
        record<FLIP_OBJECT>(1.25f),
        record<PERSPECTIVE_OBJECT>(tl, FLOAT_POINT(10, 2), FLOAT_POINT(0, 20), FLOAT_POINT(12, 21),
                                   FLOAT_BBOX(0, 0, 10, 20), FLOAT_BBOX(-1, -2, 30, 40)),
    };
    for (TRANSFORM_OBJECT* r : records) list->addAtEnd(r);
    const std::vector<std::int32_t> ids = writeObjects("records.pof", {list});
    ASSERT_NO_FAILURE();

    std::vector<std::vector<std::uint8_t>> want;
    want.push_back(StoredBytes(4).f32(0, 0.5f).bytes());
    want.push_back(StoredBytes(8).f32(0, 2.0f).f32(4, 3.0f).bytes());
    want.push_back(StoredBytes(8).f32(0, 0.0f).f32(4, -0.25f).bytes());
    want.push_back(StoredBytes(4).f32(0, 1.25f).bytes());
    // The 80 bytes are four 12-byte corners followed by two 16-byte boxes. Within a corner the
    // flag is at offset 0, x at 4 and y at 8, so the corners start at 0, 12, 24 and 36 and the
    // boxes at 48 and 64.
    StoredBytes perspective(80);
    perspective.i16(0, 9).f32(4, 1.5f).f32(8, 2.5f);
    perspective.f32(16, 10).f32(20, 2);
    perspective.f32(28, 0).f32(32, 20);
    perspective.f32(40, 12).f32(44, 21);
    perspective.f32(48, 0).f32(52, 0).f32(56, 10).f32(60, 20);
    perspective.f32(64, -1).f32(68, -2).f32(72, 30).f32(76, 40);
    want.push_back(perspective.bytes());
    // These ids follow the order of the records array, as do the byte images in want. A change to
    // one order needs the same change in the other two.
    const Otype classes[] = {271, 272, 273, 274, 275};

    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    // The file hands back a general object pointer, so the cast also checks that the stored class
    // came back as a list.
    auto* loaded = dynamic_cast<TRANSFORM_OBJECT_LIST*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(storedBody(loaded), StoredBytes(4).i32(0, 5).bytes()) << "the list stores its count";
    for (std::int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TRANSFORM_OBJECT* r = loaded->viewRecordAt(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->viewClassId(), classes[i]);
        EXPECT_EQ(r->viewLinkSlotCount(), 0);
        EXPECT_EQ(storedBody(r), want[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(dynamic_cast<PERSPECTIVE_OBJECT*>(loaded->viewRecordAt(4))->viewCorner(0).flag, 9);
    EXPECT_NO_FAILURE();
}

}  // namespace

namespace {

// A host with a current picture that is not importing.
class PICTURE_STATE_HOST : public TEST_GEOMETRY_HOST {};

class ShapeInFileTest : public ObjectRoundTripTest {};

TEST_F(ShapeInFileTest, AShapeWrittenInAnEarlierVersionRecordsAndOneFileIsNoKeyframePair) {
    PICTURE_STATE_HOST host;
    // The host pointer is shared state outside this test, and the replacement lives on this stack
    // frame. The old pointer is kept so that later tests do not reach a destroyed host.
    GEOMETRY_HOST* kept = geometryState().host;
    geometryState().host = &host;
    VL_PATH path = pathOf("shape.pof");
    PERS_OBJECT_FILE file(&path);
    file.create(20);
    file.addObject(new PERS_OBJECT_TABLE(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, PERS_OBJECT_TABLE::CLASS_ID)));
    TEST_SHAPE* shape = TEST_SHAPE::rectangle(0, 0, 20, 10);
    file.addObject(shape);
    // For a shape created in the version still open, this call records nothing and leaves the list
    // null.
    shape->recordFlipObj(1.0f);
    EXPECT_EQ(shape->viewTransformObjectList(), nullptr) << "new in the open version";
    file.commit();
    char name[64] = {};
    Boolean created = FALSE;
    // The commit and checkpoint put the shape into an earlier version, so the identical call below
    // now creates a transform list.
    file.checkpoint("keyframe 1", name, &created);
    ASSERT_NO_FAILURE();
    shape->recordFlipObj(1.0f);
    ASSERT_NO_FAILURE();
    EXPECT_NE(shape->viewTransformObjectList(), nullptr) << "written in an earlier version";

    INTERPOLATION_CHANGE change;
    // The same file serves as both ends of the comparison. Even with a flip recorded there is no
    // version difference to interpolate, and the change flags stay 0.
    EXPECT_FALSE(shape->needsInterpolation(&change, &file, &file)) << "the same version in both";
    EXPECT_EQ(change.flag_word, 0u);
    file.close(FALSE);
    geometryState().host = kept;
    EXPECT_NO_FAILURE();
}

}  // namespace
