// A recorded plug-in operation edited again through the lens editor, with
// the probe filter built in the tree: OK in the filter's own dialog records
// the block the dialog changed and re-renders the lens with it, and undo
// gives the recorded block back byte for byte; Cancel in the filter's own
// dialog changes nothing (the operation's block, the picture, no re-render); a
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

    // The probe recorded with a dialog that edits its block (hi_plane 0),
    // then re-edited through the lens editor and confirmed: the edited
    // block recorded, the filter run again, the area repainted.
    void okInTheFiltersDialog(std::vector<std::uint8_t>* recorded) {
        ProbeParams params;
        params.dialog_hi_plane = 1;
        PLUG_IN_EFFECT_OP* op = recordProbe(params);
        ASSERT_NE(op, nullptr);
        *recorded = blockOf(*op);
        ASSERT_EQ(recorded->size(), sizeof params);
        ASSERT_EQ(std::memcmp(recorded->data(), &params, sizeof params), 0);
        const std::int32_t commits = picture_->soft_commits;
        const std::int32_t updates = picture_->area_updates;
        std::memset(log_, 0, sizeof *log_);

        CLensEditor::instance().EditObject(op);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(log_->calls[PLUG_IN_FILTER_PARAMETERS], 1) << "the filter's own dialog ran";
        EXPECT_EQ(log_->calls[PLUG_IN_FILTER_START], 1) << "the lens re-rendered with the edited block";
        EXPECT_GT(picture_->area_updates, updates) << "the re-rendered area repainted";
        EXPECT_GE(picture_->soft_commits, commits + 1) << "the checkpoint before the dialog";
        ProbeParams edited = params;
        edited.hi_plane = 0;
        edited.dialog_hi_plane = 0;
        std::vector<std::uint8_t> want(sizeof edited);
        std::memcpy(want.data(), &edited, sizeof edited);
        EXPECT_EQ(blockOf(*op), want);
        EXPECT_EQ(op->viewParamSize(), static_cast<std::int32_t>(sizeof edited));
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

// OK in the filter's own dialog: the dialog's edit (only the first colour
// plane inverted now) is recorded and the lens re-rendered with it. The
// array the edit made belongs to the picture's file like the one it
// replaced (the sanitizer's leak check sees one left behind).
TEST_F(ReEditPlugInTest, OkInTheFiltersDialogRecordsItsEditAndReRenders) {
    std::vector<std::uint8_t> recorded;
    ASSERT_NO_FATAL_FAILURE(okInTheFiltersDialog(&recorded));
}

// Undo after that OK takes the operation back to the block recorded
// before, byte for byte.
TEST_F(ReEditPlugInTest, UndoAfterOkGivesTheRecordedBlockBack) {
    std::vector<std::uint8_t> recorded;
    ASSERT_NO_FATAL_FAILURE(okInTheFiltersDialog(&recorded));
    Boolean done = FALSE;
    picture_->undo(&done);
    ASSERT_NO_FAILURE();
    ASSERT_TRUE(done);
    // The undo built the picture's objects again: the lens is looked up anew.
    lens_ = nullptr;
    PERS_LINKED_LIST* lenses = picture_->_viewLensList();
    ASSERT_NE(lenses, nullptr);
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    lenses->viewFirst(&member, &found);
    auto* lens = found ? dynamic_cast<LENS*>(member) : nullptr;
    ASSERT_NE(lens, nullptr);
    const std::vector<BRED_OP*> ops = opsOf(lens->viewOpList());
    ASSERT_EQ(ops.size(), 1u);
    auto* back = dynamic_cast<PLUG_IN_EFFECT_OP*>(ops[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(blockOf(*back), recorded);
    EXPECT_EQ(back->viewParamSize(), static_cast<std::int32_t>(recorded.size()));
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
