// The plug-in effect operation: its stored layout (the parameter size at
// 204, the name and the parameter block in links 6 and 7) through a real
// object file; the run a plug-in command makes through a stand-in filter
// host (name, parameters recorded on confirmation only, the run ended);
// copies and comparisons; and the answers without a host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/plug_ins/plug_in_effect_op.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "support/object_round_trip.h"

namespace {

// A filter host that records the calls it gets and answers as told.
class RecordingPlugInHost : public PLUG_IN_EFFECT_MANAGER {
public:
    // Each call is logged as plain text with its argument, so a test can check what was called,
    // with what and in which order by comparing one vector.
    void beginPlugIn(const char* name) override { calls.push_back(std::string("begin ") + name); }
    // The block is dropped with the run. A second run therefore has parameters only if the
    // operation hands its own recorded copy over again, which is what the "params 3" entries in
    // the first test show.
    void endPlugIn() override {
        calls.push_back("end");
        params.clear();
    }
    void setName(const char* name) override { calls.push_back(std::string("name ") + name); }
    std::string viewName() const override { return {}; }
    // Only the size goes into the log; the bytes are copied into params, so the caller's block
    // need not outlive the call.
    void setParamBlock(const char* block, std::int32_t size) override {
        calls.push_back("params " + std::to_string(size));
        params.assign(block, block + size);
    }
    std::int32_t viewParamSize() override { return static_cast<std::int32_t>(params.size()); }
    // Writes viewParamSize() bytes, so the destination must be sized from that call first.
    void copyParamBlock(char* destination) override { std::memcpy(destination, params.data(), params.size()); }
    // Plays the parameter dialog. An answer of 0 is a confirmation and changes the block; another
    // answer is a cancel, which leaves the block alone and reports the silent code.
    void acquireParam(std::int16_t* result) override {
        calls.push_back("dialog");
        *result = answer;
        if (answer == 0) {
            // The bytes are raised before an empty block is filled, so the first confirmation
            // gives exactly a, b, c and the next one, started from that block, gives b, c, d. In
            // the other order the first result would already be b, c, d.
            for (char& c : params) ++c;
            if (params.empty()) params = {'a', 'b', 'c'};
        } else {
            reportError(STATUS_SILENT, "", "test");
        }
    }
    Boolean findPlugIn() override { return installed; }

    std::vector<std::string> calls;
    std::vector<char> params;
    std::int16_t answer = 0;
    Boolean installed = TRUE;
};

// Set by the maker and reset by the deleter registered in SetUp. It owns nothing and is null until
// the part has been made.
RecordingPlugInHost* plugInTestHost = nullptr;

class PlugInEffectOpTest : public ObjectRoundTripTest {
protected:
    void SetUp() override {
        ObjectRoundTripTest::SetUp();
        registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER,
                            SESSION_PART_MAKER{[]() -> void* {
                                                   plugInTestHost = new RecordingPlugInHost;
                                                   // The pointer becomes a PLUG_IN_EFFECT_MANAGER*
                                                   // before it turns into void*, because the deleter
                                                   // casts the void* back to that same type. Both casts
                                                   // have to change together.
                                                   return static_cast<PLUG_IN_EFFECT_MANAGER*>(plugInTestHost);
                                               },
                                               [](void* part) noexcept {
                                                   delete static_cast<PLUG_IN_EFFECT_MANAGER*>(part);
                                                   plugInTestHost = nullptr;
                                               },
                                               nullptr});
    }
    void TearDown() override {
        // The host is destroyed while the maker carrying its deleter is still registered; the next
        // line replaces that maker with an empty one.
        if (theSession) theSession->viewParts()->destroy(SessionPart::PLUG_IN_EFFECT_MANAGER);
        registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER, SESSION_PART_MAKER{});
        ObjectRoundTripTest::TearDown();
    }
    // An operation without a block gives an empty vector, so a null pointer is never turned into a
    // range.
    static std::vector<std::uint8_t> paramsOf(const PLUG_IN_EFFECT_OP& op) {
        const std::uint8_t* bytes = op.viewParams();
        return bytes ? std::vector<std::uint8_t>(bytes, bytes + op.viewParamSize()) : std::vector<std::uint8_t>();
    }
};

TEST_F(PlugInEffectOpTest, ACommandRunRecordsTheConfirmedParametersAndEndsTheRun) {
    PLUG_IN_EFFECT_OP op;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(op.viewKind(), 48);
    EXPECT_EQ(op.viewEffect(), nullptr);
    op.setName("Sharpen More");
    op.beginPlugIn();
    ASSERT_NO_FAILURE();
    ASSERT_NE(plugInTestHost, nullptr);
    EXPECT_EQ(op.viewEffect(), plugInTestHost) << "the host is the effect the picture runs";
    // Starts at a value the host does not answer with here, so the 0 checked below must have been
    // written by the call.
    std::int16_t result = -1;
    op.acquireParams(&result);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(paramsOf(op), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    op.endPlugIn();
    // There is no "params" entry in this first run, since the operation had no block yet to give
    // the host.
    EXPECT_EQ(plugInTestHost->calls, (std::vector<std::string>{"begin Sharpen More", "dialog", "end"}));

    // A second run starts the dialog from the recorded block; a cancelled
    // dialog records nothing and leaves the silent code.
    plugInTestHost->calls.clear();
    op.beginPlugIn();
    op.acquireParams(&result);
    EXPECT_EQ(paramsOf(op), (std::vector<std::uint8_t>{'b', 'c', 'd'}));
    plugInTestHost->answer = 1;
    // Still the same run: the log below shows "params 3" a second time without a new "begin", so
    // the recorded block is handed over again for this dialog too.
    op.acquireParams(&result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(statusCode(), STATUS_SILENT);
    // The cancel leaves its code pending, and it would otherwise still be there for whatever is
    // checked next.
    clearError();
    EXPECT_EQ(paramsOf(op), (std::vector<std::uint8_t>{'b', 'c', 'd'}));
    op.endPlugIn();
    EXPECT_EQ(plugInTestHost->calls, (std::vector<std::string>{"begin Sharpen More", "params 3", "dialog", "params 3",
                                                                "dialog", "end"}));
}

TEST_F(PlugInEffectOpTest, CopiesCarryNameAndBlockAndAreNeverEquivalent) {
    PLUG_IN_EFFECT_OP op;
    op.setName("Twirl Deluxe");
    op.beginPlugIn();
    std::int16_t result = -1;
    op.acquireParams(&result);
    ASSERT_NO_FAILURE();
    BRED_OP* made = nullptr;
    Boolean is_new = FALSE;
    op.duplicate(nullptr, &made, &is_new);
    ASSERT_NO_FAILURE();
    // Takes ownership before the checks that can leave the test early, so the duplicate is freed
    // on those paths as well.
    std::unique_ptr<BRED_OP> owner(made);
    auto* copy = dynamic_cast<PLUG_IN_EFFECT_OP*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(copy->viewPlugInName(), "Twirl Deluxe");
    EXPECT_EQ(paramsOf(*copy), paramsOf(op));
    // Name and block were just found equal, so this answer does not come from a difference in
    // content. The next line shows that even the operation itself is refused.
    EXPECT_FALSE(op.isEquivalent(copy));
    EXPECT_FALSE(op.isEquivalent(&op));
    PLUG_IN_EFFECT_OP other;
    // Copies from the duplicate and not from the original, so the name and the block have passed
    // through both ways of copying.
    copy->copyTo(&other);
    EXPECT_EQ(other.viewPlugInName(), "Twirl Deluxe");
    EXPECT_EQ(paramsOf(other), paramsOf(op));
    op.endPlugIn();
    ASSERT_NO_FAILURE();
}

TEST_F(PlugInEffectOpTest, TheStoredLayoutHoldsSizeNameAndBlock) {
    auto* op = new PLUG_IN_EFFECT_OP;
    op->setName("Blur Plus");
    op->beginPlugIn();
    std::int16_t result = -1;
    op->acquireParams(&result);
    op->endPlugIn();
    ASSERT_NO_FAILURE();
    // The dialog was confirmed before writing, so the file holds a real block of 3 bytes.
    const std::vector<std::int32_t> ids = writeObjects("plug_in_op.q418", {op});
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    file->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<PLUG_IN_EFFECT_OP*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewClassId(), 200);
    const std::vector<std::uint8_t> body = storedBody(loaded);
    ASSERT_EQ(body.size(), 204u);
    // The size fills the last four bytes of the 204, offsets 200 to 203, low byte first: a block
    // of 3 bytes is stored as 3, 0, 0, 0.
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 200, body.end()), (std::vector<std::uint8_t>{3, 0, 0, 0}));
    std::int32_t link = -1;
    // The link starts at -1, so the 0 is an answer from the file. That 0 is then the starting
    // value for the name link, which has to come back above it.
    file->viewLink(ids[0], EFFECT_OP::EFFECT_LINK, &link);
    EXPECT_EQ(link, 0) << "no effect is stored";
    file->viewLink(ids[0], PLUG_IN_EFFECT_OP::NAME_LINK, &link);
    EXPECT_GT(link, 0);
    EXPECT_EQ(loaded->viewPlugInName(), "Blur Plus");
    EXPECT_EQ(paramsOf(*loaded), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST_F(PlugInEffectOpTest, WithoutAFilterHostThePlugInIsMissing) {
    // Replaces the recording maker from SetUp before the operation first asks for a host.
    registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER, SESSION_PART_MAKER{});
    PLUG_IN_EFFECT_OP op;
    op.setName("Anything");
    op.beginPlugIn();
    EXPECT_EQ(statusCode(), PLUG_IN_NOT_FOUND);
    clearError();
    EXPECT_FALSE(op.isPlugInAvailable());
    clearError();
    // The name is held by the operation itself, so it can be read with no host present.
    EXPECT_EQ(op.viewPlugInName(), "Anything");
}

}  // namespace
