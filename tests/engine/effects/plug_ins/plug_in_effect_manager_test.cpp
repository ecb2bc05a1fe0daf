// The plug-in effect manager running test plug-ins built in the tree over
// real stores: the record's host fields, the exchange of pixels in bands and
// through advance-state, the two-plane and alpha-plane forms, CMYK handed
// over inverted and stored back, a scale factor of 2, the quiet -30100, a
// failing filter shown and leaving the pixels, the parameter block, and the
// refusals of a module of another host or without its entry point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/effects/plug_ins/fixtures/probe_filter.h"
#include "support/file_test.h"
#include "support/memory_pix_store.h"
#include "support/session_test.h"
#include "support/smooth_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
const std::string RUN_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";

TEST(PlugInRectTest, BoxesAndRectanglesMapThroughTheScale) {
    struct Case {
        BBOX box;
        std::int32_t scale;
        PlugInRect rect;
        BBOX back;
    };
    const Case cases[] = {
        {BBOX(0, 0, 99, 49), 1, PlugInRect{0, 0, 50, 100}, BBOX(0, 0, 99, 49)},
        {BBOX(10, 20, 29, 11), 1, PlugInRect{10, 20, 12, 30}, BBOX(10, 20, 29, 11)},
        {BBOX(0, 0, 99, 49), 2, PlugInRect{0, 0, 25, 50}, BBOX(0, 0, 99, 49)},
        // An odd box at scale 2 rounds outwards.
        {BBOX(3, 5, 10, 8), 2, PlugInRect{1, 2, 4, 5}, BBOX(2, 4, 9, 7)},
        {BBOX(0, 0, 8, 8), 3, PlugInRect{0, 0, 3, 3}, BBOX(0, 0, 8, 8)},
        {BBOX(), 2, PlugInRect{0, 0, 0, 0}, BBOX()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.box.top) + "," + std::to_string(c.box.left) + " s" + std::to_string(c.scale));
        const PlugInRect r = plugInRectOfBox(c.box, c.scale);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(boxOfPlugInRect(r, c.scale), c.back);
        EXPECT_EQ(isEmptyPlugInRect(r), c.box.isEmpty());
    }
}

// A memory store that tells its resolution, as the picture's stores do.
class RESOLUTION_STORE : public MEMORY_PIX_STORE {
public:
    void viewResolution(float* resolution) override { *resolution = 150.0f; }
};

// A session whose plug-in folder holds the invert and probe filters; the
// probe's log read through the module the manager loads.
class PlugInRunTest : public SessionPoolTest {
protected:
    void SetUp() override {
        registerPlugInEffectManagerPart();
        SessionPoolTest::SetUp();
        for (const char* module : {"probe.so", "invert.so", "wrong_abi.so", "missing_entry.so"})
            std::filesystem::copy_file(RUN_FIXTURES + module, folder_ / module);
        ::setenv("GLIMMORA_FIXTURE_MARKER", (markers_ / "marker").c_str(), 1);
        session_->plug_in_dir = folder_.path();
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
        manager_ = viewPlugInEffectManager();
        ASSERT_NE(manager_, nullptr);
        manager_->viewPlugInManager()->setUserPlugInDir("");
        std::string error;
        ASSERT_TRUE(probe_module_.open(folder_ / "probe.so", &error)) << error;
        log_ = static_cast<ProbeLog*>(probe_module_.symbol("probe_log"));
        ASSERT_NE(log_, nullptr);
    }
    void TearDown() override {
        ::unsetenv("GLIMMORA_FIXTURE_MARKER");
        stores_.clear();
        SessionPoolTest::TearDown();
        registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER, SESSION_PART_MAKER{});
    }
    MEMORY_PIX_STORE* newStore(std::int32_t w, std::int32_t h, Otype type, const Bytes& pixels, std::int32_t scale = 1,
                               std::uint32_t tile = 16) {
        auto store = std::make_unique<RESOLUTION_STORE>();
        store->_create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), type, tile, tile, 150.0f, nullptr,
                       scale, FALSE, 255);
        EXPECT_NO_FAILURE();
        BBOX box;
        store->viewBBox(&box);
        store->putPixelBuffer(type, box, reinterpret_cast<char*>(const_cast<std::uint8_t*>(pixels.data())), FALSE);
        EXPECT_NO_FAILURE();
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    static Bytes pixelsOf(PIX_STORE* store) {
        BBOX box;
        store->viewBBox(&box);
        const Otype type = store->pixelType();
        const std::int32_t s = static_cast<std::int32_t>(store->scaleFactor());
        const std::size_t n = static_cast<std::size_t>((box.viewWidth() + s - 1) / s) *
                              static_cast<std::size_t>((box.viewHeight() + s - 1) / s);
        Bytes out(n * static_cast<std::size_t>(pixBytesPerPixel[type]));
        store->copyToPixelBuffer(type, box, reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    // A run of the named filter over the store's whole box: the run opened,
    // the parameters given (when any), the store's effect road, the run
    // closed.
    void runFilter(const char* name, PIX_STORE* store, const ProbeParams* params) {
        std::memset(log_, 0, sizeof *log_);
        manager_->beginPlugIn(name);
        if (params) manager_->setParamBlock(reinterpret_cast<const char*>(params), sizeof *params);
        BBOX box;
        store->viewBBox(&box);
        store->effect(box, manager_, 255);
        manager_->endPlugIn();
    }
    // Every colour byte v as 255 - v, the alpha kept.
    static Bytes invertedColours(Bytes pixels, std::int32_t bpp) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (i % static_cast<std::size_t>(bpp) != 0) pixels[i] = static_cast<std::uint8_t>(255 - pixels[i]);
        return pixels;
    }
    static Bytes opaque(Bytes pixels, std::int32_t bpp) {
        for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(bpp)) pixels[i] = 255;
        return pixels;
    }
    bool marked(const std::string& what) const { return fileExists(markers_ / ("marker." + what)); }

    TempFolder folder_;
    TempFolder markers_;
    PLUG_IN_EFFECT_MANAGER* manager_ = nullptr;
    platform::Module probe_module_;
    ProbeLog* log_ = nullptr;
    std::vector<std::unique_ptr<MEMORY_PIX_STORE>> stores_;
    std::vector<std::string> shown_;
};

constexpr std::int32_t RW = 37, RH = 23;

TEST_F(PlugInRunTest, TheInvertFilterInvertsEveryColourByte) {
    const Bytes before = opaque(smoothPicture(RW, RH, RGBA8, 3), 4);
    MEMORY_PIX_STORE* store = newStore(RW, RH, RGBA8, before);
    runFilter("Invert", store, nullptr);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(pixelsOf(store), invertedColours(before, 4));
    EXPECT_FALSE(manager_->viewPlugInManager()->isModuleLoaded()) << "unloaded after the pass";
    EXPECT_EQ(viewRunningPlugInEffectManager(), nullptr);
    EXPECT_TRUE(shown_.empty());
}

// The record's host fields as the filter sees them at start.
TEST_F(PlugInRunTest, TheRecordCarriesTheHostFields) {
    RGB_COLOR foreground, background;
    foreground.setRGB(1.0f, 0.5f, 0.0f);
    background.setRGB(0.0f, 0.25f, 1.0f);
    session_->setForegroundColor(&foreground);
    session_->setBackgroundColor(&background);
    MEMORY_PIX_STORE* store = newStore(RW, RH, RGBA8, opaque(smoothPicture(RW, RH, RGBA8, 4), 4));
    const ProbeParams look{PROBE_LOOK, 0, 0, -1, 0, 0, 0, 0};
    // The program's main window, as the services the program installs give
    // it.
    struct MainWindowOnly : PLUG_IN_HOST_SERVICES {
        void drawPixels(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void*) override {}
        bool pickColor(const float*, float*) override { return false; }
        void* viewMainWindow() override { return this; }
    } services;
    PLUG_IN_HOST_SERVICES* before = setPlugInHostServices(&services);
    runFilter("Probe", store, &look);
    setPlugInHostServices(before);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->main_window, static_cast<void*>(&services));
    EXPECT_EQ(log_->image_mode, PLUG_IN_MODE_RGB);
    EXPECT_EQ(log_->planes, 3);
    EXPECT_EQ(log_->filter_rect.top, 0);
    EXPECT_EQ(log_->filter_rect.left, 0);
    EXPECT_EQ(log_->filter_rect.bottom, RH);
    EXPECT_EQ(log_->filter_rect.right, RW);
    EXPECT_EQ(log_->image_size.v, RH);
    EXPECT_EQ(log_->image_size.h, RW);
    EXPECT_EQ(log_->max_space, 0x400000);
    EXPECT_EQ(log_->h_res, 150 * 65536);
    EXPECT_EQ(log_->v_res, 150 * 65536);
    EXPECT_EQ(log_->foreground.red, 65535);
    EXPECT_EQ(log_->foreground.green, 32767);
    EXPECT_EQ(log_->foreground.blue, 0);
    EXPECT_EQ(log_->background.green, 16383);
    // The colours as pixels of the work type (A, R, G, B, rounded as the
    // colours round).
    EXPECT_EQ(Bytes(log_->fore_color, log_->fore_color + 4), (Bytes{255, 255, 128, 0}));
    EXPECT_EQ(Bytes(log_->back_color, log_->back_color + 4), (Bytes{255, 0, 64, 255}));
    EXPECT_EQ(log_->parameters_seen, static_cast<std::int32_t>(sizeof(ProbeParams)));
    EXPECT_EQ(log_->host_proc_null, 1);
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_PREPARE], 1);
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_START], 1);
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_FINISH], 1);
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_PARAMETERS], 0) << "no dialog on a pass";
}

// Exchanges: bands through continue, the same bands all during start
// through advance-state (the last one written after finish), two planes of
// RGB (three colour channels interleaved, row bytes twice the width) and
// the plane after the colours (the alpha).
TEST_F(PlugInRunTest, ExchangesFollowTheRectanglesAndPlanesAsked) {
    const Bytes opaque_before = opaque(smoothPicture(RW, RH, RGBA8, 5), 4);
    const Bytes feathered = smoothPicture(RW, RH, RGBA8, 6);
    Bytes alpha_inverted = feathered;
    for (std::size_t i = 0; i < alpha_inverted.size(); i += 4)
        alpha_inverted[i] = static_cast<std::uint8_t>(255 - alpha_inverted[i]);
    struct Case {
        const char* what;
        ProbeParams params;
        const Bytes& before;
        Bytes after;
        std::int32_t exchanges;
        std::int32_t continues;
        std::int32_t in_row_bytes;
        Bytes first_in;
    };
    const Case cases[] = {
        {"one exchange", {PROBE_INVERT, 0, 0, -1, 0, 0, 0, 0}, opaque_before, invertedColours(opaque_before, 4), 1, 1,
         3 * RW, Bytes(opaque_before.begin() + 1, opaque_before.begin() + 4)},
        {"bands of 7", {PROBE_INVERT, 7, 0, -1, 0, 0, 0, 0}, opaque_before, invertedColours(opaque_before, 4), 4, 4,
         3 * RW, Bytes(opaque_before.begin() + 1, opaque_before.begin() + 4)},
        {"advance-state", {PROBE_ADVANCE, 10, 0, -1, 0, 0, 0, 0}, opaque_before, invertedColours(opaque_before, 4), 3,
         0, 3 * RW, Bytes(opaque_before.begin() + 1, opaque_before.begin() + 4)},
        {"two planes", {PROBE_LOOK, 0, 0, 1, 0, 0, 0, 0}, opaque_before, opaque_before, 1, 1, 2 * RW,
         Bytes{opaque_before[1], opaque_before[2], opaque_before[3], opaque_before[5], opaque_before[6]}},
        {"alpha plane", {PROBE_INVERT, 0, 3, 3, 0, 0, 0, 0}, feathered, alpha_inverted, 1, 1, RW,
         Bytes{feathered[0], feathered[4], feathered[8]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MEMORY_PIX_STORE* store = newStore(RW, RH, RGBA8, c.before);
        runFilter("Probe", store, &c.params);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(pixelsOf(store), c.after);
        EXPECT_EQ(log_->exchanges, c.exchanges);
        EXPECT_EQ(log_->calls[PLUG_IN_FILTER_CONTINUE], c.continues);
        EXPECT_EQ(log_->in_row_bytes, c.in_row_bytes);
        EXPECT_EQ(log_->out_row_bytes, c.in_row_bytes);
        EXPECT_EQ(Bytes(log_->first_in, log_->first_in + c.first_in.size()), c.first_in);
    }
    EXPECT_TRUE(shown_.empty());
}

// CMYK: the filter sees 255 - v for every byte and its output is inverted
// back before it is stored.
TEST_F(PlugInRunTest, CmykIsHandedOverInverted) {
    const Bytes before = opaque(smoothPicture(RW, RH, CMYKA8, 7), 5);
    MEMORY_PIX_STORE* store = newStore(RW, RH, CMYKA8, before);
    const ProbeParams invert{PROBE_INVERT, 9, 0, -1, 0, 0, 0, 0};
    runFilter("Probe", store, &invert);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->image_mode, PLUG_IN_MODE_CMYK);
    EXPECT_EQ(log_->planes, 4);
    EXPECT_EQ(log_->in_row_bytes, 4 * RW);
    const Bytes seen = {static_cast<std::uint8_t>(255 - before[1]), static_cast<std::uint8_t>(255 - before[2]),
                        static_cast<std::uint8_t>(255 - before[3]), static_cast<std::uint8_t>(255 - before[4])};
    EXPECT_EQ(Bytes(log_->first_in, log_->first_in + 4), seen);
    // The filter wrote 255 - (255 - v) = v; stored back as 255 - v.
    EXPECT_EQ(pixelsOf(store), invertedColours(before, 5));
    // Back and fore colours are inverted too: white paper is no ink.
    RGB_COLOR white;
    white.setRGB(1.0f, 1.0f, 1.0f);
    session_->setBackgroundColor(&white);
    const ProbeParams look{PROBE_LOOK, 0, 0, -1, 0, 0, 0, 0};
    runFilter("Probe", store, &look);
    std::uint8_t* ink = nullptr;
    white.viewValue(CMYKA8, &ink);
    EXPECT_EQ(Bytes(log_->back_color, log_->back_color + 4),
              (Bytes{static_cast<std::uint8_t>(~ink[0]), static_cast<std::uint8_t>(~ink[1]),
                     static_cast<std::uint8_t>(~ink[2]), static_cast<std::uint8_t>(~ink[3])}));
}

// A store that keeps one pixel for 2 x 2: the filter works in store pixels.
TEST_F(PlugInRunTest, AScaledStoreIsFilteredInItsOwnPixels) {
    const Bytes before = opaque(smoothPicture(20, 12, RGBA8, 8), 4);
    MEMORY_PIX_STORE* store = newStore(40, 24, RGBA8, before, 2);
    const ProbeParams invert{PROBE_INVERT, 5, 0, -1, 0, 0, 0, 0};
    runFilter("Probe", store, &invert);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->filter_rect.bottom, 12);
    EXPECT_EQ(log_->filter_rect.right, 20);
    EXPECT_EQ(log_->in_row_bytes, 3 * 20);
    EXPECT_EQ(pixelsOf(store), invertedColours(before, 4));
}

// Results: -30100 from start ends quietly with nothing written; any other
// failing answer is shown through 4065 and leaves the silent code, the
// pixels as they were, the module unloaded and the parameter handle freed.
TEST_F(PlugInRunTest, FailingAnswersLeaveThePixels) {
    const Bytes before = opaque(smoothPicture(RW, RH, RGBA8, 9), 4);
    struct Case {
        std::int16_t selector, result;
        Status_Code code;
        bool shown;
        std::int32_t finishes;
    };
    const Case cases[] = {
        {PLUG_IN_FILTER_START, PLUG_IN_FILTER_BAD_PARAMETERS, 0, false, 1},
        {PLUG_IN_FILTER_START, PLUG_IN_MEM_FULL_ERR, STATUS_SILENT, true, 1},
        {PLUG_IN_FILTER_PREPARE, PLUG_IN_MEM_FULL_ERR, STATUS_SILENT, true, 0},
        {PLUG_IN_FILTER_CONTINUE, PLUG_IN_MEM_FULL_ERR, STATUS_SILENT, true, 1},
        {PLUG_IN_FILTER_CONTINUE, PLUG_IN_USER_CANCELED, STATUS_SILENT, false, 1},
        {PLUG_IN_FILTER_FINISH, 7, STATUS_SILENT, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selector) + " answers " + std::to_string(c.result));
        MEMORY_PIX_STORE* store = newStore(RW, RH, RGBA8, before);
        const ProbeParams params{PROBE_INVERT, 0, 0, -1, c.selector, c.result, 0, 0};
        shown_.clear();
        runFilter("Probe", store, &params);
        EXPECT_EQ(statusCode(), c.code);
        clearError();
        if (c.selector != PLUG_IN_FILTER_FINISH) {
            EXPECT_EQ(pixelsOf(store), before);
        }
        EXPECT_EQ(log_->calls[PLUG_IN_FILTER_FINISH], c.finishes);
        ASSERT_EQ(shown_.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_NE(shown_[0].find("'Probe' plug-in failed to complete"), std::string::npos) << shown_[0];
            EXPECT_NE(shown_[0].find("Error code " + std::to_string(c.result)), std::string::npos) << shown_[0];
        }
        EXPECT_FALSE(manager_->viewPlugInManager()->isModuleLoaded());
        EXPECT_FALSE(manager_->isParamHandleOwned());
        EXPECT_EQ(manager_->viewFilterRecord()->parameters, nullptr);
    }
}

TEST_F(PlugInRunTest, ModulesOfAnotherHostOrWithoutEntryAreRefusedBeforeAnyCall) {
    const Bytes before = opaque(smoothPicture(RW, RH, RGBA8, 10), 4);
    struct Case {
        const char* name;
        Status_Code code;
        const char* marker;
    };
    const Case cases[] = {
        {"Other Host", PLUG_IN_OTHER_HOST, "wrong_abi_called"},
        {"Lost Entry", PLUG_IN_NO_ENTRY_POINT, "missing_entry_called"},
        {"Not There", PLUG_IN_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MEMORY_PIX_STORE* store = newStore(RW, RH, RGBA8, before);
        runFilter(c.name, store, nullptr);
        EXPECT_EQ(statusCode(), c.code);
        clearError();
        EXPECT_EQ(pixelsOf(store), before);
        if (c.marker) {
            EXPECT_FALSE(marked(c.marker));
        }
        EXPECT_EQ(manager_->viewPlugInManager()->viewEntryPoint(), nullptr);
    }
    EXPECT_FALSE(marked("wrong_abi")) << "never loaded";
}

// The parameter block: a recorded one installed and read back; size 0
// leaves none; the dialog's own answer.
TEST_F(PlugInRunTest, ParameterBlocksAreInstalledAndCopied) {
    manager_->beginPlugIn("Probe");
    EXPECT_EQ(manager_->viewParamSize(), 0);
    const char block[] = "recorded block";
    manager_->setParamBlock(block, sizeof block);
    ASSERT_NO_FAILURE();
    EXPECT_TRUE(manager_->areParamsValid());
    EXPECT_TRUE(manager_->isParamHandleOwned());
    ASSERT_EQ(manager_->viewParamSize(), static_cast<std::int32_t>(sizeof block));
    char copy[sizeof block] = {};
    manager_->copyParamBlock(copy);
    EXPECT_STREQ(copy, block);
    manager_->setParamBlock(block, 0);
    EXPECT_EQ(manager_->viewFilterRecord()->parameters, nullptr);
    EXPECT_EQ(manager_->viewParamSize(), 0);
    manager_->endPlugIn();
    EXPECT_FALSE(manager_->areParamsValid());
    ASSERT_NO_FAILURE();
}

}  // namespace
