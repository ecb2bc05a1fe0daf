// VL_UTILITIES: unit conversions against the inch pivot, the resolution
// guard, file kinds by name, float boxes to window rectangles and back,
// modifier keys and picture size estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/foundation/core/file_kinds.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/key_state.h"

namespace {

using U = VL_UTILITIES;

TEST(VlUtilitiesUnits, WorkedConversions) {
    EXPECT_FLOAT_EQ(U::convertUnits(U::UNIT_INCHES, U::UNIT_CM, 72.0f, 1.0f), 2.54f);
    EXPECT_FLOAT_EQ(U::convertUnits(U::UNIT_PIXELS, U::UNIT_INCHES, 72.0f, 144.0f), 2.0f);
    EXPECT_FLOAT_EQ(U::convertUnits(U::UNIT_INCHES, U::UNIT_PICAS, 72.0f, 1.0f), 6.0f);
}

// Every pair of units at two resolutions against a reference typed again
// (through inches); the table's rounded factors hold to float precision.
TEST(VlUtilitiesUnits, EveryPairMatchesTheInchPivot) {
    // Inches per unit at resolution r (points count like device units; a
    // pica is twelve of them, so twelve device units).
    auto inchesPer = [](int unit, double r) {
        switch (unit) {
        case 0: case 4: return 1.0 / r;
        case 1: return 1.0;
        case 2: return 1.0 / 2.54;
        case 3: return 1.0 / 25.4;
        default: return 12.0 / r;
        }
    };
    for (const float r : {72.0f, 300.0f}) {
        for (std::int16_t from = 0; from <= 5; ++from) {
            for (std::int16_t to = 0; to <= 5; ++to) {
                const double x = 37.5;
                double expected = x * inchesPer(from, r) / inchesPer(to, r);
                // Same-scale pairs and points <-> pixels pass the value through.
                if (from == to || (from % 4 == 0 && to % 4 == 0)) expected = x;
                // Pixels and points to picas count twelve device units a pica.
                if ((from == 0 || from == 4) && to == 5) expected = x / 12.0;
                if (from == 5 && (to == 0 || to == 4)) expected = x * 12.0;
                const float got = U::convertUnits(from, to, r, static_cast<float>(x));
                EXPECT_NEAR(got, expected, std::abs(expected) * 2e-6) << from << " -> " << to << " at " << r;
            }
        }
    }
}

TEST(VlUtilitiesUnits, BadResolutionOrUnitGivesZero) {
    for (std::int16_t from = 0; from <= 5; ++from) {
        EXPECT_EQ(U::convertUnits(from, 1, 0.5f, 10.0f), 0.0f) << from;
        EXPECT_EQ(U::convertUnits(from, 2, 0.0f, 10.0f), 0.0f) << from;
    }
    EXPECT_EQ(U::convertUnits(6, 1, 72.0f, 10.0f), 0.0f);
    EXPECT_EQ(U::convertUnits(-1, 1, 72.0f, 10.0f), 0.0f);
    // An unknown target unit passes the value through.
    EXPECT_EQ(U::convertUnits(1, 9, 72.0f, 10.0f), 10.0f);
    // Exactly 1 is a resolution.
    EXPECT_FLOAT_EQ(U::convertUnits(1, 0, 1.0f, 3.0f), 3.0f);
}

TEST(VlUtilitiesUnits, AllUnitsFillsSixEntriesOnlyForCountSix) {
    float a[6], b[6];
    U::convertToAllUnits(72.0f, 144.0f, 36.0f, a, b, 6);
    const float expect_a[6] = {144.0f, 2.0f, 5.08f, 50.8f, 144.0f, 12.0f};
    const float expect_b[6] = {36.0f, 0.5f, 1.27f, 12.7f, 36.0f, 3.0f};
    for (int u = 0; u < 6; ++u) {
        EXPECT_FLOAT_EQ(a[u], expect_a[u]) << u;
        EXPECT_FLOAT_EQ(b[u], expect_b[u]) << u;
    }
    float c[6] = {-1, -1, -1, -1, -1, -1};
    U::convertToAllUnits(72.0f, 144.0f, 36.0f, c, c, 5);
    for (float v : c) EXPECT_EQ(v, -1.0f);
}

TEST(VlUtilitiesUnits, ClampFloatSaysWhetherItMoved) {
    float v = 5.0f;
    EXPECT_FALSE(U::clampFloat(0.0f, 10.0f, &v));
    EXPECT_EQ(v, 5.0f);
    EXPECT_TRUE(U::clampFloat(6.0f, 10.0f, &v));
    EXPECT_EQ(v, 6.0f);
    EXPECT_TRUE(U::clampFloat(0.0f, 2.0f, &v));
    EXPECT_EQ(v, 2.0f);
    EXPECT_FALSE(U::clampFloat(2.0f, 2.0f, &v));
}

TEST(VlUtilitiesKinds, FileTypeFromExtension) {
    const struct {
        const char* name;
        std::int16_t kind;
    } cases[] = {
        {"photo.jpg", 14}, {"PHOTO.JPG", 14}, {"scene.vtl", 1}, {"a.b", 0},   {"clip.mpeg", 25},
        {"movie.qt", 26},  {"MOVIEQT", 26},   {"film.mpe", 24}, {"x.jpeg", 0}, {"a.tiff", 0},
        {"b.tif", 2},      {"c.png", 19},     {"d.opl", 18},    {"e.sun", 13}, {"abcd", 0},
        {"", 0},           {".mov", 23},
    };
    for (const auto& c : cases) EXPECT_EQ(U::fileTypeFromExtension(c.name), c.kind) << c.name;
    EXPECT_EQ(U::fileTypeFromExtension(nullptr), 0);
    // Every non-empty entry of the table names its own kind.
    for (std::int16_t k = 1; k < FILE_KIND_COUNT; ++k) {
        if (FILE_KIND_EXTENSIONS[k][0] == '\0') continue;
        const std::string name = std::string("name") + FILE_KIND_EXTENSIONS[k];
        EXPECT_EQ(U::fileTypeFromExtension(name.c_str()), k) << name;
    }
}

TEST(VlUtilitiesBoxes, FloatBoxToRectAndBack) {
    WINDOW_RECT rect;
    U::floatBBoxToRect(FLOAT_BBOX(2.7f, 1.2f, 10.9f, 5.5f), &rect);
    EXPECT_EQ(rect, (WINDOW_RECT{1, 2, 10, 4}));
    // Truncation toward zero on negative coordinates.
    U::floatBBoxToRect(FLOAT_BBOX(-2.5f, -3.7f, 4.0f, 1.0f), &rect);
    EXPECT_EQ(rect, (WINDOW_RECT{-3, -2, 4, 1}));
    // An empty box has no size.
    U::floatBBoxToRect(FLOAT_BBOX(), &rect);
    EXPECT_EQ(rect, (WINDOW_RECT{0, 0, 0, 0}));
    // Beyond the 32-bit range: held at its ends.
    U::floatBBoxToRect(FLOAT_BBOX(0.0f, -1e12f, 1e12f, std::numeric_limits<float>::quiet_NaN()), &rect);
    EXPECT_EQ(rect.left, INT32_MIN);
    EXPECT_EQ(rect.right, INT32_MAX);

    FLOAT_BBOX box;
    U::rectToFloatBBox(WINDOW_RECT{3, 4, 13, 24}, &box);
    EXPECT_EQ(box, FLOAT_BBOX(4.0f, 3.0f, 12.0f, 23.0f));
    // Not inverse: a rectangle 10 wide comes back 9 wide.
    U::floatBBoxToRect(box, &rect);
    EXPECT_EQ(rect, (WINDOW_RECT{3, 4, 12, 23}));
}

TEST(VlUtilitiesKeys, ModifiersFollowTheInstalledKeyState) {
    struct Held : platform::KeyState {
        bool control = false, shift = false, alt = false;
        bool isControlDown() const override { return control; }
        bool isShiftDown() const override { return shift; }
        bool isAltDown() const override { return alt; }
    } held;
    EXPECT_FALSE(U::isControlDown());
    platform::setKeyState(&held);
    held.shift = true;
    EXPECT_TRUE(U::isShiftDown());
    EXPECT_FALSE(U::isControlDown());
    EXPECT_FALSE(U::isAltDown());
    held.control = held.alt = true;
    EXPECT_TRUE(U::isControlDown());
    EXPECT_TRUE(U::isAltDown());
    platform::setKeyState(nullptr);
    EXPECT_FALSE(U::isShiftDown());
}

TEST(VlUtilitiesSizes, EstimatesAsTable) {
    const struct {
        std::int32_t w, h;
        std::int16_t type;
        Boolean doubled;
        float kb;
    } cases[] = {
        {100, 100, 1, FALSE, 288.421875f},  // (30000 + 1024 + 80000) / 1024 + 180
        {300, 200, 1, TRUE, 585.90625f},    // k 3, thumbnail 100 x 67
        {128, 128, 2, FALSE, 180.0f + (1024.0f + 2 * 128 * 128) / 1024.0f},  // one byte: no data
        {129, 1, 12, FALSE, 180.0f + (129 * 4 + 1024 + 2 * 65 * 1 * 5) / 1024.0f},  // k 2, thumbnail 65 x 1
        {0, 0, 1, FALSE, 181.0f},           // empty: only the header
        {-5, 10, 1, FALSE, 181.0f},         // negative counts as 0
        {10, 10, 99, FALSE, 180.0f + (1024.0f - 100.0f) / 1024.0f},  // unknown type: 0 bytes
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(U::estimatePictureSizeKB(c.w, c.h, c.type, c.doubled), c.kb) << c.w << " x " << c.h;
    }
}

}  // namespace
