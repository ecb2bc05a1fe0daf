// The file dispatch: kinds from names and from the file's bytes, the open of
// images of any name as pictures, EPS and hostile files refused with no
// picture left behind, the imported-image reader, and the export kinds.
#include <memory>
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/library/cfile_io.h"
#include "engine/formats/raster/small_raster_files.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "engine/model/session/file_format_prompts.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/image_io/image_io.h"
#include "support/file_test.h"
#include "support/hostile_images.h"
#include "support/image_tools.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

namespace {

using namespace image_tools;

using u8 = std::uint8_t;

const char* const UNSUPPORTED_TEXT =
    "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t";

std::size_t cachedPictures() {
    PICTURE_CACHE* cache = pictureCacheOfSession();
    std::size_t count = 0;
    PICTURE* picture = nullptr;
    Boolean found = FALSE;
    for (cache->viewList()->viewFirst(&picture, &found); found; cache->viewList()->viewNext(&picture, &found)) ++count;
    return count;
}

// The ARGB pixels of RGBA ones, alpha 255.
std::vector<u8> opaqueArgb(const std::vector<u8>& rgba) {
    std::vector<u8> out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), {255, rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

class DispatchTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        theCustomFileSelect().reset();
        SessionScratchTest::TearDown();
    }
    std::string pathText(const std::string& name) { return folder_ / name; }
    // The picture the dispatch makes of the file (null: none).
    PICTURE* openFile(const std::string& path) {
        PICTURE* picture = nullptr;
        theCustomFileSelect().open(path.c_str(), &picture, 0.0, FALSE, 0, 0);
        return picture;
    }
    std::vector<std::string> scratchPictures() {
        std::vector<std::string> out;
        for (const std::string& name : scratchFiles())
            if (name.rfind("pic_", 0) == 0) out.push_back(name);
        return out;
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
};

TEST(FileKinds, KindsFromTheNameFollowTheLastFourCharacters) {
    const struct {
        const char* name;
        std::int16_t kind;
    } cases[] = {
        {"photo.jpg", 14}, {"PHOTO.JPG", 14}, {"photo.jpeg", 0}, {"scan.tiff", 0}, {"scan.tif", 2},
        {"clip.mpeg", 25}, {"clip.mpe", 24},  {"clip.qt", 26},   {"clip.mpg", 22}, {"x.png", 19},
        {"a.vtl", 1},      {"a.bmp", 10},     {"a.pcd", 9},      {"a.raw", 16},    {"a.avi", 20},
        {"qt", 0},         {".qt", 0},        {"abc", 0},        {"abcd", 0},      {"", 0},
        {"readme", 0},     {"a.eps", 0},      {"brandqt", 26},   {"a.sun", 13},
    };
    for (const auto& c : cases) EXPECT_EQ(fileKindFromName(c.name), c.kind) << c.name;
    EXPECT_EQ(fileKindFromName(nullptr), 0);
}

TEST(FileKinds, SignaturesDecideOnlyOnBytesTheFileHas) {
    const auto bytes = [](std::string s, std::size_t at = 0) {
        std::string out(at, 'x');
        return out + s;
    };
    const struct {
        std::string header;
        std::int16_t kind;
    } cases[] = {
        {std::string("MM\0*", 4), 2},
        {std::string("II*\0", 4), 2},
        {std::string("II*", 3), 0},  // the missing fourth byte does not count as zero
        {std::string("BM\x10\0\0\0\0\0\0\0", 10), 10},
        {std::string("BM", 2), 0},
        {std::string("BM\x10\0\0\0\1\0\0\0", 10), 0},
        {"GIF89a", 15},
        {"GIF87a", 15},
        {"8BPS", 4},
        {"8BIM", 5},
        {"%!PS-Adobe-3.0 EPSF-3.0", 6},
        {"%!PS-Adob", 0},
        {bytes("CT", 80), 7},
        {bytes("LW", 80), 8},
        {bytes("C", 80), 0},
        {std::string("\xFF\xD8\xFF\xE0", 4), 14},
        {std::string("\xFF\xD8\xFF\xE1", 4), 0},
        {"Q418FILE", 1},
        {"", 0},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const u8*>(c.header.data());
        EXPECT_EQ(fileKindFromHeader(p, c.header.size()), c.kind) << c.header;
    }
}

TEST_F(DispatchTest, DetectionReadsTheFilesBytesAfterTheName) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(20, 10, false);
    ASSERT_TRUE(encodeWithTool("gm", source, folder_.path(), "", pathText("x.bin.tif")));
    std::filesystem::rename(pathText("x.bin.tif"), pathText("x.bin"));
    CUSTOM_FILE_SELECT& select = theCustomFileSelect();
    select.setFile(pathText("x.bin").c_str(), 0, 0);
    EXPECT_EQ(select.detectFileKind(), 2);
    // The name decides first: a TIFF named .png is kind 19 (its reader reads
    // by the bytes).
    std::filesystem::copy_file(pathText("x.bin"), pathText("t.png"));
    select.setFile(pathText("t.png").c_str(), 0, 0);
    EXPECT_EQ(select.detectFileKind(), 19);
    // A Mac type decides before everything.
    std::memcpy(select.mac_type, "8BPS", 4);
    EXPECT_EQ(select.detectFileKind(), 4);
    std::memset(select.mac_type, 0, 4);
    // A missing file, named without an extension of ours: 0.
    select.setFile(pathText("missing").c_str(), 0, 0);
    EXPECT_EQ(select.detectFileKind(), 0);
}

TEST_F(DispatchTest, APngOfAnyNameOpensAsACachedCurrentPicture) {
    image_io::Image image;
    image.width = 150;
    image.height = 70;  // two tile columns, padded
    image.rgba = smoothPixels(150, 70, false).rgba;
    const std::string dat = pathText("x.dat");
    ASSERT_TRUE(image_io::savePng(dat, image).ok());
    const std::size_t cached = cachedPictures();
    PICTURE* picture = openFile(dat);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(theCustomFileSelect().picture, picture);
    EXPECT_EQ(theCustomFileSelect().kind, 0);
    EXPECT_EQ(cachedPictures(), cached + 1);
    PICTURE* current = nullptr;
    session_->viewCurrentPicture(&current);
    EXPECT_EQ(current, picture);
    EXPECT_EQ(picture->viewImportOption(), 1);  // the open-mode option 0, negated
    EXPECT_TRUE(picture->isImported());
    int w = 0, h = 0;
    EXPECT_EQ(pixelsOf(picture->viewFullStore(), RGBA8, &w, &h), opaqueArgb(image.rgba));
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 70);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(scratchPictures().size(), 1u);
}

TEST_F(DispatchTest, AnEpsFileGivesMessage4084AndNoPicture) {
    const std::string eps = pathText("figure.eps");
    writeFileBytes(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n");
    const std::size_t cached = cachedPictures();
    EXPECT_EQ(openFile(eps), nullptr);
    EXPECT_EQ(takeCode(), STATUS_SILENT);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Error\nCouldn't open the File.\n\"EPS [PostScript", 0), 0u) << messages_[0];
    EXPECT_EQ(theCustomFileSelect().kind, 6);
    EXPECT_EQ(cachedPictures(), cached);
    EXPECT_TRUE(scratchPictures().empty());
}

// Each hostile file is refused with its code, or with message 4044, before
// its pixels take memory; no picture is registered and no scratch picture
// file stays.
TEST_F(DispatchTest, HostileFilesAreRefusedWithNoPictureLeft) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const Pixels source = smoothPixels(64, 48, false);
    ASSERT_TRUE(encodeWithTool("gm", source, folder_.path(), "", pathText("good.png")));
    ASSERT_TRUE(encodeWithTool("gm", source, folder_.path(), "-quality 90", pathText("good.jpg")));
    const std::string png = readFileBytes(pathText("good.png"));
    const std::string jpg = readFileBytes(pathText("good.jpg"));
    const struct {
        const char* name;
        std::string bytes;
        Status_Code code;  // 0: message 4044 and no failure
    } cases[] = {
        {"truncated.png", png.substr(0, png.size() / 2), CFILEIO_DAMAGED},
        {"truncated.jpg", jpg.substr(0, jpg.size() / 2), CFILEIO_DAMAGED},
        {"huge.png", hostile::pngWithHeader(100000, 100000, 2, ""), CFILEIO_TOO_LARGE},
        {"bomb.png", hostile::pngBomb(), CFILEIO_TOO_LARGE},
        {"sof.jpg", hostile::jpegClaiming65500(jpg), CFILEIO_TOO_LARGE},
        {"drawing.png", "push graphic-context\nviewbox 0 0 10 10\ncircle 5,5 5,9\npop graphic-context\n", 0},
        {"vector.png",
         "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90000\" height=\"90000\">"
         "<image href=\"file:///etc/passwd\"/></svg>",
         0},
        {"empty.bmp", "", 0},
    };
    const long before = hostile::peakResidentKiB();
    const std::size_t cached = cachedPictures();
    PICTURE* current_before = nullptr;
    session_->viewCurrentPicture(&current_before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        writeFileBytes(pathText(c.name), c.bytes);
        EXPECT_EQ(openFile(pathText(c.name)), nullptr);
        EXPECT_EQ(takeCode(), c.code);
        EXPECT_EQ(messages_, c.code ? std::vector<std::string>{} : std::vector<std::string>{UNSUPPORTED_TEXT});
        EXPECT_EQ(theCustomFileSelect().picture, nullptr);
        EXPECT_EQ(cachedPictures(), cached);
        EXPECT_TRUE(scratchPictures().empty());
        PICTURE* current = nullptr;
        session_->viewCurrentPicture(&current);
        EXPECT_EQ(current, current_before);
    }
    // The bomb alone would take 1 GiB, the huge header 30 GB.
    EXPECT_LT(hostile::peakResidentKiB() - before, 200L * 1024);
}

// The Photo CD and raw prompts: a cancel ends the open without a picture
// and without a message; the raw choices land in the record.
class ScriptedPrompts : public FileFormatPrompts {
public:
    Boolean askPhotoCdResolution(const char*, std::int32_t available, std::int32_t* index) override {
        offered = available;
        *index = resolution;
        return answer;
    }
    Boolean askRawImport(const char*, RAW_IMPORT_CHOICE* choice) override {
        ++raw_asked;
        choice->channels = 3;
        choice->header_size = 16;
        choice->width = 4;
        choice->height = 2;
        choice->interleaved = 0;
        return answer;
    }
    Boolean askExportOptions(const char*, PICTURE*, std::int16_t, EXPORT_OPTIONS*) override { return answer; }
    Boolean askOpListFileName(std::string*) override { return answer; }
    Boolean answer = FALSE;
    int raw_asked = 0;
    std::int32_t offered = 0, resolution = 0;
};

// Photo CD: the prompt offers the six resolutions and the one chosen is the
// picture's size; without prompts the smallest; a cancel, none.
TEST_F(DispatchTest, PhotoCdOpensAtTheResolutionChosen) {
    if (!haveTool("gm")) GTEST_SKIP() << "gm is not installed";
    const std::string pcd = pathText("photo.pcd");
    if (!encodeWithTool("gm", smoothPixels(768, 512, false), folder_.path(), "", "pcd:" + pcd))
        GTEST_SKIP() << "gm cannot write Photo CD";
    const auto sizeOf = [](PICTURE* picture) {
        std::int32_t w = 0, h = 0;
        if (picture) picture->viewSize(&w, &h);
        return std::pair<std::int32_t, std::int32_t>(w, h);
    };
    PICTURE* picture = openFile(pcd);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(sizeOf(picture), (std::pair<std::int32_t, std::int32_t>(192, 128)));
    ScriptedPrompts prompts;
    session_->setFileFormatPrompts(&prompts);
    prompts.answer = TRUE;
    prompts.resolution = 1;
    picture = openFile(pcd);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(prompts.offered, 6);
    EXPECT_EQ(theCustomFileSelect().width, 1);
    EXPECT_EQ(sizeOf(picture), (std::pair<std::int32_t, std::int32_t>(384, 256)));
    prompts.answer = FALSE;
    const std::size_t pictures = scratchPictures().size();
    EXPECT_EQ(openFile(pcd), nullptr);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(scratchPictures().size(), pictures);
    // A file named .pcd that is no Photo CD offers nothing: no picture, no
    // message.
    image_io::Image image;
    image.width = 2;
    image.height = 2;
    image.rgba.assign(16, 50);
    ASSERT_TRUE(image_io::savePng(pathText("fake.pcd"), image).ok());
    prompts.answer = TRUE;
    prompts.offered = 0;
    EXPECT_EQ(openFile(pathText("fake.pcd")), nullptr);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(prompts.offered, 0);
    EXPECT_TRUE(messages_.empty());
    session_->setFileFormatPrompts(nullptr);
}

// An operation-list file of the current picture: written at the chosen
// path; never over the picture's own file (message 4002); the prompt's
// cancel writes nothing.
TEST_F(DispatchTest, SaveOpListFileWritesTheCurrentPicturesLists) {
    image_io::Image image;
    image.width = 20;
    image.height = 10;
    image.rgba.assign(20 * 10 * 4, 77);
    ASSERT_TRUE(image_io::savePng(pathText("p.png"), image).ok());
    PICTURE* picture = openFile(pathText("p.png"));
    ASSERT_NE(picture, nullptr);
    CUSTOM_FILE_SELECT& select = theCustomFileSelect();
    VL_PATH own(PICTURE_CACHE::filePathOf(picture).c_str());
    EXPECT_FALSE(select.saveOpListFile(&own));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Error\nCannot overwrite current picture.\nYour document has not been saved.\nOK\t");
    const std::string lenses = pathText("lenses.opl");
    writeFileBytes(lenses, "an old file");
    VL_PATH chosen(lenses.c_str());
    EXPECT_TRUE(select.saveOpListFile(&chosen));
    EXPECT_NO_FAILURE();
    EXPECT_NE(readFileBytes(lenses), "an old file");
    EXPECT_GT(readFileBytes(lenses).size(), 16u);
    ScriptedPrompts prompts;
    session_->setFileFormatPrompts(&prompts);
    const std::string other = pathText("other.opl");
    VL_PATH cancelled(other.c_str());
    EXPECT_FALSE(select.saveOpListFile(&cancelled));
    EXPECT_FALSE(fileExists(other));
    session_->setFileFormatPrompts(nullptr);
}

TEST_F(DispatchTest, ACancelledRawPromptEndsTheOpenSilently) {
    // The 16-byte header and three planes of 4 x 2 the answer states.
    const std::string raw = pathText("pixels.raw");
    writeFileBytes(raw, std::string(16 + 3 * 4 * 2, '\x5A'));
    ScriptedPrompts prompts;
    session_->setFileFormatPrompts(&prompts);
    EXPECT_EQ(openFile(raw), nullptr);
    EXPECT_NO_FAILURE();
    EXPECT_EQ(prompts.raw_asked, 1);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(scratchPictures().empty());
    // Answered: the choices are recorded and the raw reader opens the file
    // with them.
    prompts.answer = TRUE;
    PICTURE* picture = openFile(raw);
    ASSERT_NO_FAILURE();
    EXPECT_NE(picture, nullptr);
    const CUSTOM_FILE_SELECT& record = theCustomFileSelect();
    EXPECT_EQ(record.channels, 3);
    EXPECT_EQ(record.header_size, 16);
    EXPECT_EQ(record.width, 4);
    EXPECT_EQ(record.interleaved, 0);
    session_->setFileFormatPrompts(nullptr);
}

// The imported image: 3 channels B, G, R with reverse give 255, R, G, B; 4
// channels with reverse B, G, R, x give x, R, G, B and then alpha 255; 3
// channels without reverse are R, G, B; other channel counts -6802.
TEST_F(DispatchTest, ImportedImagesReadTheirChannelsIntoArgb) {
    const int w = 150, h = 140;  // padded tile columns and rows
    const std::vector<u8> rgb = randomBytes(std::size_t{w} * h * 3, 7);
    std::vector<u8> expected;
    std::vector<u8> bgr, bgrx, plain = rgb;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        expected.insert(expected.end(), {255, rgb[i], rgb[i + 1], rgb[i + 2]});
        bgr.insert(bgr.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
        bgrx.insert(bgrx.end(), {rgb[i + 2], rgb[i + 1], rgb[i], 17});
    }
    const struct {
        const char* name;
        std::vector<u8>* bytes;
        int channels;
        Boolean reverse;
    } cases[] = {{"bgr reversed", &bgr, 3, TRUE}, {"bgrx reversed", &bgrx, 4, TRUE}, {"rgb", &plain, 3, FALSE}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IMPORT_IMG_RASTER_FILE file(reinterpret_cast<char*>(c.bytes->data()), c.channels, w, h, c.reverse);
        VL_PATH vtl(pathText("import" + std::to_string(n++) + ".vtl").c_str());
        PICTURE picture(&vtl, 0.0);
        Boolean ok = FALSE;
        picture.create(&file, FALSE, &ok);
        ASSERT_NO_FAILURE();
        ASSERT_TRUE(ok);
        int sw = 0, sh = 0;
        EXPECT_EQ(pixelsOf(picture.viewFullStore(), RGBA8, &sw, &sh), expected);
        EXPECT_EQ(file.viewFileLayout(), FOREIGN_LAYOUT_RGB);
    }
    // Four reversed bytes x, R, G, B keep their order rule: x lands in alpha
    // and is then overwritten.
    std::vector<u8> five(std::size_t{w} * h * 5);
    IMPORT_IMG_RASTER_FILE bad(reinterpret_cast<char*>(five.data()), 5, w, h, FALSE);
    VL_PATH vtl(pathText("bad.vtl").c_str());
    PICTURE picture(&vtl, 0.0);
    Boolean ok = TRUE;
    picture.create(&bad, FALSE, &ok);
    EXPECT_EQ(takeCode(), IMPORT_IMG_INVALID_CHANNELS);
    EXPECT_EQ(picture.viewFullStore(), nullptr);
}

// Kinds without a writer (or with one that has no codec) are -5800 and
// write nothing (the writers of the other kinds are tested with their
// classes); AVI writes nothing and
// succeeds; PNG writes the store, its alpha unchanged, and BMP the layout
// and depth of the settings.
TEST_F(DispatchTest, ExportKindsWriteTheirFilesOrNothing) {
    image_io::Image image;
    image.width = 40;
    image.height = 30;
    image.rgba = smoothPixels(40, 30, true).rgba;
    const std::string source = pathText("source.png");
    ASSERT_TRUE(image_io::savePng(source, image).ok());
    PICTURE* picture = openFile(source);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    CUSTOM_FILE_SELECT& select = theCustomFileSelect();
    for (const std::int32_t kind : {0, 1, 8, 9, 13, 17, 18, 3, 5, 11, 27, -1}) {
        SCOPED_TRACE(kind);
        const std::string out = pathText("out" + std::to_string(kind));
        VL_PATH path(out.c_str());
        select.exportFile(&path, kind, picture, nullptr);
        EXPECT_EQ(takeCode(), CUSTOM_FILE_SELECT_UNSUPPORTED_EXPORT);
        EXPECT_FALSE(fileExists(out));
    }
    // GIF has its writer.
    {
        const std::string out = pathText("out15");
        VL_PATH path(out.c_str());
        select.exportFile(&path, 15, picture, nullptr);
        EXPECT_NO_FAILURE();
        EXPECT_EQ(readFileBytes(out).substr(0, 6), "GIF87a");
    }
    for (const std::int32_t kind : {20, 21, 25, 26}) {
        SCOPED_TRACE(kind);
        const std::string out = pathText("movie" + std::to_string(kind));
        VL_PATH path(out.c_str());
        select.exportFile(&path, kind, picture, nullptr);
        EXPECT_NO_FAILURE();
        EXPECT_FALSE(fileExists(out));
    }
    // PNG of a store with alpha handed in place of the picture's (the
    // animation export's road): alpha unchanged.
    StorePtr store = storeOf(40, 30, RGBA8, [&] {
        std::vector<u8> argb;
        for (std::size_t i = 0; i < image.rgba.size(); i += 4)
            argb.insert(argb.end(), {image.rgba[i + 3], image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
        return argb;
    }());
    EXPORT_ANIMATION_SETTINGS animation;
    animation.replacement_store = store.get();
    EXPORT_OPTIONS settings;
    settings.whole_image = 1;
    settings.animation = &animation;
    const std::string png = pathText("alpha.png");
    VL_PATH png_path(png.c_str());
    select.exportFile(&png_path, 19, picture, &settings);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(settings.picture, picture);
    image_io::Image back;
    ASSERT_TRUE(image_io::loadPage(png, 0, &back).ok());
    EXPECT_EQ(back.rgba, image.rgba);
    // BMP in the settings' layout and depth: OS/2 2.x, 8 bits.
    EXPORT_OPTIONS bmp_settings;
    bmp_settings.option_value_1 = 8;
    bmp_settings.option_value_2 = CFILEIO_FORMAT_OS2_2;
    const std::string bmp = pathText("out.bmp");
    VL_PATH bmp_path(bmp.c_str());
    select.exportFile(&bmp_path, 10, picture, &bmp_settings);
    ASSERT_NO_FAILURE();
    const std::string bytes = readFileBytes(bmp);
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<u8>(bytes[14]), 64);  // OS/2 2.x header size
    EXPECT_EQ(static_cast<u8>(bytes[28]), 8);   // bits per pixel
}

// A Photoshop file opens through the Photoshop reader by its signature
// whatever its name: named .dat, .img or with no suffix it gives the
// picture it gives as .psd (the generic reader knows no Photoshop files).
TEST_F(DispatchTest, APhotoshopFileOpensByItsSignatureWhateverItsName) {
    if (!haveTool("convert")) GTEST_SKIP() << "convert is not installed";
    const Pixels source = smoothPixels(37, 23, false);
    const std::string psd = pathText("photo.psd");
    ASSERT_TRUE(encodeWithTool("convert", source, folder_.path(), "", "psd:" + psd));
    ASSERT_EQ(readFileBytes(psd).substr(0, 4), "8BPS");
    const std::vector<u8> expected = opaqueArgb(source.rgba);
    for (const char* name : {"photo.psd", "photo.dat", "photo.img", "photo"}) {
        SCOPED_TRACE(name);
        const std::string path = pathText(name);
        if (path != psd) writeFileBytes(path, readFileBytes(psd));
        PICTURE* picture = openFile(path);
        ASSERT_NO_FAILURE();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(theCustomFileSelect().kind, 4);
        int w = 0, h = 0;
        EXPECT_EQ(pixelsOf(picture->viewFullStore(), RGBA8, &w, &h), expected);
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 23);
    }
    EXPECT_TRUE(messages_.empty());
}

// A Targa written "Overlay Only" (targa_background 0) holds what the
// picture shows, its display store; with its background, the current store;
// "Overlay Only" of a picture that nothing shows yet, the current store.
TEST_F(DispatchTest, TargaOverlayOnlyWritesThePicturesDisplayStore) {
    const int w = 40, h = 30;
    image_io::Image image;
    image.width = w;
    image.height = h;
    image.rgba = smoothPixels(w, h, false).rgba;
    const std::string source = pathText("targa_source.png");
    ASSERT_TRUE(image_io::savePng(source, image).ok());
    PICTURE* picture = openFile(source);
    ASSERT_NO_FAILURE();
    ASSERT_NE(picture, nullptr);
    PIX_STORE* current = nullptr;
    picture->viewCurrPixStore(&current);
    ASSERT_NE(current, nullptr);
    int cw = 0, ch = 0;
    const std::vector<u8> current_argb = pixelsOf(current, RGBA8, &cw, &ch);
    const std::vector<u8> shown_argb = opaquePixels(std::size_t{w} * h, 41);
    StorePtr shown = storeOf(w, h, RGBA8, shown_argb);
    // The 32-bit file's pixels as A, R, G, B from the top (rows stored
    // bottom-up as B, G, R, A).
    const auto targaPixels = [&](const std::string& path) {
        const std::string bytes = readFileBytes(path);
        std::vector<u8> argb;
        if (bytes.size() != 18u + std::size_t{w} * h * 4) return argb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t at = 18 + static_cast<std::size_t>((h - 1 - y) * w + x) * 4;
                argb.insert(argb.end(), {u8(bytes[at + 3]), u8(bytes[at + 2]), u8(bytes[at + 1]), u8(bytes[at])});
            }
        return argb;
    };
    const struct {
        const char* name;
        std::int16_t background;
        PIX_STORE* display;
        const std::vector<u8>* expected;
    } cases[] = {{"overlay only", 0, shown.get(), &shown_argb},
                 {"with background", 1, shown.get(), &current_argb},
                 {"overlay only, nothing shown", 0, nullptr, &current_argb}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picture->setDisplayStore(c.display);
        EXPORT_OPTIONS settings;
        settings.fShortParam1 = 32;
        settings.targa_background = c.background;
        const std::string out = pathText("overlay.tga");
        VL_PATH path(out.c_str());
        theCustomFileSelect().exportFile(&path, 12, picture, &settings);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(targaPixels(out), *c.expected);
    }
    picture->setDisplayStore(nullptr);
}

TEST_F(DispatchTest, EstimatedExportSizeFollowsTheDisplayStore) {
    image_io::Image image;
    image.width = 30;
    image.height = 20;
    image.rgba.assign(30 * 20 * 4, 128);
    const std::string source = pathText("est.png");
    ASSERT_TRUE(image_io::savePng(source, image).ok());
    PICTURE* picture = openFile(source);
    ASSERT_NE(picture, nullptr);
    std::int64_t size = -1;
    EXPORT_OPTIONS::estimateSaveSize(19, picture, &size);
    EXPECT_EQ(size, 3 * 30 * 20 + 1024);
    EXPORT_OPTIONS::estimateSaveSize(1, picture, &size);
    EXPECT_EQ(size, static_cast<std::int64_t>(std::filesystem::file_size(PICTURE_CACHE::filePathOf(picture))));
    EXPORT_OPTIONS::estimateSaveSize(19, nullptr, &size);
    EXPECT_EQ(size, 0);
    EXPORT_OPTIONS settings;
    EXPECT_TRUE(settings.askFormatOptions(source.c_str(), picture, 19));
    EXPECT_EQ(settings.width, 30u);
    EXPECT_EQ(settings.resolution, 72.0f);
    EXPECT_TRUE(settings.askFormatOptions(source.c_str(), picture, 3));
    EXPECT_EQ(settings.option_value_1, 8);
    EXPECT_FALSE(settings.askFormatOptions(source.c_str(), picture, 9));
    ScriptedPrompts prompts;
    session_->setFileFormatPrompts(&prompts);
    EXPECT_FALSE(settings.askFormatOptions(source.c_str(), picture, 2));  // cancelled
    session_->setFileFormatPrompts(nullptr);
}

// The record's defaults, the kinds the dispatcher lets through without a
// prompt, a store's resolution of 0 taken as 72.
TEST_F(DispatchTest, ExportOptionsDefaultsKindsAndResolution) {
    const EXPORT_OPTIONS fresh;
    EXPECT_EQ(fresh.colour_count, 256);
    EXPECT_EQ(fresh.transparent_index, 0);
    EXPECT_EQ(fresh.interlace, 0);
    EXPECT_EQ(fresh.reserved_mode, 3);
    EXPECT_EQ(fresh.transparency, 0);
    EXPECT_EQ(fresh.fShortParam1, 24);
    EXPECT_EQ(fresh.targa_background, 1);
    EXPECT_EQ(fresh.option_value_1, 0);
    EXPECT_EQ(fresh.option_value_2, 0);
    EXPECT_EQ(fresh.spare_short, 0);
    EXPECT_EQ(fresh.raw_value_a, 0);
    EXPECT_EQ(fresh.raw_value_b, 0);
    EXPECT_EQ(fresh.flag, 1);
    EXPECT_EQ(fresh.byte_order, 0);
    EXPECT_EQ(fresh.tiff_lzw, 0);
    EXPECT_EQ(fresh.resolution, 72.0f);
    EXPECT_EQ(fresh.pixel_type, 1);
    EXPECT_EQ(fresh.width, 0u);
    EXPECT_EQ(fresh.picture, nullptr);
    EXPECT_EQ(fresh.segment_count, 0);

    image_io::Image image;
    image.width = 12;
    image.height = 10;
    image.rgba.assign(12 * 10 * 4, 200);
    const std::string source = pathText("kinds.png");
    ASSERT_TRUE(image_io::savePng(source, image).ok());
    PICTURE* picture = openFile(source);
    ASSERT_NE(picture, nullptr);
    const struct {
        std::int16_t kind;
        bool proceed;
    } kinds[] = {{1, true},  {2, true},   {3, true},   {4, true},   {5, false},  {6, true},   {7, true},
                 {8, false}, {9, false},  {10, true},  {11, false}, {12, true},  {13, false}, {14, true},
                 {15, true}, {16, true},  {17, false}, {18, false}, {19, true},  {20, true},  {21, true},
                 {26, true}, {27, false}, {0, false}};
    for (const auto& k : kinds) {
        EXPORT_OPTIONS options;
        EXPECT_EQ(options.askFormatOptions(source.c_str(), picture, k.kind) != FALSE, k.proceed) << k.kind;
        EXPECT_EQ(options.picture, picture);
        ASSERT_NO_FAILURE();
    }
    // A store that reports no resolution exports at 72.
    PIX_STORE* store = nullptr;
    picture->viewCurrPixStore(&store);
    ASSERT_NE(store, nullptr);
    PIX_STORE* shown = picture->viewDisplayStore() ? picture->viewDisplayStore() : store;
    shown->setResolution(0.0f);
    ASSERT_NO_FAILURE();
    EXPORT_OPTIONS options;
    options.resolution = 5.0f;
    EXPECT_TRUE(options.askFormatOptions(source.c_str(), picture, 19));
    EXPECT_EQ(options.resolution, 72.0f);
    EXPECT_EQ(options.width, 12u);
    EXPECT_EQ(options.height, 10u);
}

}  // namespace
