// Effects placed in clips through a fake host that answers each library's
// running time, source durations and frame counts; and the render segments
// the project is cut into.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/entry/client_exports.h"
#include "moviemaker/records/host_services.h"
#include "platform/ui/message_box.h"

namespace {

using namespace moviemaker;

// What the fake host knows of a library: its running time at 10 frames a
// second and its sources (duration in seconds, key frames).
struct FakeSource {
    // Each field is four bytes wide because fakeReplaceInfo copies it with a four byte memcpy into
    // the record; a wider type here would be cut short without any error.
    float start, end;
    std::int32_t first, last;
};
struct FakeLibrary {
    double total = 0.0;
    std::vector<FakeSource> sources;
    // Such a library still answers its running time but fails when its sources are asked for,
    // which separates the two ways a read can fail.
    bool unreadable = false;
};
// The services are plain function pointers and cannot capture the fixture, so the libraries live
// in one static map that SetUp empties and fills again for each test.
std::map<std::string, FakeLibrary>& fakeLibraries() {
    static std::map<std::string, FakeLibrary> libraries;
    return libraries;
}
// Counts the requests for source records, so a test can prove that placing the same library again
// does not read it a second time.
int g_replace_calls = 0;

// At 10 frames a second, key frame counts turn into seconds by a division by ten: 20 frames are 2
// s.
std::int32_t fakeRate(HOST_SERVICES*, double* out) {
    *out = 10.0;
    return 0;
}
std::int32_t fakeDuration(HOST_SERVICES*, const char* path, double rate, double* total, double* key) {
    auto it = fakeLibraries().find(path);
    // The rate has to be the one fakeRate handed out. A caller that passes some other rate gets a
    // failure, not a wrong duration. The path lookup is exact, including case.
    if (it == fakeLibraries().end() || rate != 10.0) return HOST_E_FAIL;
    *total = it->second.total;
    *key = 0.0;
    return 0;
}
std::int32_t fakeReplaceInfo(HOST_SERVICES*, std::int32_t options, const char* path, std::int32_t* height,
                             std::int32_t* count, std::int32_t** array, CLibReplaceInfo* info) {
    ++g_replace_calls;
    // These checks fix how the document makes the call: this option word, no height wanted, and
    // both low flag bits set in the info it passes.
    EXPECT_EQ(options, 0x40003);
    EXPECT_EQ(height, nullptr);
    EXPECT_EQ(info->flags & 3u, 3u);
    *array = new std::int32_t[2]{1, 2};  // freed by the caller
    *count = 2;
    // The array and its count are set before the lookup, so a caller that gets HOST_E_FAIL still
    // has the array to free.
    auto it = fakeLibraries().find(path);
    if (it == fakeLibraries().end() || it->second.unreadable) return HOST_E_FAIL;
    const auto& sources = it->second.sources;
    // The call returns one item for each source, already made; the loop below only gives each its
    // record. An empty source list asks for zero items.
    CSourceInfoExt** items = info->AllocSourceInfos(static_cast<std::int32_t>(sources.size()));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The record starts as zeros and only the two times and the two key frames are filled in.
        // They go in by memcpy because the record is a plain byte buffer addressed by offsets.
        // Nothing here frees it after setRecord.
        auto* record = new std::uint8_t[CSourceInfoExt::RECORD_SIZE]();
        std::memcpy(record + CSourceInfoExt::START_TIME_OFFSET, &sources[i].start, 4);
        std::memcpy(record + CSourceInfoExt::END_TIME_OFFSET, &sources[i].end, 4);
        std::memcpy(record + CSourceInfoExt::FIRST_FRAME_OFFSET, &sources[i].first, 4);
        std::memcpy(record + CSourceInfoExt::LAST_FRAME_OFFSET, &sources[i].last, 4);
        items[i]->setRecord(record);
    }
    return 0;
}

HOST_SERVICE_TABLE makeTable() {
    // The empty braces leave the other entries null, so the tests can only use document code that
    // needs no more than these three services.
    HOST_SERVICE_TABLE t{};
    t.GetAnimFrameRate = fakeRate;
    t.GetAnimLibDuration = fakeDuration;
    t.GetLibReplaceInfo = fakeReplaceInfo;
    return t;
}

// Puts a fake host behind the global g_pBackDoor for the length of one test and puts the former
// pointer back afterwards. The table and the host are members, so they outlive each call the
// document makes through them.
class EffectPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = makeTable();
        host_.table = &table_;
        saved_ = g_pBackDoor;
        g_pBackDoor = &host_;
        g_replace_calls = 0;
        // The map is static and would otherwise carry libraries over from the test before.
        fakeLibraries().clear();
        // running time, then source 0 (and 1): seconds, key frames.
        fakeLibraries()["/lib/Open.PAL"] = {5.0, {{0.0f, 4.0f, 0, 20}}};
        fakeLibraries()["/lib/Scene.PAL"] = {6.0, {{1.0f, 5.0f, 10, 30}}};
        fakeLibraries()["/lib/Cross.PAL"] = {8.0, {{0.0f, 3.0f, 0, 10}, {3.0f, 6.0f, 30, 50}}};
        fakeLibraries()["/lib/Bad.PAL"] = {5.0, {}, true};
        // The lambda keeps a pointer to this fixture, so TearDown has to remove the hook before
        // the fixture is destroyed.
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown_.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
    }
    void TearDown() override {
        platform::ui::setMessageBoxHook(nullptr);
        g_pBackDoor = saved_;
    }
    // Appends a clip and returns a reference to it. The list holds unique pointers, so the
    // reference stays valid when later clips make the list grow, but not after the clips are
    // cleared.
    CMovieRecord& movie(double length, const std::string& path = "/clips/a.avi") {
        auto clip = std::make_unique<CMovieRecord>();
        clip->kind = CMovieRecord::MOVIE;
        clip->path = path;
        clip->start = 0.0;
        clip->length = clip->baseLength = length;
        clip->frameRate = 10.0;
        doc_.project().clips.push_back(std::move(clip));
        return *doc_.project().clips.back();
    }
    CMovieRecord& still(double length, const std::string& path = "/clips/s.png") {
        // Built as a movie first and then turned into a still, whose frame rate of 0 says that it
        // has none of its own.
        CMovieRecord& clip = movie(length, path);
        clip.kind = CMovieRecord::STILL;
        clip.frameRate = 0.0;
        return clip;
    }
    // The whole walk, each segment owned here.
    std::vector<std::unique_ptr<CRenderSegment>> walk() {
        std::vector<std::unique_ptr<CRenderSegment>> segments;
        // Each next segment is found from the one before, so a segment must stay alive until the
        // following call; the vector keeps them all until the walk is over.
        for (CRenderSegment* s = doc_.GetFirstSegment(); s != nullptr; s = doc_.GetNextSegment(s)) {
            segments.emplace_back(s);
            // Stops a walk that never reaches null. The result then has 21 segments, and the size
            // check in expectWalk fails instead of the test hanging.
            if (segments.size() > 20) break;
        }
        return segments;
    }

    HOST_SERVICE_TABLE table_{};
    HOST_SERVICES host_;
    HOST_SERVICES* saved_ = nullptr;
    CZephyraDoc doc_;
    std::vector<std::string> shown_;
};

// One segment in the order the tables below list it: clip and slot, the span in the clip's own
// time, the span in the finished movie, then extra and flags. Slot -1 stands for footage without
// an effect.
struct Expected {
    int clip, slot;
    double mediaStart, mediaEnd, outputStart, outputEnd, extra;
    std::uint32_t flags;
};
void expectWalk(const std::vector<std::unique_ptr<CRenderSegment>>& got, const std::vector<Expected>& want) {
    // Comes first so that the loop cannot index past the segments that were returned.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        EXPECT_EQ(got[i]->clipIndex, want[i].clip);
        EXPECT_EQ(got[i]->slot, want[i].slot);
        EXPECT_NEAR(got[i]->mediaStart, want[i].mediaStart, 1e-6);
        EXPECT_NEAR(got[i]->mediaEnd, want[i].mediaEnd, 1e-6);
        EXPECT_NEAR(got[i]->outputStart, want[i].outputStart, 1e-6);
        EXPECT_NEAR(got[i]->outputEnd, want[i].outputEnd, 1e-6);
        EXPECT_NEAR(got[i]->extra, want[i].extra, 1e-6);
        EXPECT_EQ(got[i]->flags, want[i].flags);
    }
}

TEST_F(EffectPlacementTest, OpeningEffectTakesItsSourceSpanAndTheWalkFollowsIt) {
    CMovieRecord& clip = movie(10.0);
    ASSERT_EQ(doc_.AddEffect(0, 0, "/lib/Open.PAL", EFFECT_OPENING), 1);
    EXPECT_TRUE(doc_.IsModified());
    const CEffectRecord& e = clip.effects[0];
    EXPECT_EQ(e.type, EFFECT_OPENING);
    // The source runs from 0 to 4 s, so the effect covers 4 s of footage while it plays for the
    // library's 5 s. The walk's extra of 1 is that difference. The 10 s clip therefore comes out
    // as 11 s: 5 s of effect and the 6 s of footage that follow second 4.
    EXPECT_DOUBLE_EQ(e.start, 0.0);
    EXPECT_DOUBLE_EQ(e.span, 4.0);
    EXPECT_DOUBLE_EQ(e.duration, 5.0);
    ASSERT_NE(e.sources[0], nullptr);  // the slot took the library's sources
    // The effect's running time, then the plain footage after its span.
    expectWalk(walk(), {{0, 0, 0.0, 5.0, 0.0, 5.0, 1.0, 11}, {0, -1, 4.0, 10.0, 5.0, 11.0, 0.0, 1}});

    // The same library again (in another case): nothing asked, nothing shown.
    doc_.SetModifiedFlag(false);
    const int calls = g_replace_calls;
    // The result 0 also stands for a refusal, so the counter, the modified flag and the untouched
    // slot show that this was a repeat. The fake map has no entry in this case, so a request would
    // have failed.
    EXPECT_EQ(doc_.AddEffect(0, 0, "/LIB/open.pal", EFFECT_OPENING), 0);
    EXPECT_EQ(g_replace_calls, calls);
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(clip.effects[0].type, EFFECT_OPENING);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(EffectPlacementTest, GapsScaleOrRefuseTheEffect) {
    struct Case {
        const char* name;
        double length;
        int result;
        double span, duration, start;
        const char* message;
    };
    // With 10 s the source keeps its 4 s and sits in the middle: (10 - 4) / 2 = 3. With 3 s the
    // scale is 3 / 4, so the duration becomes 6 * 0.75 = 4.5. With 2 s the scale is 0.5, and the
    // span just meets the 20 key frame minimum. 1.5 s falls below it.
    const Case cases[] = {
        // Scene: source 4 s, 20 key frames (2 s at 10 a second), 6 s in all.
        {"room to spare", 10.0, 1, 4.0, 6.0, 3.0, nullptr},
        {"a 3 s gap", 3.0, 1, 3.0, 4.5, 0.0, nullptr},
        {"exactly the minimum", 2.0, 1, 2.0, 3.0, 0.0, nullptr},
        {"below the minimum", 1.5, 0, 0.0, 0.0, 0.0, "There is no enough room for Scene Effect in movie clip a.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its clip at index 0 with empty slots, since a scene left over from the
        // last case would count as the same library.
        doc_.project().clips.clear();
        shown_.clear();
        CMovieRecord& clip = movie(c.length);
        EXPECT_EQ(doc_.AddEffect(0, 1, "/lib/Scene.PAL", EFFECT_SCENE), c.result);
        const CEffectRecord& e = clip.effects[1];
        if (c.result == 1) {
            EXPECT_EQ(e.type, EFFECT_SCENE);
            EXPECT_NEAR(e.span, c.span, 1e-9);
            EXPECT_NEAR(e.duration, c.duration, 1e-9);
            EXPECT_NEAR(e.start, c.start, 1e-9);
            EXPECT_TRUE(shown_.empty());
        } else {
            // Type -1 marks an empty slot; a refused effect must not leave a half filled one.
            EXPECT_EQ(e.type, -1);
            ASSERT_EQ(shown_.size(), 1u);
            EXPECT_EQ(shown_[0], c.message);
        }
    }
    // An opening effect below its minimum names its kind as the library does.
    doc_.project().clips.clear();
    shown_.clear();
    movie(1.0, "/clips/short.avi");
    // This library has key frames 0 to 20, so it needs 2 s and the clip has 1 s. The message names
    // the clip by its file name without the folder.
    EXPECT_EQ(doc_.AddEffect(0, 0, "/lib/Open.PAL", EFFECT_OPENING), 0);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "There is no enough room for Openning Effect in movie clip short.avi");
}

TEST_F(EffectPlacementTest, AnUnreadableLibraryPlacesNothingAndShowsNothing) {
    CMovieRecord& clip = movie(10.0);
    // The slot is filled first, so that the check after the failed read can tell an emptied slot
    // from one that was never used.
    ASSERT_EQ(doc_.AddEffect(0, 1, "/lib/Scene.PAL", EFFECT_SCENE), 1);
    EXPECT_EQ(doc_.AddEffect(0, 1, "/lib/Bad.PAL", EFFECT_SCENE), 0);
    EXPECT_EQ(clip.effects[1].type, -1);  // emptied before the library was read
    // Missing.PAL is unknown to both fake calls, whereas Bad.PAL fails only when its sources are
    // read. Either way the user sees no box.
    EXPECT_EQ(doc_.AddEffect(0, 1, "/lib/Missing.PAL", EFFECT_SCENE), 0);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(EffectPlacementTest, TransitionsPlaceBothHalvesOrNeither) {
    CMovieRecord& first = movie(10.0, "/clips/a.avi");
    CMovieRecord& second = movie(8.0, "/clips/b.avi");
    // A transition is asked for at slot 2 of the earlier clip and also fills slot 0 of the next
    // one. Source 0 goes to the first clip, source 1 to the second.
    ASSERT_EQ(doc_.AddEffect(0, 2, "/lib/Cross.PAL", EFFECT_TRANSITION), 1);
    EXPECT_EQ(first.effects[2].type, EFFECT_TRANSITION);
    // The first half sits at the end of its clip: 10 - 3 = 7.
    EXPECT_DOUBLE_EQ(first.effects[2].start, 7.0);
    EXPECT_DOUBLE_EQ(first.effects[2].span, 3.0);
    EXPECT_EQ(second.effects[0].type, EFFECT_TRANSITION);
    EXPECT_DOUBLE_EQ(second.effects[0].start, 0.0);
    EXPECT_DOUBLE_EQ(second.effects[0].span, 3.0);
    // Both halves carry the library's whole 8 s. In the walk they share output 7 to 15, so the
    // movie lasts 7 + 8 + 5 = 20 s and not the sum of all four segments. The second half's extra
    // is 8 - 3 = 5.
    EXPECT_DOUBLE_EQ(second.effects[0].duration, 8.0);
    // Plain, the transition in the first clip, the second clip's half (its
    // sound only, in the same time), then the rest of the second clip.
    expectWalk(walk(), {{0, -1, 0.0, 7.0, 0.0, 7.0, 0.0, 3},
                        {0, 2, 7.0, 15.0, 7.0, 15.0, 0.0, 9},
                        {1, 0, 0.0, 8.0, 7.0, 15.0, 5.0, 2},
                        {1, -1, 3.0, 8.0, 15.0, 20.0, 0.0, 1}});

    // Removing the first half takes the second with it.
    doc_.RemoveEffect(0, 2, EFFECT_TRANSITION);
    EXPECT_EQ(first.effects[2].type, -1);
    EXPECT_EQ(second.effects[0].type, -1);

    // A second clip too short for its half (source 1 needs 2 s): neither
    // clip changes, the message names the second clip.
    second.length = second.baseLength = 1.5;
    // The first clip alone has room, since source 0 needs only 10 key frames, or 1 s. It must
    // still stay empty, because half a transition would leave the two slots out of step.
    EXPECT_EQ(doc_.AddEffect(0, 2, "/lib/Cross.PAL", EFFECT_TRANSITION), 0);
    EXPECT_EQ(first.effects[2].type, -1);
    EXPECT_EQ(second.effects[0].type, -1);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "There is no enough room for Transition Effect in movie clip b.avi");

    // Asked for the last clip: nothing to place into, nothing shown.
    shown_.clear();
    EXPECT_EQ(doc_.AddEffect(1, 2, "/lib/Cross.PAL", EFFECT_TRANSITION), 0);
    EXPECT_EQ(second.effects[2].type, -1);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(EffectPlacementTest, ATransitionScaledToTheNextClipsGap) {
    CMovieRecord& first = movie(10.0, "/clips/a.avi");
    CMovieRecord& second = movie(2.4, "/clips/b.avi");
    // Source 1 lasts 3 s in a 2.4 s gap: scale 0.8 for both halves.
    ASSERT_EQ(doc_.AddEffect(0, 2, "/lib/Cross.PAL", EFFECT_TRANSITION), 1);
    // The first clip could hold the full 3 s, but its half shrinks as well so that both play for
    // the same time: 3 * 0.8 = 2.4 s of span and 8 * 0.8 = 6.4 s of duration. The comparison
    // allows a small error because 0.8 has no exact binary form.
    EXPECT_NEAR(first.effects[2].span, 2.4, 1e-6);
    EXPECT_NEAR(first.effects[2].duration, 6.4, 1e-6);
    EXPECT_NEAR(second.effects[0].span, 2.4, 1e-6);
    EXPECT_NEAR(second.effects[0].duration, 6.4, 1e-6);
}

TEST_F(EffectPlacementTest, StillsWalkPlainAndGrowToHoldTheirEffects) {
    // Without effects a still gives one plain segment as long as the still itself, even though its
    // frame rate is 0.
    CMovieRecord& s = still(3.0);
    expectWalk(walk(), {{0, -1, 0.0, 3.0, 0.0, 3.0, 0.0, 3}});
    EXPECT_EQ(doc_.GetNextSegment(nullptr), nullptr);

    ASSERT_EQ(doc_.AddEffect(0, 0, "/lib/Open.PAL", EFFECT_OPENING), 1);
    ASSERT_EQ(doc_.AddEffect(0, 2, "/lib/Scene.PAL", EFFECT_ENDING), 1);
    EXPECT_DOUBLE_EQ(s.length, 11.0);  // 5 + 6, above its 3 s
    // In a still the span is the effect's whole running time of 5 s, not the 4 s of its source, as
    // there is no footage to run past. The ending effect follows directly at 11 - 6 = 5.
    EXPECT_DOUBLE_EQ(s.effects[0].span, 5.0);
    EXPECT_DOUBLE_EQ(s.effects[2].start, 5.0);
    expectWalk(walk(), {{0, 0, 0.0, 5.0, 0.0, 5.0, 0.0, 11}, {0, 2, 5.0, 11.0, 5.0, 11.0, 0.0, 9}});
    doc_.RemoveEffect(0, 0, EFFECT_OPENING);
    EXPECT_DOUBLE_EQ(s.length, 11.0);  // a still's grown length stays
    doc_.project().clips.clear();
    EXPECT_EQ(doc_.GetFirstSegment(), nullptr);
}

TEST(RenderSegmentTest, MovieMediaTimesAndCues) {
    // A plain segment reports its media times unchanged. The same times in an effect slot are
    // moved to begin at zero, so 2 to 6 becomes 0 to 4.
    CRenderSegment plain;
    plain.slot = -1;
    plain.mediaStart = 2.0;
    plain.mediaEnd = 6.0;
    EXPECT_DOUBLE_EQ(plain.GetMovieMediaStart(), 2.0);
    EXPECT_DOUBLE_EQ(plain.GetMovieMediaEnd(), 6.0);
    CRenderSegment effect = plain;
    effect.slot = 1;
    EXPECT_DOUBLE_EQ(effect.GetMovieMediaStart(), 0.0);
    EXPECT_DOUBLE_EQ(effect.GetMovieMediaEnd(), 4.0);
    effect.AddCue(3, 7);
    effect.AddCue(40000, 0x12345);  // frames beyond 32767 stay unsigned; the sound keeps 16 bits
    ASSERT_EQ(effect.cues.size(), 2u);
    // A cue packs the frame into the upper 16 bits and the sound into the lower 16. 0x12345 loses
    // its top digit and leaves 0x2345. Frame 40000 sets the highest bit, which makes the stored
    // int negative, so the second cue is compared as unsigned.
    EXPECT_EQ(effect.cues[0], (3 << 16) | 7);
    EXPECT_EQ(static_cast<std::uint32_t>(effect.cues[1]), (40000u << 16) | 0x2345u);
}

}  // namespace
