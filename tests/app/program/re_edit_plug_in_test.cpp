// A recorded plug-in operation edited again through the lens editor, with
// the probe filter built in the tree: Cancel in the filter's own dialog
// changes nothing (the operation's block, the picture, no re-render); a
// filter that can no longer be
// found shows message 4074 and the operation stays skipped, leaving no
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/lenses/lens_editor.h"
#include "engine/effects/plug_ins/fixtures/probe_filter.h"
#include "engine/effects/plug_ins/plug_in_effect_manager.h"
#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session_parts.h"
#include "platform/modules.h"
#include "support/bred_drive.h"
#include "support/file_test.h"
#include "support/memory_pix_store.h"
#include "support/smooth_picture.h"

namespace {

using app::lenses::CLensEditor;
const std::string RE_EDIT_FIXTURES = std::string(GLIMMORA_PLUG_IN_FIXTURES) + "/";
constexpr std::int32_t RE_EDIT_SIDE = DISPLAY_SIDE;

class RE_EDIT_STORE : public MEMORY_PIX_STORE {
public:
    void softCommit() override { keepPreviousVersion(); }
    void viewResolution(float* resolution) override { *resolution = 72.0f; }
};

class ReEditPlugInTest : public BredTest {
protected:
    void SetUp() override {
        registerPlugInEffectManagerPart();
        BredTest::SetUp();
        std::filesystem::copy_file(RE_EDIT_FIXTURES + "probe.so", folder_ / "probe.so");
        session_->plug_in_dir = folder_.path();
        PLUG_IN_EFFECT_MANAGER* manager = viewPlugInEffectManager();
        ASSERT_NE(manager, nullptr);
        manager->viewPlugInManager()->setUserPlugInDir("");
        std::string error;
        ASSERT_TRUE(probe_.open(folder_ / "probe.so", &error)) << error;
        log_ = static_cast<ProbeLog*>(probe_.symbol("probe_log"));
        ASSERT_NE(log_, nullptr);
        session_->setMessageDisplay([this](const std::string& text) { shown_.push_back(text); });
        store_ = std::make_unique<RE_EDIT_STORE>();
        store_->_create(RE_EDIT_SIDE, RE_EDIT_SIDE, RGBA8, 32, 48, 72.0f, nullptr, 1, FALSE, 255);
        std::vector<std::uint8_t> bytes = smoothPicture(RE_EDIT_SIDE, RE_EDIT_SIDE, RGBA8, 11);
        for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
        store_->putPixelBuffer(RGBA8, BBOX(0, 0, RE_EDIT_SIDE - 1, RE_EDIT_SIDE - 1),
                               reinterpret_cast<char*>(bytes.data()), FALSE);
        picture_->setDisplayStore(store_.get());
        CLensEditor::instance().reset();
    }
    void TearDown() override {
        CLensEditor::instance().reset();
        if (picture_) picture_->setDisplayStore(nullptr);
        BredTest::TearDown();
        store_.reset();
        registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER, SESSION_PART_MAKER{});
    }
    std::vector<std::uint8_t> pixels() {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(RE_EDIT_SIDE) * RE_EDIT_SIDE * 4);
        store_->copyToPixelBuffer(RGBA8, BBOX(0, 0, RE_EDIT_SIDE - 1, RE_EDIT_SIDE - 1),
                                  reinterpret_cast<char*>(out.data()), TRUE);
        return out;
    }
    static std::vector<std::uint8_t> blockOf(const PLUG_IN_EFFECT_OP& op) {
        const std::uint8_t* bytes = op.viewParams();
        return bytes ? std::vector<std::uint8_t>(bytes, bytes + op.viewParamSize()) : std::vector<std::uint8_t>();
    }
    // The probe recorded on a lens with the block given (its dialog's answer
    // in it); answers the recorded operation.
    PLUG_IN_EFFECT_OP* recordProbe(const ProbeParams& params) {
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(20, 16), LONG_POINT(84, 80)), "test"), &lens_);
        EXPECT_NO_FAILURE();
        if (!lens_) return nullptr;
        picture_->viewSelection()->addLens(lens_, TRUE);
        PLUG_IN_EFFECT_OP op;
        op.setName("Probe");
        op.beginPlugIn();
        EXPECT_NO_FAILURE();
        viewPlugInEffectManager()->setParamBlock(reinterpret_cast<const char*>(&params), sizeof params);
        op.updateParams();
        bred_->perform(&op);
        EXPECT_NO_FAILURE();
        op.endPlugIn();
        picture_->dropSelection(FALSE);
        const std::vector<BRED_OP*> ops = opsOf(lens_->viewOpList());
        return ops.size() == 1 ? dynamic_cast<PLUG_IN_EFFECT_OP*>(ops[0]) : nullptr;
    }

    TempFolder folder_;
    platform::Module probe_;
    ProbeLog* log_ = nullptr;
    std::unique_ptr<RE_EDIT_STORE> store_;
    LENS* lens_ = nullptr;
    std::vector<std::string> shown_;
};

}  // namespace

// The filter's own dialog answering Cancel (-128).
TEST_F(ReEditPlugInTest, CancelInTheFiltersDialogChangesNothing) {
    ProbeParams params;
    params.parameters_result = -128;
    PLUG_IN_EFFECT_OP* op = recordProbe(params);
    ASSERT_NE(op, nullptr);
    const std::vector<std::uint8_t> block = blockOf(*op);
    ASSERT_EQ(block.size(), sizeof params);
    const std::vector<std::uint8_t> before = pixels();
    const std::int32_t updates = picture_->area_updates;
    const std::int32_t commits = picture_->soft_commits;
    std::memset(log_, 0, sizeof *log_);

    CLensEditor::instance().EditObject(op);
    EXPECT_EQ(takeCode(), STATUS_SILENT) << "Cancel in the filter's dialog stops silently";
    EXPECT_EQ(log_->calls[PLUG_IN_FILTER_PARAMETERS], 1) << "the filter's own dialog ran";
    EXPECT_EQ(blockOf(*op), block);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(picture_->area_updates, updates) << "nothing re-rendered";
    EXPECT_EQ(picture_->soft_commits, commits + 1) << "the checkpoint before the dialog";
    EXPECT_TRUE(shown_.empty());
}

// The filter's file gone: message 4074 with its name, the operation skipped
// through SetObjectSkipped with its own flag, no failure left.
TEST_F(ReEditPlugInTest, AMissingFilterShowsItsMessageAndStaysSkipped) {
    PLUG_IN_EFFECT_OP* op = recordProbe(ProbeParams{});
    ASSERT_NE(op, nullptr);
    op->setName("Vanished");
    ASSERT_NO_FAILURE();
    CLensEditor::instance().EditObject(op);
    ASSERT_FALSE(statusFailed()) << statusLocation() << ": " << statusMessage();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].rfind("Plug-In\nVanished Skipped.\nThe Plug-In with which this operation has been made can no "
                              "longer be found.",
                              0),
              0u)
        << shown_[0];
    const std::string flag = op->isDisabled() ? "1" : "0";
    EXPECT_EQ(CLensEditor::instance().count("SetObjectSkipped"), 1);
    const std::vector<std::string>& calls = CLensEditor::instance().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetObjectSkipped obj " + flag), calls.end());
}
