// The format option dialogs as a person meets them: File > Save As with a
// filter, then the format's own dialog (BMP, PNG bits, Targa, TIFF, GIF,
// JPEG, RAW) driven through its control ids; the file written is read back
// by ImageMagick's identify, GraphicsMagick and, for TIFF, tiffinfo; Cancel
// writes nothing and leaves the target byte-identical.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/numeric_edits.h"
#include "app/dialogs/file_format_prompts_dlg.h"
#include "app/dialogs/format_option_dlgs.h"
#include "app/dialogs/raw_import_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "app/document/document_services.h"
#include "app/document/foreign_docs.h"
#include "app/document/picture_doc.h"
#include "app/shell/message_services.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/user_prompt.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/image_tools.h"
#include "support/picture_pixels.h"
#include "support/ui/argb_bytes.h"
#include "support/ui/ui_test.h"

using namespace app::document;

namespace {

// The output of a command (empty when it fails).
std::string outputOf(const std::string& command) {
    // A command that cannot be started, or that exits with a failure, gives an empty string even
    // when it printed something first, so a comparison with its expected output fails. Line ends
    // are kept as the tool prints them, which is why the checks on gm's output include "\n".
    std::string out;
    // The tool's error output is thrown away, so warnings cannot mix with the text that the tests
    // compare.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // pclose waits for the command and returns its exit status, so output from a tool that broke
    // off halfway is dropped here.
    if (::pclose(pipe) != 0) return "";
    return out;
}

// Format and path are put between single quotes for the shell, so spaces and percent signs pass
// through unchanged, but neither string may contain a single quote itself.
std::string identify(const std::string& format, const std::string& path) {
    return outputOf("identify -format '" + format + "' '" + path + "'");
}

// Filters of the Save As list.
constexpr int F_TIFF = 1, F_BMP = 2, F_GIF = 4, F_JPEG = 5, F_PNG = 8, F_TARGA = 10, F_RAW = 11;

// At 32 x 24 the red channel takes 16 values (60 to 180 in steps of 8) and the green 12 (80 to 190
// in steps of 10), so the picture has 16 * 12 = 192 colours and fits a 256-entry palette without
// loss. The remainders come into play in larger pictures, where they hold red to at most 244 and
// green to at most 240.
QImage stepsImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(60 + (x / 2) * 8 % 192, 80 + (y / 2) * 10 % 170, 140));
    return image;
}

// The cast gives null for a control that is not a button, and the callers click the result without
// a check, so the id must belong to a button of that dialog.
QAbstractButton* buttonOf(QWidget* dialog, int id) {
    return qobject_cast<QAbstractButton*>(platform::ui::findControl(dialog, id));
}

}  // namespace

// Fixture that wires the real prompts and option dialogs into process-wide hooks, so that a test
// can go through File > Save As and answer each modal dialog from a callback. What SetUp installs,
// TearDown takes out again, because the hooks point at members that end with the fixture.
class SaveOptionsDialogTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        session_ = std::make_unique<SESSION>();
        session_->setScratchParent(scratch_.path());
        // Messages are gathered in a list instead of being shown, so a message sent this way opens
        // no box that a test would have to answer.
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
        installShellStrings();
        CVLEdit::installStrings();
        // The prompt in place before is remembered, because prompt_ is a member and the global
        // pointer must not outlive it.
        previous_prompt_ = setUserPrompt(&prompt_);
        setPictureFileRoad(dispatchFileRoad());
        // With no chooser set, Save As brings up the file dialog itself, which saveAs() expects to
        // find as the modal widget.
        setSaveFileChooser(nullptr);
        prompts_.Install();
        dialogs_.Install();
    }
    // The dialogs and prompts are detached in the reverse of the order they were installed, and
    // the session goes after all the hooks, before the base class cleans up.
    void TearDown() override {
        dialogs_.Uninstall();
        prompts_.Uninstall();
        setUserPrompt(previous_prompt_);
        setPictureFileRoad(nullptr);
        session_.reset();
        EngineTest::TearDown();
    }
    // A document on a PNG of the image, opened as the program opens it.
    void openImage(CForeignDoc& document, const QImage& image, const std::string& name = "source.png") {
        // PNG keeps RGB pixels exactly, so the pixels of the image in memory can serve as the
        // expected pixels of the opened document. The ASSERTs below end just this helper when they
        // fail; the calling test runs on.
        const std::string path = folder_ / name;
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        ASSERT_TRUE(document.OnOpenDocument(path)) << pending();
        ASSERT_NE(document.m_pPicture, nullptr);
    }
    // File > Save As: the name typed under the filter, then the option
    // dialog answered by act (its template checked).
    bool saveAs(CForeignDoc& document, const std::string& name, int filter, int option_template,
                std::function<void(platform::ui::Dialog&)> act) {
        // OnFileSaveAs blocks while its dialogs are open, so the answers are registered beforehand
        // and run from inside the call. The flags record that each callback was reached; without
        // them a save that skipped a dialog would look like a success. Capturing locals by
        // reference works because the dialogs close before this function returns.
        bool file_dialog = false, option_dialog = false;
        uitest::whenModal([&, name, filter](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) {
                ADD_FAILURE() << "no file dialog";
                modal->close();
                return;
            }
            file_dialog = true;
            auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Home goes to the first filter and each Down moves one further, so the F_ constants
            // are positions in the list: F_GIF = 4 means four presses.
            QTest::keyClick(filters, Qt::Key_Home);
            for (int i = 0; i < filter; ++i) QTest::keyClick(filters, Qt::Key_Down);
            edit->setText(QString::fromStdString(folder_ / name));
            // A template of 0 stands for a format that should ask nothing. No second answer is
            // registered then, and act may be null because it is never called.
            if (option_template) {
                // This has to be registered before the file dialog is accepted, since the option
                // dialog follows from that same Save As and would otherwise find nobody to answer
                // it.
                uitest::whenModal([&, option_template](QWidget* next) {
                    auto* options = dynamic_cast<platform::ui::Dialog*>(next);
                    // Checking the template id keeps act from working on the wrong dialog, where
                    // its control ids could be missing or mean something else. A wrong dialog is
                    // closed, so that the test fails instead of waiting.
                    if (!options || options->templateId() != option_template) {
                        ADD_FAILURE() << "not the option dialog " << option_template << ": "
                                      << next->windowTitle().toStdString();
                        next->close();
                        return;
                    }
                    option_dialog = true;
                    act(*options);
                });
            }
            // QFileDialog declares accept() as protected, while in QDialog it is public and
            // virtual; calling through the base class still runs the file dialog's own version
            // with its checks of the name.
            static_cast<QDialog*>(dialog)->accept();
        });
        document.OnFileSaveAs();
        EXPECT_TRUE(file_dialog);
        if (option_template) EXPECT_TRUE(option_dialog) << option_template;
        // The result says whether the engine's status holds a failure, not whether a file was
        // written; the tests look for the file themselves.
        return !statusFailed();
    }

    // The session's scratch files go to a folder of their own, so that a listing of folder_ shows
    // just the source picture and what a save left there.
    TempFolder scratch_;
    TempFolder folder_;
    std::unique_ptr<SESSION> session_;
    std::vector<std::string> messages_;
    MessageBoxPrompt prompt_;
    IUserPrompt* previous_prompt_ = nullptr;
    CFileFormatPromptsDlg prompts_;
    CSaveOptionDialogs dialogs_;
};

// Each BMP variant chosen in the dialog is written with its depth and
// compression, and reads back with the picture's pixels.
TEST_F(SaveOptionsDialogTest, BmpVariantsReadBackWithTheirDepthAndCompression) {
    if (!image_tools::haveTool("identify") || !image_tools::haveTool("gm")) GTEST_SKIP() << "identify or gm missing";
    using D = CBmpOptionDlg;
    const struct {
        const char* name;
        int format, depth;  // depth 0: as the format's rule leaves it
        const char* depth_seen;
        const char* compression;
    } cases[] = {
        {"win24", D::ID_WINDOWS, D::ID_BITS_24, "8", "None"},   // identify: 8 bits a channel
        {"rle", D::ID_WINDOWS_RLE, 0, "8", "RLE"},              // 24 became 8
        {"os2v1", D::ID_OS2_1, D::ID_BITS_8, "8", "None"},
        {"os2v2", D::ID_OS2_2, D::ID_BITS_24, "8", "None"},
        {"win8", D::ID_WINDOWS, D::ID_BITS_8, "8", "None"},
    };
    const QImage image = stepsImage(32, 24);
    // The source has 192 colours, fewer than the 256 that 8 bits can index, so the 8-bit and RLE
    // rows are held to the same exact pixels as the 24-bit ones.
    const std::vector<std::uint8_t> expected = uitest::argbBytesOf(image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CForeignDoc document;
        openImage(document, image);
        ASSERT_TRUE(saveAs(document, c.name, F_BMP, D::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
            // The format is clicked before the depth because choosing a format can change the
            // depth, as RLE turns 24 into 8. The "rle" row leaves the depth alone to show that
            // rule at work.
            buttonOf(&d, c.format)->click();
            if (c.depth) buttonOf(&d, c.depth)->click();
            d.command(platform::ui::ID_OK);
        })) << pending();
        const std::string path = folder_ / (std::string(c.name) + ".bmp");
        ASSERT_TRUE(fileExists(path));
        // For "win24" the expected text is "32 24 8 None" and for "rle" it is "32 24 8 RLE":
        // width, height, bits a channel, compression.
        EXPECT_EQ(identify("%w %h %z %C", path), std::string("32 24 ") + c.depth_seen + " " + c.compression);
        EXPECT_EQ(outputOf("gm identify -format '%w %h' '" + path + "'"), "32 24\n");
        // The palette variants keep every one of the picture's colours.
        image_tools::Pixels back;
        ASSERT_TRUE(image_tools::decodeWithTool("convert", path, &back));
        std::vector<std::uint8_t> argb;
        // The tool delivers R, G, B, A and the expected bytes are in the order A, R, G, B, so each
        // pixel is reordered. Alpha is set to 255 rather than taken from the tool, which leaves
        // the comparison to the three colours.
        for (std::size_t i = 0; i < back.rgba.size(); i += 4)
            argb.insert(argb.end(), {255, back.rgba[i], back.rgba[i + 1], back.rgba[i + 2]});
        EXPECT_EQ(argb, expected);
    }
    // The bits field of the file: 8 for RLE, 24 for the plain Windows one.
    EXPECT_EQ(readFileBytes(folder_ / "rle.bmp")[28], 8);
    // Offset 30 is the 14-byte file header plus 16 bytes into the info header. The field is
    // little-endian, so its first byte holds the whole value when that is small. The bit count at
    // 28 is found the same way, as 14 + 14.
    EXPECT_EQ(readFileBytes(folder_ / "rle.bmp")[30], 1);  // BI_RLE8
    EXPECT_EQ(readFileBytes(folder_ / "win24.bmp")[28], 24);
}

// Cancel in any option dialog writes nothing: no target, no temporary
// file beside it, the picture's source file byte-identical.
TEST_F(SaveOptionsDialogTest, CancelWritesNothing) {
    const struct {
        int filter, template_id;
        const char* name;
    } cases[] = {{F_BMP, CBmpOptionDlg::TEMPLATE_ID, "kept.bmp"},   {F_PNG, CBitDepthDlg::TEMPLATE_ID, "kept.png"},
                 {F_JPEG, CSaveAsJpegDlg::TEMPLATE_ID, "kept.jpg"}, {F_GIF, CSaveAsGifDlg::TEMPLATE_ID, "kept.gif"},
                 {F_TIFF, CTiffOptionsDlg::TEMPLATE_ID, "kept.tif"}, {F_TARGA, CTargaOptionsDlg::TEMPLATE_ID, "kept.tga"},
                 {F_RAW, CSaveAsRawDlg::TEMPLATE_ID, "kept.raw"}};
    // One document goes through all the cancelled saves, so a title or state changed by one of
    // them would show up in the cases after it.
    CForeignDoc document;
    openImage(document, stepsImage(32, 24));
    const std::string source = readFileBytes(folder_ / "source.png");
    const std::string title = document.title();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is not checked, because a cancelled save may leave a status behind; it is
        // cleared after the call so that the next case starts fresh. The names are typed with the
        // filter's own suffix, so no question about the format comes between the two dialogs.
        saveAs(document, c.name, c.filter, c.template_id, [](platform::ui::Dialog& d) {
            // A change first, then Cancel.
            if (auto* b = d.controlAs<QAbstractButton>(CBmpOptionDlg::ID_WINDOWS_RLE)) b->click();
            d.command(platform::ui::ID_CANCEL);
        });
        clearError();
        EXPECT_FALSE(fileExists(folder_ / c.name));
        EXPECT_EQ(document.title(), title);
    }
    // Comparing the whole listing catches leftovers under names that the test could not foresee,
    // such as a temporary file, which the check for each target would miss.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"source.png"});
    EXPECT_EQ(readFileBytes(folder_ / "source.png"), source);
}

// PNG: each bit depth reaches the record's format option; the file is
// 8-bit RGBA whatever the choice (the PNG writer writes one layout).
TEST_F(SaveOptionsDialogTest, BitDepthReachesTheRecordAndPngStaysRgba) {
    const struct {
        int radio;
        std::int16_t bits;
    } cases[] = {{CBitDepthDlg::ID_BITS_1, 1}, {CBitDepthDlg::ID_BITS_4, 4}, {CBitDepthDlg::ID_BITS_8, 8},
                 {CBitDepthDlg::ID_BITS_24, 24}};
    for (const auto& c : cases) {
        EXPORT_OPTIONS options;
        // The dialog is asked for directly here, without a file dialog before it, so a single
        // answer is enough. The reference to c holds because askSaveOptions returns before the
        // loop moves on.
        uitest::whenModal([&c](QWidget* modal) {
            buttonOf(modal, c.radio)->click();
            static_cast<platform::ui::Dialog*>(modal)->command(platform::ui::ID_OK);
        });
        // 19 is the file kind for PNG. Each radio must arrive in the record as its number of bits,
        // so ID_BITS_4 gives option_value_1 = 4.
        ASSERT_TRUE(dialogs_.askSaveOptions(19, true, &options, nullptr));
        EXPECT_EQ(options.option_value_1, c.bits);
    }
    // The skip stands after the loop on purpose of order: the check of the record needs no outside
    // tool and runs on machines without identify.
    if (!image_tools::haveTool("identify")) GTEST_SKIP() << "identify missing";
    CForeignDoc document;
    openImage(document, stepsImage(32, 24));
    ASSERT_TRUE(saveAs(document, "four", F_PNG, CBitDepthDlg::TEMPLATE_ID, [](platform::ui::Dialog& d) {
        buttonOf(&d, CBitDepthDlg::ID_BITS_4)->click();
        d.command(platform::ui::ID_OK);
    }));
    // The first seven characters, "8 srgba", hold the depth and the channel names; whatever
    // identify adds after them is ignored.
    EXPECT_EQ(identify("%z %[channels]", folder_ / "four.png").substr(0, 7), "8 srgba");
    EXPECT_EQ(outputOf("gm identify -format '%w %h' '" + std::string(folder_ / "four.png") + "'"), "32 24\n");
}

// Targa: no overlay, both overlay radios disabled and the picture written
// with its background at the bits chosen.
TEST_F(SaveOptionsDialogTest, TargaWithoutOverlayWritesTheChosenBits) {
    if (!image_tools::haveTool("identify")) GTEST_SKIP() << "identify missing";
    for (const auto& [radio, bits] : {std::pair{CTargaOptionsDlg::ID_BITS_24, 24}, std::pair{CTargaOptionsDlg::ID_BITS_32, 32},
                                      std::pair{CTargaOptionsDlg::ID_BITS_16, 16}}) {
        CForeignDoc document;
        openImage(document, stepsImage(32, 24));
        // The flag starts at the value that fails, so the check below passes only if the callback
        // ran and read both radios as disabled.
        bool overlay_radios = true;
        const std::string name = "t" + std::to_string(bits);
        // Before C++20 a lambda cannot capture a structured binding, so the radio's id is copied
        // to an ordinary variable first.
        const int chosen = radio;
        ASSERT_TRUE(saveAs(document, name, F_TARGA, CTargaOptionsDlg::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
            overlay_radios = d.control(CTargaOptionsDlg::ID_OVERLAY_ONLY)->isEnabled() ||
                             d.control(CTargaOptionsDlg::ID_WITH_BACKGROUND)->isEnabled();
            buttonOf(&d, chosen)->click();
            d.command(platform::ui::ID_OK);
        })) << pending();
        EXPECT_FALSE(overlay_radios);
        const std::string bytes = readFileBytes(folder_ / (name + ".tga"));
        // A Targa header is 18 bytes long; a file with more than that has pixels or other data
        // after it, and byte 16 can be read.
        ASSERT_GT(bytes.size(), 18u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[16]), bits);  // the header's pixel depth
        EXPECT_EQ(identify("%w %h", folder_ / (name + ".tga")), "32 24");
    }
}

// TIFF: the byte order and compression chosen, read by tiffinfo; a picture
// without lenses offers none.
TEST_F(SaveOptionsDialogTest, TiffByteOrderAndCompressionAsChosen) {
    if (!image_tools::haveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    using D = CTiffOptionsDlg;
    const struct {
        const char* name;
        int order;
        bool lzw;
        const char* magic;
    } cases[] = {{"pc", D::ID_PC, false, "II"}, {"mac", D::ID_MACINTOSH, true, "MM"}, {"pclzw", D::ID_PC, true, "II"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CForeignDoc document;
        openImage(document, stepsImage(32, 24));
        // Both flags start opposite to what is expected, so they must really be set by the
        // callback. The lens radios have to be disabled and "none" already chosen, because this
        // picture has no lens.
        bool lens_radio = true, none = false;
        ASSERT_TRUE(saveAs(document, c.name, F_TIFF, D::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
            lens_radio = d.control(D::ID_LENS_ALL)->isEnabled();
            none = buttonOf(&d, D::ID_LENS_NONE)->isChecked();
            buttonOf(&d, c.order)->click();
            if (c.lzw) buttonOf(&d, D::ID_LZW)->click();
            d.command(platform::ui::ID_OK);
        })) << pending();
        EXPECT_FALSE(lens_radio);
        EXPECT_TRUE(none);
        const std::string path = folder_ / (std::string(c.name) + ".tif");
        // The first two bytes give the byte order of the file: "II" for little-endian (PC) and
        // "MM" for big-endian (Macintosh).
        EXPECT_EQ(readFileBytes(path).substr(0, 2), c.magic);
        const std::string info = outputOf("tiffinfo '" + path + "'");
        EXPECT_NE(info.find(c.lzw ? "Compression Scheme: LZW" : "Compression Scheme: None"), std::string::npos) << info;
        // 34377 is the number of the tag that carries the lens paths, which tiffinfo would name if
        // it were there; a picture without lenses must not get one.
        EXPECT_EQ(info.find("34377"), std::string::npos);
        EXPECT_EQ(identify("%w %h", path), "32 24");
    }
}

// A picture with a lens offers the lens radios; "Save all &Lenses" writes
// the lens paths (tag 34377).
TEST_F(SaveOptionsDialogTest, TiffSaveAllLensesWritesTheirPaths) {
    if (!image_tools::haveTool("tiffdump")) GTEST_SKIP() << "tiffdump missing";
    using D = CTiffOptionsDlg;
    CForeignDoc document;
    openImage(document, stepsImage(32, 24));
    auto* rectangle = RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(1, 1));
    // The rectangle is created with placeholder corners and then given its real ones, (4, 3) to
    // (20, 15), well inside the 32 x 24 picture.
    rectangle->setCorners(FLOAT_POINT(4, 3), FLOAT_POINT(20, 15));
    LENS* lens = nullptr;
    document.m_pPicture->addLens(REGION::create(rectangle, "test"), &lens);
    ASSERT_NE(lens, nullptr) << pending();
    // Both saves use the same document, the one with the paths first. The second shows that the
    // lens is still on offer after a save, and that leaving it out is the choice of that one save.
    for (const auto& [name, radio, tagged] : {std::tuple{"lenses", D::ID_LENS_ALL, true}, std::tuple{"nolens", D::ID_LENS_NONE, false}}) {
        bool offered = false;
        const int chosen = radio;
        ASSERT_TRUE(saveAs(document, name, F_TIFF, D::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
            offered = d.control(D::ID_LENS_ALL)->isEnabled();
            buttonOf(&d, chosen)->click();
            d.command(platform::ui::ID_OK);
        })) << pending();
        EXPECT_TRUE(offered);
        const std::string dump = outputOf("tiffdump '" + std::string(folder_ / (std::string(name) + ".tif")) + "'");
        EXPECT_EQ(dump.find("34377") != std::string::npos, tagged) << dump;
    }
}

// A TIFF dialog the caller prepared answers without showing.
TEST_F(SaveOptionsDialogTest, APreparedTiffDialogIsUsedWithoutShowing) {
    // No answer is registered in this test, so a dialog that did show would have nobody to close
    // it.
    CForeignDoc document;
    openImage(document, stepsImage(32, 24));
    CTiffOptionsDlg prepared;
    prepared.m_bMacintosh = 1;
    prepared.m_bLZW = 1;
    ExportRequest request;
    request.path = folder_ / "prepared.tif";
    // The request holds a plain pointer to the dialog, which therefore has to live until
    // SaveDocument returns. The 2 in that call is the file kind for TIFF.
    request.prepared_dialog = &prepared;
    ASSERT_TRUE(document.SaveDocument(request.path, 2, TRUE, &request)) << pending();
    EXPECT_EQ(readFileBytes(request.path).substr(0, 2), "MM");
    if (image_tools::haveTool("tiffinfo"))
        EXPECT_NE(outputOf("tiffinfo '" + request.path + "'").find("LZW"), std::string::npos);
}

// GIF: the colours in use at the first opening, larger numbers cut back,
// the file holding at most the colours chosen with the transparency and
// interlacing asked for.
TEST_F(SaveOptionsDialogTest, GifColoursTransparencyAndInterlacing) {
    if (!image_tools::haveTool("identify")) GTEST_SKIP() << "identify missing";
    using D = CSaveAsGifDlg;
    const struct {
        const char* name;
        const char* colours;
        bool transparency, interlace;
        int most;
    } cases[] = {{"all", nullptr, false, false, 193}, {"sixteen", "16", true, true, 16}, {"two", "2", false, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CForeignDoc document;
        openImage(document, stepsImage(32, 24));
        // The callback copies the texts out while the dialog is open, and they are compared after
        // the save. "opened" is the count first shown, "cut" the count after typing too large a
        // number, "used" the count of the preview's palette.
        std::string opened, cut, size, used;
        ASSERT_TRUE(saveAs(document, c.name, F_GIF, D::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
            auto* edit = d.controlAs<QLineEdit>(D::ID_COLORS);
            opened = edit->text().toStdString();
            used = std::to_string(static_cast<D&>(d).preview()->used);
            edit->selectAll();
            // 300 is more than any GIF palette can hold, so the count must fall back to the number
            // of colours in use, 192 or 193.
            QTest::keyClicks(edit, "300");
            cut = std::to_string(static_cast<D&>(d).m_nColors);
            // The row without a number keeps the count that was cut back, and so saves with all
            // the colours in use.
            if (c.colours) {
                edit->selectAll();
                QTest::keyClicks(edit, c.colours);
            }
            // The estimate is read after the last change to the count; the expected text below is
            // worked out from that same count.
            size = d.controlAs<QLabel>(D::ID_SIZE)->text().toStdString();
            if (c.transparency) buttonOf(&d, D::ID_TRANSPARENCY)->click();
            if (c.interlace) buttonOf(&d, D::ID_INTERLACED)->click();
            d.command(platform::ui::ID_OK);
        })) << pending();
        // The preview's palette count (the 192 colours, and at most one
        // entry the builder leaves unused among them).
        EXPECT_EQ(opened, used);
        EXPECT_GE(std::atoi(used.c_str()), 192);
        EXPECT_LE(std::atoi(used.c_str()), 193);
        EXPECT_EQ(cut, used);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Size: about \"%8.2f\" KBs",
                      D::EstimateKBytes(32, 24, c.colours ? std::atoi(c.colours) : std::atoi(used.c_str()), 0));
        EXPECT_EQ(size, expected);
        const std::string path = folder_ / (std::string(c.name) + ".gif");
        // %k gives the number of different colours in the decoded picture, which may be lower than
        // the number asked for, so there is an upper limit and not an exact value.
        const int colours = std::atoi(identify("%k", path).c_str());
        EXPECT_GE(colours, 1);
        EXPECT_LE(colours, c.most);
        EXPECT_EQ(identify("%[interlace]", path), c.interlace ? "GIF" : "None");
        const std::string bytes = readFileBytes(path);
        // Transparency in a GIF needs an extension block that came with version 89a; a file
        // without it keeps the 87a signature.
        EXPECT_EQ(bytes.substr(0, 6), c.transparency ? "GIF89a" : "GIF87a");
        EXPECT_EQ(outputOf("gm identify -format '%w %h' '" + path + "'"), "32 24\n");
    }
}

// 100 x 100 with 256 colours; Cancel after changes gives back the opening
// values; frames disable interlacing and multiply the estimate; the Web
// Saver's label.
TEST_F(SaveOptionsDialogTest, GifEstimateCancelFramesAndTheWebSaver) {
    QImage many(100, 100, QImage::Format_RGB32);
    // The three channels run at different rates over the picture, which gives it thousands of
    // colours, so the palette fills up to its limit of 256.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) many.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y) % 256));
    CForeignDoc document;
    openImage(document, many);
    using D = CSaveAsGifDlg;
    D dialog(1, nullptr, 256, 0, 0);
    dialog.SetPicture(document.m_pPicture);
    std::string size, label, colors_title;
    bool swatch_shown = false;
    int opened = 0;
    // DoModal blocks, so the work is queued beforehand and runs once the dialog's own event loop
    // has started.
    QTimer::singleShot(0, &dialog, [&] {
        size = dialog.controlAs<QLabel>(D::ID_SIZE)->text().toStdString();
        label = dialog.controlAs<QLabel>(D::ID_SWATCH_LABEL)->text().toStdString();
        opened = dialog.m_nColors;
        auto* edit = dialog.controlAs<QLineEdit>(D::ID_COLORS);
        edit->selectAll();
        QTest::keyClicks(edit, "7");
        buttonOf(&dialog, D::ID_TRANSPARENCY)->click();
        buttonOf(&dialog, D::ID_INTERLACED)->click();
        // The swatch opens the Colors dialog on the palette.
        QWidget* swatch = platform::ui::findControl(&dialog, D::ID_SWATCH);
        swatch_shown = swatch && swatch->isVisible();
        // The answer for the Colors dialog has to be registered before the press on the swatch,
        // because that press opens it and does not return until it is closed.
        uitest::whenModal([&](QWidget* colors) {
            colors_title = colors->windowTitle().toStdString();
            if (auto* box = qobject_cast<QDialog*>(colors)) box->reject();
            else colors->close();
        });
        if (swatch) QTest::mousePress(swatch, Qt::LeftButton, {}, QPoint(3, 3));
        // By now the count is 7 and transparency and interlacing have been clicked, so Cancel has
        // real changes to take back.
        dialog.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::ID_CANCEL);
    EXPECT_EQ(opened, 256);
    // The estimate is 0.618 bytes a pixel plus 13: (100 * 100 * 0.618 + 13) / 1024 = 6193 / 1024 =
    // 6.05, padded to eight characters.
    EXPECT_EQ(size, "Size: about \"    6.05\" KBs");
    EXPECT_EQ(label, "\nTransparency\nColor");
    EXPECT_EQ(dialog.m_nColors, 256);
    EXPECT_EQ(dialog.m_bTransparency, 0);
    EXPECT_EQ(dialog.m_bInterlaced, 0);
    EXPECT_TRUE(swatch_shown);
    EXPECT_FALSE(colors_title.empty());

    // Three frames of the picture's store.
    PIX_STORE* store = shownStoreOf(document.m_pPicture);
    D frames(1, nullptr, 256, 0, 1);
    frames.SetPicture(document.m_pPicture);
    // The same store stands in for all three frames, so the estimate must come to exactly three
    // times that of one frame.
    frames.SetFrames({store, store, store});
    bool interlace_enabled = true, frame_enabled = false, shared_table = false;
    QTimer::singleShot(0, &frames, [&] {
        // The shared table is read inside the callback, while the dialog is still open, since it
        // belongs to the GIF class as a whole and not to this dialog.
        shared_table = GIF_RASTER_FILE::viewSharedColorTable() != nullptr;
        interlace_enabled = frames.control(D::ID_INTERLACED)->isEnabled();
        frame_enabled = frames.control(D::ID_FRAME)->isEnabled();
        size = frames.controlAs<QLabel>(D::ID_SIZE)->text().toStdString();
        frames.command(platform::ui::ID_OK);
    });
    frames.DoModal();
    EXPECT_FALSE(interlace_enabled);
    EXPECT_TRUE(frame_enabled);
    EXPECT_TRUE(shared_table);  // one table for every frame
    EXPECT_EQ(frames.m_bInterlaced, 0);
    // Three frames give 3 * 6193 / 1024 = 18.14, with the 13 bytes counted once for each frame.
    EXPECT_EQ(size, D::SizeText(3 * (100 * 100 * 0.618 + 13) / 1024.0));

    // The Web Saver (no selection: the picture's box).
    D web(0, nullptr, 256, 1, 0);
    web.SetPicture(document.m_pPicture);
    QTimer::singleShot(0, &web, [&] {
        label = web.controlAs<QLabel>(D::ID_SWATCH_LABEL)->text().toStdString();
        web.command(platform::ui::ID_CANCEL);
    });
    web.DoModal();
    EXPECT_EQ(label, "Web Page \nBackground\nColor");
}

// JPEG: the four levels written at the libjpeg qualities of their factors,
// as identify estimates them.
TEST_F(SaveOptionsDialogTest, JpegLevelsWriteTheirQualities) {
    if (!image_tools::haveTool("identify")) GTEST_SKIP() << "identify missing";
    using D = CSaveAsJpegDlg;
    const struct {
        int radio, quality;
    } cases[] = {{D::ID_LOW, 25}, {D::ID_MEDIUM, 50}, {D::ID_HIGH, 85}, {D::ID_BEST, 95}};
    QImage photo(96, 64, QImage::Format_RGB32);
    // The factors keep the channels in range without wrapping: red reaches at most 95 * 2 + 63 =
    // 253 and green falls no lower than 200 - 63 * 2 = 74. Blue is held in range by the remainder.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) photo.setPixel(x, y, qRgb(x * 2 + y, 200 - y * 2, (x * y) % 256));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        CForeignDoc document;
        openImage(document, photo);
        bool frame_enabled = true, previews = false;
        const std::string name = "q" + std::to_string(c.quality);
        ASSERT_TRUE(saveAs(document, name, F_JPEG, D::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
            frame_enabled = d.control(D::ID_FRAME)->isEnabled();
            auto& jpeg = static_cast<D&>(d);
            // Both preview pictures must exist as soon as the dialog is open, before a level is
            // clicked.
            previews = jpeg.preview() && jpeg.preview()->reduced.store() && jpeg.preview()->compressed.store();
            buttonOf(&d, c.radio)->click();
            d.command(platform::ui::ID_OK);
        })) << pending();
        EXPECT_FALSE(frame_enabled);
        EXPECT_TRUE(previews);
        // A JPEG file does not store its quality; identify works it out from the quantization
        // tables, hence the tolerance of 2 in the next check.
        const int estimate = std::atoi(identify("%Q", folder_ / (name + ".jpg")).c_str());
        EXPECT_NEAR(estimate, c.quality, 2);
        EXPECT_EQ(outputOf("gm identify -format '%w %h' '" + std::string(folder_ / (name + ".jpg")) + "'"), "96 64\n");
    }
}

// RAW: Save As RAW shows the picture's size in the unit chosen, and writes
// the header's zero bytes before the pixels; the import dialog opens on its
// defaults and hands its inches over as pixels.
TEST_F(SaveOptionsDialogTest, RawSaveAndOpenThroughTheirDialogs) {
    if (!image_tools::haveTool("convert")) GTEST_SKIP() << "convert missing";
    // A TIFF at exactly 72 pixels per inch (a PNG's pixels a metre are not).
    const std::string source = folder_ / "wide.tif";
    // 720 x 360 pixels at 72 to the inch make 10 x 5 inches, or 254 x 127 mm, so the sizes the
    // dialog shows can be compared as exact texts.
    ASSERT_TRUE(image_tools::run("convert -size 720x360 xc:'#0a141e' -units PixelsPerInch -density 72 -compress none "
                                 "'" + source + "'"));
    CForeignDoc document;
    ASSERT_TRUE(document.OnOpenDocument(source)) << pending();
    std::string inches, mm;
    ASSERT_TRUE(saveAs(document, "wide", F_RAW, CSaveAsRawDlg::TEMPLATE_ID, [&](platform::ui::Dialog& d) {
        auto* unit = d.controlAs<QComboBox>(CSaveAsRawDlg::ID_UNIT);
        unit->setFocus();
        // The unit list is walked with the keys: one Down reaches inches, two more reach
        // millimetres. The labels are read after each stop.
        QTest::keyClick(unit, Qt::Key_Down);
        inches = d.controlAs<QLabel>(CSaveAsRawDlg::ID_WIDTH)->text().toStdString() + " x " +
                 d.controlAs<QLabel>(CSaveAsRawDlg::ID_HEIGHT)->text().toStdString();
        QTest::keyClick(unit, Qt::Key_Down);
        QTest::keyClick(unit, Qt::Key_Down);
        mm = d.controlAs<QLabel>(CSaveAsRawDlg::ID_WIDTH)->text().toStdString() + " x " +
             d.controlAs<QLabel>(CSaveAsRawDlg::ID_HEIGHT)->text().toStdString();
        auto* header = d.controlAs<QLineEdit>(CSaveAsRawDlg::ID_HEADER_SIZE);
        header->setFocus();
        header->selectAll();
        QTest::keyClicks(header, "16");
        d.command(platform::ui::ID_OK);
    })) << pending();
    EXPECT_EQ(inches, "10.000 x 5.000");
    EXPECT_EQ(mm, "254.0 x 127.0");
    const std::string bytes = readFileBytes(folder_ / "wide.raw");
    // The file is the 16 header bytes and then three bytes a pixel with nothing in between: 16 +
    // 720 * 360 * 3 = 777616.
    ASSERT_EQ(bytes.size(), 16u + 720u * 360u * 3u);
    EXPECT_EQ(bytes.substr(0, 16), std::string(16, '\0'));
    // The first pixel is the fill colour #0a141e in the order red, green, blue.
    EXPECT_EQ(bytes.substr(16, 3), std::string("\x0a\x14\x1e", 3));

    // Opened again: 2 inches wide at 72 (144 pixels), 360 high, header 16.
    std::string width, channels;
    // Registered before the file is opened further down, because open() brings up the import
    // dialog and waits for it. The default width and channel count are read before anything is
    // typed over them.
    uitest::whenModal([&](QWidget* modal) {
        auto* d = dynamic_cast<CRawImportDlg*>(modal);
        if (!d) {
            ADD_FAILURE() << "no raw dialog";
            modal->close();
            return;
        }
        width = d->controlAs<QLineEdit>(CUnitsDlg::ID_WIDTH)->text().toStdString();
        channels = d->controlAs<QComboBox>(CRawImportDlg::ID_CHANNELS)->currentText().toStdString();
        auto* unit = d->controlAs<QComboBox>(CUnitsDlg::ID_UNIT);
        unit->setFocus();
        // The unit is changed before the numbers are typed, so that 2 and 5 are taken as inches: 2
        // * 72 = 144 and 5 * 72 = 360 pixels.
        QTest::keyClick(unit, Qt::Key_Down);  // inches
        const auto type = [](QLineEdit* edit, const char* text) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        type(d->controlAs<QLineEdit>(CUnitsDlg::ID_WIDTH), "2");
        type(d->controlAs<QLineEdit>(CUnitsDlg::ID_HEIGHT), "5");
        type(d->controlAs<QLineEdit>(CRawImportDlg::ID_HEADER_SIZE), "16");
        d->command(platform::ui::ID_OK);
    });
    // A file of 144 x 360 pixels after the header.
    const std::string narrow = folder_ / "narrow.raw";
    // The size has to match what the dialog is told: 16 header bytes plus 144 * 360 pixels of
    // three channels, 155536 bytes in all.
    writeFileBytes(narrow, std::string(16, '\0') + std::string(144u * 360u * 3u, '\x40'));
    PICTURE* picture = nullptr;
    pictureFileRoad()->open(narrow, &picture);
    ASSERT_NE(picture, nullptr) << pending();
    EXPECT_EQ(width, "256");
    EXPECT_EQ(channels, "3");
    std::uint32_t w = 0, h = 0;
    picture->viewFullStore()->viewSize(&w, &h);
    EXPECT_EQ(w, 144u);
    EXPECT_EQ(h, 360u);
}

// A grey picture saved as Targa asks nothing and writes 8 bits a pixel.
TEST_F(SaveOptionsDialogTest, AGreyPictureSavesAsEightBitTargaWithoutADialog) {
    if (!image_tools::haveTool("convert")) GTEST_SKIP() << "convert missing";
    const std::string source = folder_ / "grey.tif";
    ASSERT_TRUE(image_tools::run("convert -size 24x16 gradient: -colorspace Gray -type Grayscale -depth 8 -compress none '" +
                                 source + "'"));
    CForeignDoc document;
    ASSERT_TRUE(document.OnOpenDocument(source)) << pending();
    // The two checks make sure that the file was opened as a grey picture and not turned into a
    // colour one, which would make the rest of the test pointless.
    ASSERT_NE(document.m_pPicture->viewPixelType(), RGBA8);
    ASSERT_NE(document.m_pPicture->viewPixelType(), CMYKA8);
    // Template 0 registers no answer for an option dialog, so the save has to finish on the file
    // dialog alone.
    ASSERT_TRUE(saveAs(document, "grey", F_TARGA, 0, nullptr)) << pending();
    const std::string bytes = readFileBytes(folder_ / "grey.tga");
    ASSERT_GT(bytes.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 8);
    if (image_tools::haveTool("identify")) EXPECT_EQ(identify("%w %h", folder_ / "grey.tga"), "24 16");
}
