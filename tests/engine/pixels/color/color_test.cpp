// Colour values: the cached value pixel, the quantising rules (the low eight
// bits, nothing clamped), conversions between models through one 8-bit pixel,
// loading pixel-vector lists, equality, copies, and the stored body (floats,
// little-endian) read back through the class-id factory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_access.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/engine_test.h"
#include "support/memory_object_file.h"

namespace {

using u8 = std::uint8_t;

std::vector<u8> valueOf(COLOR& c, Otype type, int n) {
    std::uint8_t* value = nullptr;
    c.viewValue(type, &value);
    return std::vector<u8>(value, value + n);
}

class ColorTest : public EngineTest {};

TEST_F(ColorTest, NewColoursAndTheirValues) {
    RGB_COLOR rgb;
    EXPECT_EQ(rgb.viewClassId(), 159);
    EXPECT_EQ(rgb.viewModel(), RGBA8);
    EXPECT_EQ(rgb.viewValueType(), RGBA8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb.viewComponent(i), 0.0f);
    EXPECT_EQ(std::vector<u8>(rgb.viewValueBytes(), rgb.viewValueBytes() + 5), (std::vector<u8>{255, 0, 0, 0, 255}));
    EXPECT_EQ(rgb.sourceType(), SOURCE_TYPE_COLOR);
    EXPECT_TRUE(rgb.isColor());
    EXPECT_TRUE(rgb.viewUseAlpha());

    CMYK_COLOR cmyk;  // no ink: paper, which the correction cube gives as 254
    EXPECT_EQ(cmyk.viewClassId(), 160);
    EXPECT_EQ(valueOf(cmyk, RGBA8, 4), (std::vector<u8>{255, 254, 254, 254}));
    GRAY_COLOR grey;
    EXPECT_EQ(grey.viewClassId(), 252);
    EXPECT_EQ(valueOf(grey, GRAYA8, 2), (std::vector<u8>{255, 0}));
    EXPECT_NO_FAILURE();
}

// Components outside 0..1 keep the low eight bits; the floats stay as set.
TEST_F(ColorTest, QuantisingKeepsTheLowEightBits) {
    struct CASE {
        float x;
        u8 rounded, truncated;
    };
    const CASE cases[] = {{0.5f, 128, 127}, {1.0f, 255, 255}, {0.0f, 0, 0},
                          {1.01f, 2, 1},    {-0.01f, 254, 254}, {0.999f, 255, 254}};
    for (const CASE& c : cases) {
        RGB_COLOR rgb;
        rgb.setRGB(c.x, c.x, c.x);
        EXPECT_EQ(valueOf(rgb, RGBA8, 4), (std::vector<u8>{255, c.rounded, c.rounded, c.rounded})) << c.x;
        float r = 0, g = 0, b = 0;
        rgb.getRGB(&r, &g, &b);
        EXPECT_EQ(std::memcmp(&r, &c.x, sizeof r), 0) << "the stored float is untouched";

        GRAY_COLOR grey;
        grey.setGray(c.x);
        EXPECT_EQ(valueOf(grey, GRAYA8, 2), (std::vector<u8>{255, c.truncated})) << c.x;
    }
    EXPECT_NO_FAILURE();
}

TEST_F(ColorTest, ConversionsGoThroughOneEightBitPixel) {
    // White set on a CMYK colour takes all four inks, black included.
    CMYK_COLOR cmyk;
    cmyk.setCMYK(0.2f, 0.2f, 0.2f, 0.9f);
    cmyk.setRGB(1.0f, 1.0f, 1.0f);
    float c = 1, m = 1, y = 1, k = 1;
    cmyk.getCMYK(&c, &m, &y, &k);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(k, 0.0f);

    // CMYK set on an RGB colour and read back: multiples of 1/255.
    RGB_COLOR rgb;
    rgb.setCMYK(0.3f, 0.6f, 0.1f, 0.2f);
    rgb.getCMYK(&c, &m, &y, &k);
    for (float v : {c, m, y, k}) {
        const long byte = std::lround(v * 255.0);
        EXPECT_EQ(v, colorFloatOf(static_cast<u8>(byte))) << v;
    }

    // HSV: pure red, and a grey colour (hue and saturation 0).
    rgb.setRGB(1.0f, 0.0f, 0.0f);
    int hue = -1;
    float s = -1, v = -1;
    rgb.getHSV(&hue, &s, &v);
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(v, 1.0f);
    GRAY_COLOR grey;
    grey.setGray(0.4f);
    grey.getHSV(&hue, &s, &v);
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, colorFloatOf(102));

    // Grey read as RGB is (g, g, g) of the truncated grey; as CMYK the
    // engine's conversion of that grey; set on an RGB colour the same way.
    float r = 0, g = 0, b = 0;
    grey.getRGB(&r, &g, &b);
    EXPECT_EQ(r, colorFloatOf(102));
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
    grey.getCMYK(&c, &m, &y, &k);
    u8 ink[5] = {};
    const u8 pixel[2] = {255, 102};
    grayToCmyka(pixel, ink);
    EXPECT_EQ(c, colorFloatOf(ink[1]));
    EXPECT_EQ(k, colorFloatOf(ink[4]));
    rgb.setGray(0.4f);
    rgb.getRGB(&r, &g, &b);
    EXPECT_EQ(r, colorFloatOf(102));
    EXPECT_EQ(b, r);

    // HSV set on a grey colour lands on the grey of that HSV pixel.
    grey.setHSV(0, 0.0f, 0.5f);
    float level = 0;
    grey.getGray(&level);
    const u8 hsv_grey[4] = {255, 128, 128, 128};
    u8 luminance = 0;
    rgbaToGray(hsv_grey, &luminance);
    EXPECT_EQ(level, colorFloatOf(luminance));
    EXPECT_NO_FAILURE();
}

TEST_F(ColorTest, ViewValueConvertsIntoTheAskedType) {
    RGB_COLOR rgb;
    rgb.setRGB(1.0f, 1.0f, 1.0f);
    std::uint8_t* first = nullptr;
    rgb.viewValue(GRAYA8, &first);
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ(first[1], 255);
    std::uint8_t* second = nullptr;
    rgb.viewValue(GRAYA8, &second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(rgb.viewValueType(), GRAYA8);

    testing::internal::CaptureStdout();
    rgb.viewValue(GRAY8, &second);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("not yet implemented"), std::string::npos) << printed;
    EXPECT_EQ(second[0], 0xFF);

    // Types without a kernel cell keep the five 0xFF bytes.
    rgb.viewValue(HSVA8, &second);
    EXPECT_EQ(std::vector<u8>(second, second + 5), std::vector<u8>(5, 0xFF));
    EXPECT_NO_FAILURE();
}

TEST_F(ColorTest, LoadPixelDataFillsEveryVector) {
    RGB_COLOR rgb;
    rgb.setRGB(0.8f, 0.4f, 0.2f);
    PIX_VEC_LIST list(8, RGBA8);
    PIX_ROW* row = nullptr;
    PIXEL* pixel = nullptr;
    Boolean full = FALSE;
    list.addPixRow(0, 0, 3, &row, full);
    list.addPixel(7, 7, &pixel, full);
    u8* bucket = list.viewBucket();

    // An RGB colour poured into opaque RGBA8 pixels reads back as its bytes.
    list.initAlpha(255);
    rgb.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::vector<u8>(bucket + 4 * i, bucket + 4 * i + 4), (std::vector<u8>{255, 204, 102, 51})) << i;
    }
    float r = 0, g = 0, b = 0;
    std::int32_t values[3] = {};
    row->viewPixelAs(1, RGBA8, values);
    EXPECT_EQ(values[0], 204);

    // useAlpha: weighted by each pixel's alpha (0 gives 0); without it the
    // colour goes in and the alpha stays.
    list.initAlpha(0);
    rgb.loadPixelData(&list);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bucket[i], 0) << i;
    rgb.setUseAlpha(FALSE);
    rgb.loadPixelData(&list);
    EXPECT_EQ(std::vector<u8>(bucket, bucket + 4), (std::vector<u8>{0, 204, 102, 51}));

    // The list's own type decides the value's type.
    GRAY_COLOR grey;
    grey.setGray(0.5f);
    PIX_VEC_LIST greys(2, GRAYA8);
    greys.addPixRow(0, 0, 2, &row, full);
    greys.initAlpha(255);
    grey.loadPixelData(&greys);
    EXPECT_EQ(std::vector<u8>(greys.viewBucket(), greys.viewBucket() + 4), (std::vector<u8>{255, 127, 255, 127}));
    grey.getRGB(&r, &g, &b);
    EXPECT_NO_FAILURE();
}

TEST_F(ColorTest, EqualityCopiesAndDuplicates) {
    RGB_COLOR a, b;
    a.setRGB(0.0f, 0.5f, 0.5f);
    b.setRGB(-0.0f, 0.5f, 0.5f);
    EXPECT_FALSE(a.isEqual(&b)) << "RGB components compare byte for byte";
    b.setRGB(0.0f, 0.5f, 0.5f);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(nullptr));
    GRAY_COLOR g0, g1;
    g1.setGray(-0.0f);
    EXPECT_TRUE(g0.isEqual(&g1)) << "grey compares as a number";
    GRAY_COLOR black;
    RGB_COLOR rgb_black;
    EXPECT_FALSE(black.isEqual(&rgb_black)) << "models differ";
    EXPECT_FALSE(rgb_black.isEqual(&black));

    // A copy into the same class is exact; into another class it converts.
    RGB_COLOR exact;
    a.copyTo(&exact);
    EXPECT_TRUE(exact.isEqual(&a));
    CMYK_COLOR converted;
    a.copyTo(&converted);
    float r = 0, g = 0, bl = 0;
    converted.getRGB(&r, &g, &bl);
    EXPECT_EQ(converted.viewModel(), CMYKA8);

    a.setUseAlpha(FALSE);
    COLOR* copy = nullptr;
    a.duplicate(&copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->viewClassId(), 159);
    EXPECT_TRUE(copy->isEqual(&a));
    EXPECT_TRUE(copy->viewUseAlpha()) << "flags are not copied";
    EXPECT_EQ(copy->viewId(), -1);
    delete copy;
    SOURCE* as_source = nullptr;
    g1.duplicate(&as_source);
    ASSERT_NE(as_source, nullptr);
    EXPECT_EQ(as_source->viewClassId(), 252);
    delete as_source;
    EXPECT_NO_FAILURE();
}

TEST_F(ColorTest, PackedRgbValueHasRedInTheLowByte) {
    struct CASE {
        float r, g, b;
        std::uint32_t packed;
    };
    const CASE cases[] = {{1.0f, 0.0f, 0.0f, 255u},
                          {0.0f, 1.0f, 0.0f, 255u << 8},
                          {0.5f, 0.25f, 1.0f, 127u | 63u << 8 | 255u << 16}};
    for (const CASE& c : cases) {
        RGB_COLOR rgb;
        rgb.setRGB(c.r, c.g, c.b);
        EXPECT_EQ(rgb.viewRGBValue(), c.packed);
    }
}

// The abstract operations of the bases report -3 with their locations.
TEST_F(ColorTest, AbstractOperationsOfTheBases) {
    SOURCE source(ImplConstr::detached(SOURCE::CLASS_ID, 4, 4));
    EXPECT_EQ(source.sourceType(), 0);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "SOURCE::sourceType( )");
    EXPECT_FALSE(source.isColor());
    source.loadPixelData(nullptr);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);

    COLOR colour(ImplConstr::detached(COLOR::CLASS_ID, 4, 4));
    COLOR* out = nullptr;
    colour.duplicate(&out);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_STREQ(statusLocation(), "COLOR::duplicate( COLOR **color_ptr_ptr )");
    EXPECT_EQ(out, nullptr);
    RGB_COLOR other;
    colour.setColor(&other);
    EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    EXPECT_TRUE(colour.isEqual(&other));
    EXPECT_FALSE(colour.interpolateObjects(nullptr, nullptr, 0.5f));
}

// The components are the stored body: little-endian floats after the
// leading word; a colour read back through the factory has the same value.
TEST_F(ColorTest, StoredAsFloatsAndReadBackThroughTheFactory) {
    registerColorClasses();
    MEMORY_OBJECT_FILE file;
    auto* cmyk = new CMYK_COLOR();
    cmyk->setCMYK(0.25f, 0.5f, 0.75f, 1.0f);
    file.addObject(cmyk);
    file.flushObjects();
    ASSERT_NO_FAILURE();
    const std::int32_t id = cmyk->viewId();
    const std::vector<u8>& body = file.entities.at(id).body;
    ASSERT_EQ(body.size(), 16u);
    const float want[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &want[i], 4);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(body[4 * i + j], (bits >> (8 * j)) & 0xFF) << i << " " << j;
    }
    const std::vector<u8> before = valueOf(*cmyk, RGBA8, 4);
    file.unloadObjects();

    PERS_OBJECT* object = nullptr;
    file.viewObject(id, &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<CMYK_COLOR*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(valueOf(*loaded, RGBA8, 4), before);
    EXPECT_EQ(loaded->viewComponent(3), 1.0f);
}

}  // namespace
