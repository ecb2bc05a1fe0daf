// Colour spread sources: what they answer as a source, the runs they colour
// (nothing before they are prepared), their duplicates, and the three kinds
// with their spreads through an object file.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/shapes/circle.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/spreads/color_spread.h"
#include "engine/geometry/spreads/line_spread.h"
#include "engine/geometry/spreads/point_spread.h"
#include "engine/geometry/spreads/shape_spread.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"
#include "support/stored_bytes.h"

namespace {

// Checks colour sources that colour pixel runs through a spread they hold: a source passes the run
// on, the spread finds an index for a position, and the index picks an entry of a colour ramp. The
// ramp is there only between prepare and releaseSpread, so the tests set colours and geometry
// first, prepare, colour, and then release. The expected colours are not written out by hand but
// looked up one pixel at a time in the same spread. The remaining tests follow the chain from
// source to spread to line through duplication and through a file.
class ColorSpreadTest : public ObjectRoundTripTest {};

// A list of one row of n RGBA pixels at (x, y), each 255, 9, 9, 9.
struct COLOUR_RUN {
    // The row works directly on this storage, so a test reads the result here after the run has
    // been coloured. It must not be resized while the row is in use, and being declared before the
    // list it outlives it.
    std::vector<std::uint8_t> pixels;
    PIX_VEC_LIST list{64, RGBA8};
    // The value 9 marks colour bytes that nobody has written yet; the first byte of a pixel is set
    // to 255 and the three colour bytes follow it.
    COLOUR_RUN(int n, int x, int y) : pixels(static_cast<std::size_t>(n) * 4, 9) {
        for (int i = 0; i < n; ++i) pixels[static_cast<std::size_t>(i) * 4] = 255;
        auto* row = new PIX_ROW(PIX_VEC_ROW, RGBA8, n, pixels.data());
        row->setX(x);
        row->setY(y);
        list.addAtEnd(row);
    }
};

// A red-to-blue colour line spread along (0, 0) to (100, 0).
std::unique_ptr<COLOR_LINE_SPREAD> redToBlueLine() {
    auto s = std::make_unique<COLOR_LINE_SPREAD>();
    RGB_COLOR red, blue;
    red.setRGB(1, 0, 0);
    blue.setRGB(0, 0, 1);
    s->setColor(&red, &blue);
    s->setBaseline(FLOAT_POINT(0, 0), FLOAT_POINT(100, 0));
    return s;
}

TEST_F(ColorSpreadTest, EveryKindIsASpreadSourceAndNoSingleColour) {
    COLOR_POINT_SPREAD point;
    COLOR_LINE_SPREAD line;
    COLOR_SHAPE_SPREAD shape;
    ASSERT_NO_FAILURE();
    COLOR_SPREAD* kinds[3] = {&point, &line, &shape};
    // The two arrays run in step: each source kind has the id of its spread plus 3.
    const Otype ids[3] = {35, 36, 37};
    const Otype spreads[3] = {32, 33, 34};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kinds[i]->sourceType(), 2);
        EXPECT_FALSE(kinds[i]->isColor());
        EXPECT_EQ(kinds[i]->viewClassId(), ids[i]);
        ASSERT_NE(kinds[i]->viewSpread(), nullptr);
        EXPECT_EQ(kinds[i]->viewSpread()->viewClassId(), spreads[i]);
        EXPECT_EQ(kinds[i]->viewSpread()->viewTypeOfSource(), SPREAD::COLOR_SOURCE);
        std::uint8_t* value = nullptr;
        // No kind has a single value to give, so the call ends in the refusal of the base class,
        // as the reported location shows.
        kinds[i]->viewValue(RGBA8, &value);
        EXPECT_EQ(statusCode(), -3);
        EXPECT_STREQ(statusLocation(), "SOURCE::viewValue( Otype , char ** )");
        // Otherwise the next kind would be judged by the status this one left.
        clearError();
    }
}

TEST_F(ColorSpreadTest, RunsTakeTheRampOnlyOncePrepared) {
    auto s = redToBlueLine();
    COLOUR_RUN early(3, 0, 0);
    // Called on purpose before prepare: the status is set and the run keeps its twelve bytes.
    s->loadPixelData(&early.list);
    EXPECT_EQ(statusCode(), -14802);
    EXPECT_STREQ(statusLocation(), "SPREAD::applySpreadOn( PIX_VEC_LIST *pix_vec_list_ptr)");
    clearError();
    EXPECT_EQ(early.pixels, std::vector<std::uint8_t>({255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9}));
    s->prepare();
    ASSERT_NO_FAILURE();
    // x = 0 lies on the start line (index 255, red), x = 100 on the end line
    // (index 0, blue), x = 50 between.
    COLOUR_RUN run(101, 0, 0);
    s->loadPixelData(&run.list);
    ASSERT_NO_FAILURE();
    auto* line = dynamic_cast<LINE_SPREAD*>(s->viewSpread());
    ASSERT_NE(line, nullptr);
    // Computes the coefficients for one position, takes the index and looks up its entry. The
    // entry begins with its colour bytes, whereas in a pixel they follow the first byte, hence p +
    // 1 against entry.
    for (int x : {0, 50, 100}) {
        line->_computeCoeffsFor(x, 0);
        const std::uint8_t* entry = line->viewRampEntry(line->viewRampIndex());
        const std::uint8_t* p = &run.pixels[static_cast<std::size_t>(x) * 4];
        EXPECT_EQ(std::vector<int>(p + 1, p + 4), std::vector<int>(entry, entry + 3)) << "x " << x;
    }
    // Byte 1 of the first pixel is its red, and byte 3 of pixel 100 is its blue.
    EXPECT_EQ(run.pixels[1], 255);
    EXPECT_EQ(run.pixels[100 * 4 + 3], 255);
    s->releaseSpread();
}

// The row walks give every pixel of a run the colour of its own index, for
// the line (diagonal and level), the circle and another shape, at steps 1
// and 3, on rows through and beside the shapes.
TEST_F(ColorSpreadTest, RowWalksGiveEveryPixelItsOwnIndex) {
    RGB_COLOR red, blue;
    red.setRGB(1, 0, 0);
    // Red falls while green and blue rise, so the three channels change along the ramp and a wrong
    // index is more likely to show.
    blue.setRGB(0, 0.5f, 1);
    std::unique_ptr<CIRCLE> circle = std::make_unique<CIRCLE>();
    // Reaches from 25 to 95 in x and from 5 to 75 in y. Of the rows below, -4 and 0 pass above it,
    // 75 touches its lowest point and 90 passes beneath.
    circle->setCenterRadius(LONG_POINT(60, 40), 35);
    std::unique_ptr<RECTANGLE> rect(RECTANGLE::create(LONG_POINT(10, 5), LONG_POINT(90, 70)));
    struct KIND {
        const char* what;
        std::function<COLOR_SPREAD*()> make;
    } kinds[] = {
        {"diagonal line", [&] {
             auto* s = new COLOR_LINE_SPREAD;
             s->setBaseline(FLOAT_POINT(5, 3), FLOAT_POINT(97, 61));
             return s;
         }},
        {"level line", [&] {
             auto* s = new COLOR_LINE_SPREAD;
             s->setBaseline(FLOAT_POINT(20, 30), FLOAT_POINT(80, 30));
             return s;
         }},
        {"circle", [&] {
             auto* s = new COLOR_SHAPE_SPREAD;
             s->setShape(circle.get(), FALSE);
             return s;
         }},
        {"rectangle", [&] {
             auto* s = new COLOR_SHAPE_SPREAD;
             s->setShape(rect.get(), FALSE);
             return s;
         }},
    };
    for (const KIND& k : kinds) {
        std::unique_ptr<COLOR_SPREAD> s(k.make());
        s->setColor(&red, &blue);
        // Comes after the geometry and the colours are set, since the runs are coloured from what
        // is prepared here.
        s->prepare();
        ASSERT_NO_FAILURE() << k.what;
        for (int step : {1, 3})
            for (int y : {-4, 0, 7, 40, 41, 75, 90}) {
                COLOUR_RUN run(60, -10, y);
                // Pixel i then stands for x = -10 + i x step. The 60 pixels reach x = 49 at step 1
                // and x = 167 at step 3, so just the wider step crosses the shapes completely.
                run.list.setScale(step);
                s->loadPixelData(&run.list);
                ASSERT_NO_FAILURE();
                for (int i = 0; i < 60; ++i) {
                    // Works the index out afresh for this position, while the run was coloured by
                    // walking along the row. An error that builds up during the walk therefore
                    // shows at the first pixel where the two part.
                    s->viewSpread()->_computeCoeffsFor(-10 + i * step, y);
                    const std::uint8_t* e = s->viewSpread()->viewRampEntry(s->viewSpread()->viewRampIndex());
                    const std::uint8_t* p = &run.pixels[std::size_t(i) * 4];
                    ASSERT_EQ(std::vector<int>(p + 1, p + 4), std::vector<int>(e, e + 3))
                        << k.what << " step " << step << " at (" << -10 + i * step << ", " << y << ")";
                }
            }
        // Ends what prepare began before the spread is destroyed and the next kind is made.
        s->releaseSpread();
    }
}

TEST_F(ColorSpreadTest, ADuplicateOwnsItsOwnSpreadAndLine) {
    auto s = redToBlueLine();
    SOURCE* copy = nullptr;
    s->duplicate(&copy);
    ASSERT_NO_FAILURE();
    std::unique_ptr<SOURCE> owned(copy);
    auto* dup = dynamic_cast<COLOR_LINE_SPREAD*>(copy);
    ASSERT_NE(dup, nullptr);
    auto* mine = dynamic_cast<LINE_SPREAD*>(s->viewSpread());
    auto* theirs = dynamic_cast<LINE_SPREAD*>(dup->viewSpread());
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    // Two keys, the start and end colours, with three channels each.
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(theirs->viewKey(k, c), mine->viewKey(k, c));
    EXPECT_EQ(theirs->hasBaseline(), mine->hasBaseline());
    EXPECT_EQ(theirs->viewLength(), mine->viewLength());
    ASSERT_NE(theirs->viewLine(), nullptr);
    EXPECT_NE(static_cast<void*>(theirs->viewLine()), static_cast<void*>(mine->viewLine()));
    // The lines are different objects, so their stored bytes are compared instead of their
    // addresses.
    EXPECT_EQ(storedBody(theirs->viewLine()), storedBody(mine->viewLine()));
    // The base keeps SOURCE's refusal; the copy stays untouched.
    SOURCE* untouched = nullptr;
    // The qualified name skips the override and reaches the base version, which refuses and leaves
    // the result pointer null.
    s->COLOR_SPREAD::SOURCE::duplicate(&untouched);
    EXPECT_EQ(statusCode(), -3);
    clearError();
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(ColorSpreadTest, EveryKindKeepsItsSpreadThroughAFile) {
    auto point = std::make_unique<COLOR_POINT_SPREAD>();
    auto line = redToBlueLine();
    auto shape = std::make_unique<COLOR_SHAPE_SPREAD>();
    std::unique_ptr<RECTANGLE> outer(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(40, 30)));
    RGB_COLOR white, black;
    white.setRGB(1, 1, 1);
    shape->setColor(&white, &black);
    shape->setShape(outer.get(), FALSE);
    ASSERT_NO_FAILURE();
    // The keys are three floats each from offset 8: the red of the first is at 8 and the blue of
    // the second at 28. The float at 60 is the length of the baseline from (0, 0) to (100, 0).
    const std::vector<std::uint8_t> line_body =
        StoredBytes(64).i16(0, 100).i16(2, 3).i16(4, 2).f32(8, 1.0f).f32(28, 1.0f).byte(56, 1)
            .f32(60, 100.0f).bytes();
    EXPECT_EQ(storedBody(line->viewSpread()), line_body);
    // The expected bodies are taken now because the sources are released to the writer below,
    // after which these pointers are null.
    const std::vector<std::uint8_t> point_spread = storedBody(point->viewSpread());
    const std::vector<std::uint8_t> shape_spread = storedBody(shape->viewSpread());
    const std::vector<std::uint8_t> line_shape =
        storedBody(dynamic_cast<LINE_SPREAD*>(line->viewSpread())->viewLine());
    const std::vector<std::int32_t> ids = writeObjects("colour spreads.pof", {point.release(), line.release(), shape.release()});
    ASSERT_NO_FAILURE();
    PERS_OBJECT_FILE* file = reopen();
    const Otype kinds[3] = {35, 36, 37};
    const Otype spread_kinds[3] = {32, 33, 34};
    const std::vector<std::uint8_t>* bodies[3] = {&point_spread, &line_body, &shape_spread};
    for (int i = 0; i < 3; ++i) {
        PERS_OBJECT* object = nullptr;
        file->viewObject(ids[static_cast<std::size_t>(i)], &object);
        ASSERT_NO_FAILURE();
        auto* loaded = dynamic_cast<COLOR_SPREAD*>(object);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->viewClassId(), kinds[i]);
        EXPECT_EQ(loaded->viewBodyLength(), 0u) << "the base word only";
        EXPECT_EQ(loaded->viewLinkSlotCount(), 1) << "link 1, the spread";
        ASSERT_NE(loaded->viewSpread(), nullptr);
        EXPECT_EQ(loaded->viewSpread()->viewClassId(), spread_kinds[i]);
        // The source has no fields of its own in the file, so colours and geometry can come back
        // only through the linked spread.
        EXPECT_EQ(storedBody(loaded->viewSpread()), *bodies[i]) << kinds[i];
    }
    // Fetches the line source once more by its id and goes through its spread to the line, the
    // last link of the chain.
    auto* loaded_line = dynamic_cast<LINE_SPREAD*>(dynamic_cast<COLOR_SPREAD*>([&] {
                                                        PERS_OBJECT* o = nullptr;
                                                        file->viewObject(ids[1], &o);
                                                        return o;
                                                    }())->viewSpread());
    ASSERT_NE(loaded_line->viewLine(), nullptr);
    EXPECT_EQ(storedBody(loaded_line->viewLine()), line_shape);
    ASSERT_NO_FAILURE();
}

}  // namespace
