// The host-service object as the movie maker meets it: its table by slot,
// driven in the running program (offscreen), with animation libraries made
// through the engine, AVI files read back by ffprobe and ffmpeg.
#include "app/automation/back_door.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSlider>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "moviemaker/entry/client_exports.h"
#include "app/dialogs/avi_compressor_dlg.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/formats/avi/avi_writer.h"
#include "moviemaker/records/lib_replace_info.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/lens_transform_op.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/source_info_list.h"
#include "engine/text/text_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/q418_canvas.h"
#include "engine/model/picture/src_picture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "support/avi_truth.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

using app::automation::CBackDoor;
using namespace uitest;
using platform::media::fourcc;

// The Part's names of the 46 slots, in slot order.
const char* const SLOT_NAMES[HOST_SERVICE_SLOT_COUNT] = {
    "QueryInterface", "AddRef", "Release", "Reserved1", "GetLensLibDir", "SetLensLibDir", "GetAnimationLibDir",
    "SetAnimationLibDir", "GetExportImageDir", "SetExportImageDir", "GetSoundClipDir", "SetSoundClipDir",
    "GetSoundIndexFile", "NewPicture", "ClosePicture", "OpenOpListFile", "CloseLibraryFile", "OpenAnimationFile",
    "OpenPicture", "CloseLibraryFile", "FetchLensLibThumbnail", "FetchAnimLibThumbnails", "GetAnimLibFrameCount",
    "GetAnimLibFrameInfo", "GetAnimLibDuration", "GetAnimLibInterFrameNumArray", "Reserved2", "ApplyAnimLib",
    "UndoLensLib", "NewPictureFromPicture", "NewPictureSizedLike", "GetAviFileInfo", "RenderAnimation",
    "OpenAviFile", "WriteAviFrame", "CloseAviFile", "GetLibReplaceInfo", "GetLibTextInfo", "GetLibSrcImageInfo",
    "GetSrcImageCount", "SetSrcImage", "SetLanguage", "GetAnimLibSoundIndex", "SetProgressCallback",
    "ClearProgressCallback", "GetAnimFrameRate"};

// Pairs a member's spelling with its slot number, taken as its byte offset divided by the size of
// a pointer. With 8-byte pointers the third member lies at offset 16, which gives slot 2. The
// division holds only while the members before it are pointer-sized, so a field of another size
// would shift the numbers after it.
#define SLOT_AT(member) {#member, offsetof(HOST_SERVICE_TABLE, member) / sizeof(void*)}

// Checks two things for each member: that its offset puts it in the expected slot, and that its
// name agrees with SLOT_NAMES at the same index. A client that calls by slot number depends on the
// first; the second catches two members swapped in the declaration.
TEST(HostServiceTableTest, SlotsStandInThePartsOrder) {
    struct Member {
        const char* name;
        std::size_t slot;
    };
    // The entry after OpenPicture is written out by hand because two members cannot share a name:
    // the second close slot is CloseLibraryFileAgain in the struct, yet must match
    // "CloseLibraryFile" in the list of names.
    const Member members[] = {
        SLOT_AT(QueryInterface), SLOT_AT(AddRef), SLOT_AT(Release), SLOT_AT(Reserved1), SLOT_AT(GetLensLibDir),
        SLOT_AT(SetLensLibDir), SLOT_AT(GetAnimationLibDir), SLOT_AT(SetAnimationLibDir),
        SLOT_AT(GetExportImageDir), SLOT_AT(SetExportImageDir), SLOT_AT(GetSoundClipDir), SLOT_AT(SetSoundClipDir),
        SLOT_AT(GetSoundIndexFile), SLOT_AT(NewPicture), SLOT_AT(ClosePicture), SLOT_AT(OpenOpListFile),
        SLOT_AT(CloseLibraryFile), SLOT_AT(OpenAnimationFile), SLOT_AT(OpenPicture),
        {"CloseLibraryFile", offsetof(HOST_SERVICE_TABLE, CloseLibraryFileAgain) / sizeof(void*)},
        SLOT_AT(FetchLensLibThumbnail), SLOT_AT(FetchAnimLibThumbnails), SLOT_AT(GetAnimLibFrameCount),
        SLOT_AT(GetAnimLibFrameInfo), SLOT_AT(GetAnimLibDuration), SLOT_AT(GetAnimLibInterFrameNumArray),
        SLOT_AT(Reserved2), SLOT_AT(ApplyAnimLib), SLOT_AT(UndoLensLib), SLOT_AT(NewPictureFromPicture),
        SLOT_AT(NewPictureSizedLike), SLOT_AT(GetAviFileInfo), SLOT_AT(RenderAnimation), SLOT_AT(OpenAviFile),
        SLOT_AT(WriteAviFrame), SLOT_AT(CloseAviFile), SLOT_AT(GetLibReplaceInfo), SLOT_AT(GetLibTextInfo),
        SLOT_AT(GetLibSrcImageInfo), SLOT_AT(GetSrcImageCount), SLOT_AT(SetSrcImage), SLOT_AT(SetLanguage),
        SLOT_AT(GetAnimLibSoundIndex), SLOT_AT(SetProgressCallback), SLOT_AT(ClearProgressCallback),
        SLOT_AT(GetAnimFrameRate)};
    // A fatal check, since the loop below uses the index of members to read SLOT_NAMES and must
    // not run past its end.
    ASSERT_EQ(std::size(members), static_cast<std::size_t>(HOST_SERVICE_SLOT_COUNT));
    for (std::size_t i = 0; i < std::size(members); ++i) {
        EXPECT_EQ(members[i].slot, i) << members[i].name;
        EXPECT_STREQ(members[i].name, SLOT_NAMES[i]) << "slot " << i;
    }
    // The two close slots must hold the same function. Reading the table as a plain array of
    // pointers then shows that no slot is null, the reserved ones included, so a call through any
    // slot number reaches some function.
    const HOST_SERVICE_TABLE& table = CBackDoor::viewTable();
    EXPECT_EQ(table.CloseLibraryFile, table.CloseLibraryFileAgain);
    auto raw = reinterpret_cast<void* const*>(&table);
    for (int i = 0; i < HOST_SERVICE_SLOT_COUNT; ++i) EXPECT_NE(raw[i], nullptr) << SLOT_NAMES[i];
}

// Without a session or a program: the constants and the counting.
TEST(HostServiceTableTest, ConstantsAndCountsInAnyState) {
    CBackDoor door;
    // The conversion to the base type gives the view a client has: an object whose calls go
    // through its table, with the object itself passed as the first argument.
    HOST_SERVICES* object = &door;
    EXPECT_EQ(static_cast<void*>(object), static_cast<void*>(&door));  // the table pointer comes first
    // Starts at a value other than the expected 10.0, so a call that returned 0 without writing
    // its result would be noticed.
    double rate = 0;
    std::int32_t slots = 0;
    EXPECT_EQ(object->table->GetAnimFrameRate(object, &rate), 0);
    EXPECT_EQ(rate, 10.0);
    EXPECT_EQ(object->table->GetSrcImageCount(object, &slots), 0);
    EXPECT_EQ(slots, 10);
    EXPECT_EQ(object->table->QueryInterface(object, nullptr, nullptr), 0);
    EXPECT_EQ(object->table->Reserved1(object), 0);
    // The count starts at 0, so this Release takes it to -1 and answers the new count. The object
    // stays usable afterwards, as the calls below show; it is a local here, so its lifetime is
    // that of the scope and not of the count.
    EXPECT_EQ(object->table->Release(object), -1);
    EXPECT_EQ(door.viewReferenceCount(), -1);
    // AddRef also answers the count after the change: from -1 to 0, then to 1.
    EXPECT_EQ(object->table->AddRef(object), 0);
    EXPECT_EQ(object->table->AddRef(object), 1);
    // With no AVI file open a frame is accepted and dropped. The two-byte literal is enough as a
    // buffer because there is no frame size to read by. A caller therefore cannot take 0 from this
    // slot as proof that something was written.
    EXPECT_EQ(object->table->WriteAviFrame(object, reinterpret_cast<const std::uint8_t*>("x")), 0);  // none open
}

// The total counts the key frames too, and there is one more key frame than there are in-between
// counts. What remains after taking the key frames off is shared out in proportion to the old
// counts.
TEST(HostServiceTableTest, RescaledCountsAddUpToTheTotal) {
    struct Case {
        std::vector<std::int32_t> counts;
        double total;
        std::vector<std::int32_t> expected;
    };
    // Three counts mean 4 key frames: 34 leaves 30, so the tens stay; 19 leaves 15, or 5 each; 4
    // leaves nothing; 2 would leave less than nothing and gives zeros. For 3, 3, 3 and 9 there are
    // 5 to share: the running sums 1.67, 3.33 and 5 round to 2, 3 and 5, whose steps are 2, 1, 2.
    // With counts of zero there is nothing to scale, whatever the total.
    const Case cases[] = {
        {{10, 10, 10}, 34, {10, 10, 10}}, {{10, 10, 10}, 19, {5, 5, 5}}, {{10, 10, 10}, 4, {0, 0, 0}},
        {{10, 10, 10}, 2, {0, 0, 0}},     {{3, 3, 3}, 9, {2, 1, 2}},     {{0, 0}, 50, {0, 0}},
    };
    for (const Case& c : cases) {
        // The results go through a bare pointer, so the vector must already have one element per
        // input count.
        std::vector<std::int32_t> out(c.counts.size());
        app::automation::rescaleInterFrameCounts(c.counts.data(), static_cast<std::int32_t>(c.counts.size()),
                                                 c.total, out.data());
        EXPECT_EQ(out, c.expected) << c.total;
    }
}

// A render callback as the movie maker's: its depth, the frames it is given,
// each written through slot 34 when asked; its progress answers.
class TestCallback : public CountedRenderCallback {
public:
    // Keeps a plain pointer to the service object without owning it; the object has to outlive the
    // callback because Frame calls back through it.
    TestCallback(HOST_SERVICES* object, std::int32_t bits) : object_(object), bits_(bits) {}
    std::int32_t GetBitsPerPixel(std::int32_t* bits) override {
        *bits = bits_;
        return 0;
    }
    // Records the frame and its sound value and, when write_avi is set, passes the same buffer on
    // to the open AVI file while the render is still running. The calls of this method therefore
    // give the order of the frames in the movie.
    std::int32_t Frame(const std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                       std::int32_t bytes_per_pixel, std::int32_t frame_value) override {
        // A row is rounded up to a multiple of 4 bytes: 41 pixels of 3 bytes are 123, plus 3 is
        // 126, and clearing the low two bits gives 124. At 4 bytes per pixel the rounding changes
        // nothing.
        const std::size_t row = (static_cast<std::size_t>(width) * bytes_per_pixel + 3) & ~std::size_t{3};
        // The bytes are copied so that the tests can compare them after the render has returned,
        // without relying on how long the buffer stays valid.
        frames.emplace_back(buffer, buffer + row * static_cast<std::size_t>(height));
        widths.push_back(width);
        heights.push_back(height);
        sounds.push_back(frame_value);
        // The answer is stored and not checked here, so a failed write does not stop the render;
        // the test looks through writes afterwards.
        if (write_avi) writes.push_back(object_->table->WriteAviFrame(object_, buffer));
        return 0;
    }
    // Notes the report and gives back whatever the test has put in cancel_answer. The value 0 lets
    // the work go on and 1 asks for it to stop, so a test can change its mind between two calls.
    std::int32_t Progress(float done, float total) override {
        reports.emplace_back(done, total);
        return cancel_answer;
    }

    HOST_SERVICES* object_;
    std::int32_t bits_;
    bool write_avi = false;
    std::int32_t cancel_answer = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    // The first three grow by one entry per frame and share their index with frames. The last
    // grows only while write_avi is set, so its index matches the others only if the flag was set
    // before the first frame.
    std::vector<std::int32_t> widths, heights, sounds, writes;
    std::vector<std::pair<float, float>> reports;
};

class BackDoorProgramTest : public WholeProgramTest {
protected:
    // The program is started first because the global service object and the session are read
    // straight after it. A fatal failure here makes gtest skip the test body, so the tests may use
    // these pointers without checking them again.
    void SetUp() override {
        ASSERT_TRUE(startProgram());
        door_ = static_cast<CBackDoor*>(g_pBackDoor);
        ASSERT_NE(door_, nullptr);
        ASSERT_NE(theSession, nullptr);
        // The tests call through object_ and t_, as a client would, and use door_ for what the
        // table does not offer, such as the number of open libraries and the reference count.
        object_ = door_;
        t_ = object_->table;
    }
    // Joins the two strings with no separator between them, so the folder's path has to end in one
    // for the file to land inside it.
    std::string path(const std::string& name) const { return folder_.path() + name; }

    // An animation library of key frames of the size: one snapshot per
    // frame, the in-between counts and sound indices given (one entry per
    // key frame; the last key frame's count is not read).
    using FrameHook = std::function<void(PICTURE& library, std::size_t frame)>;
    std::string makeLibrary(const std::string& name, const std::vector<std::int32_t>& counts,
                            const std::vector<std::int32_t>& sounds, std::int32_t width = 40,
                            std::int32_t height = 30, const FrameHook& before_frame = nullptr) {
        const std::string text = path(name);
        VL_PATH file(text.c_str());
        auto library = std::make_unique<PICTURE>(&file, 0.0);
        library->create(width, height, RGBA8, 72.0f, nullptr);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        // One pass per key frame, named F0, F1 and so on. The name is the key under which the
        // snapshot is stored and by which its in-between count and sound index are then attached,
        // so the snapshot has to come before the two setters.
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const std::string frame = "F" + std::to_string(k);
            // The hook runs before the snapshot, so what it changes in the picture belongs to this
            // key frame and stays in the following ones until a later call undoes it.
            if (before_frame) before_frame(*library, k);
            library->revertToCurrent(TRUE);
            library->snapshot(frame.c_str());
            library->setCkptValue(frame.c_str(), counts[k]);
            // A sound list shorter than the counts is filled up with 0, so a test without sounds
            // can pass an empty list.
            library->setSoundIndex(frame.c_str(), k < sounds.size() ? sounds[k] : 0);
            library->revertToCurrent(TRUE);
            EXPECT_FALSE(statusFailed()) << frame << ": " << statusMessage();
        }
        // The library is closed before its path is handed out, so the service object opens a
        // finished file. The status is checked first and cleared after, because clearing it
        // earlier would hide a failed close.
        library->close(FALSE);
        EXPECT_FALSE(statusFailed()) << statusMessage();
        clearError();
        return text;
    }

    // Makes a picture through the table and returns the name by which the other slots find it. The
    // colour has red in its low byte: 0x000000FF comes out as pure red. On failure the test is
    // marked failed but goes on, so callers that need the name check that it is not empty.
    std::string newPicture(std::int32_t w, std::int32_t h, std::uint32_t color) {
        std::string name;
        EXPECT_EQ(t_->NewPicture(object_, &name, w, h, color), 0);
        settle();
        return name;
    }

    // gtest builds a new fixture object for each test, so the same file name in two tests does not
    // mean the same TempFolder object.
    TempFolder folder_;
    CBackDoor* door_ = nullptr;
    HOST_SERVICES* object_ = nullptr;
    const HOST_SERVICE_TABLE* t_ = nullptr;
};

TEST_F(BackDoorProgramTest, FoldersCopyByTheBufferRuleAndSettersTouchOnlyTheSession) {
    theSession->lens_lib_dir = "/data/lenses";
    const std::string folder = theSession->lens_lib_dir;
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // The folder has 12 characters and the size passed is 12, which leaves no room for the closing
    // null, so the call is refused. With 13 it fits. The text is not cut short to fit.
    EXPECT_EQ(t_->GetLensLibDir(object_, buffer, static_cast<std::int32_t>(folder.size())), HOST_E_FAIL);
    // The buffer was filled with a marker beforehand; finding it in place shows that a refused
    // call writes nothing to the start of the caller's memory.
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(t_->GetLensLibDir(object_, buffer, static_cast<std::int32_t>(folder.size() + 1)), 0);
    EXPECT_EQ(std::string(buffer), folder);
    struct Folder {
        HostSetTextFn set;
        HostGetTextFn get;
        // A pointer to a member lets one loop check the session field behind each pair of slots,
        // in addition to reading it back through the getter. A setter wired to the wrong field
        // would be caught even if its getter had the same mistake.
        std::string SESSION::*field;
        const char* key;
    };
    const Folder folders[] = {{t_->SetLensLibDir, t_->GetLensLibDir, &SESSION::lens_lib_dir, "LensLibDir"},
                              {t_->SetAnimationLibDir, t_->GetAnimationLibDir, &SESSION::animation_lib_dir,
                               "AnimationLibDir"},
                              {t_->SetExportImageDir, t_->GetExportImageDir, &SESSION::export_image_dir,
                               "ExportImageDir"},
                              {t_->SetSoundClipDir, t_->GetSoundClipDir, &SESSION::sound_clip_dir, "SoundClipDir"}};
    platform::Profile* profile = theSession->viewProfile();
    ASSERT_NE(profile, nullptr);
    for (const Folder& f : folders) {
        // The profile's value is read before the set and compared after it, so the check holds
        // whatever the profile contains at the start, even when the key is absent and the fallback
        // text comes back both times.
        const std::string stored = profile->readString("General", f.key, "(none)");
        EXPECT_EQ(f.set(object_, "/tmp/elsewhere"), 0);
        EXPECT_EQ((*theSession).*f.field, "/tmp/elsewhere") << f.key;
        char out[260] = {};
        EXPECT_EQ(f.get(object_, out, sizeof out), 0);
        EXPECT_STREQ(out, "/tmp/elsewhere");
        EXPECT_EQ(profile->readString("General", f.key, "(none)"), stored) << f.key;
    }
    // The table has a getter for this file but no setter, so the test puts the value into the
    // session directly.
    theSession->sound_index_file = "/s/index.txt";
    char out[260] = {};
    EXPECT_EQ(t_->GetSoundIndexFile(object_, out, sizeof out), 0);
    EXPECT_STREQ(out, "/s/index.txt");
    EXPECT_EQ(t_->SetLanguage(object_, 9, 1), 0);
    std::uint16_t primary = 0, sub = 0;
    theSession->viewClientMode(&primary, &sub);
    EXPECT_EQ(primary, 9);
    EXPECT_EQ(sub, 1);
}

TEST_F(BackDoorProgramTest, PicturesAreMadeNamedAndClosedByName) {
    const std::string name = newPicture(160, 120, 0x000000FF);
    ASSERT_FALSE(name.empty());
    // The name is also the path of a file that is already on disk, which is what lets other tests
    // read the picture's bytes by its name.
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    PIX_STORE* store = picture->viewCurrentStore();
    ASSERT_NE(store, nullptr);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> pixels = pixelsOf(store, RGBA8, &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // A, R, G, B: red everywhere.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 1], 255) << i / 4;
        ASSERT_EQ(pixels[i + 2], 0) << i / 4;
        ASSERT_EQ(pixels[i + 3], 0) << i / 4;
    }
    // Names are compared exactly, case included. The check that the two spellings differ matters:
    // a name without lower-case letters would stay the same, and the close below would then be a
    // correct one.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, name);
    EXPECT_EQ(t_->ClosePicture(object_, upper.c_str()), HOST_E_FAIL);
    EXPECT_NE(app::automation::resolvePictureName(name.c_str()), nullptr);

    std::string unknown = "/no/such/picture";
    // For a name that matches no picture this slot answers 0 and leaves the string alone. The
    // caller learns that nothing was made from the unchanged name, not from the return value.
    EXPECT_EQ(t_->NewPictureSizedLike(object_, &unknown), 0);
    EXPECT_EQ(unknown, "/no/such/picture");

    // Sized like: the same size, a new name, the background kept.
    std::string again = name;
    EXPECT_EQ(t_->NewPictureFromPicture(object_, &again), 0);
    settle();
    EXPECT_NE(again, name);
    PICTURE* replaced = app::automation::resolvePictureName(again.c_str());
    ASSERT_NE(replaced, nullptr);
    std::int32_t rw = 0, rh = 0;
    replaced->viewRefSize(&rw, &rh);
    EXPECT_EQ(rw, 160);
    EXPECT_EQ(rh, 120);
    const std::vector<std::uint8_t> kept = pixelsOf(replaced->viewCurrentStore(), RGBA8, &w, &h);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[1], 255);
    EXPECT_EQ(kept[2], 0);
    // One document and not two: the new picture has taken the place of the one it was modelled on,
    // so the old name should not be used from here on.
    EXPECT_EQ(application()->documentManager()->documents().size(), 1u);

    EXPECT_EQ(t_->ClosePicture(object_, ""), 0);
    settle();
    EXPECT_EQ(application()->documentManager()->documents().size(), 0u);
    EXPECT_EQ(t_->ClosePicture(object_, nullptr), HOST_E_FAIL);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(BackDoorProgramTest, LibrariesOpenSharedCountAndTime) {
    // The counts include a -1, and two of the four key frames have a sound index. The figures
    // checked further down all come from these two lists.
    const std::string library = makeLibrary("effect.PAL", {10, -1, 4, 0}, {0, 7, 0, 9});
    ANIM_LIBRARY_FILE* first = nullptr;
    ANIM_LIBRARY_FILE* second = nullptr;
    // Opening the same path twice gives the same object and one entry, and each open needs its own
    // close. The first close below leaves the entry in place, the second removes it and a third
    // finds nothing and fails.
    ASSERT_EQ(t_->OpenAnimationFile(object_, library.c_str(), &first), 0);
    ASSERT_EQ(t_->OpenAnimationFile(object_, library.c_str(), &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 1u);
    // Names compare exactly: another case is another entry (it opens the
    // same file on Linux only when the name is the same).
    EXPECT_EQ(t_->CloseLibraryFile(object_, (path("EFFECT.PAL")).c_str()), HOST_E_FAIL);
    EXPECT_EQ(t_->CloseLibraryFile(object_, library.c_str()), 0);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 1u);
    // The second close goes through the other close slot, which shows that both work on the same
    // set of open libraries.
    EXPECT_EQ(t_->CloseLibraryFileAgain(object_, library.c_str()), 0);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    EXPECT_EQ(t_->CloseLibraryFile(object_, library.c_str()), HOST_E_FAIL);

    std::int32_t keys = 0, total = 0;
    // The library is closed at this point. The query slots take a path, open the file for the
    // length of the call and release it again, which is why the count of open libraries is still 0
    // at the end.
    EXPECT_EQ(t_->GetAnimLibFrameCount(object_, library.c_str(), &keys), 0);
    EXPECT_EQ(keys, 4);
    EXPECT_EQ(t_->GetAnimLibFrameInfo(object_, library.c_str(), &keys, &total), 0);
    EXPECT_EQ(keys, 4);
    // 4 key frames plus 10, 10 and 4 in-between frames. The -1 stands for 10, and the last key
    // frame's count is left out because nothing follows it.
    EXPECT_EQ(total, 28);
    double seconds = 0, key_seconds = 0;
    EXPECT_EQ(t_->GetAnimLibDuration(object_, library.c_str(), 10.0, &seconds, &key_seconds), 0);
    // At 10 frames per second 28 frames last 2.8 s. The second result counts the key frames alone:
    // 4 frames, 0.4 s.
    EXPECT_DOUBLE_EQ(seconds, 2.8);
    EXPECT_DOUBLE_EQ(key_seconds, 0.4);
    std::int32_t* counts = nullptr;
    std::int32_t n = 0;
    // The call allocates the array and the caller must free it with delete[]. It has one element
    // for each gap between key frames, so 3 for 4 key frames, with the -1 already replaced by 10.
    EXPECT_EQ(t_->GetAnimLibInterFrameNumArray(object_, library.c_str(), &counts, &n), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<std::int32_t>(counts, counts + n), (std::vector<std::int32_t>{10, 10, 4}));
    delete[] counts;
    std::int32_t sound = 0;
    // The index counts the key frames that have a sound, not all key frames. Of 0, 7, 0, 9 the
    // first is 7 and the second is 9, and asking for a third fails.
    EXPECT_EQ(t_->GetAnimLibSoundIndex(object_, library.c_str(), 0, &sound), 0);
    EXPECT_EQ(sound, 7);
    EXPECT_EQ(t_->GetAnimLibSoundIndex(object_, library.c_str(), 1, &sound), 0);
    EXPECT_EQ(sound, 9);
    EXPECT_EQ(t_->GetAnimLibSoundIndex(object_, library.c_str(), 2, &sound), HOST_E_FAIL);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    // A failed open must not leave an entry behind; otherwise the count checked next would be 1.
    EXPECT_EQ(t_->GetAnimLibFrameCount(object_, path("missing.PAL").c_str(), &keys), HOST_E_FAIL);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    // Messages of the failed open were shown; answer them.
}

TEST_F(BackDoorProgramTest, KeyFrameThumbnailsFromTheMiddle) {
    const std::string library = makeLibrary("five.kmb", {1, 1, 1, 1, 1}, {});  // 5 key frames
    // The images are written through a bare pointer, so there is room for every key frame of the
    // library, although fewer are expected.
    std::vector<QImage> images(5);
    std::int32_t got = 0;
    // A start of -1 means the middle key frame. With five of them that is index 2, so indices 2, 3
    // and 4 give three images. The 0 after it sets no limit on their number.
    EXPECT_EQ(t_->FetchAnimLibThumbnails(object_, library.c_str(), -1, 0, 100, 75, 0, images.data(), &got), 0);
    EXPECT_EQ(got, 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(images[static_cast<std::size_t>(i)].isNull()) << i;
    EXPECT_EQ(images[0].width(), 100);
    std::vector<QImage> one(1);
    // Here the limit is 1 and the vector has room for one image, so a call that ignored the limit
    // would write past its end.
    EXPECT_EQ(t_->FetchAnimLibThumbnails(object_, library.c_str(), -1, 1, 100, 75, 0, one.data(), &got), 0);
    EXPECT_EQ(got, 1);
    // The start index counts from 0, so 5 is one past the last of five key frames and is refused.
    EXPECT_EQ(t_->FetchAnimLibThumbnails(object_, library.c_str(), 5, 0, 100, 75, 0, images.data(), &got),
              HOST_E_FAIL);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
}

TEST_F(BackDoorProgramTest, SourceSlotsSetClearAndRefuseOutsideTheirRange) {
    SRC_PICTURE* slot = theSession->viewSrcSlot(0);
    ASSERT_NE(slot, nullptr);
    // The slot numbers of the table begin at 1 while the session's begin at 0: image 1 is the
    // session's slot 0.
    EXPECT_EQ(t_->SetSrcImage(object_, 1, "/pictures/a.png", 1.0, 2.0, 0.1, 0, 0), 0);
    char* name = nullptr;
    slot->viewInfo(&name, nullptr, nullptr, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "/pictures/a.png");
    EXPECT_EQ(t_->SetSrcImage(object_, 1, "", 0, 0, 1.0, 0, 0), 0);
    name = nullptr;
    slot->viewInfo(&name, nullptr, nullptr, nullptr);
    EXPECT_EQ(name, nullptr);
    // -1 is answered with 0 but sets nothing, as the loop at the end shows. The numbers just
    // outside the range 1 to 10, which are 0 and 11, are refused.
    EXPECT_EQ(t_->SetSrcImage(object_, -1, "/x.png", 0, 0, 1.0, 0, 0), 0);
    EXPECT_EQ(t_->SetSrcImage(object_, 0, "/x.png", 0, 0, 1.0, 0, 0), HOST_E_FAIL);
    EXPECT_EQ(t_->SetSrcImage(object_, 11, "/x.png", 0, 0, 1.0, 0, 0), HOST_E_FAIL);
    // Goes through the session's ten slots to make sure that none of the three calls above stored
    // their path somewhere.
    for (std::int16_t i = 0; i < 10; ++i) {
        char* any = nullptr;
        theSession->viewSrcSlot(i)->viewInfo(&any, nullptr, nullptr, nullptr);
        EXPECT_EQ(any, nullptr) << i;
    }
    clearError();
}

TEST_F(BackDoorProgramTest, AviSlotsWriteReadAndAskForAnotherCompressor) {
    const std::string movie = path("X.AVI");
    COMPVARS raw;
    raw.cbSize = 64;
    raw.fccHandler = platform::media::HANDLER_RAW;
    raw.lQ = -1;
    ASSERT_EQ(t_->OpenAviFile(object_, movie.c_str(), &raw, 64, 48, 10.0f, 0.0f), 0);
    for (int i = 0; i < 4; ++i) {
        const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(64, 48, i);
        EXPECT_EQ(t_->WriteAviFrame(object_, frame.data()), 0);
    }
    // A null frame fails while a file is open, but it does not spoil the file: closing still
    // succeeds, and the length read back below is that of the four good frames, 4 / 10 = 0.4 s.
    EXPECT_EQ(t_->WriteAviFrame(object_, nullptr), HOST_E_FAIL);
    EXPECT_EQ(t_->CloseAviFile(object_), 0);
    std::int32_t w = -1, h = -1;
    float fps = -1, seconds = -1;
    EXPECT_EQ(t_->GetAviFileInfo(object_, movie.c_str(), &w, &h, &fps, &seconds), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_FLOAT_EQ(fps, 10.0f);
    EXPECT_FLOAT_EQ(seconds, 0.4f);
    // The marker shows whether the result is written. A file with another extension is answered
    // with 0 and leaves the width untouched, so callers need to set their variables beforehand to
    // tell the two cases apart.
    w = -1;
    EXPECT_EQ(t_->GetAviFileInfo(object_, path("x.mpg").c_str(), &w, &h, &fps, &seconds), 0);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(t_->GetAviFileInfo(object_, nullptr, &w, &h, &fps, &seconds), HOST_E_FAIL);

    // An unknown compressor: message 4223, then Save As AVI; Cancel leaves
    // no file.
    COMPVARS unknown = raw;
    unknown.fccHandler = fourcc('Q', 'Q', 'Q', 'Q');
    const std::string refused = path("refused.avi");
    std::vector<std::string> seen;
    // Both answers are registered before the calls that bring up the dialogs, because a modal
    // dialog keeps control until it is closed and the test could not reach it afterwards.
    expectModal("message 4223", [&](QWidget* modal) {
        seen.push_back(seeModal(modal).allText());
        answerBox(modal, {QStringLiteral("OK")}, nullptr);
    });
    expectModal("Save As AVI", [&](QWidget* modal) {
        seen.push_back(modal->windowTitle().toStdString());
        auto* list = modal->findChild<QComboBox*>();
        if (list) seen.push_back(std::to_string(list->count()));
        answerBox(modal, {QStringLiteral("Cancel")}, nullptr);
    });
    // Opening answers 0 even though no compressor is settled on. The refusal shows when the frame
    // is written, and closing answers 0 again, so a caller that looks only at the open and the
    // close would miss it.
    ASSERT_EQ(t_->OpenAviFile(object_, refused.c_str(), &unknown, 32, 32, 10.0f, 0.0f), 0);
    const std::vector<std::uint8_t> frame = avi_truth::smoothFrame(32, 32, 0);
    EXPECT_EQ(t_->WriteAviFrame(object_, frame.data()), HOST_E_FAIL);
    EXPECT_EQ(t_->CloseAviFile(object_), 0);
    EXPECT_FALSE(std::filesystem::exists(refused));
    // The entries are the message text, the dialog's title and the number of compressors offered.
    // The last is added only if the list was found, so this check has to stop the test before
    // seen[2] is read.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0].find("The Compression format you have chosen is currently not supported."), std::string::npos);
    EXPECT_EQ(seen[1], "Save As AVI");
    EXPECT_GE(std::stoi(seen[2]), 3);  // raw, huffyuv, msvideo1 at least
    EXPECT_TRUE(modalsAsExpected());

    // The same with the dialog answered: HuffYUV chosen.
    expectModal("message 4223", [&](QWidget* modal) { answerBox(modal, {QStringLiteral("OK")}, nullptr); });
    expectModal("Save As AVI", [&](QWidget* modal) {
        auto* list = modal->findChild<QComboBox*>();
        // The entry is looked up by its text and not by position, so the test does not depend on
        // the order of the list. If the text is missing findText gives -1, which leaves nothing
        // selected.
        if (list) list->setCurrentIndex(list->findText(QStringLiteral("HuffYUV (lossless)")));
        answerBox(modal, {QStringLiteral("OK")}, nullptr);
    });
    const std::string chosen = path("chosen.avi");
    ASSERT_EQ(t_->OpenAviFile(object_, chosen.c_str(), &unknown, 32, 32, 10.0f, 0.0f), 0);
    EXPECT_EQ(t_->WriteAviFrame(object_, frame.data()), 0);
    EXPECT_EQ(t_->CloseAviFile(object_), 0);
    EXPECT_EQ(avi_truth::probe(chosen)["codec_name"], "huffyuv");
    EXPECT_TRUE(modalsAsExpected());
    // Kept in the profile for the next file.
    EXPECT_EQ(theSession->viewProfile()->readInt("AVI", "fccHandler", 0),
              static_cast<std::int32_t>(fourcc('H', 'F', 'Y', 'U')));
}

// The movie maker's effect-clip render, through the table in its order.
TEST_F(BackDoorProgramTest, EffectClipSequenceRendersEveryFrameIntoTheAvi) {
    // The library has the same size as the picture made below. Its three key frames have 2 and 1
    // frames between them, and only the first one has a sound index.
    const std::string library = makeLibrary("clip.PAL", {2, 1, 0}, {5, 0, 0}, 160, 120);
    const std::string movie = path("clip.avi");
    TestCallback callback(object_, 32);
    const std::string name = newPicture(160, 120, 0);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(t_->SetSrcImage(object_, 1, "", 0, 0, 0.1, 0, 0), 0);
    EXPECT_EQ(t_->SetSrcImage(object_, 2, "", 0, 0, 0.1, 0, 0), 0);
    EXPECT_EQ(t_->SetProgressCallback(object_, &callback), 0);
    ASSERT_FALSE(callback.reports.empty());
    EXPECT_EQ(callback.reports.front(), std::make_pair(0.0f, 100.0f));
    EXPECT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                               nullptr),
              0);
    // The callback is taken out after the import and put back for the render, so each of the two
    // steps has its own pair of set and clear calls.
    EXPECT_EQ(t_->ClearProgressCallback(object_), 0);
    COMPVARS raw;
    raw.cbSize = 64;
    raw.fccHandler = platform::media::HANDLER_RAW;
    raw.lQ = -1;
    // The file has to be open before the render starts, because frames written with no file open
    // are dropped without an error and the movie would be missing them.
    ASSERT_EQ(t_->OpenAviFile(object_, movie.c_str(), &raw, 160, 120, 10.0f, 0.0f), 0);
    EXPECT_EQ(t_->SetProgressCallback(object_, &callback), 0);
    callback.write_avi = true;
    EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
    // The session must not keep the render callback once the call has returned: it is a local of
    // the caller, and a pointer left behind would soon point at nothing.
    EXPECT_EQ(theSession->viewRenderCallback(), nullptr);
    EXPECT_EQ(t_->ClearProgressCallback(object_), 0);
    // The file is closed before ffprobe and ffmpeg read it further down.
    EXPECT_EQ(t_->CloseAviFile(object_), 0);
    EXPECT_EQ(t_->SetSrcImage(object_, 1, "", 0, 0, 1.0, 0, 0), 0);
    EXPECT_EQ(t_->SetSrcImage(object_, 2, "", 0, 0, 1.0, 0, 0), 0);
    EXPECT_EQ(t_->ClosePicture(object_, name.c_str()), 0);
    settle();

    // 3 key frames, 2 + 1 in-between frames.
    ASSERT_EQ(callback.frames.size(), 6u);
    // Each key frame's sound index on its own frame, -1 on the in-betweens.
    EXPECT_EQ(callback.sounds, (std::vector<std::int32_t>{5, -1, -1, 0, -1, 0}));
    for (std::int32_t written : callback.writes) EXPECT_EQ(written, 0);
    std::map<std::string, std::string> info = avi_truth::probe(movie);
    EXPECT_EQ(info["nb_read_frames"], "6");
    EXPECT_EQ(info["width"], "160");
    EXPECT_EQ(info["height"], "120");
    EXPECT_EQ(info["r_frame_rate"], "10/1");
    // The frames are joined into one block to match the decoder's output. At 32 bits a row of 160
    // pixels is 640 bytes with no padding, so the delivered bytes can be compared as they stand.
    std::vector<std::uint8_t> delivered;
    for (const auto& f : callback.frames) delivered.insert(delivered.end(), f.begin(), f.end());
    EXPECT_TRUE(avi_truth::sameColours(avi_truth::decodeBgra(movie), delivered));
    EXPECT_TRUE(modalsAsExpected());
}

// The same road over a picture opened from a file (slot 18), so that the
// frames hold a real picture: exact for raw and HuffYUV, at least 30 dB for
// Microsoft Video 1, each file read back by ffprobe and decoded by ffmpeg.
TEST_F(BackDoorProgramTest, RenderedFramesSurviveEachCompressor) {
    // The sample is found relative to the path of this source file as the compiler saw it, so the
    // source tree must still be there when the test runs.
    const std::string sample =
        (std::filesystem::path(__FILE__).parent_path() / "../../../data/sample.png").lexically_normal().string();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    struct Case {
        std::uint32_t handler;
        bool exact;
    };
    const Case cases[] = {{platform::media::HANDLER_RAW, true},
                          {fourcc('H', 'F', 'Y', 'U'), true},
                          {platform::media::HANDLER_MSVC, false}};
    const std::string library = makeLibrary("road.PAL", {3, 2, 0}, {});
    for (const Case& c : cases) {
        const std::string label = platform::media::handlerText(c.handler);
        ASSERT_EQ(t_->OpenPicture(object_, sample.c_str()), 0);
        settle();
        PICTURE* picture = nullptr;
        // OpenPicture gives no name back, so the picture is fetched as the session's current one
        // and its name is asked for. The events are settled first.
        theSession->viewCurrentPicture(&picture);
        ASSERT_NE(picture, nullptr);
        const std::string name = app::automation::pictureName(picture);
        ASSERT_FALSE(name.empty());
        ASSERT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                                   nullptr),
                  0)
            << label;
        std::int32_t w = 0, h = 0;
        picture->viewRefSize(&w, &h);
        // The handler's number goes into the file name, so each compressor writes its own file and
        // cannot be judged by the output of the one before.
        const std::string movie = path("road_" + std::to_string(c.handler) + ".avi");
        COMPVARS vars;
        vars.cbSize = 64;
        vars.fccHandler = c.handler;
        vars.lQ = -1;
        ASSERT_EQ(t_->OpenAviFile(object_, movie.c_str(), &vars, w, h, 10.0f, 0.0f), 0);
        TestCallback callback(object_, 32);
        callback.write_avi = true;
        EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
        EXPECT_EQ(t_->CloseAviFile(object_), 0);
        EXPECT_EQ(t_->ClosePicture(object_, name.c_str()), 0);
        settle();
        // 3 key frames plus 3 and 2 in-between frames.
        ASSERT_EQ(callback.frames.size(), 8u) << label;
        std::map<std::string, std::string> info = avi_truth::probe(movie);
        EXPECT_EQ(info["nb_read_frames"], "8") << label;
        // The movie's sides are rounded down to multiples of 4, while the callback still gets the
        // full picture: a width of 103 would be stored as 100.
        const int rw = w - w % 4, rh = h - h % 4;
        EXPECT_EQ(info["width"], std::to_string(rw));
        EXPECT_EQ(info["height"], std::to_string(rh));
        EXPECT_EQ(info["r_frame_rate"], "10/1");
        std::vector<std::uint8_t> delivered;
        for (const auto& f : callback.frames) {
            // Cuts the delivered frames to the stored size before the comparison, keeping the
            // first rh rows and the first rw pixels of each. The step from row to row stays w * 4,
            // the full width, since rows at 32 bits have no padding.
            for (int y = 0; y < rh; ++y) {
                const auto row = f.begin() + static_cast<std::ptrdiff_t>(y) * w * 4;
                delivered.insert(delivered.end(), row, row + rw * 4);
            }
        }
        const std::vector<std::uint8_t> decoded = avi_truth::decodeBgra(movie);
        if (c.exact) {
            EXPECT_TRUE(avi_truth::sameColours(decoded, delivered)) << label;
        } else {
            EXPECT_GE(avi_truth::psnr(decoded, delivered), 30.0) << label;
        }
    }
    EXPECT_TRUE(modalsAsExpected());
}

// Text entries none of which is changed pass no texts: their positions are
// not even looked at.
TEST_F(BackDoorProgramTest, UnchangedTextEntriesPassNoTexts) {
    const std::string library = makeLibrary("unchanged.PAL", {1, 0}, {});
    const std::string name = newPicture(40, 30, 0);
    CTextInfoExt entry;
    // The brackets at the end set the whole record to zero, including the byte at 95 that marks a
    // text as changed. The length is stored at 96 and the characters from 100 on.
    entry.group.record = new std::uint8_t[104 + 4]();
    const std::int32_t length = 4;
    std::memcpy(entry.group.record + 96, &length, 4);
    std::memcpy(entry.group.record + 100, "Same", 4);
    entry.group.count = 2;
    // These positions are both out of range and repeated, and for a changed text either would make
    // the call fail. The answer 0 therefore proves that the entry was passed over.
    entry.group.positions = new std::int32_t[2]{7, 7};  // would be refused if passed
    // The list has no count; a null pointer ends it.
    CTextInfoExt* texts[] = {&entry, nullptr};
    EXPECT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, texts, nullptr, 0.0, nullptr, nullptr),
              0);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(BackDoorProgramTest, RenderRowsAtTwentyFourBitsArePaddedToFours) {
    // The width of 41 is chosen because its rows at 3 bytes per pixel do not come out at a
    // multiple of 4. Widths such as 40 would pass even if the padding were missing.
    const std::string library = makeLibrary("rows.PAL", {1, 0}, {}, 41, 30);
    const std::string name = newPicture(41, 30, 0x00FF00);
    ASSERT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                               nullptr),
              0);
    TestCallback callback(object_, 24);
    EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
    ASSERT_EQ(callback.frames.size(), 3u);
    // 123 bytes are padded to 124, so 30 rows make 3720 bytes. The three frames are two key frames
    // and the one between them.
    for (const auto& f : callback.frames) EXPECT_EQ(f.size(), static_cast<std::size_t>((3 * 41 + 3) & ~3) * 30);
    EXPECT_EQ(theSession->viewRenderCallback(), nullptr);
    EXPECT_EQ(t_->RenderAnimation(object_, "/no/picture", &callback, 0), HOST_E_FAIL);
    EXPECT_TRUE(modalsAsExpected());
}

// A worker's calls run on the GUI thread, one at a time.
TEST_F(BackDoorProgramTest, WorkerCallsRunOnTheGuiThread) {
    theSession->sound_clip_dir = "/sounds";
    // The workers report through atomics and leave the checks to the main thread, which reads the
    // totals once both have ended.
    std::atomic<int> done{0};
    std::atomic<int> answers{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                char out[64] = {};
                if (t_->GetSoundClipDir(object_, out, sizeof out) == 0 && std::string(out) == "/sounds") ++answers;
                (void)t_->AddRef(object_);
            }
            // Raised after a worker's last call. The loop below keeps handling events until both
            // workers get here, since their calls are carried out by this thread. Joining straight
            // away would block it while the workers wait for it, and neither side could go on.
            ++done;
        });
    }
    while (done < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(answers.load(), 40);
    // Each worker adds 20 references. A lost update between the two threads would leave the count
    // below 40.
    EXPECT_EQ(door_->viewReferenceCount(), 40);
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty string and no error, so a caller comparing two
// results should first check that the first one is not empty.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The total of frames the movie maker asks for: the library's in-between
// counts rescaled, so that the render delivers exactly that many frames; 0
// keeps the library's own.
TEST_F(BackDoorProgramTest, ApplyRescalesTheInBetweenCountsToTheTotal) {
    const std::string library = makeLibrary("ten.PAL", {10, 10, 10, 0}, {});
    struct Case {
        double total;
        std::size_t frames;
    };
    // The library alone gives 4 key frames plus 30, or 34. For 19 the 15 left over make 5 per gap,
    // for 4 no in-between frames remain, and asking for 34 changes nothing.
    const Case cases[] = {{0.0, 34}, {19.0, 19}, {4.0, 4}, {34.0, 34}};
    for (const Case& c : cases) {
        // A new picture for each total, so that every import starts from the same state and the
        // rescaled counts of one case cannot affect the next.
        const std::string name = newPicture(40, 30, 0);
        ASSERT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, c.total,
                                   nullptr, nullptr),
                  0)
            << c.total;
        TestCallback callback(object_, 32);
        EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
        EXPECT_EQ(callback.frames.size(), c.frames) << c.total;
        EXPECT_EQ(t_->ClosePicture(object_, name.c_str()), 0);
        settle();
    }
    EXPECT_TRUE(modalsAsExpected());
}

// Text positions outside the slots or repeated are refused before anything
// is imported: the picture's file stays as it was.
TEST_F(BackDoorProgramTest, BadTextPositionsAreRefusedBeforeTheImport) {
    const std::string library = makeLibrary("texts.PAL", {1, 0}, {});
    const std::string name = newPicture(40, 30, 0);
    const std::string before = bytesOf(name);
    ASSERT_FALSE(before.empty());
    // Builds a text record by hand in the layout the import reads: a 4-byte length at 96, the
    // characters from 100 on, and a size of 104 plus the length. The numbers are copied bytewise
    // into the buffer. The memory comes from new[] and is handed to the entry.
    auto record = [](const char* text) {
        const std::size_t length = std::strlen(text);
        auto* bytes = new std::uint8_t[length + 104]();
        const auto l = static_cast<std::int32_t>(length);
        std::memcpy(bytes + 96, &l, 4);
        std::memcpy(bytes + 100, text, length);
        bytes[95] = 1;  // changed
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::int32_t> positions;
    };
    // Each case has a single fault. Position 0 is good and 2 is one too far, 1 is in range but
    // used twice, and -1 lies below the first slot. Together they cover both ends of the range and
    // the test for repeats.
    const Case cases[] = {{"past the slots", {0, 2}}, {"repeated", {1, 1}}, {"negative", {-1, 0}}};
    for (const Case& c : cases) {
        CTextInfoExt entry;
        entry.group.record = record("Hello");
        entry.group.count = static_cast<std::uint16_t>(c.positions.size());
        entry.group.positions = new std::int32_t[c.positions.size()];
        std::copy(c.positions.begin(), c.positions.end(), entry.group.positions);
        CTextInfoExt* texts[] = {&entry, nullptr};
        EXPECT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, texts, nullptr, 0.0, nullptr,
                                   nullptr),
                  HOST_E_FAIL)
            << c.what;
        // The same picture serves all three cases, so the bytes are compared after each one to
        // show which case changed the file, if any did.
        EXPECT_EQ(bytesOf(name), before) << c.what;
    }
    EXPECT_EQ(t_->ApplyAnimLib(object_, "/no/picture", library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                               nullptr),
              HOST_E_FAIL);
    EXPECT_TRUE(modalsAsExpected());
}

// The progress callback: (0, 100) at once, the engine's reports while it
// is installed, none after it is cleared.
TEST_F(BackDoorProgramTest, ProgressReachesTheCallbackUntilCleared) {
    const std::string library = makeLibrary("progress.PAL", {3, 3, 0}, {});
    const std::string name = newPicture(40, 30, 0);
    TestCallback callback(object_, 32);
    EXPECT_EQ(t_->SetProgressCallback(object_, &callback), 0);
    // The first report comes from installing the callback, before any work has been asked for.
    ASSERT_EQ(callback.reports.size(), 1u);
    EXPECT_EQ(callback.reports[0], std::make_pair(0.0f, 100.0f));
    // Nothing has been imported yet, so this render succeeds without delivering a frame. The total
    // at the end relies on that.
    EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
    EXPECT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                               nullptr),
              0);
    EXPECT_EQ(t_->ClearProgressCallback(object_), 0);
    // The number is taken after the callback is cleared. The render that follows uses the same
    // object for its frames, so it shows that being the render callback does not bring progress
    // reports with it.
    const std::size_t reported = callback.reports.size();
    EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
    EXPECT_EQ(callback.reports.size(), reported);
    // 3 key frames plus 3 and 3 in-between frames, all from the last render.
    EXPECT_EQ(callback.frames.size(), 9u);
    EXPECT_TRUE(modalsAsExpected());
}

// A callback answering exactly 1 stops the import: E_FAIL, and the import
// left no frames to render.
TEST_F(BackDoorProgramTest, ACancellingCallbackStopsTheImport) {
    const std::string library = makeLibrary("cancel.PAL", {3, 3, 0}, {});
    const std::string name = newPicture(40, 30, 0);
    TestCallback callback(object_, 32);
    EXPECT_EQ(t_->SetProgressCallback(object_, &callback), 0);
    // Set after the callback is installed, so the first report, made during the installation, is
    // still answered with 0 and the cancel falls into the import.
    callback.cancel_answer = 1;
    EXPECT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                               nullptr),
              HOST_E_FAIL);
    // More than the one report from the installation, which shows that the import had reached the
    // callback when it was stopped.
    EXPECT_GT(callback.reports.size(), 1u);
    EXPECT_EQ(t_->ClearProgressCallback(object_), 0);
    callback.cancel_answer = 0;
    EXPECT_EQ(t_->RenderAnimation(object_, name.c_str(), &callback, 0), 0);
    EXPECT_TRUE(callback.frames.empty());
    EXPECT_TRUE(modalsAsExpected());
}

// A large picture is imported zoomed out, one level per whole 128 pixels of
// its longer side, and comes back to its level; the zoom level is read by
// the progress callback while the import reports.
class ZoomWatch : public TestCallback {
public:
    using TestCallback::TestCallback;
    // Reads the zoom level at the moment of the report and then leaves the answer to the base
    // class. The view may be missing, so both pointers are checked. The report made at
    // installation is recorded too, so the list also holds the level from before the import.
    std::int32_t Progress(float done, float total) override {
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        if (bred && bred->viewCanvas()) levels.push_back(bred->viewCanvas()->viewZoomLevel());
        return TestCallback::Progress(done, total);
    }
    std::vector<std::int32_t> levels;
};

TEST_F(BackDoorProgramTest, LargePicturesImportZoomedOut) {
    struct Case {
        std::int32_t w, h, level;
        std::int32_t lowest;  // the lowest level seen during the import
    };
    // 300 holds two whole 128s, so the level goes down to -2; 100 holds none and stays at 0. The
    // third picture is already at -2 and goes no lower, so -2 is a level to reach and not a number
    // of steps to add.
    const Case cases[] = {{300, 200, 0, -2}, {100, 100, 0, 0}, {300, 200, -2, -2}};
    int made = 0;
    for (const Case& c : cases) {
        const std::string library = makeLibrary("zoom" + std::to_string(made++) + ".PAL", {1, 0}, {}, c.w, c.h);
        const std::string name = newPicture(c.w, c.h, 0);
        BRED* bred = nullptr;
        theSession->viewCurrentBred(&bred);
        ASSERT_NE(bred, nullptr);
        // The level is set before the callback is installed, so the watch does not see the change
        // and its first entry is the starting level.
        bred->viewCanvas()->setZoom(c.level);
        ZoomWatch watch(object_, 32);
        EXPECT_EQ(t_->SetProgressCallback(object_, &watch), 0);
        EXPECT_EQ(t_->ApplyAnimLib(object_, name.c_str(), library.c_str(), nullptr, nullptr, nullptr, 0.0, nullptr,
                                   nullptr),
                  0);
        EXPECT_EQ(t_->ClearProgressCallback(object_), 0);
        ASSERT_FALSE(watch.levels.empty()) << c.w;
        // The lowest of the recorded levels is compared because the list mixes the levels from
        // before and during the import.
        EXPECT_EQ(*std::min_element(watch.levels.begin(), watch.levels.end()), c.lowest) << c.w << " at " << c.level;
        EXPECT_EQ(bred->viewCanvas()->viewZoomLevel(), c.level) << c.w;
        EXPECT_EQ(t_->ClosePicture(object_, name.c_str()), 0);
        settle();
    }
    EXPECT_TRUE(modalsAsExpected());
}

// A source image shown by a lens of key frames 1 and 2 of an animation of
// counts 10, -1, 4: its times from the counts, 1.1 s and 2.3 s at 10 frames
// per second; the items of slot 38 bounded by the caller's capacity.
TEST_F(BackDoorProgramTest, SourceItemsCarryTheirTimesAndMoveUpToTheCapacity) {
    // Lives outside the hook because one call makes the lens and a later one has to remove the
    // same lens.
    LENS* lens = nullptr;
    const std::string library = makeLibrary("sources.PAL", {10, -1, 4, 0}, {}, 40, 30,
                                            [&lens](PICTURE& picture, std::size_t frame) {
        // Added before the snapshot of key frame 1 and removed before that of key frame 3, so the
        // lens is part of key frames 1 and 2.
        if (frame == 1) {
            picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(4, 4), LONG_POINT(20, 20)), "test"), &lens);
            ASSERT_NE(lens, nullptr);
            LENS_TRANSFORM_EFFECT_OP op;
            op.setSrcPicture(1);
            lens->addOp(&op, nullptr, nullptr, &picture);
            picture.noteLensAdded(lens);
            picture.softCommit();
        }
        // The lens is checked because it stays null if adding it failed; removal is then skipped.
        if (frame == 3 && lens) {
            picture.removeLens(lens);
            picture.softCommit();
        }
        ASSERT_FALSE(statusFailed()) << statusMessage();
    });
    CLibReplaceInfo info;
    info.flags = 0x3;
    std::int32_t height = -1, count = -1;
    std::int32_t* array = nullptr;
    ASSERT_EQ(t_->GetLibReplaceInfo(object_, 0x40003, library.c_str(), &height, &count, &array, &info), 0);
    delete[] array;
    ASSERT_EQ(info.source_info_count, 1);
    const std::uint8_t* record = info.source_infos[0]->viewRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(SOURCE_INFO_LIST::viewInt32(record, SOURCE_INFO_LIST::FIRST_FRAME_OFFSET), 1);
    EXPECT_EQ(SOURCE_INFO_LIST::viewInt32(record, SOURCE_INFO_LIST::LAST_FRAME_OFFSET), 2);
    // Key frame 1 follows key frame 0 and its 10 in-between frames, so it is frame 11 and starts
    // at 1.1 s. Ten more, for the -1, put key frame 2 at frame 22. The end time is where that
    // frame stops, 23 / 10 = 2.3 s.
    EXPECT_FLOAT_EQ(SOURCE_INFO_LIST::viewFloat(record, SOURCE_INFO_LIST::START_TIME_OFFSET), 1.1f);
    EXPECT_FLOAT_EQ(SOURCE_INFO_LIST::viewFloat(record, SOURCE_INFO_LIST::END_TIME_OFFSET), 2.3f);

    // Set to null so that the entries the call leaves alone can be recognised.
    std::uint8_t* items[2] = {};
    std::int32_t items_count = -1;
    ASSERT_EQ(t_->GetLibSrcImageInfo(object_, library.c_str(), &items_count, items, 2), 0);
    EXPECT_EQ(items_count, 1);
    ASSERT_NE(items[0], nullptr);
    EXPECT_EQ(items[1], nullptr);
    // Each item is an array of its own that the caller must free; the pointer is set back to null
    // for the second call.
    delete[] items[0];
    items[0] = nullptr;
    // With a capacity of 0 the count is 0 as well: it gives the items handed over, not the number
    // the library contains.
    ASSERT_EQ(t_->GetLibSrcImageInfo(object_, library.c_str(), &items_count, items, 0), 0);
    EXPECT_EQ(items_count, 0);
    EXPECT_EQ(items[0], nullptr);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    EXPECT_TRUE(modalsAsExpected());
}

// One text three times in a lens library: 3 occurrences, 1 record holding
// the three positions.
TEST_F(BackDoorProgramTest, OneTextThreeTimesIsOneRecordOfThreeOccurrences) {
    const std::string name = newPicture(80, 60, 0xFFFFFF);
    PICTURE* picture = app::automation::resolvePictureName(name.c_str());
    ASSERT_NE(picture, nullptr);
    // The same text in the same font at three heights, so the three differ in their place alone
    // and can be gathered into one record.
    for (std::int32_t y : {10, 25, 40}) {
        placeTextThroughSession("Same", "DejaVu Sans", "Book", 12, LONG_POINT(4, y));
        ASSERT_FALSE(statusFailed()) << statusMessage();
        picture->dropSelection(FALSE);
    }
    picture->revertToCurrent(TRUE);
    const std::string library = path("texts.OPL");
    VL_PATH library_path(library.c_str());
    picture->exportOpListFile(&library_path);
    ASSERT_FALSE(statusFailed()) << statusMessage();
    std::int32_t occurrences = 0, records = 0;
    CTextInfoExt* texts = nullptr;
    ASSERT_EQ(t_->GetLibTextInfo(object_, library.c_str(), &occurrences, &records, &texts), 0);
    EXPECT_EQ(occurrences, 3);
    ASSERT_EQ(records, 1);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts[0].group.count, 3);
    EXPECT_EQ(std::vector<std::int32_t>(texts[0].group.positions, texts[0].group.positions + 3),
              (std::vector<std::int32_t>{0, 1, 2}));
    // The records come as one array from the call, and the caller frees it.
    delete[] texts;
    // The same through the replace information: one text group of three
    // positions.
    CLibReplaceInfo info;
    info.flags = 0x3;
    std::int32_t height = -1, count = -1;
    std::int32_t* array = nullptr;
    // The flags passed here leave height and count untouched, unlike the 0x40003 used in the
    // neighbouring tests, so the markers set above must survive.
    ASSERT_EQ(t_->GetLibReplaceInfo(object_, 0x3, library.c_str(), &height, &count, &array, &info), 0);
    EXPECT_EQ(height, -1);  // not asked
    EXPECT_EQ(count, -1);
    ASSERT_EQ(info.text_group_count, 1);
    EXPECT_EQ(info.text_groups[0].group.count, 3);
    // A library that cannot be opened gives no thumbnail; the failure is
    // shown once.
    SeenModal shown;
    // The answer to the message box is registered before the call that fails. Its text is read
    // after the events have settled.
    expectBox({QStringLiteral("OK")}, &shown);
    QImage thumbnail;
    EXPECT_EQ(t_->FetchLensLibThumbnail(object_, path("missing.OPL").c_str(), 64, 48, 0x0000FF, &thumbnail),
              HOST_E_FAIL);
    EXPECT_TRUE(thumbnail.isNull());
    settle();
    EXPECT_NE(shown.allText().find("The file could not be read."), std::string::npos);
    OP_LIST_FILE* file = nullptr;
    EXPECT_EQ(t_->OpenOpListFile(object_, library.c_str(), &file), 0);
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(t_->CloseLibraryFile(object_, library.c_str()), 0);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    EXPECT_TRUE(modalsAsExpected());
}

TEST_F(BackDoorProgramTest, ReplaceInfoHandsTheInBetweenCountsAndOtherKindsAnswerNothing) {
    const std::string library = makeLibrary("replace.PAL", {10, -1, 4, 0}, {});
    CLibReplaceInfo info;
    info.flags = 0x3;
    std::int32_t height = -1, count = -1;
    std::int32_t* array = nullptr;
    EXPECT_EQ(t_->GetLibReplaceInfo(object_, 0x40003, library.c_str(), &height, &count, &array, &info), 0);
    ASSERT_EQ(count, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(std::vector<std::int32_t>(array, array + count), (std::vector<std::int32_t>{10, 10, 4}));
    delete[] array;
    EXPECT_EQ(info.text_group_count, 0);
    EXPECT_EQ(info.source_info_count, 0);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    // Another extension: 0 and nothing.
    const std::string other = path("picture.vtl");
    std::int32_t occurrences = -1, records = -1;
    // A pointer that is not null and must not be followed. It shows that the call writes null
    // itself and does not merely leave the variable as it was.
    CTextInfoExt* texts = reinterpret_cast<CTextInfoExt*>(1);
    EXPECT_EQ(t_->GetLibTextInfo(object_, other.c_str(), &occurrences, &records, &texts), 0);
    EXPECT_EQ(occurrences, 0);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(texts, nullptr);
    std::uint8_t* items[4] = {};
    std::int32_t items_count = -1;
    EXPECT_EQ(t_->GetLibSrcImageInfo(object_, other.c_str(), &items_count, items, 4), 0);
    EXPECT_EQ(items_count, 0);
    // Set back to the marker because the earlier call left 3 in it. For a file of another kind
    // this slot writes no count at all, while the two slots above write 0.
    count = -1;
    EXPECT_EQ(t_->GetLibReplaceInfo(object_, 0x40003, other.c_str(), &height, &count, &array, &info), 0);
    EXPECT_EQ(count, -1);
    // A library without texts or sources: 0 with counts 0.
    EXPECT_EQ(t_->GetLibTextInfo(object_, library.c_str(), &occurrences, &records, &texts), 0);
    EXPECT_EQ(occurrences, 0);
    EXPECT_EQ(t_->GetLibSrcImageInfo(object_, library.c_str(), &items_count, items, 4), 0);
    EXPECT_EQ(items_count, 0);
    EXPECT_EQ(door_->viewOpenLibraryCount(), 0u);
    EXPECT_TRUE(modalsAsExpected());
}

}  // namespace
