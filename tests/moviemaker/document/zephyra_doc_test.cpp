// The project document over the real Kestrels: clips added, replaced,
// trimmed and removed, the project's sizes and rates, the check after
// opening and the saves at close.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/media/kestrels_user.h"
#include "platform/file_io.h"
#include "platform/ui/message_box.h"
#include "support/media_fixtures.h"
#include "support/power_loss.h"
#include "support/file_test.h"

namespace {

namespace mf = media_fixtures;
using namespace moviemaker;

// The data and system configuration folders in a temporary folder.
class XdgTestHome {
public:
    // Points the three variables at folders of its own before the document under test looks
    // anything up. The old values are copied into strings because a later setenv may invalidate
    // what getenv returned.
    XdgTestHome() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? old : "", old != nullptr});
            std::filesystem::create_directories(folderOf(name));
            ::setenv(name, folderOf(name).c_str(), 1);
        }
    }
    // The variables are put back while the temporary folder still exists, since members are
    // destroyed only after this body has run. A variable that was not set before is removed, not
    // set to an empty string.
    ~XdgTestHome() {
        for (const auto& s : saved_) {
            if (s.had) ::setenv(s.name, s.value.c_str(), 1);
            else ::unsetenv(s.name);
        }
    }
    std::string folderOf(const std::string& name) const { return folder_.path() + name; }

private:
    struct Saved {
        // A bare pointer is enough here, because the names are string literals.
        const char* name;
        std::string value;
        bool had;
    };
    TempFolder folder_;
    std::vector<Saved> saved_;
};

// Answers what the document asks of its main window. Tests change the fields between calls, and
// the document, which holds only a pointer, gets the new answer at its next question.
struct FakeFrame : IProjectFrame {
    double still = 15.0;
    std::string folder;
    double GetStillDuration() const override { return still; }
    std::string GetCurrentWorkDirectory() const override { return folder; }
};

// A page that writes down what it hears.
struct Heard {
    int code;
    int index;
    int slots[3];
    // Only tells whether an item came with the update. The page keeps no pointers, so its notes
    // stay valid whatever happens to the update after the call.
    bool item;
};
class RecordingPage : public platform::ui::View, public IProjectPage {
public:
    void onUpdate(platform::ui::View*, std::intptr_t hint) override {
        // The view interface carries the hint as an integer, and the document passes the address
        // of a ProjectUpdate in it.
        const auto* update = reinterpret_cast<const ProjectUpdate*>(hint);
        // An update without an inner hint is noted with index 0, empty slots and no item, so index
        // 0 means clip 0 only where the code is one that carries a hint.
        Heard h{update->code, 0, {0, 0, 0}, false};
        if (update->hint != nullptr) {
            h.index = update->hint->index;
            for (int s = 0; s < 3; ++s) h.slots[s] = update->hint->slots[s];
            h.item = update->hint->item != nullptr;
        }
        heard.push_back(h);
    }
    void OnClipRemoved(int index) override { removed.push_back(index); }
    std::vector<Heard> heard;
    std::vector<int> removed;
};

// The boxes the document shows, answered in turn (Yes when none is left).
struct Boxes {
    std::vector<platform::ui::MessageBoxCall> shown;
    std::vector<int> answers;
    Boxes() {
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown.push_back(call);
            // Answers are used up from the front, one for each box. A test that expects a single
            // box still checks the count of shown, since a surplus one would be answered Yes
            // without notice.
            if (answers.empty()) return platform::ui::MESSAGE_ANSWER_YES;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    ~Boxes() { platform::ui::setMessageBoxHook(nullptr); }
};

std::string bytesOf(const std::string& path) {
    // A file that cannot be opened gives an empty string, so a missing file shows up as a size or
    // content mismatch.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The members are built in the order they are declared, so the XDG folders are in place before the
// document exists, and they are still there while it is destroyed.
class ZephyraDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library has to be named before the first clip is added, because adding one reads its
        // size, rate and length through it.
        CKestrelsUser::setLibraryName(GLIMMORA_KESTRELS_LIBRARY);
        // The same folder that a document without a frame falls back to, which the close test
        // relies on when it reads one path for both.
        frame.folder = home.folderOf("XDG_DATA_HOME") + "/Tallowin";
        std::filesystem::create_directories(frame.folder);
        doc.SetFrame(&frame);
        doc.addView(&page);
        // Two pages are attached so that the tests can see that an update reaches more than the
        // first.
        doc.addView(&second);
    }
    void TearDown() override {
        // The pages are declared after the document and so are destroyed before it; they are
        // detached here so that it never holds a dead view.
        doc.removeView(&page);
        doc.removeView(&second);
    }
    // Appends, because the index equals the present count; a smaller index would replace a clip.
    // The item carries no picture and lives only for the call.
    void add(const std::string& path, int is_still) {
        CMediaItem item(nullptr, is_still, path);
        doc.AddClip(doc.GetClipCount(), &item);
    }
    // Writes the slot directly, without the document's own placing. No library is read, so the
    // path need not exist, and neither the pages nor the modified flag hear of it. The effect
    // plays exactly as long as the footage it covers.
    void place(int clip, int slot, int type, const std::string& path, double span) {
        CEffectRecord& e = doc.GetClip(clip)->effects[static_cast<std::size_t>(slot)];
        e.type = type;
        e.path = path;
        e.start = 0.0;
        e.duration = span;
        e.span = span;
    }
    XdgTestHome home;
    FakeFrame frame;
    CZephyraDoc doc;
    RecordingPage page, second;
    Boxes boxes;
};

TEST_F(ZephyraDocTest, AddClipTakesRateAndStillDuration) {
    add(mf::mjpegAvi(), 0);
    add(mf::still("png"), 1);
    // Changed between the two stills to show that the duration is taken at the moment a clip is
    // added: the earlier still keeps 15 s and this one gets 4 s.
    frame.still = 4.0;
    add(mf::still("jpg"), 1);
    ASSERT_EQ(doc.GetClipCount(), 3);
    const CMovieRecord* movie = doc.GetClip(0);
    EXPECT_EQ(movie->kind, CMovieRecord::MOVIE);
    EXPECT_EQ(movie->width, 640);
    EXPECT_EQ(movie->height, 480);
    // The length comes from a real file through the library, so it is allowed to differ a little
    // from 3 s.
    EXPECT_NEAR(movie->length, 3.0, 0.05);
    EXPECT_DOUBLE_EQ(movie->frameRate, 10.0);
    const CMovieRecord* still = doc.GetClip(1);
    EXPECT_EQ(still->kind, CMovieRecord::STILL);
    EXPECT_EQ(still->width, 200);
    EXPECT_EQ(still->height, 150);
    EXPECT_DOUBLE_EQ(still->frameRate, 10.0);  // the file's 0 made the default
    EXPECT_DOUBLE_EQ(still->length, 15.0);
    EXPECT_DOUBLE_EQ(still->baseLength, 15.0);
    EXPECT_DOUBLE_EQ(doc.GetClip(2)->length, 4.0);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(page.heard.size(), 3u);
    EXPECT_EQ(page.heard[1].code, PROJECT_CLIP_SET);
    EXPECT_EQ(page.heard[1].index, 1);
    EXPECT_TRUE(page.heard[1].item);
    EXPECT_EQ(second.heard.size(), 3u);
    // An index beyond the list changes nothing but still tells the pages.
    CMediaItem item(nullptr, 1, mf::still("png"));
    doc.AddClip(7, &item);
    EXPECT_EQ(doc.GetClipCount(), 3);
    EXPECT_EQ(page.heard.back().index, 7);
    // A new project empties the one document and tells the pages.
    ASSERT_TRUE(doc.onNewDocument());
    EXPECT_EQ(doc.GetClipCount(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(page.heard.back().code, PROJECT_EMPTIED);
}

TEST_F(ZephyraDocTest, AppendingAndReplacingKeepTheSlotsConsistent) {
    add(mf::still("png"), 1);
    add(mf::still("png"), 1);
    place(1, 2, EFFECT_ENDING, "/fx/end.ebl", 2.0);
    add(mf::still("jpg"), 1);  // the ending effect cannot close a clip that is no longer last
    EXPECT_EQ(doc.GetClip(1)->effects[2].type, -1);

    // A transition between clips 0 and 1, and one between 1 and 2.
    place(0, 2, EFFECT_TRANSITION, "/fx/t.ebl", 1.0);
    place(1, 0, EFFECT_TRANSITION, "/fx/t.ebl", 1.0);
    place(1, 2, EFFECT_TRANSITION, "/fx/u.ebl", 1.0);
    place(2, 0, EFFECT_TRANSITION, "/fx/u.ebl", 1.0);
    place(1, 1, EFFECT_SCENE, "/fx/s.ebl", 1.0);
    // Five slots are filled but the count is 3: each transition takes two slots and counts once,
    // and the scene adds one.
    EXPECT_EQ(doc.CountEffects(), 3);
    CMediaItem item(nullptr, 0, mf::mjpegAvi());
    // Index 1 lies inside the list, so the clip is replaced, not inserted. Its own three slots are
    // emptied, and so are slot 2 of clip 0 and slot 0 of clip 2, which held the other halves.
    doc.AddClip(1, &item);  // replacing the middle clip clears both pairs
    for (int clip = 0; clip < 3; ++clip) {
        for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(doc.GetClip(clip)->effects[slot].type, -1) << clip << slot;
    }
    EXPECT_EQ(doc.GetClip(1)->kind, CMovieRecord::MOVIE);
    EXPECT_EQ(doc.CountEffects(), 0);

    // Removing a clip clears its partners' halves and tells every page.
    place(0, 2, EFFECT_TRANSITION, "/fx/t.ebl", 1.0);
    place(1, 0, EFFECT_TRANSITION, "/fx/t.ebl", 1.0);
    place(0, 0, EFFECT_OPENING, "/fx/o.ebl", 1.0);
    EXPECT_EQ(doc.CountEffects(), 2);
    doc.RemoveClip(1);
    EXPECT_EQ(doc.GetClipCount(), 2);
    EXPECT_EQ(doc.GetClip(0)->effects[2].type, -1);
    // Only the half that lost its partner goes; the opening effect of the same clip does not
    // depend on the removed clip.
    EXPECT_EQ(doc.GetClip(0)->effects[0].type, EFFECT_OPENING);
    EXPECT_EQ(page.removed, std::vector<int>{1});
    EXPECT_EQ(second.removed, std::vector<int>{1});
    // An index beyond the two clips left is ignored, and unlike AddClip with such an index it
    // tells the pages nothing.
    doc.RemoveClip(5);
    EXPECT_EQ(page.removed.size(), 1u);
}

TEST_F(ZephyraDocTest, TrimClearsOrAlignsTheSlots) {
    add(mf::mjpegAvi(), 0);  // 3 s
    add(mf::mjpegAvi(), 0);
    place(0, 0, EFFECT_OPENING, "/fx/o.ebl", 0.5);
    place(0, 1, EFFECT_SCENE, "/fx/s.ebl", 0.5);
    place(0, 2, EFFECT_TRANSITION, "/fx/t.ebl", 0.5);
    place(1, 0, EFFECT_TRANSITION, "/fx/t.ebl", 0.5);
    // The starts are set off from where the trim should put them, so that the check below sees the
    // slots being moved and not just left alone.
    doc.GetClip(0)->effects[1].start = 0.2;
    doc.GetClip(0)->effects[2].start = 2.0;

    // Spans 1.5 fit into 2.0 s: each slot aligned in the new bounds.
    page.heard.clear();
    doc.TrimClip(0, 0.5, 2.5, nullptr);
    const CMovieRecord* clip = doc.GetClip(0);
    EXPECT_DOUBLE_EQ(clip->start, 0.5);
    EXPECT_DOUBLE_EQ(clip->length, 2.0);
    EXPECT_DOUBLE_EQ(clip->baseLength, 2.0);
    EXPECT_DOUBLE_EQ(clip->effects[0].start, clip->GetAlignedStart(0, 0.5));
    // The opening effect moves to the new start of the clip. The one in slot 2 has to end at the
    // new end: 2.5 - 0.5 = 2.0.
    EXPECT_DOUBLE_EQ(clip->effects[0].start, 0.5);
    EXPECT_DOUBLE_EQ(clip->effects[2].start, 2.0);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(page.heard.size(), 1u);
    EXPECT_EQ(page.heard[0].code, PROJECT_CLIP_TRIMMED);
    // Each of the three flags is 1, since all the slots are still filled after this trim.
    EXPECT_EQ(page.heard[0].slots[0] + page.heard[0].slots[1] + page.heard[0].slots[2], 3);

    // Moved by less than 0.001 s: modified, nothing told.
    doc.SetModifiedFlag(false);
    doc.TrimClip(0, 0.5004, 2.5004, nullptr);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(page.heard.size(), 1u);

    // Below the spans: message 1013, every slot cleared, the partner's half too.
    doc.TrimClip(0, 0.5, 1.5, nullptr);
    // The clip is now 1.5 - 0.5 = 1 s long, against spans that add up to 1.5 s.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.toStdString(),
              "The movie clip you are trimming is too short for selected effects.\nAll of the effeces will be removed.");
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(clip->effects[slot].type, -1);
    // The transition's other half lives in the next clip and has to go as well, or that clip would
    // be left with half an effect.
    EXPECT_EQ(doc.GetClip(1)->effects[0].type, -1);
    ASSERT_EQ(page.heard.size(), 2u);
    EXPECT_EQ(page.heard[1].slots[0] + page.heard[1].slots[1] + page.heard[1].slots[2], 0);
}

// The caller owns the result; the size test hands it straight to the project's list, which keeps
// it in a unique pointer.
CMovieRecord* record(int kind, int width, int height, double rate) {
    auto* r = new CMovieRecord;
    r->kind = kind;
    r->width = width;
    r->height = height;
    r->frameRate = rate;
    return r;
}

TEST_F(ZephyraDocTest, MovieSizeAndRate) {
    struct Clip {
        int kind, width, height;
        double rate;
    };
    struct Case {
        std::vector<Clip> clips;
        int width, height;
        double rate;
    };
    const int S = CMovieRecord::STILL, M = CMovieRecord::MOVIE;
    // Stills alone give a 4:3 frame: 400 by 200 grows to 400 * 3 / 4 = 300 high, and 300 by 400 to
    // 400 * 4 / 3 = 533 wide, rounded down. The large ones come out at 640 by 480. Once there is a
    // movie the stills no longer count for the size, and the smallest width and height are taken
    // separately: 352 from one movie, 240 from the other. The rate is the highest of all clips.
    const Case cases[] = {
        {{{S, 800, 600, 10.0}, {S, 1024, 480, 10.0}}, 640, 480, 10.0},
        {{{S, 400, 200, 10.0}}, 400, 300, 10.0},
        {{{S, 300, 400, 10.0}}, 533, 400, 10.0},
        {{{S, 100, 90, 10.0}, {M, 352, 288, 25.0}, {M, 640, 240, 15.0}}, 352, 240, 25.0},
        {{{S, 100, 90, 30.0}, {M, 320, 240, 15.0}}, 320, 240, 30.0},  // stills count for the rate
    };
    int w = -1, h = -1;
    double rate = -1.0;
    // An empty project has neither a size nor a rate, and both calls say so by returning false.
    EXPECT_FALSE(doc.GetMovieSize(w, h));
    EXPECT_FALSE(doc.GetProjectFrameRate(rate));
    for (const Case& c : cases) {
        doc.DeleteAllClips();
        for (const Clip& clip : c.clips) doc.project().clips.emplace_back(record(clip.kind, clip.width, clip.height, clip.rate));
        ASSERT_TRUE(doc.GetMovieSize(w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        ASSERT_TRUE(doc.GetProjectFrameRate(rate));
        EXPECT_DOUBLE_EQ(rate, c.rate);
    }
    EXPECT_FALSE(CZephyraDoc::IsMovieFile("/p/a.JPG"));
    EXPECT_TRUE(CZephyraDoc::IsMovieFile("/p/a.MOV"));
    // The extension is compared without regard to case and only in the last part of the path: the
    // dot in the folder name does not make the file below it a movie.
    EXPECT_TRUE(CZephyraDoc::IsMovieFile("/p.avi/a.Wmv"));
    EXPECT_FALSE(CZephyraDoc::IsMovieFile("/p.avi/a"));
}

TEST_F(ZephyraDocTest, StillDurationsAndNoRoomMessage) {
    add(mf::still("png"), 1);
    add(mf::mjpegAvi(), 0);
    // Only the stills take the new duration. The movie keeps the length of its file.
    doc.UpdateStillDurations(6.0);
    EXPECT_DOUBLE_EQ(doc.GetClip(0)->length, 6.0);
    EXPECT_NEAR(doc.GetClip(1)->length, 3.0, 0.05);
    // Three calls give two boxes: type 2 is named as a transition, the unknown type 9 still gets a
    // message, and clip 4 does not exist, so nothing is shown for it.
    doc.ShowNoRoomMessage(1, 2);
    doc.ShowNoRoomMessage(0, 9);
    doc.ShowNoRoomMessage(4, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text.toStdString(), "There is no enough room for Transition Effect in movie clip mjpeg.avi");
    EXPECT_EQ(boxes.shown[0].caption.toStdString(), "Warning");
    EXPECT_EQ(boxes.shown[1].text.toStdString(), "There is no enough room for Unknown Effect in movie clip still.png");
}

TEST(MediaItemTest, HandsOverOnlyIntoABufferThatHoldsAll) {
    auto* a = new QImage(4, 4, QImage::Format_RGB32);
    auto* b = new QImage(4, 4, QImage::Format_RGB32);
    CMediaItem item(a, 1, "/home/u/pictures/one.jpg");
    EXPECT_EQ(item.fileName, "one.jpg");
    item.AddPicture(b);
    item.current = 1;
    EXPECT_EQ(item.GetCurrentPicture(), b);
    QImage* buffer[2] = {nullptr, nullptr};
    // Two pictures do not fit into a buffer for one. Nothing is handed over in part: the item
    // keeps both pictures and its current index, and the result is 0.
    EXPECT_EQ(item.TakePictures(buffer, 1), 0);
    EXPECT_EQ(item.GetPictureCount(), 2);
    EXPECT_EQ(item.current, 1);
    EXPECT_EQ(item.TakePictures(buffer, 2), 2);
    EXPECT_EQ(item.GetPictureCount(), 0);
    // Once the pictures are gone the current index goes back to 0, since 1 would point past the
    // empty list.
    EXPECT_EQ(item.current, 0);
    EXPECT_EQ(buffer[0], a);
    EXPECT_EQ(buffer[1], b);
    // The item is destroyed only at the end of the test, so it must have let go of both pictures
    // when it handed them over.
    delete a;  // the buffer's now (ASan sees a second free)
    delete b;
}

// --- opening and closing ---

class ZephyraDocFileTest : public ZephyraDocTest {
protected:
    // A project of a still and a movie clip (the movie's scene effect at effect).
    std::string writeProject(const std::string& second_clip, const std::string& effect) {
        // Starts from an empty list, so a test can call this a second time and still get exactly
        // two clips in the file.
        doc.DeleteAllClips();
        add(mf::still("png"), 1);
        add(second_clip, 0);
        place(1, 1, EFFECT_SCENE, effect, 0.5);
        const std::string path = frame.folder + "/saved.zqy";
        EXPECT_TRUE(doc.onSaveDocument(path));
        // Emptied after the save so that the clips seen after opening can only come from the file.
        // The pages' notes are cleared next, leaving just what the opening tells them.
        doc.DeleteAllClips();
        page.heard.clear();
        return path;
    }
};

TEST_F(ZephyraDocFileTest, MissingClip) {
    const std::string gone = frame.folder + "/gone.avi";
    // The clip has to exist while the project is built, because adding it reads the file. It is
    // deleted only after the save.
    std::filesystem::copy_file(mf::mjpegAvi(), gone);
    const std::string path = writeProject(gone, mf::wav());
    std::filesystem::remove(gone);
    // Kept to show that answering Yes to a new project does not write over the project file that
    // could not be opened whole.
    const std::string before = bytesOf(path);
    boxes.answers = {platform::ui::MESSAGE_ANSWER_YES};
    ASSERT_TRUE(doc.onOpenDocument(path));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.toStdString(),
              "Can't find movie clip " + gone + ".\nDo you want start a new project?");
    EXPECT_EQ(boxes.shown[0].caption.toStdString(), "Warning");
    EXPECT_EQ(boxes.shown[0].buttons, platform::ui::MessageButtons::YesNo);
    EXPECT_EQ(doc.GetClipCount(), 0);
    // The first clip shown again, then the project emptied.
    ASSERT_GE(page.heard.size(), 2u);
    EXPECT_EQ(page.heard[page.heard.size() - 2].code, PROJECT_CLIP_SET);
    // A clip shown again after opening is announced with index -1, not with its place in the list.
    EXPECT_EQ(page.heard[page.heard.size() - 2].index, -1);
    EXPECT_EQ(page.heard.back().code, PROJECT_EMPTIED);
    EXPECT_EQ(bytesOf(path), before);

    // No refuses the opening itself. Yes counted as a success, though it left an empty project.
    boxes.answers = {platform::ui::MESSAGE_ANSWER_NO};
    EXPECT_FALSE(doc.onOpenDocument(path));
}

TEST_F(ZephyraDocFileTest, MissingEffect) {
    const std::string path = writeProject(mf::mjpegAvi(), frame.folder + "/gone.ebl");
    boxes.answers = {platform::ui::MESSAGE_ANSWER_NO};
    EXPECT_FALSE(doc.onOpenDocument(path));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.toStdString(), "Can't find effect " + frame.folder +
                                                     "/gone.ebl.\nDo you want Zephyra remove the record about the effect?");
    boxes.answers = {platform::ui::MESSAGE_ANSWER_YES};
    page.heard.clear();
    ASSERT_TRUE(doc.onOpenDocument(path));
    ASSERT_EQ(doc.GetClipCount(), 2);
    // The missing effect costs only its slot, and the clip stays. The flag for that slot in the
    // pages' update is 0 to match.
    EXPECT_EQ(doc.GetClip(1)->effects[1].type, -1);
    EXPECT_EQ(doc.CountEffects(), 0);
    ASSERT_EQ(page.heard.size(), 3u);  // emptied, then both clips shown again
    EXPECT_EQ(page.heard[2].index, -1);
    EXPECT_EQ(page.heard[2].slots[1], 0);

    // An effect that exists gives its slot flag.
    const std::string kept = writeProject(mf::mjpegAvi(), mf::wav());
    page.heard.clear();
    ASSERT_TRUE(doc.onOpenDocument(kept));
    EXPECT_EQ(page.heard.back().slots[1], 1);
    EXPECT_EQ(doc.CountEffects(), 1);
}

TEST_F(ZephyraDocFileTest, CloseWritesTheInterruptedProject) {
    // An empty project: the file header alone (rate, music, volume, count).
    doc.onCloseDocument();
    const std::string file = frame.folder + "/MyMovieProject.zqy";
    const std::string bytes = bytesOf(file);
    ASSERT_EQ(bytes.size(), 15u);
    // Compared with what a fresh project stores, so the test follows the format itself and not a
    // copy of its bytes.
    const std::vector<std::uint8_t> empty = CMovieProject().Store();
    EXPECT_EQ(bytes, std::string(empty.begin(), empty.end()));
    // Without a frame: the program's data folder, made when missing.
    std::filesystem::remove_all(frame.folder);
    CZephyraDoc unframed;
    unframed.onCloseDocument();
    EXPECT_EQ(bytesOf(file).size(), 15u);
    // A failed save is shown, the project stays modified, the old file is
    // kept (the work folder taken by a plain file: no temporary name can
    // be made there, whoever runs the test).
    add(mf::still("png"), 1);
    const std::string work = frame.folder;
    // The path of a plain file takes the place of the work folder, so nothing can be created
    // beneath it and the save fails for any user, even one whom file permissions do not stop.
    frame.folder = file;
    doc.onCloseDocument();
    // Put back at once, because the second close below has to reach the real folder.
    frame.folder = work;
    ASSERT_EQ(boxes.shown.size(), 1u);
    // A search that may match only at position 0 tests the beginning of the text. What follows the
    // line break is the reason for the failure and is left open.
    EXPECT_EQ(boxes.shown[0].text.toStdString().rfind("The project cannot be saved as " + file + "/MyMovieProject.zqy:\n", 0), 0u);
    EXPECT_EQ(bytesOf(file), std::string(empty.begin(), empty.end()));
    EXPECT_TRUE(doc.IsModified());
    // The next close writes the clip.
    doc.onCloseDocument();
    EXPECT_GT(bytesOf(file).size(), 15u);
    // Only a save that worked clears the flag; after the failed one it was still set.
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ZephyraDocFileTest, SaveQuestion) {
    struct Case {
        std::string path;
        int via_menu;
        bool modified;
        bool asked;
    };
    // A changed project that has no path, or the name MyMovieProject.zqy in whatever case, is not
    // asked about unless it was opened through the menu. Another name, or the menu, brings the
    // question. Without changes there is none, even with the menu.
    const Case cases[] = {
        {"", 0, true, false},
        {"/w/mymovieproject.ZQY", 0, true, false},
        {"/w/other.zqy", 0, true, true},
        {"/w/MyMovieProject.zqy", 1, true, true},
        {"", 1, true, true},
        {"/w/MyMovieProject.zqy", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.via_menu));
        // A new document for each case, so that no path or flag is carried over.
        CZephyraDoc d;
        d.SetFrame(&frame);
        if (!c.path.empty()) d.setPathName(c.path);
        d.openedViaMenu = c.via_menu;
        d.SetModifiedFlag(c.modified);
        boxes.shown.clear();
        boxes.answers = {platform::ui::MESSAGE_ANSWER_NO};
        EXPECT_TRUE(d.saveModified());
        EXPECT_EQ(boxes.shown.size(), c.asked ? 1u : 0u);
        // After the answer No the project still counts as modified. Where no question was asked
        // the flag ends up clear, though in the first two cases it was set before the call.
        EXPECT_EQ(d.IsModified(), c.asked);
    }
}

TEST_F(ZephyraDocFileTest, PowerCutDuringTheCloseLeavesOneFileWhole) {
    add(mf::still("png"), 1);
    const std::string file = frame.folder + "/MyMovieProject.zqy";
    // The old content only has to differ from the new, so that either can be recognised after a
    // cut. The stored project holds a clip and is longer than these 15 bytes.
    const std::string old_bytes(15, '\0');
    const std::vector<std::uint8_t> stored = doc.project().Store();
    const std::string new_bytes(stored.begin(), stored.end());
    // The close is the only work done after arming, so the cuts fall inside the save and not in
    // the preparation of the folder.
    auto run = [&](const POWER_LOSS_ARM& arm) {
        arm();
        doc.onCloseDocument();
    };
    restoreFolder(frame.folder + "/", {{"MyMovieProject.zqy", old_bytes}});
    // A first run without a cut counts the events, which sets how many places there are to cut. A
    // count of zero would let the loops below pass without testing the save.
    const int events = countPowerLossEvents(frame.folder, run, nullptr);
    ASSERT_GT(events, 0);
    for (const POWER_CUT_WAY& way : POWER_CUT_WAYS) {
        // Runs up to and including the count, so both ends of the save are covered as well as each
        // step between them.
        for (int k = 0; k <= events; ++k) {
            // An earlier run may have left the new project in place, so the old file is put back
            // before each cut.
            restoreFolder(frame.folder + "/", {{"MyMovieProject.zqy", old_bytes}});
            runWithPowerCut(frame.folder, k, way.kind, 7 + k, run);
            const std::string now = bytesOf(file);
            // A missing, empty, shortened or mixed file equals neither content and fails here,
            // with the kind of cut and its position in the message.
            EXPECT_TRUE(now == old_bytes || now == new_bytes) << way.name << " at " << k;
        }
    }
}

}  // namespace
