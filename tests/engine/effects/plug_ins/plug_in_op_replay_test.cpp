// The plug-in effect operation on a real picture with test plug-ins built
// in the tree: a filter asked for its parameters (which writes nothing to
// the picture), performed on a lens, recorded with its parameter block,
// read back from the picture's file and replayed without its dialog to the
// same pixels; a block of size 0 replayed with no parameter handle; a
// missing plug-in at replay asking message 3044 (OK skips the operation,
// Cancel aborts the replay); copies between kinds changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/plug_ins/fixtures/probe_filter.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/effects/tonal/tonal_effect_ops.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session_parts.h"
#include "engine/pixels/color/pix_types.h"
#include "support/bred_drive.h"
#include "support/fake_user_prompt.h"
#include "support/file_test.h"
#include "support/memory_pix_store.h"
#include "support/smooth_picture.h"

namespace {

using u8 = std::uint8_t;
const std::string OP_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";
constexpr std::int32_t OP_SIDE = DISPLAY_SIDE;

// A display store whose soft commit keeps its pixels as the previous
// version, as a picture's store does.
class PLUG_IN_REPLAY_STORE : public MEMORY_PIX_STORE {
public:
    void softCommit() override { keepPreviousVersion(); }
    void viewResolution(float* resolution) override { *resolution = 72.0f; }
};

class PlugInOpReplayTest : public BredTest {
protected:
    void SetUp() override {
        registerPlugInEffectManagerPart();
        BredTest::SetUp();
        for (const char* module : {"probe.so", "invert.so"})
            std::filesystem::copy_file(OP_FIXTURES + module, folder_ / module);
        session_->plug_in_dir = folder_.path();
        PLUG_IN_EFFECT_MANAGER* manager = viewPlugInEffectManager();
        ASSERT_NE(manager, nullptr);
        manager->viewPlugInManager()->setUserPlugInDir("");
        std::string error;
        ASSERT_TRUE(probe_.open(folder_ / "probe.so", &error)) << error;
        log_ = static_cast<ProbeLog*>(probe_.symbol("probe_log"));
        ASSERT_NE(log_, nullptr);
    }
    void TearDown() override {
        if (picture_) picture_->setDisplayStore(nullptr);
        stores_.clear();
        BredTest::TearDown();
        registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER, SESSION_PART_MAKER{});
    }
    static std::vector<u8> startingPixels() {
        std::vector<u8> pixels = smoothPicture(OP_SIDE, OP_SIDE, RGBA8, 11);
        for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;
        return pixels;
    }
    MEMORY_PIX_STORE* newStore() {
        auto store = std::make_unique<PLUG_IN_REPLAY_STORE>();
        store->_create(OP_SIDE, OP_SIDE, RGBA8, 32, 48, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<u8> bytes = startingPixels();
        store->putPixelBuffer(RGBA8, BBOX(0, 0, OP_SIDE - 1, OP_SIDE - 1), reinterpret_cast<char*>(bytes.data()),
                              FALSE);
        EXPECT_NO_FAILURE();
        stores_.push_back(std::move(store));
        return stores_.back().get();
    }
    static std::vector<u8> pixels(PIX_STORE* store) {
        std::vector<u8> out(static_cast<std::size_t>(OP_SIDE) * OP_SIDE * 4);
        store->copyToPixelBuffer(RGBA8, BBOX(0, 0, OP_SIDE - 1, OP_SIDE - 1), reinterpret_cast<char*>(out.data()),
                                 TRUE);
        return out;
    }
    // A selected lens over (20, 16) to (84, 80), shown by the region layer.
    LENS* selectedLens() {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(20, 16), LONG_POINT(84, 80)), "test"), &lens);
        EXPECT_NO_FAILURE();
        if (lens) {
            picture_->viewSelection()->addLens(lens, TRUE);
            picture_->viewRegionLayer()->addRegion(lens->viewRegion(), TRUE);
        }
        return lens;
    }
    // The lens read back from the picture's file (committed, then rolled
    // back: the picture loads its tree again).
    LENS* reloadedLens(std::int32_t id) {
        picture_->commit();
        EXPECT_NO_FAILURE();
        picture_->rollback();
        EXPECT_NO_FAILURE();
        for (GRAPHIC* graphic : graphicsOf(*picture_))
            if (graphic && graphic->viewId() == id) return dynamic_cast<LENS*>(graphic);
        return nullptr;
    }
    // The one plug-in op a lens holds.
    static PLUG_IN_EFFECT_OP* plugInOpOf(LENS* lens) {
        if (!lens) return nullptr;
        const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
        return ops.size() == 1 ? dynamic_cast<PLUG_IN_EFFECT_OP*>(ops[0]) : nullptr;
    }
    static std::vector<u8> paramsOf(const PLUG_IN_EFFECT_OP& op) {
        const std::uint8_t* bytes = op.viewParams();
        return bytes ? std::vector<u8>(bytes, bytes + op.viewParamSize()) : std::vector<u8>();
    }
    // The probe applied to a selected lens of a new picture the way a
    // plug-in command applies it: the run opened, its dialog (which keeps
    // the block it starts from, when one is given), the op performed and
    // recorded, the run closed. Answers the lens's id.
    std::int32_t performOnLens(const ProbeParams* dialog_start, bool ask) {
        startNewPicture();
        session_->setCurrentTool(&probe_op_);
        display_ = newStore();
        picture_->setDisplayStore(display_);
        LENS* lens = selectedLens();
        if (!lens) return 0;
        PLUG_IN_EFFECT_OP op;
        op.setName("Probe");
        op.beginPlugIn();
        EXPECT_NO_FAILURE();
        if (dialog_start)
            viewPlugInEffectManager()->setParamBlock(reinterpret_cast<const char*>(dialog_start), sizeof *dialog_start);
        std::memset(log_, 0, sizeof *log_);
        if (ask) {
            std::int16_t result = -1;
            op.acquireParams(&result);
            EXPECT_NO_FAILURE();
            EXPECT_EQ(result, 0);
            EXPECT_EQ(log_->calls[PLUG_IN_FILTER_PARAMETERS], 1);
            EXPECT_EQ(pixels(display_), startingPixels()) << "asking for parameters writes nothing";
        }
        bred_->perform(&op);
        EXPECT_NO_FAILURE();
        op.endPlugIn();
        picture_->dropSelection(FALSE);
        return lens->viewId();
    }
    // Replays a lens read back from the file into a fresh store; the
    // replay's failure code (taken off the stack) into *code.
    std::vector<u8> replayInto(LENS* lens, Status_Code* code = nullptr) {
        MEMORY_PIX_STORE* fresh = newStore();
        picture_->setDisplayStore(fresh);
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        picture_->viewRegionLayer()->addRegion(lens->viewRegion(), TRUE);
        if (log_) std::memset(log_, 0, sizeof *log_);
        lens->replayOn(picture_.get());
        if (code) *code = takeCode();
        picture_->viewRegionLayer()->removeAllRegions(FALSE);
        return pixels(fresh);
    }

    TempFolder folder_;
    platform::Module probe_;
    ProbeLog* log_ = nullptr;
    ProbeOp probe_op_;
    MEMORY_PIX_STORE* display_ = nullptr;
    std::vector<std::unique_ptr<PLUG_IN_REPLAY_STORE>> stores_;
};

TEST_F(PlugInOpReplayTest, ARecordedFilterReplaysFromTheFileWithoutItsDialog) {
    const ProbeParams bands{PROBE_INVERT, 5, 0, -1, 0, 0, 0, 0};
    const std::int32_t lens_id = performOnLens(&bands, true);
    ASSERT_GT(lens_id, 0);
    const std::vector<u8> performed = pixels(display_);
    // Inside the lens, away from its soft edge, every colour byte is
    // inverted; outside it nothing changed.
    const std::vector<u8> before = startingPixels();
    for (const auto& [x, y, inside] : {std::tuple{50, 40, true}, std::tuple{25, 20, true}, std::tuple{5, 5, false},
                                       std::tuple{100, 100, false}}) {
        const std::size_t at = (static_cast<std::size_t>(y) * OP_SIDE + x) * 4;
        for (std::size_t b = 1; b < 4; ++b)
            EXPECT_EQ(performed[at + b], inside ? 255 - before[at + b] : before[at + b]) << x << "," << y;
    }
    EXPECT_GT(log_->exchanges, 1) << "in bands of 5 rows";

    LENS* back = reloadedLens(lens_id);
    PLUG_IN_EFFECT_OP* loaded = plugInOpOf(back);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isAttached());
    EXPECT_EQ(loaded->viewPlugInName(), "Probe");
    EXPECT_EQ(loaded->viewParamSize(), static_cast<std::int32_t>(sizeof(ProbeParams)));
    EXPECT_EQ(paramsOf(*loaded),
              std::vector<u8>(reinterpret_cast<const u8*>(&bands), reinterpret_cast<const u8*>(&bands + 1)));
    const std::vector<u8> replayed = replayInto(back);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_PARAMETERS], 0) << "no dialog on a replay";
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_START], 1);
    EXPECT_EQ(log_->parameters_seen, static_cast<std::int32_t>(sizeof(ProbeParams)));
    EXPECT_EQ(replayed, performed);
}

TEST_F(PlugInOpReplayTest, ABlockOfSizeZeroReplaysWithNoParameterHandle) {
    const std::int32_t lens_id = performOnLens(nullptr, false);
    ASSERT_GT(lens_id, 0);
    EXPECT_EQ(log_->parameters_seen, 0);
    const std::vector<u8> performed = pixels(display_);
    EXPECT_NE(performed, startingPixels()) << "the filter ran with its own defaults";
    LENS* back = reloadedLens(lens_id);
    PLUG_IN_EFFECT_OP* loaded = plugInOpOf(back);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewParamSize(), 0);
    EXPECT_EQ(loaded->viewParams(), nullptr);
    const std::vector<u8> replayed = replayInto(back);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_START], 1);
    EXPECT_EQ(log_->parameters_seen, 0) << "a null parameter handle";
    EXPECT_EQ(replayed, performed);
}

// A plug-in gone from the folder at replay: message 3044 names it; Cancel
// aborts the replay, OK skips the operation and the replay goes on.
TEST_F(PlugInOpReplayTest, AMissingPlugInAsksWhetherToSkipIt) {
    const std::int32_t lens_id = performOnLens(nullptr, false);
    ASSERT_GT(lens_id, 0);
    probe_.close();
    log_ = nullptr;
    std::filesystem::remove(folder_ / "probe.so");
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Cancel);
        LENS* back = reloadedLens(lens_id);
        ASSERT_NE(back, nullptr);
        Status_Code code = 0;
        const std::vector<u8> replayed = replayInto(back, &code);
        EXPECT_EQ(code, GRAPHIC_REPLAY_CANCELLED);
        EXPECT_EQ(replayed, startingPixels());
        ASSERT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(prompt.asked[0].id, 3044);
        EXPECT_EQ(prompt.asked[0].buttons, USER_PROMPT_BUTTONS::OkCancel);
        EXPECT_NE(prompt.asked[0].text.find("Plug-in \"Probe\" does not exist in current plug-in folder."),
                  std::string::npos)
            << prompt.asked[0].text;
    }
    {
        FakeUserPrompt prompt(USER_PROMPT_ANSWER::Ok);
        LENS* back = reloadedLens(lens_id);
        ASSERT_NE(back, nullptr);
        Status_Code code = -1;
        const std::vector<u8> replayed = replayInto(back, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(replayed, startingPixels()) << "the operation was skipped";
        PLUG_IN_EFFECT_OP* skipped = plugInOpOf(back);
        ASSERT_NE(skipped, nullptr);
        EXPECT_TRUE(skipped->isDisabled());
    }
}

TEST_F(PlugInOpReplayTest, CopiesBetweenKindsChangeNothing) {
    PLUG_IN_EFFECT_OP plug_in;
    plug_in.setName("Probe");
    NEGATIVE_OP negative;
    negative.setOpacity(0.5f);
    plug_in.copyTo(&negative);
    float opacity = 0.0f;
    negative.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 0.5f);
    negative.copyTo(&plug_in);
    EXPECT_EQ(plug_in.viewPlugInName(), "Probe");
    EXPECT_EQ(plug_in.viewParamSize(), 0);
    plug_in.viewOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0f);
    EXPECT_NO_FAILURE();
}

}  // namespace
