// What a plug-in calls back into: memory handles (one address, resizing
// keeps the bytes and zero-fills, the null-handle codes), the resource
// and property procedures, colour services between the spaces (converting
// and picking through a picker service), the special colours, the abort
// request and displayPixels of RGB, CMYK and grey maps, interleaved and
// planar, against the pixels typed again here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_convert.h"
#include "engine/pixels/color/pix_types.h"
#include "support/session_test.h"

namespace {

// A session whose plain message boxes are written down.
class CallbackTest : public SessionPoolTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, since the next statement already works on session_.
        SessionPoolTest::SetUp();
        // The lambda holds a bare pointer to the fixture and appends to shown_, so the display
        // must not be called once the fixture is gone.
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
    }
    // The texts shown since the last call.
    std::vector<std::string> takeShown() { return std::exchange(shown_, {}); }
    // Emptied by takeShown, so a second call in one test reports just what was shown in between.
    // Tests that expect silence end by checking that it is empty.
    std::vector<std::string> shown_;
};

// Runs through the life of one handle first, then the failing calls. The error code is read
// straight after the call it belongs to, because a later call can replace it.
TEST_F(CallbackTest, HandlesKeepTheirDataWhereItIsUntilResized) {
    PlugInHandleProcs* procs = viewPlugInHandleProcs();
    ASSERT_EQ(procs->handleProcsVersion, 1);
    ASSERT_EQ(procs->numHandleProcs, 7);
    PlugInHandle h = procs->newProc(6);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(viewPlugInMemError(), 0);
    char* data = procs->lockProc(h, 1);
    ASSERT_NE(data, nullptr);
    // A handle is the address of a master block whose first word points at the data, so *h and the
    // locked pointer must agree. Plug-ins may follow the handle themselves instead of using the
    // pointer from lockProc.
    EXPECT_EQ(*h, data) << "the master block's first word is the data";
    EXPECT_EQ(std::vector<char>(data, data + 6), std::vector<char>(6, 0)) << "zero-filled";
    // The cast views the same address as the whole master block. The signature is what tells a
    // real handle from other memory, which the stranger at the end of the test relies on.
    EXPECT_EQ(reinterpret_cast<PlugInMasterBlock*>(h)->signature, PLUG_IN_FOURCC('V', 'R', 'Z', 'K'));
    std::memcpy(data, "abcdef", 6);
    procs->unlockProc(h);
    EXPECT_EQ(procs->lockProc(h, 0), data) << "locking and unlocking never move the data";
    EXPECT_EQ(procs->lockProc(h, 1), data);
    EXPECT_EQ(procs->getSizeProc(h), 6);

    // Growing keeps the bytes and zero-fills the new ones; shrinking keeps
    // the first ones.
    EXPECT_EQ(procs->setSizeProc(h, 10), 0);
    EXPECT_EQ(procs->getSizeProc(h), 10);
    // Locks again instead of using data, because a resize is allowed to move the bytes. The older
    // pointer is not read after this point.
    const char* grown = procs->lockProc(h, 0);
    // Both strings are given the length 10, since the four zero bytes would otherwise end them
    // after "abcdef". Six kept letters and four zeros make up the new size.
    EXPECT_EQ(std::string(grown, 10), std::string("abcdef\0\0\0\0", 10));
    EXPECT_EQ(procs->setSizeProc(h, 3), 0);
    EXPECT_EQ(std::string(procs->lockProc(h, 0), 3), "abc");
    EXPECT_EQ(procs->setSizeProc(h, 0), PLUG_IN_MEM_FULL_ERR) << "a size of 0 fails, the data kept";
    EXPECT_EQ(std::string(procs->lockProc(h, 0), 3), "abc");
    procs->disposeProc(h);
    EXPECT_EQ(viewPlugInMemError(), 0);

    struct Case {
        const char* what;
        std::int16_t want;
    };
    // Zero and negative sizes take the same way out: a null handle, with the memory-full code left
    // for viewPlugInMemError.
    EXPECT_EQ(procs->newProc(0), nullptr);
    EXPECT_EQ(viewPlugInMemError(), PLUG_IN_MEM_FULL_ERR);
    EXPECT_EQ(procs->newProc(-4), nullptr);
    EXPECT_EQ(viewPlugInMemError(), PLUG_IN_MEM_FULL_ERR);
    EXPECT_EQ(procs->getSizeProc(nullptr), 0);
    EXPECT_EQ(viewPlugInMemError(), PLUG_IN_NIL_HANDLE_ERR);
    procs->disposeProc(nullptr);
    EXPECT_EQ(viewPlugInMemError(), PLUG_IN_NIL_HANDLE_ERR);
    // Resizing a null handle has a code of its own, different from the one getSizeProc and
    // disposeProc leave, and it is both returned and kept as the last error.
    EXPECT_EQ(procs->setSizeProc(nullptr, 8), PLUG_IN_NIL_SIZE_HANDLE_ERR);
    EXPECT_EQ(viewPlugInMemError(), PLUG_IN_NIL_SIZE_HANDLE_ERR);
    EXPECT_EQ(procs->lockProc(nullptr, 0), nullptr);
    // A block that is no handle of ours counts as none.
    PlugInMasterBlock stranger{nullptr, 0, 0, 4};
    // The block on the stack has the right shape but was not given the VRZK signature, so it gets
    // the answer of a null handle: size 0 and the nil-handle code.
    EXPECT_EQ(procs->getSizeProc(reinterpret_cast<PlugInHandle>(&stranger)), 0);
    EXPECT_EQ(viewPlugInMemError(), PLUG_IN_NIL_HANDLE_ERR);
}

// Covers two procedure tables. Buffers do real work on allocated memory, while the resource
// procedures accept calls and answer as if the list were empty.
TEST_F(CallbackTest, BuffersAreHandlesAndResourcesAreNeverStored) {
    PlugInBufferProcs* buffers = viewPlugInBufferProcs();
    EXPECT_EQ(buffers->bufferProcsVersion, 2);
    EXPECT_EQ(buffers->numBufferProcs, 5);
    PlugInBufferID buffer = nullptr;
    EXPECT_EQ(buffers->allocateProc(16, &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    char* bytes = buffers->lockProc(buffer, 0);
    ASSERT_NE(bytes, nullptr);
    // Writes index 15, the last byte of the 16 asked for, so the whole length has to be usable.
    bytes[15] = 7;
    EXPECT_EQ(buffers->lockProc(buffer, 1), bytes);
    EXPECT_EQ(buffers->spaceProc(), 0);
    buffers->freeProc(buffer);
    // buffer still holds the freed ID here. The failing allocation must overwrite it with null, or
    // a plug-in that ignores the result would go on with a dead buffer.
    EXPECT_EQ(buffers->allocateProc(0, &buffer), PLUG_IN_MEM_FULL_ERR);
    EXPECT_EQ(buffer, nullptr);

    PlugInResourceProcs* resources = viewPlugInResourceProcs();
    EXPECT_EQ(resources->resourceProcsVersion, 3);
    EXPECT_EQ(resources->numResourceProcs, 4);
    PlugInHandle h = newPlugInHandle(4);
    // Adding answers 0 although nothing is kept, and the handle stays with the caller, which
    // disposes of it below.
    EXPECT_EQ(resources->addProc(PLUG_IN_FOURCC('h', 'i', 's', 't'), h), 0);
    EXPECT_EQ(resources->countProc(PLUG_IN_FOURCC('h', 'i', 's', 't')), 0) << "nothing is stored";
    EXPECT_EQ(resources->getProc(PLUG_IN_FOURCC('h', 'i', 's', 't'), 1), nullptr);
    // Deleting an entry that does not exist must pass without a message; the check on takeShown at
    // the end covers it.
    resources->deleteProc(PLUG_IN_FOURCC('h', 'i', 's', 't'), 1);
    disposePlugInHandle(h);
    EXPECT_TRUE(takeShown().empty());
}

TEST_F(CallbackTest, PropertiesOfTheListAnswerSuccessAndWriteNothing) {
    PlugInPropertyProcs procs{};
    fillPropertyProcs(&procs);
    EXPECT_EQ(procs.propertyProcsVersion, 1);
    EXPECT_EQ(procs.numPropertyProcs, 2);
    // The keys the host knows. They are answered silently, in contrast to the unknown key 'zzzz'
    // further down, which brings up a message.
    const PlugInType listed[] = {PLUG_IN_FOURCC('b', 'n', 'd', 'H'), PLUG_IN_FOURCC('n', 'u', 'c', 'h'),
                                 PLUG_IN_FOURCC('t', 'i', 't', 'l'), PLUG_IN_FOURCC('w', 't', 'c', 'h'),
                                 0x0055524Cu};
    for (const PlugInType key : listed) {
        // 12345 is a marker value, and complex is pointed at simple merely to have a recognisable
        // non-null address. A write through either argument would change one of them.
        std::intptr_t simple = 12345;
        PlugInHandle complex = reinterpret_cast<PlugInHandle>(&simple);
        EXPECT_EQ(procs.getPropertyProc(PLUG_IN_VENDOR, key, 0, &simple, &complex), 0);
        EXPECT_EQ(procs.setPropertyProc(PLUG_IN_VENDOR, key, 0, &simple, &complex), 0);
        EXPECT_EQ(simple, 12345) << "nothing is written back";
        EXPECT_EQ(complex, reinterpret_cast<PlugInHandle>(&simple));
    }
    EXPECT_TRUE(takeShown().empty());
    std::intptr_t simple = 5;
    // An unknown key is still answered with 0, so the plug-in sees no error; the message is the
    // one sign of it. The null last argument shows that the complex value may be left out.
    EXPECT_EQ(procs.getPropertyProc(PLUG_IN_VENDOR, PLUG_IN_FOURCC('z', 'z', 'z', 'z'), 0, &simple, nullptr), 0);
    EXPECT_EQ(simple, 5);
    const std::vector<std::string> shown = takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(MSG_ILLEGAL_KEY), std::string::npos) << shown[0];
    // The procedures this host does not offer say so.
    PlugInImageServicesProcs images{};
    fillImageServicesProcs(&images);
    // Answers 0 with null maps and a message, so the call must not touch its arguments.
    EXPECT_EQ(images.interpolate2DProc(nullptr, nullptr, nullptr, nullptr, 0), 0);
    viewPlugInHandleProcs()->recoverSpaceProc(100);
    const std::vector<std::string> unoffered = takeShown();
    // One message for each of the two calls, in the order they were made, which is why the indexes
    // below are fixed.
    ASSERT_EQ(unoffered.size(), 2u);
    EXPECT_NE(unoffered[0].find(MSG_RESAMPLE), std::string::npos);
    EXPECT_NE(unoffered[1].find(MSG_RECOVER_SPACE), std::string::npos);
}

TEST_F(CallbackTest, TheAbortRequestIsAnsweredOnce) {
    // Starts from a cleared request, so that one raised earlier cannot be taken for the one made
    // here.
    clearAbortRequest();
    EXPECT_EQ(testAbortProc(), 0);
    requestAbort();
    EXPECT_EQ(testAbortProc(), 1);
    // Reading the request uses it up: the first call after requestAbort gives 1 and the next gives
    // 0. Code that polls twice for one request would miss it the second time.
    EXPECT_EQ(testAbortProc(), 0);
    EXPECT_EQ(advanceState(), 0) << "no manager runs";
}

// Builds a request block from zeroed memory. Components past the fourth are dropped and those not
// given stay 0, so {1, 2, 3} becomes {1, 2, 3, 0}.
PlugInColorServicesInfo colorInfo(std::int16_t selector, std::int16_t from, std::int16_t to,
                                  std::vector<std::int16_t> components) {
    PlugInColorServicesInfo info{};
    // The block carries its own size, which tells the callee which form of the structure it was
    // handed.
    info.infoSize = sizeof info;
    info.selector = selector;
    info.sourceSpace = from;
    info.resultSpace = to;
    for (std::size_t i = 0; i < components.size() && i < 4; ++i) info.colorComponents[i] = components[i];
    return info;
}

std::vector<std::int16_t> componentsOf(const PlugInColorServicesInfo& info) {
    return {info.colorComponents[0], info.colorComponents[1], info.colorComponents[2], info.colorComponents[3]};
}

// Equal spaces must skip the arithmetic altogether. 300 and -2 do not fit a byte, and a trip
// through bytes would turn them into 44 and 254, so their survival proves that nothing was
// converted.
TEST_F(CallbackTest, ConvertingBetweenEqualSpacesChangesNothing) {
    for (const std::int16_t space : {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_HSB, PLUG_IN_SPACE_CMYK, PLUG_IN_SPACE_GRAY,
                                     PLUG_IN_SPACE_LAB}) {
        // With PLUG_IN_SPACE_CHOSEN as the target the result stays in the source space, and
        // resultSpace is rewritten to name that space.
        for (const std::int16_t to : {space, static_cast<std::int16_t>(PLUG_IN_SPACE_CHOSEN)}) {
            SCOPED_TRACE(std::to_string(space) + " to " + std::to_string(to));
            PlugInColorServicesInfo info = colorInfo(PLUG_IN_COLOR_CONVERT, space, to, {300, -2, 77, 1000});
            EXPECT_EQ(colorServices(&info), 0);
            EXPECT_EQ(componentsOf(info), (std::vector<std::int16_t>{300, -2, 77, 1000}));
            EXPECT_EQ(info.resultGamutInfoValid, 0);
            EXPECT_EQ(info.resultSpace, space);
        }
    }
    EXPECT_TRUE(takeShown().empty());
}

// Each conversion is the engine's conversion of one opaque pixel of the
// components' low bytes.
TEST_F(CallbackTest, ConversionsAreThoseOfOnePixel) {
    struct Case {
        std::int16_t from, to;
        std::vector<std::int16_t> components;
        std::vector<std::int16_t> want;
        bool gamut;
    };
    // Five bytes hold the largest pixel used here, alpha and four inks. Alpha comes first in these
    // pixel types, so the components are read from index 1 on.
    std::uint8_t out[5];
    const std::uint8_t rgb[4] = {255, 200, 120, 40};
    rgbaToCmyka(rgb, out);
    const std::vector<std::int16_t> rgb_cmyk = {out[1], out[2], out[3], out[4]};
    rgba8ToHsva8(rgb, out);
    // The last 0 is a filler. The table takes just the first three entries and puts 9 in the
    // fourth place.
    const std::vector<std::int16_t> rgb_hsb = {out[1], out[2], out[3], 0};
    std::uint8_t grey = 0;
    rgbaToGray(rgb, &grey);
    const std::uint8_t hsv[4] = {255, 30, 200, 180};
    hsva8ToRgba8(hsv, out);
    const std::vector<std::int16_t> hsb_rgb = {out[1], out[2], out[3], 0};
    const std::uint8_t cmyk[5] = {255, 10, 80, 160, 40};
    cmykaToRgba(cmyk, out);
    const std::vector<std::int16_t> cmyk_rgb = {out[1], out[2], out[3], 0};
    // Slots the target space does not use must keep their input. Grey fills one slot, so 120, 40
    // and 9 stay; RGB and HSB fill three, so the 9 stays, as does the 40 that was black in the
    // CMYK row. 200 + 256 is 456, whose low byte is 200 again. The gamut flag is expected for CMYK
    // results alone.
    const Case cases[] = {
        // The high byte of a component is not read.
        {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_CMYK, {200 + 256, 120, 40, 9}, rgb_cmyk, true},
        {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_HSB, {200, 120, 40, 9}, {rgb_hsb[0], rgb_hsb[1], rgb_hsb[2], 9}, false},
        {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_GRAY, {200, 120, 40, 9}, {grey, 120, 40, 9}, false},
        {PLUG_IN_SPACE_HSB, PLUG_IN_SPACE_RGB, {30, 200, 180, 9}, {hsb_rgb[0], hsb_rgb[1], hsb_rgb[2], 9}, false},
        {PLUG_IN_SPACE_CMYK, PLUG_IN_SPACE_RGB, {10, 80, 160, 40}, {cmyk_rgb[0], cmyk_rgb[1], cmyk_rgb[2], 40}, false},
        {PLUG_IN_SPACE_GRAY, PLUG_IN_SPACE_RGB, {90, 1, 2, 3}, {90, 90, 90, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        PlugInColorServicesInfo info = colorInfo(PLUG_IN_COLOR_CONVERT, c.from, c.to, c.components);
        EXPECT_EQ(colorServices(&info), 0);
        EXPECT_EQ(componentsOf(info), c.want);
        EXPECT_EQ(info.resultGamutInfoValid, c.gamut ? 1 : 0);
    }
    EXPECT_TRUE(takeShown().empty());
    // Lab to RGB is refused with one message and leaves the components alone; the fourth is the 0
    // that colorInfo filled in.
    PlugInColorServicesInfo lab = colorInfo(PLUG_IN_COLOR_CONVERT, PLUG_IN_SPACE_LAB, PLUG_IN_SPACE_RGB, {1, 2, 3});
    colorServices(&lab);
    EXPECT_EQ(componentsOf(lab), (std::vector<std::int16_t>{1, 2, 3, 0}));
    EXPECT_EQ(takeShown().size(), 1u) << "not supported";
    // Sampling a point is not offered either. The test looks for the procedure's name inside the
    // text, so the words around it may change.
    PlugInColorServicesInfo sample = colorInfo(PLUG_IN_COLOR_SAMPLE_POINT, 0, 0, {});
    colorServices(&sample);
    const std::vector<std::string> shown = takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("plugIncolorServicesSamplePoint"), std::string::npos);
}

// A picker that answers as told and remembers where it started.
class ScriptedPicker : public PLUG_IN_HOST_SERVICES {
public:
    void drawPixels(const std::uint8_t* bgra, std::int32_t width, std::int32_t height, std::int32_t row,
                    std::int32_t column, void* context) override {
        // Copies the pixels, because the caller's buffer need not outlive the call and the test
        // compares them later. It takes width * height * 4 bytes with no padding between rows: 80
        // for a 5 x 4 map. The cast comes first so that the product is formed in size_t.
        drawn.assign(bgra, bgra + static_cast<std::size_t>(width) * height * 4);
        drawn_width = width;
        drawn_height = height;
        at_row = row;
        at_column = column;
        drawn_context = context;
        ++draws;
    }
    // Writes the answer even when confirm is false. The cancel checks therefore also prove that
    // the host ignores the chosen colour unless it was confirmed.
    bool pickColor(const float rgb[3], float chosen[3]) override {
        started = {rgb[0], rgb[1], rgb[2]};
        for (int i = 0; i < 3; ++i) chosen[i] = answer[i];
        return confirm;
    }
    // Any non-null pointer would serve as the window here, and the picker's own address is at
    // hand.
    void* viewMainWindow() override { return this; }

    // Empty until the first pick, so the test asserts a size of 3 before it reads the entries.
    std::vector<float> started;
    float answer[3] = {1.0f, 0.5f, 0.25f};
    bool confirm = true;
    std::vector<std::uint8_t> drawn;
    std::int32_t drawn_width = 0, drawn_height = 0, at_row = 0, at_column = 0, draws = 0;
    void* drawn_context = nullptr;
};

class ServicesTest : public CallbackTest {
protected:
    void SetUp() override {
        CallbackTest::SetUp();
        // Installing the picker hands back the services in force until now, which are kept for
        // TearDown.
        before_ = setPlugInHostServices(&services_);
    }
    void TearDown() override {
        // Puts the former services back before the fixture ends. services_ is a member of it, and
        // the host would otherwise keep a pointer to a destroyed object.
        setPlugInHostServices(before_);
        CallbackTest::TearDown();
    }
    ScriptedPicker services_;
    PLUG_IN_HOST_SERVICES* before_ = nullptr;
};

TEST_F(ServicesTest, AChosenColourComesBackInTheAskedSpace) {
    // The chosen (255, 127, 63) as each space gives it.
    std::uint8_t out[5];
    // The picker's floats are cut, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.25 * 255 = 63.75
    // gives 63. The leading 255 is the alpha.
    const std::uint8_t chosen[4] = {255, 255, 127, 63};
    rgbaToCmyka(chosen, out);
    const std::vector<std::int16_t> as_cmyk = {out[1], out[2], out[3], out[4]};
    rgba8ToHsva8(chosen, out);
    // The 4 is the fourth component that the cases pass in, left alone by a space of three
    // components. CMYK above overwrites it with black.
    const std::vector<std::int16_t> as_hsb = {out[1], out[2], out[3], 4};
    std::uint8_t grey = 0;
    rgbaToGray(chosen, &grey);
    struct Case {
        std::int16_t from, to;
        std::vector<std::int16_t> components;
        std::vector<float> start;
        std::vector<std::int16_t> want;
    };
    // start is what the picker must open with: the source's low bytes over 255, so 51, 102 and 255
    // become 0.2, 0.4 and 1.0. The grey 255 + 0x100 has the low byte 255 and opens as white in all
    // three channels.
    const Case cases[] = {
        {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_CHOSEN, {51, 102, 255, 4}, {0.2f, 0.4f, 1.0f}, {255, 127, 63, 4}},
        {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_CMYK, {0, 0, 0, 4}, {0.0f, 0.0f, 0.0f}, as_cmyk},
        {PLUG_IN_SPACE_GRAY, PLUG_IN_SPACE_HSB, {255 + 0x100, 0, 0, 4}, {1.0f, 1.0f, 1.0f}, as_hsb},
        {PLUG_IN_SPACE_RGB, PLUG_IN_SPACE_GRAY, {0, 0, 0, 4}, {0.0f, 0.0f, 0.0f}, {grey, 0, 0, 4}},
    };
    services_.answer[0] = 1.0f;
    services_.answer[1] = 0.5f;
    services_.answer[2] = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        PlugInColorServicesInfo info = colorInfo(PLUG_IN_COLOR_CHOOSE, c.from, c.to, c.components);
        // Needed on each pass, because the cancel half of the pass before left it false.
        services_.confirm = true;
        EXPECT_EQ(colorServices(&info), 0);
        ASSERT_EQ(services_.started.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(services_.started[i], c.start[i]);
        EXPECT_EQ(componentsOf(info), c.want);
        EXPECT_EQ(info.resultGamutInfoValid, c.to == PLUG_IN_SPACE_CMYK ? 1 : 0);
        // Cancel changes nothing.
        PlugInColorServicesInfo kept = colorInfo(PLUG_IN_COLOR_CHOOSE, c.from, c.to, c.components);
        services_.confirm = false;
        colorServices(&kept);
        EXPECT_EQ(componentsOf(kept), (std::vector<std::int16_t>{c.components[0], c.components[1], c.components[2],
                                                                 c.components[3]}));
        // A cancelled request keeps the result space as it was asked. In the first row that is
        // PLUG_IN_SPACE_CHOSEN itself, not the source space.
        EXPECT_EQ(kept.resultSpace, c.to);
    }
    EXPECT_TRUE(takeShown().empty());
}

TEST_F(ServicesTest, SpecialColoursComeOnTheConversionsScales) {
    RGB_COLOR foreground;
    foreground.setRGB(1.0f, 0.5f, 0.0f);
    RGB_COLOR background;
    background.setRGB(0.2f, 0.2f, 0.2f);
    session_->setForegroundColor(&foreground);
    session_->setBackgroundColor(&background);
    // Stops here if setting the colours failed, since the values below would then say nothing
    // about the conversion.
    ASSERT_NO_FAILURE();
    struct Case {
        std::int32_t which;
        std::int16_t space;
        std::vector<std::int16_t> want;
    };
    // The hue in whole degrees as the colour's getter gives it, on the
    // byte scale of the conversions.
    int hue = 0;
    float saturation = 0, value = 0;
    // Takes the hue from the colour instead of typing it, so the test follows the getter's own
    // rounding to whole degrees.
    foreground.getHSV(&hue, &saturation, &value);
    // Values are cut to bytes: 0.5 gives 127 and 0.2 gives 51. The hue is multiplied before it is
    // divided, as hue / 360 in integers would be 0; 30 degrees would give 30 * 255 / 360 = 21. The
    // 9 marks the fourth slot, which these spaces leave untouched.
    const Case cases[] = {
        {PLUG_IN_SPECIAL_FOREGROUND, PLUG_IN_SPACE_RGB, {255, 127, 0, 9}},
        {PLUG_IN_SPECIAL_BACKGROUND, PLUG_IN_SPACE_RGB, {51, 51, 51, 9}},
        {PLUG_IN_SPECIAL_FOREGROUND, PLUG_IN_SPACE_HSB, {static_cast<std::int16_t>(hue * 255 / 360), 255, 255, 9}},
        {PLUG_IN_SPECIAL_BACKGROUND, PLUG_IN_SPACE_GRAY, {51, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + " in " + std::to_string(c.space));
        PlugInColorServicesInfo info = colorInfo(PLUG_IN_COLOR_GET_SPECIAL, PLUG_IN_SPACE_RGB, c.space, {0, 0, 0, 9});
        // The colour wanted is named by this ID, not by the components, which serve for the
        // result.
        info.selectorParameter.specialColorID = c.which;
        EXPECT_EQ(colorServices(&info), 0);
        EXPECT_EQ(componentsOf(info), c.want);
    }
    PlugInColorServicesInfo cmyk = colorInfo(PLUG_IN_COLOR_GET_SPECIAL, 0, PLUG_IN_SPACE_CMYK, {});
    cmyk.selectorParameter.specialColorID = PLUG_IN_SPECIAL_FOREGROUND;
    colorServices(&cmyk);
    EXPECT_EQ(cmyk.resultGamutInfoValid, 1);
    float c = 0, m = 0, y = 0, k = 0;
    // CMYK is expected from the colour's own getter, scaled by 255 and cut, and not from the pixel
    // conversion rgbaToCmyka. All four slots are filled here.
    foreground.getCMYK(&c, &m, &y, &k);
    EXPECT_EQ(componentsOf(cmyk), (std::vector<std::int16_t>{static_cast<std::int16_t>(c * 255.0f),
                                                            static_cast<std::int16_t>(m * 255.0f),
                                                            static_cast<std::int16_t>(y * 255.0f),
                                                            static_cast<std::int16_t>(k * 255.0f)}));
    EXPECT_TRUE(takeShown().empty());
}

// ---------------------------------------------------------------------------
// displayPixels

// A map of 5 x 4 pixels at bounds (10, 20): the colour of pixel (x, y) in
// each of its bytes, laid out interleaved or in planes.
struct DisplayMap {
    std::int32_t mode;
    bool planar;
    int bytes;
    // Owns the bytes that map.baseAddr points into. A copied DisplayMap would still point at the
    // bytes of the first one, and resizing the vector could leave the pointer dangling.
    std::vector<std::uint8_t> data;
    PlugInPixelMap map{};

    static constexpr int W = 5, H = 4;
    // Different steps for column, row and plane make mixed-up axes or planes show in the bytes.
    // The sum wraps at 256: x = 4, y = 3, plane 3 gives 68 + 159 + 213 = 440, stored as 184.
    static std::uint8_t value(int x, int y, int plane) { return static_cast<std::uint8_t>(17 * x + 53 * y + 71 * plane); }

    DisplayMap(std::int32_t mode_, bool planar_) : mode(mode_), planar(planar_) {
        // One byte per pixel for grey and three for RGB; other modes are laid out with four, as
        // CMYK needs.
        bytes = mode == PLUG_IN_MODE_GRAY ? 1 : mode == PLUG_IN_MODE_RGB ? 3 : 4;
        data.assign(static_cast<std::size_t>(W * H * bytes), 0);
        map.version = 1;
        // The order is top, left, bottom, right, with bottom and right exclusive: (10, 20, 14,
        // 25).
        map.bounds = PlugInVRect{10, 20, 10 + H, 20 + W};
        map.imageMode = mode;
        // The three steps alone tell the layouts apart. For RGB they are 15, 3 and 1 interleaved,
        // and 5, 1 and 20 planar. Plane 2 of pixel (2, 1) is then at 15 + 6 + 2 = 23 or at 5 + 2 +
        // 40 = 47.
        map.rowBytes = planar ? W : W * bytes;
        map.colBytes = planar ? 1 : bytes;
        map.planeBytes = planar ? W * H : 1;
        // Must follow the assign above, which allocates the storage.
        map.baseAddr = data.data();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int p = 0; p < bytes; ++p)
                    data[static_cast<std::size_t>(y * map.rowBytes + x * map.colBytes + p * map.planeBytes)] =
                        value(x, y, p);
    }
    // The BGRA the rectangle must show, typed again from the values.
    std::vector<std::uint8_t> expected(const PlugInVRect& r) const {
        std::vector<std::uint8_t> out;
        // The rectangle is in the coordinates of the bounds, so their corner (10, 20) is taken
        // off. {11, 22, 13, 25} covers rows 1 to 2 and columns 2 to 4.
        for (int y = r.top - 10; y < r.bottom - 10; ++y)
            for (int x = r.left - 20; x < r.right - 20; ++x) {
                std::uint8_t rgb[3];
                if (mode == PLUG_IN_MODE_GRAY) {
                    rgb[0] = rgb[1] = rgb[2] = value(x, y, 0);
                } else if (mode == PLUG_IN_MODE_RGB) {
                    for (int p = 0; p < 3; ++p) rgb[p] = value(x, y, p);
                } else {
                    cmykToRgbStraight(value(x, y, 0), value(x, y, 1), value(x, y, 2), value(x, y, 3), rgb);
                }
                // Blue comes first and alpha is always 255, as a pixel map of these kinds has no
                // alpha of its own.
                out.insert(out.end(), {rgb[2], rgb[1], rgb[0], 255});
            }
        return out;
    }
};

TEST_F(ServicesTest, DisplayPixelsDrawsEachMapKindAsTopDownBgra) {
    // Its address is all that matters: the host has to pass the pointer on to drawPixels
    // unchanged.
    int context = 0;
    for (const std::int32_t mode : {PLUG_IN_MODE_RGB, PLUG_IN_MODE_CMYK, PLUG_IN_MODE_GRAY}) {
        for (const bool planar : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (planar ? " planar" : " interleaved"));
            const DisplayMap map(mode, planar);
            // The whole map, and a part of it away from its corner.
            for (const PlugInVRect rect : {PlugInVRect{10, 20, 14, 25}, PlugInVRect{11, 22, 13, 25}}) {
                // Reset so that the count below belongs to this one call; the drawing has to
                // arrive in a single piece.
                services_.draws = 0;
                EXPECT_EQ(displayPixels(&map.map, &rect, 7, 9, &context), 0);
                ASSERT_EQ(services_.draws, 1);
                EXPECT_EQ(services_.drawn_width, rect.right - rect.left);
                EXPECT_EQ(services_.drawn_height, rect.bottom - rect.top);
                EXPECT_EQ(services_.at_row, 7);
                EXPECT_EQ(services_.at_column, 9);
                EXPECT_EQ(services_.drawn_context, &context);
                // The smaller rectangle gives 3 x 2 pixels, 24 bytes. Using the map's row length
                // in place of the rectangle's, or starting at the map's corner, would fail here.
                EXPECT_EQ(services_.drawn, map.expected(rect));
            }
        }
    }
    ASSERT_NO_FAILURE();
}

TEST_F(ServicesTest, EmptyRectanglesAndOtherModesDrawNothing) {
    DisplayMap map(PLUG_IN_MODE_RGB, false);
    // No height, no width, and a bottom above the top. The last would give a negative height if it
    // were not caught before the size is worked out.
    for (const PlugInVRect rect : {PlugInVRect{10, 20, 10, 25}, PlugInVRect{10, 20, 14, 20},
                                   PlugInVRect{14, 20, 10, 25}}) {
        EXPECT_EQ(displayPixels(&map.map, &rect, 0, 0, nullptr), 0);
    }
    // The fixture is new for this test, so the count covers all three calls together.
    EXPECT_EQ(services_.draws, 0);
    EXPECT_NO_FAILURE();
    map.map.imageMode = 2;  // indexed colour
    const PlugInVRect rect{10, 20, 14, 25};
    // The call still answers 0 for a mode it cannot draw. The failure is found in the session's
    // status instead, under the silent code with a message of its own.
    EXPECT_EQ(displayPixels(&map.map, &rect, 0, 0, nullptr), 0);
    EXPECT_EQ(services_.draws, 0);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    EXPECT_STREQ(statusMessage(), MSG_DISPLAY_MODE);
    // Takes back the expected failure so that it does not outlast the test.
    clearError();
}

}  // namespace
