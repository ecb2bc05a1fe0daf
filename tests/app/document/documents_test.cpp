// The picture documents: File New, titles, the open of picture files through
// the picture cache, and the save road (a picture file over its own path,
// foreign exports through a temporary file, the disk check, Save As and the
// animation export), with a file road standing for the format writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/document/document_services.h"
#include "app/document/foreign_docs.h"
#include "app/document/native_doc.h"
#include "app/document/picture_doc.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/model/session/file_system_service.h"
#include "engine/model/session/session.h"
#include "platform/file_io.h"
#include "support/engine_test.h"
#include "support/file_test.h"

using namespace app::document;

namespace {

// The format writers: each export writes the bytes given (none: writes
// nothing) and fails after writing when told.
class FakeFileRoad : public PictureFileRoad {
public:
    // One export as the writer was given it. The path is the one handed to the writer, so a test
    // can compare it with the path the save was asked for.
    struct CALL {
        std::string path;
        std::int16_t kind;
    };
    // Leaves the picture null and reports no error, so the document has to cope with an open that
    // neither succeeds nor fails. The path is recorded first, which lets a test count the
    // requests.
    void open(const std::string& path, PICTURE** picture) override {
        opened.push_back(path);
        *picture = nullptr;
    }
    void setFile(const std::string&, std::int16_t, std::uint8_t) override {}
    // The call is recorded before anything is written, so it counts even when the export fails. A
    // missing settings object is noted as quality -1, which no real value in these tests uses.
    void exportFile(const std::string& path, std::int16_t kind, PICTURE*, EXPORT_OPTIONS* settings) override {
        exports.push_back({path, kind});
        last_quality = settings ? settings->option_value_1 : -1;
        if (!bytes.empty()) writeFileBytes(path, bytes);
        // Reported after the bytes are on disk, so the caller meets a failure with a partial file
        // to clear away. With empty bytes the same failure comes without a file.
        if (fail) reportError(-3707, "The image data is damaged", "fake writer");
    }
    PICTURE* previewPicture() override { return nullptr; }

    std::string bytes = "written";
    bool fail = false;
    std::vector<CALL> exports;
    std::vector<std::string> opened;
    int last_quality = 0;
};

// Stands for the volume under the session's disk check. A test sets the free bytes, or clears
// answers to make the disk unknown, and reads back which folders were asked about.
class FixedFreeSpace : public FileSystemService {
public:
    bool viewFreeBytes(const std::string& folder, std::uint64_t* out) override {
        asked.push_back(folder);
        *out = free_bytes;
        // The byte count is filled in even when this is false, so a caller must go by the answer
        // and not by the number.
        return answers;
    }
    std::uint64_t free_bytes = 0;
    bool answers = true;
    std::vector<std::string> asked;
};

// Lists the names in a folder, subfolders included but not entered. The error code overload turns
// a folder that can't be opened into an empty list instead of an exception.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Gives each test its own session, scratch folder and output folder, with the fake writer in place
// of the real ones. Messages and prompts land in one list in the order shown, so tests can count
// and compare them together.
class DocumentTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Without a folder the targets built from it would lie somewhere else, so setup stops
        // here.
        ASSERT_FALSE(folder_.path().empty());
        session_ = std::make_unique<SESSION>();
        session_->setScratchParent(scratch_.path());
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        // A prompt is recorded like a message and answered with false, which the save takes as
        // Abort. A save that has to ask therefore ends refused, without a user.
        session_->setPromptDisplay([this](const std::string& text) {
            messages_.push_back(text);
            return false;
        });
        setPictureFileRoad(&road_);
        // The untitled counter and the size of new pictures live outside the fixture, and tests
        // change both. Resetting them here keeps a test's titles and sizes independent of the
        // tests run before it.
        resetUntitledNumbers();
        setNewPictureSize(128, 128);
    }
    // The road is a member of the fixture and the choosers capture locals of the tests by
    // reference, so both are unhooked before those objects go. The session is destroyed while the
    // engine base is still set up.
    void TearDown() override {
        setPictureFileRoad(nullptr);
        setSaveFileChooser(nullptr);
        session_.reset();
        EngineTest::TearDown();
    }
    // A document on a new blank picture.
    void newDocument(CVtlDoc& document) {
        // An ASSERT returns only from the function it stands in, so a failure here is recorded and
        // leaves this helper, while the calling test runs on.
        ASSERT_TRUE(document.OnNewDocument());
        ASSERT_NE(document.m_pPicture, nullptr);
    }
    // Lists the scratch files whose names begin with store_. Tests compare the list before and
    // after a save to see that no scratch file was left behind or lost. Without a scratch folder
    // the list is empty.
    std::vector<std::string> scratchStores() {
        VL_PATH* folder = nullptr;
        session_->viewScratchPath(&folder);
        std::vector<std::string> stores;
        for (const std::string& name : namesIn(folder ? folder->viewString() : ""))
            if (name.rfind("store_", 0) == 0) stores.push_back(name);
        return stores;
    }

    TempFolder scratch_;
    TempFolder folder_;
    // Declared after the two folders, so it is destroyed before them and doesn't outlive the files
    // it works on.
    std::unique_ptr<SESSION> session_;
    std::vector<std::string> messages_;
    FakeFileRoad road_;
};

// The first untitled title has no number, just two trailing spaces, and counting shows from the
// second on. The spaces are part of the title and of the picture name derived from it.
TEST_F(DocumentTest, NewMakesA128PicturAt72DpiAndUntitledTitlesCount) {
    CVtlDoc document;
    newDocument(document);
    std::int32_t width = 0, height = 0;
    document.m_pPicture->viewRefSize(&width, &height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    EXPECT_FLOAT_EQ(document.GetResolution(), 72.0f);
    // Kind 1 is the program's own picture file, the one that saves without a format writer.
    EXPECT_EQ(document.m_nFileKind, 1);

    CVtlDoc second;
    EXPECT_EQ(document.SetUntitledTitle(), "untitled  ");
    EXPECT_EQ(second.SetUntitledTitle(), "untitled 2");
    EXPECT_EQ(second.title(), "untitled 2");
    // A never-saved picture is named after its title.
    EXPECT_EQ(document.GetPictureName(), "untitled  ");
}

// After the first save the picture works on the target file itself, so the second save has to
// replace the very file it reads from. The test checks that this leaves one file in the folder and
// no extra scratch store.
TEST_F(DocumentTest, PictureFileSavedOverItsOwnPathMovesAndRemovesTheScratchFile) {
    CVtlDoc document;
    newDocument(document);
    const std::string target = folder_ / "own.vtl";
    ASSERT_TRUE(document.SaveDocument(target, 1, TRUE, nullptr)) << pending();
    EXPECT_EQ(PICTURE_CACHE::filePathOf(document.m_pPicture), target);
    EXPECT_EQ(document.title(), "own.vtl");
    // Taken after the first save, because that save changes where the picture's file lives. From
    // here on the set of stores must stay the same.
    const std::vector<std::string> stores_before = scratchStores();

    ASSERT_TRUE(document.SaveDocument(target, 1, TRUE, nullptr)) << pending();
    EXPECT_EQ(PICTURE_CACHE::filePathOf(document.m_pPicture), target);
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"own.vtl"});
    EXPECT_EQ(scratchStores(), stores_before);
    // Saving the program's own kind doesn't go through the file road, so the fake writer was not
    // called.
    EXPECT_TRUE(road_.exports.empty());

    // The file saved there opens as the same picture for another document.
    CVtlDoc reader;
    ASSERT_TRUE(reader.OnOpenDocument(target));
    // The fake road can only hand out a null picture, so an equal pointer shows that the picture
    // came from the cache.
    EXPECT_EQ(reader.m_pPicture, document.m_pPicture);
}

// Saving over the picture's own file must be undone as a whole when a write fails: same path, same
// bytes, no stray files in the folder or the scratch area, and a picture that can still be saved.
TEST_F(DocumentTest, AFailedSaveOverItsOwnPathPutsTheFileBack) {
    CVtlDoc document;
    newDocument(document);
    const std::string target = folder_ / "own.vtl";
    ASSERT_TRUE(document.SaveDocument(target, 1, TRUE, nullptr)) << pending();
    const std::string before = readFileBytes(target);
    const std::vector<std::string> stores_before = scratchStores();
    // The first write of the new file fails as on a full volume.
    platform::setFailingWrite(1);
    EXPECT_FALSE(document.SaveDocument(target, 1, TRUE, nullptr));
    // Switched off before anything else is written, or the last save of the test could fail as
    // well.
    platform::setFailingWrite(0);
    EXPECT_TRUE(statusFailed());
    // The failure stays pending until cleared, and the save at the end should start without one.
    clearError();
    EXPECT_EQ(PICTURE_CACHE::filePathOf(document.m_pPicture), target);
    EXPECT_EQ(readFileBytes(target), before);
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"own.vtl"});
    EXPECT_EQ(scratchStores(), stores_before);
    // And the picture still saves there afterwards.
    EXPECT_TRUE(document.SaveDocument(target, 1, TRUE, nullptr)) << pending();
}

// The export goes to a temporary file beside the target and takes its place only after the writer
// finished without an error and left bytes. In the four cases the old file survives unless both
// hold.
TEST_F(DocumentTest, ForeignExportReplacesTheTargetOnlyWhenTheWriterSucceeded) {
    // One writer behaviour with its outcome: the bytes written, whether an error follows, what
    // SaveDocument returns, and what the target holds afterwards.
    struct CASE {
        const char* name;
        std::string writes;
        bool fails;
        bool answer;
        std::string target_after;
    } cases[] = {
        {"success", "new bytes", false, true, "new bytes"},
        {"failure after a partial write", "part", true, false, "old bytes"},
        {"failure before any byte", "", true, false, "old bytes"},
        {"a writer that writes nothing", "", false, true, "old bytes"},
    };
    CVtlDoc document;
    newDocument(document);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder_ / "out.png";
        // Restored in each round, because the success case replaces the contents that the later
        // cases expect to find.
        writeFileBytes(target, "old bytes");
        road_.bytes = c.writes;
        road_.fail = c.fails;
        road_.exports.clear();
        EXPECT_EQ(document.SaveDocument(target, 19, TRUE, nullptr) != FALSE, c.answer);
        // The error must still be pending after the failed save, so the caller can show it. The
        // writer that wrote nothing reported no error, and that save counts as done.
        EXPECT_EQ(statusFailed(), c.fails);
        clearError();
        ASSERT_EQ(road_.exports.size(), 1u);
        // Written beside the target under another name, in its folder.
        EXPECT_NE(road_.exports[0].path, target);
        EXPECT_EQ(std::filesystem::path(road_.exports[0].path).parent_path(),
                  std::filesystem::path(target).parent_path());
        EXPECT_EQ(road_.exports[0].kind, 19);
        EXPECT_EQ(readFileBytes(target), c.target_after);
        // No temporary file is left in any of the four cases, whether it was moved over the
        // target, was partly written or never came into being.
        EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"out.png"});
    }
}

// The check wants strictly more free space than the picture needs. Equal space, a shortage and a
// disk that gives no answer are refused in turn, and one byte above the need lets the save
// through.
TEST_F(DocumentTest, DiskCheckRefusesFreeSpaceEqualToTheNeedAndAnUnknownDisk) {
    CVtlDoc document;
    newDocument(document);
    const std::string base = folder_ / "base.vtl";
    ASSERT_TRUE(document.SaveDocument(base, 1, TRUE, nullptr)) << pending();
    // A picture file needs its own size.
    std::int64_t need = 0;
    EXPORT_OPTIONS::estimateSaveSize(1, document.m_pPicture, &need);
    // The estimate is exact for a saved picture file, which is what allows the limits below to be
    // tested to the byte.
    ASSERT_EQ(need, static_cast<std::int64_t>(std::filesystem::file_size(base)));
    FixedFreeSpace space;
    session_->setFileSystemService(&space);
    const std::string target = folder_ / "room.vtl";

    space.free_bytes = static_cast<std::uint64_t>(need);
    EXPECT_FALSE(document.SaveDocument(target, 1, TRUE, nullptr));
    ASSERT_EQ(messages_.size(), 1u);
    // With free space equal to the need the sum is (0 + 1024) / 1024 = 1, so the prompt asks for 1
    // KB. The buttons follow the text, separated by tabs.
    EXPECT_EQ(messages_[0], "Save\nThere may not be enough room on \"" + target +
                                "\" to copy this document.\nTo be safe, an additional 1 KB should be thrown "
                                "away.\nProceed\tAbort\t");
    // The service is asked about the target's folder without a trailing slash, while the test
    // folder's path ends in one.
    EXPECT_EQ(space.asked.back() + "/", folder_.path());
    EXPECT_FALSE(fileExists(target));

    // 3000 bytes short: (need - free + 1024) / 1024 = 3.
    space.free_bytes = static_cast<std::uint64_t>(need) - 3000;
    messages_.clear();
    EXPECT_FALSE(document.SaveDocument(target, 1, TRUE, nullptr));
    ASSERT_EQ(messages_.size(), 1u);
    // Whole division: 4024 / 1024 is 3, the rest is dropped.
    EXPECT_NE(messages_[0].find("an additional 3 KB"), std::string::npos) << messages_[0];

    space.answers = false;
    messages_.clear();
    EXPECT_FALSE(document.SaveDocument(target, 1, TRUE, nullptr));
    // An unknown disk gives a plain message naming the full target path, with no figure and no
    // choice to proceed.
    EXPECT_EQ(messages_, std::vector<std::string>{"Can't find the disk " + target + "."});
    EXPECT_FALSE(fileExists(target));

    // One byte more than needed is enough.
    space.answers = true;
    space.free_bytes = static_cast<std::uint64_t>(need) + 1;
    EXPECT_TRUE(document.SaveDocument(target, 1, TRUE, nullptr)) << pending();
    EXPECT_TRUE(fileExists(target));
    EXPECT_FALSE(statusFailed());
    // The service is a local of this test, so the session must let go of it before the test
    // returns.
    session_->setFileSystemService(nullptr);
}

// The chooser's index counts from 0 and picks both the file kind and the suffix. Index 8, for
// example, is the PNG filter and saves kind 19.
TEST_F(DocumentTest, SaveAsOffersTheFiltersInOrderAndSavesTheKindOfEach) {
    // Compared character for character, so the labels, the patterns, the closing bars and the
    // order are all fixed by this list.
    const std::vector<std::string> expected = {
        "Meridel Files (*.VTL)|*.vtl|",  "TIFF Files (*.TIF)|*.tif;*.tiff|",        "BMP Files (*.BMP)|*.bmp|",
        "EPS[Postscript] Files (*.EPS)|*.eps|", "GIF Files (*.GIF)|*.gif|",         "JPEG Files (*.JPG)|*.jpg|",
        "Mac PICT Files (*.PIC)|*.pic|", "Adobe Photosho 3.0 Files (*PSD)|*.psd|", "PNG Files (*.PNG)|*.png|",
        "Scitex CT Files (*.SCT)|*.sct|", "Targa Files (*.TGA)|*.tga|",             "Raw files (*.RAW)|*.raw|"};
    // Runs parallel to the filters above. A filter moved or added there needs the same change
    // here.
    const std::int16_t kinds[] = {1, 2, 10, 6, 15, 14, 3, 4, 19, 7, 12, 16};
    CVtlDoc document;
    newDocument(document);
    // Starts at 1 because filter 0 is the program's own kind, which never reaches the fake writer.
    // Its mapping is checked by itself after the loop.
    for (int position = 1; position < 12; ++position) {
        SCOPED_TRACE(position);
        std::vector<std::string> offered;
        std::string default_extension;
        const std::string target = folder_ / ("as" + std::to_string(position));
        setSaveFileChooser([&](const std::vector<std::string>& filters, const std::string&,
                               const std::string& extension, std::string* path, int* index) {
            offered = filters;
            default_extension = extension;
            *path = target;
            *index = position;
            return true;
        });
        road_.exports.clear();
        document.OnFileSaveAs();
        EXPECT_EQ(offered, expected);
        // The extension offered stays that of the first filter, whatever was chosen in the round
        // before.
        EXPECT_EQ(default_extension, "VTL");
        ASSERT_EQ(road_.exports.size(), 1u) << pending();
        EXPECT_EQ(road_.exports[0].kind, kinds[position]);
        // A name without a suffix takes the filter's.
        EXPECT_EQ(readFileBytes(target + "." + CVitrelDoc::saveAsSuffixes(position, false).front()), "written");
    }
    EXPECT_EQ(CVitrelDoc::kindOfSaveAsFilter(0, false), 1);
    // JPEG takes the best factor unasked.
    setSaveFileChooser([&](const std::vector<std::string>&, const std::string&, const std::string&,
                           std::string* path, int* index) {
        *path = folder_ / "q.jpg";
        *index = 5;
        return true;
    });
    document.OnFileSaveAs();
    // The writer received settings with the value 2 although the chooser only gave a path and a
    // filter. A result of -1 would mean that no settings arrived at all.
    EXPECT_EQ(road_.last_quality, 2);
}

// More than one frame puts Save As into animation mode, where the filter list shrinks to one
// entry.
TEST_F(DocumentTest, SaveAsInAnimationModeOffersOnlyGif) {
    CVtlDoc document;
    newDocument(document);
    document.m_nFrameCount = 2;
    std::vector<std::string> offered;
    std::string default_extension;
    setSaveFileChooser([&](const std::vector<std::string>& filters, const std::string&, const std::string& extension,
                           std::string* path, int* index) {
        offered = filters;
        default_extension = extension;
        *path = folder_ / "anim.gif";
        *index = 8;  // whatever the dialog answers
        return true;
    });
    document.OnFileSaveAs();
    EXPECT_EQ(offered, std::vector<std::string>{"GIF Files (*.GIF)|*.gif|"});
    EXPECT_EQ(default_extension, "GIF");
    ASSERT_EQ(road_.exports.size(), 1u);
    // Index 8 would be PNG, kind 19, in the full list. In animation mode the index is ignored and
    // the kind is 15.
    EXPECT_EQ(road_.exports[0].kind, 15);
    // The document takes on the kind it was saved as.
    EXPECT_EQ(document.m_nFileKind, 15);
}

// The chooser accepts, and the writer fails after writing its bytes. A new target must not appear,
// and an existing one must keep its contents.
TEST_F(DocumentTest, CancelledOrFailedSaveAsLeavesNoFileAndAnOldFileAsItWas) {
    CVtlDoc document;
    newDocument(document);
    const std::string fresh = folder_ / "fresh.png";
    const std::string old = folder_ / "old.png";
    writeFileBytes(old, "old bytes");
    road_.fail = true;
    for (const std::string& target : {fresh, old}) {
        setSaveFileChooser([&](const std::vector<std::string>&, const std::string&, const std::string&,
                               std::string* path, int* index) {
            *path = target;
            *index = 8;
            return true;
        });
        document.OnFileSaveAs();
        clearError();
    }
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"old.png"});
    EXPECT_EQ(readFileBytes(old), "old bytes");
}

// A foreign title may carry the file name in parentheses. The proposal is the text after the
// opening one up to the first dot, so holiday.photo.jpg gives holiday. Without parentheses, or for
// a native document, the title is used whole.
TEST_F(DocumentTest, ProposedNameComesFromTheParenthesisOfAForeignTitle) {
    CForeignDoc foreign;
    foreign.m_nFileKind = 14;
    foreign.setTitle("Imported (holiday.photo.jpg)");
    EXPECT_EQ(foreign.proposedSaveName(), "holiday");
    foreign.setTitle("plain title");
    EXPECT_EQ(foreign.proposedSaveName(), "plain title");
    CVtlDoc native;
    native.setTitle("Imported (holiday.jpg)");
    EXPECT_EQ(native.proposedSaveName(), "Imported (holiday.jpg)");
}

// The kind follows from the ending of the requested path, in upper or lower case, as b.PNG shows.
// An ending that is not known saves nothing.
TEST_F(DocumentTest, SaveAnimationChoosesTheKindByTheLastThreeCharacters) {
    CVtlDoc document;
    newDocument(document);
    ExportRequest request;
    request.path = folder_ / "movie.xyz";
    document.SaveAnimation(document.m_pPicture, nullptr, nullptr, 0, &request);
    EXPECT_TRUE(road_.exports.empty());
    // An unknown ending must not leave an empty or temporary file either.
    EXPECT_TRUE(namesIn(folder_.path()).empty());

    const struct {
        const char* name;
        std::int16_t kind;
    } endings[] = {{"a.gif", 15}, {"b.PNG", 19}, {"c.tif", 2}, {"d.bmp", 10}, {"e.jpg", 14}, {"f.tga", 12}};
    for (const auto& e : endings) {
        road_.exports.clear();
        request.path = folder_ / e.name;
        document.SaveAnimation(document.m_pPicture, nullptr, nullptr, 0, &request);
        ASSERT_EQ(road_.exports.size(), 1u) << e.name;
        EXPECT_EQ(road_.exports[0].kind, e.kind) << e.name;
        EXPECT_EQ(readFileBytes(request.path), "written");
    }
}

// The open must undo itself completely: no picture on the document, no entry in the cache under
// that path, and one message to the user.
TEST_F(DocumentTest, AFileThatIsNoPictureIsRefusedWith4044AndLeavesNoCacheEntry) {
    const std::string path = folder_ / "bad.vtl";
    writeFileBytes(path, std::string(4096, 'x'));
    CVtlDoc document;
    EXPECT_FALSE(document.OnOpenDocument(path));
    EXPECT_EQ(document.m_pPicture, nullptr);
    EXPECT_EQ(messages_, std::vector<std::string>{documentString(app::document::STR_UNSUPPORTED_FILE)});
    PICTURE_CACHE* cache = nullptr;
    session_->viewPictureCache(&cache);
    ASSERT_NE(cache, nullptr);
    PICTURE* found = nullptr;
    Boolean is_found = FALSE;
    cache->find(path.c_str(), &found, &is_found);
    EXPECT_FALSE(is_found);
    // The open has already turned its failure into the message, so nothing stays pending for the
    // caller.
    EXPECT_FALSE(statusFailed());
}

// Two documents on one path get the same picture object from the cache, not two copies of the
// file's contents.
TEST_F(DocumentTest, OneFileOpenedTwiceSharesItsPicture) {
    const std::string path = folder_ / "shared.vtl";
    {
        CVtlDoc maker;
        newDocument(maker);
        ASSERT_TRUE(maker.SaveDocument(path, 1, TRUE, nullptr)) << pending();
    }
    CVtlDoc first, second;
    // The maker's block has ended by now, so its document is gone and the file is opened by path
    // alone.
    ASSERT_TRUE(first.OnOpenDocument(path));
    ASSERT_TRUE(second.OnOpenDocument(path));
    EXPECT_EQ(first.m_pPicture, second.m_pPicture);
    EXPECT_GE(first.m_pPicture->viewOpenCount(), 1);
    // An opened document already has a frame size, and 112 by 84 is the smallest frame there is.
    EXPECT_GE(first.m_nInitialWidth, 112);
    EXPECT_GE(first.m_nInitialHeight, 84);
}

// Each template is looked up by its resource number and must give the right name, extensions,
// document class and starting kind. Kind 0 is a document whose kind isn't set yet: the PNG
// template starts with it although PNG files are saved as kind 19.
TEST_F(DocumentTest, TemplatesGiveTheirClassesAndKinds) {
    const struct {
        int resource;
        std::int16_t kind;
        const char* name;
        std::vector<std::string> extensions;
    } expected[] = {
        {129, 1, "Vitrel Files (*.VTL)", {"vtl"}},
        {159, 0, "All Files (*.*)", {}},
        {132, 15, "Compuserve GIF Files (*.GIF)", {"gif"}},
        {133, 14, "JPEG Files (*.JPG,*.JPE)", {"jpg", "jpe"}},
        {139, 0, "Scitex LW Files (*.SCW)", {"scw"}},
        {142, 0, "Sun Raster Files (*.SUN)", {"sun"}},
        {161, 0, "PNG Files (*.PNG)", {"png"}},
        {170, 21, "MPEG Files (*.ASF)", {"asf"}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.resource);
        const auto& entries = documentTemplateEntries();
        // Searched by resource, so the test doesn't depend on the order of the entries.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& x) { return x.resource == e.resource; });
        ASSERT_NE(it, entries.end());
        auto made = makeDocumentTemplate(*it);
        EXPECT_EQ(made->name(), e.name);
        EXPECT_EQ(made->extensions(), e.extensions);
        auto document = made->makeDocument();
        auto* picture_document = dynamic_cast<CVitrelDoc*>(document.get());
        ASSERT_NE(picture_document, nullptr);
        EXPECT_EQ(picture_document->m_nFileKind, e.kind);
        if (e.resource == 159) {
            // The cast above also accepts derived classes. Comparing the type ids pins the All
            // Files template to exactly this class.
            EXPECT_EQ(typeid(*picture_document), typeid(CForeignDoc));
        }
    }
    // The AVI document: a format document of kind 20 whose template the
    // application never adds.
    const DocumentTemplateEntry& avi = aviDocumentEntry();
    EXPECT_EQ(avi.resource, 164);
    auto made = makeDocumentTemplate(avi);
    EXPECT_EQ(made->name(), "Windows Video Files (*.AVI)");
    EXPECT_EQ(made->extensions(), std::vector<std::string>{"avi"});
    auto document = made->makeDocument();
    ASSERT_NE(dynamic_cast<CAviDoc*>(document.get()), nullptr);
    auto* foreign = dynamic_cast<CForeignDoc*>(document.get());
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->m_nFileKind, 20);
    EXPECT_EQ(foreign->m_pPicture, nullptr);
    EXPECT_FALSE(foreign->SaveDocument(folder_ / "x.avi", 20, TRUE, nullptr)) << "no picture, nothing saved";
    clearError();
    EXPECT_FALSE(fileExists(folder_ / "x.avi"));
    // Checks both the number and the class made, so an entry for the AVI document would be noticed
    // even under another resource.
    for (const DocumentTemplateEntry& e : documentTemplateEntries()) {
        EXPECT_NE(e.resource, 164);
        auto any = e.make();
        EXPECT_EQ(dynamic_cast<CAviDoc*>(any.get()), nullptr) << e.resource;
    }
}

// These two kinds accept an open that yields no picture, so the document lives on with a null
// pointer. The calls below must all get along without a picture: saving refuses, names are empty,
// the resolution falls back to 72 and closing is allowed.
TEST_F(DocumentTest, SunAndScitexOpensAnswerTrueWithoutAPictureAndStaySafe) {
    CSunDoc sun;
    CScitexLwDoc scitex;
    const std::string path = folder_ / "none.sun";
    EXPECT_TRUE(sun.OnOpenDocument(path));
    EXPECT_TRUE(scitex.OnOpenDocument(folder_ / "none.scw"));
    EXPECT_EQ(road_.opened.size(), 2u);
    EXPECT_EQ(sun.m_pPicture, nullptr);
    // No path is kept, since there is no picture that belongs to it.
    EXPECT_TRUE(sun.m_szPath.empty());
    EXPECT_FALSE(sun.SaveDocument(folder_ / "x.png", 19, TRUE, nullptr));
    EXPECT_EQ(sun.GetPictureName(), "");
    EXPECT_FLOAT_EQ(sun.GetResolution(), 72.0f);
    EXPECT_TRUE(sun.CanCloseFrame());
    EXPECT_TRUE(sun.SaveModified());
    sun.OnFileSave();
    sun.ComputeInitialFrameSize();
    EXPECT_TRUE(road_.exports.empty());
    // A plain foreign open without a picture is refused.
    CForeignDoc foreign;
    EXPECT_FALSE(foreign.OnOpenDocument(path));
    // The import template without a waiting import makes no document.
    CImportImageDoc import;
    EXPECT_FALSE(import.OnNewDocument());
}

// The whole road with the program's format writers.
TEST_F(DocumentTest, RealPngAndJpegExportsReplaceTheTargetAndAFailedOneLeavesIt) {
    // Replaces the fake road that SetUp installed. TearDown clears whichever road is set.
    setPictureFileRoad(dispatchFileRoad());
    CVtlDoc document;
    newDocument(document);
    const struct {
        const char* name;
        std::int16_t kind;
        // The opening bytes of the format. Neither literal contains a zero byte, so std::string
        // takes it whole and its size gives the length to compare.
        std::string magic;
    } cases[] = {{"out.png", 19, "\x89PNG\r\n\x1a\n"}, {"out.jpg", 14, "\xff\xd8\xff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder_ / c.name;
        writeFileBytes(target, "old bytes");
        ASSERT_TRUE(document.SaveDocument(target, c.kind, TRUE, nullptr)) << pending();
        const std::string bytes = readFileBytes(target);
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(namesIn(folder_.path()), (std::vector<std::string>{"out.jpg", "out.png"}));

    // A grey picture the PNG writer refuses: the old file stays as it was.
    PICTURE_DIRECTORY* directory = nullptr;
    session_->viewCurrentPicDir(&directory);
    ASSERT_NE(directory, nullptr);
    PICTURE* grey = nullptr;
    directory->createPicture("grey.vtl", 16, 16, 72, nullptr, &grey, GRAY8, TRUE);
    ASSERT_NO_FAILURE();
    CVtlDoc grey_document;
    // The picture is put on the document directly, without an open or File New, because File New
    // gives no way here to ask for a grey one.
    grey_document.m_pPicture = grey;
    const std::string target = folder_ / "out.png";
    // By now this is the PNG written in the loop, not the old bytes, so the failed save must keep
    // a real image intact.
    const std::string before = readFileBytes(target);
    EXPECT_FALSE(grey_document.SaveDocument(target, 19, TRUE, nullptr));
    EXPECT_TRUE(statusFailed());
    clearError();
    EXPECT_EQ(readFileBytes(target), before);
    EXPECT_EQ(namesIn(folder_.path()), (std::vector<std::string>{"out.jpg", "out.png"}));
}

namespace {

// Stands for the main window: it records the notices it gets and gives a fixed geometry, so that
// the frame sizes can be worked out by hand.
class FakeMainFrame : public MainFrameCalls {
public:
    void documentRenamed(CVitrelDoc*, const std::string& path) override { renamed.push_back(path); }
    void documentClosed(const std::string& name) override { closed.push_back(name); }
    void refreshKeyframes(bool) override {}
    void addRecentFile(const std::string& path) override { recent.push_back(path); }
    bool viewGeometry(MainWindowGeometry* geometry) override {
        *geometry = {800, 600, 640, 18};
        return true;
    }
    bool hasMenu() override { return menu; }
    std::vector<std::string> renamed, closed, recent;
    bool menu = true;
};

}  // namespace

// A picture that is too large is divided by the smallest whole factor that fits both limits, a
// small one is raised to the smallest frame, and a window still to be maximized gets the picture's
// own size.
TEST_F(DocumentTest, InitialFrameSizeShrinksALargePictureByAWholeFactor) {
    FakeMainFrame frame;
    setMainFrameCalls(&frame);
    setNewPictureSize(2000, 1000);
    CVtlDoc document;
    newDocument(document);
    document.ComputeInitialFrameSize();
    // border (640 - 600) / 2 = 20: at most 760 x 522; 2000 / 760 gives k = 3.
    EXPECT_EQ(document.m_nMaxWidth, 760);
    EXPECT_EQ(document.m_nMaxHeight, 522);
    // 2000 / 760 is 2 in whole numbers, and one more gives 3. The frame becomes 667 by 334, within
    // 760 by 522, where a factor of 2 would still be 1000 wide.
    EXPECT_EQ(document.m_nInitialWidth, 2000 / 3 + 1);
    EXPECT_EQ(document.m_nInitialHeight, 1000 / 3 + 1);
    // Still to show maximized: the picture's own size.
    applicationFlags().show_maximized = true;
    document.ComputeInitialFrameSize();
    // The flag is shared by the whole program, so it is put back before the results are looked at.
    applicationFlags().show_maximized = false;
    EXPECT_EQ(document.m_nInitialWidth, 2000);
    EXPECT_EQ(document.m_nInitialHeight, 1000);
    // A small picture gets the smallest frame.
    setNewPictureSize(20, 10);
    CVtlDoc small;
    newDocument(small);
    small.ComputeInitialFrameSize();
    EXPECT_EQ(small.m_nInitialWidth, 112);
    EXPECT_EQ(small.m_nInitialHeight, 84);
    // The frame is a local of this test, so the program must let go of it before the test returns.
    setMainFrameCalls(nullptr);
}

// A foreign document without a name shows a question mark as title and path, and isn't offered as
// a recent file. Updating its title still uses up an untitled number.
TEST_F(DocumentTest, ForeignTitlesAreAQuestionMarkAndShareTheUntitledCounter) {
    FakeMainFrame frame;
    setMainFrameCalls(&frame);
    CVtlDoc maker;
    newDocument(maker);
    CForeignDoc foreign;
    foreign.m_pPicture = maker.m_pPicture;
    foreign.UpdateTitle();
    EXPECT_EQ(foreign.title(), "?");
    EXPECT_EQ(foreign.m_szPath, "?");
    EXPECT_TRUE(frame.recent.empty());
    CVtlDoc next;
    // Number one went to the foreign document although its title doesn't show it.
    EXPECT_EQ(next.SetUntitledTitle(), "untitled 2");
    // Save As tells the main frame and the recent files.
    setSaveFileChooser([&](const std::vector<std::string>&, const std::string&, const std::string&,
                           std::string* path, int* index) {
        *path = folder_ / "named.png";
        *index = 8;
        return true;
    });
    ASSERT_NE(foreign.m_pPicture, nullptr);
    foreign.m_pPicture->setImported(TRUE);
    foreign.OnFileSaveAs();
    // A successful Save As ends the imported state, since the picture now has a file of its own
    // choosing.
    EXPECT_FALSE(foreign.m_pPicture->isImported());
    EXPECT_EQ(frame.renamed, std::vector<std::string>{folder_ / "named.png"});
    EXPECT_EQ(frame.recent, std::vector<std::string>{folder_ / "named.png"});
    EXPECT_TRUE(foreign.SaveModified());
    // SaveModified is where the main frame hears that the document closes.
    EXPECT_EQ(frame.closed.size(), 1u);
    frame.menu = false;
    // The same document may not close its frame while the main frame has no menu.
    EXPECT_FALSE(foreign.CanCloseFrame());
    setMainFrameCalls(nullptr);
}

// Save asks for a name only while the picture has none. Index 0 is the program's own kind, so this
// save goes to the target itself and not through the fake writer.
TEST_F(DocumentTest, SaveRunsSaveAsForANewPictureAndClearsTheImportedMarkEvenWhenItFails) {
    CVtlDoc document;
    newDocument(document);
    int chooser_calls = 0;
    const std::string target = folder_ / "saved.vtl";
    setSaveFileChooser([&](const std::vector<std::string>&, const std::string&, const std::string&,
                           std::string* path, int* index) {
        ++chooser_calls;
        *path = target;
        *index = 0;
        return true;
    });
    document.OnFileSave();
    EXPECT_EQ(chooser_calls, 1);
    ASSERT_TRUE(fileExists(target)) << pending();
    EXPECT_EQ(document.m_szPath, target);

    // A saved picture saves in place; no room: the session refuses, the mark
    // goes all the same.
    FixedFreeSpace space;
    // The free space is left at 0, so the disk check refuses the next save.
    session_->setFileSystemService(&space);
    document.m_pPicture->setImported(TRUE);
    messages_.clear();
    document.OnFileSave();
    // Still one call: the second save used the known path and didn't ask again.
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_FALSE(document.m_pPicture->isImported());
    // The one message is the prompt about missing room, answered with false.
    EXPECT_EQ(messages_.size(), 1u);
    clearError();
    session_->setFileSystemService(nullptr);
}

// Kind 19 is written to the path the picture itself works on. The picture's file has to step aside
// first, come back if the export fails, and stay elsewhere if it succeeds.
TEST_F(DocumentTest, AForeignExportOverThePicturesOwnFileMovesThePictureAway) {
    CVtlDoc document;
    newDocument(document);
    const std::string target = folder_ / "own.vtl";
    ASSERT_TRUE(document.SaveDocument(target, 1, TRUE, nullptr)) << pending();
    const std::string before = readFileBytes(target);

    // A failed export: the picture's file is back at its path, as it was.
    road_.fail = true;
    EXPECT_FALSE(document.SaveDocument(target, 19, TRUE, nullptr));
    clearError();
    EXPECT_EQ(PICTURE_CACHE::filePathOf(document.m_pPicture), target);
    EXPECT_EQ(readFileBytes(target), before);
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"own.vtl"});

    // A written one: the export at the path, the picture working on.
    road_.fail = false;
    EXPECT_TRUE(document.SaveDocument(target, 19, TRUE, nullptr)) << pending();
    EXPECT_EQ(readFileBytes(target), "written");
    const std::string moved = PICTURE_CACHE::filePathOf(document.m_pPicture);
    EXPECT_NE(moved, target);
    // The picture's data is unchanged in its new place, so the document can go on working after
    // its old path was taken over.
    EXPECT_EQ(readFileBytes(moved), before);
    // The moved file lies outside the target's folder, where just the export remains under the old
    // name.
    EXPECT_EQ(namesIn(folder_.path()), std::vector<std::string>{"own.vtl"});
}
