// The Operation Mask dialog opened from the main frame's command, offscreen:
// the tab moves both control groups, the formulas' enabling table, the CMYK
// model's fourth channel, channels dropped from thumbnails combined into a
// result equal to a reference, the mask toggles of GetMaskForOperation and
// ResetPickButtons, message 1178 deleting the dialog, and the library panel
// over a real mask library file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/dialogs/name_dlg.h"
#include "app/frame/main_frame.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_mask_dlg.h"
#include "app/dialogs/libraries/texture_library_walk.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/libraries/clips/image_clip.h"
#include "engine/libraries/files/library_directories.h"
#include "engine/libraries/files/library_registry.h"
#include "engine/libraries/textures/texture.h"
#include "engine/libraries/textures/texture_library.h"
#include "engine/model/session/change_codes.h"
#include "engine/model/session/progress_bar.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/command_routing.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/message_map.h"
#include "app/controls/thumbnail_strip.h"
#include "app/controls/thumb_controls.h"
#include "support/file_test.h"
#include "support/ui/drag_delivery.h"
#include "support/ui/ui_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

using app::lenses::COpMaskDlg;

namespace {

constexpr int CMD_OPERATION_MASK = 33802;
constexpr int W = 37;
constexpr int H = 23;

// A mask library file in the folder holding the given grey masks.
void makeMaskLibrary(const std::string& file, const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& masks) {
    VL_PATH path(file.c_str());
    TEXTURE_LIBRARY library(&path);
    library.create();
    for (const auto& [name, grey] : masks) {
        StorePtr source = storeOf(W, H, GRAY8, grey);
        source->commit();
        library.addTexture(source.get(), BBOX(0, 0, W - 1, H - 1), name);
    }
    library.commit();
    library.close(FALSE);
}

class OpMaskTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        app::lenses::CLensEditor::instance().reset();
        frame_ = std::make_unique<app::frame::CMainFrame>(session_);
        ASSERT_TRUE(frame_->create());
        ASSERT_TRUE(frame_->router().route(CMD_OPERATION_MASK));
        dialog_ = COpMaskDlg::instance();
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        delete COpMaskDlg::instance();
        frame_.reset();
        app::lenses::CLensEditor::instance().reset();
        SessionScratchTest::TearDown();
    }
    // A clip of the bytes, of pixel type type.
    static IMAGE_CLIP* clipOf(const std::vector<std::uint8_t>& bytes, Otype type = RGBA8) {
        StorePtr store = storeOf(W, H, type, bytes);
        auto* clip = new IMAGE_CLIP;
        clip->createFromStore(store.get(), nullptr, 0, -1);  // the store's current tiles
        EXPECT_NO_FAILURE();
        return clip;
    }
    // The pixels of the whole store as type (none when there is no store).
    static std::vector<std::uint8_t> pixelsOfStore(PIX_STORE* store, Otype type) {
        EXPECT_NE(store, nullptr);
        if (!store) return {};
        store->open(TRUE);
        std::vector<std::uint8_t> got = pixelsOf(store, type, BBOX(0, 0, W - 1, H - 1));
        store->close(TRUE);
        return got;
    }
    // The grey bytes of the mask called name in the library file; none when
    // it holds no such mask.
    static std::vector<std::uint8_t> storedMask(const std::string& file, const char* name) {
        VL_PATH path(file.c_str());
        TEXTURE_LIBRARY library(&path);
        library.open(FALSE);
        EXPECT_NO_FAILURE();
        TEXTURE* texture = nullptr;
        library.findTexture(name, &texture);
        const std::vector<std::uint8_t> grey =
            texture ? pixelsOfStore(texture->viewPixStore(), GRAY8) : std::vector<std::uint8_t>();
        library.close(FALSE);
        return grey;
    }
    // The session's data folder set to data, the library parts registered;
    // with folder, the mask library folder made in it and named there.
    void useDataFolder(const TempFolder& data, std::string* folder) {
        registerLibraryParts();
        ASSERT_FALSE(data.path().empty());
        session_->data_dir = data.path();
        if (!folder) return;
        *folder = app::lenses::COpMaskLibPanel::folder();
        std::filesystem::create_directories(*folder);
    }
    QPoint at(int id) const { return dialog_->control(id)->pos(); }
    // A mouse drag from the middle of control from, delivered to control to.
    void dragOnto(int from, int to) {
        uitest::DragDelivery delivery;
        QWidget* source = dialog_->control(from);
        delivery.mouseDrag(source, QPoint(source->width() / 2, source->height() / 2), dialog_->control(to));
        EXPECT_EQ(delivery.drags, 1);
    }

    std::unique_ptr<app::frame::CMainFrame> frame_;
    COpMaskDlg* dialog_ = nullptr;
};

TEST_F(OpMaskTest, TheTabMovesBothGroupsByTheDialogsWidth) {
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->windowTitle().toStdString(), "Operation Mask");
    EXPECT_EQ(dialog_->page(), 0);
    const QPoint channel = at(1128), compute = at(COpMaskDlg::ID_SOURCE_1);
    EXPECT_LT(channel.x(), dialog_->width()) << "the channel page shows";
    EXPECT_GE(compute.x(), dialog_->width()) << "the compute page waits to the right";
    auto* tab = dynamic_cast<QTabBar*>(dialog_->control(COpMaskDlg::ID_TAB));
    ASSERT_NE(tab, nullptr);
    tab->setCurrentIndex(1);
    const int width = platform::ui::unitsToPixelsX(260);
    EXPECT_EQ(at(1128), channel + QPoint(width, 0));
    EXPECT_EQ(at(COpMaskDlg::ID_SOURCE_1), compute - QPoint(width, 0));
    dialog_->SelectPage(1);
    EXPECT_EQ(at(1128), channel + QPoint(width, 0)) << "no second move";
    tab->setCurrentIndex(0);
    EXPECT_EQ(at(1128), channel);
    EXPECT_EQ(at(COpMaskDlg::ID_SOURCE_1), compute);
}

TEST_F(OpMaskTest, EachFormulaEnablesItsFields) {
    dialog_->SelectPage(1);
    auto* combo = dialog_->controlAs<QComboBox>(COpMaskDlg::ID_FORMULA);
    ASSERT_EQ(combo->count(), 10);
    const struct {
        bool shift, scale, amount, source2, source3;
    } rows[10] = {{false, true, false, true, false},  {false, true, false, true, false},
                  {false, false, true, true, false},  {true, false, false, false, false},
                  {false, false, false, true, false}, {false, false, false, true, false},
                  {false, false, false, true, true},  {false, false, false, true, false},
                  {false, false, false, true, false}, {false, false, true, false, false}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        combo->setCurrentIndex(i);
        EXPECT_EQ(dialog_->formula(), i);
        EXPECT_EQ(dialog_->controlAs<QLabel>(COpMaskDlg::ID_FORMULA_TEXT)->text(), combo->itemText(i));
        EXPECT_EQ(dialog_->control(COpMaskDlg::ID_SHIFT)->isEnabled(), rows[i].shift);
        EXPECT_EQ(dialog_->control(COpMaskDlg::ID_SCALE)->isEnabled(), rows[i].scale);
        EXPECT_EQ(dialog_->control(COpMaskDlg::ID_AMOUNT)->isEnabled(), rows[i].amount);
        EXPECT_EQ(dialog_->control(COpMaskDlg::ID_SOURCE_2)->isVisibleTo(dialog_), rows[i].source2);
        EXPECT_EQ(dialog_->control(COpMaskDlg::ID_SOURCE_3)->isVisibleTo(dialog_), rows[i].source3);
        EXPECT_EQ(dialog_->control(COpMaskDlg::ID_SWATCH)->isVisibleTo(dialog_), i == 9);
    }
    EXPECT_EQ(combo->itemText(0).toStdString(), "(Source1 + Source2) * Scale%");
    EXPECT_EQ(combo->itemText(9).toStdString(), "Source1 * Amount% + Color * (1 - Amount%)");
}

TEST_F(OpMaskTest, TheCmykModelShowsTheBlackChannel) {
    dialog_->SetColorModel(12);
    EXPECT_TRUE(dialog_->control(1131)->isVisibleTo(dialog_));
    EXPECT_EQ(dialog_->controlAs<QLabel>(2139)->text().toStdString(), "Cyan");
    EXPECT_EQ(dialog_->controlAs<QLabel>(2142)->text().toStdString(), "Black");
    dialog_->SetColorModel(1);
    EXPECT_FALSE(dialog_->control(1131)->isVisibleTo(dialog_));
    EXPECT_EQ(dialog_->controlAs<QLabel>(2139)->text().toStdString(), "Red");
    EXPECT_EQ(dialog_->controlAs<QLabel>(2141)->text().toStdString(), "Blue");
}

// Channel k of three pictures dropped on channels 1 to 3: the result holds
// red of the first, green of the second and blue of the third, opaque.
TEST_F(OpMaskTest, DroppedChannelsCombineIntoTheResult) {
    const std::vector<std::uint8_t> pictures[3] = {opaquePixels(W * H, 3), opaquePixels(W * H, 4),
                                                   opaquePixels(W * H, 5)};
    for (int k = 0; k < 3; ++k) {
        dialog_->setSlotClip(0, clipOf(pictures[k]));
        dialog_->DropOnSlot(1128 + k, COpMaskDlg::ID_RESULT);
        ASSERT_NO_FAILURE();
        ASSERT_NE(dialog_->slotClip(1 + k), nullptr);
    }
    IMAGE_CLIP* result = dialog_->resultClip();
    ASSERT_NE(result, nullptr);
    const std::vector<std::uint8_t> got = pixelsOfStore(result->viewPixStore(), RGBA8);
    ASSERT_NO_FAILURE();
    std::vector<std::uint8_t> want(W * H * 4);
    for (std::size_t i = 0; i < want.size(); i += 4) {
        want[i] = 255;
        want[i + 1] = pictures[0][i + 1];
        want[i + 2] = pictures[1][i + 2];
        want[i + 3] = pictures[2][i + 3];
    }
    EXPECT_EQ(got, want);
}

TEST_F(OpMaskTest, TheMaskTogglesAndTheirReset) {
    QPushButton* mask = dialog_->toggle(COpMaskDlg::ID_MASK_TOGGLE);
    QPushButton* second = dialog_->toggle(COpMaskDlg::ID_SECOND_TOGGLE);
    ASSERT_TRUE(mask && second);
    TEXTURE* got = reinterpret_cast<TEXTURE*>(1);
    bool flag = true;
    second->setChecked(true);
    EXPECT_EQ(COpMaskDlg::GetMaskForOperation(&got, &flag), nullptr);
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(flag) << "the toggle up: no flag either";
    mask->setChecked(true);
    COpMaskDlg::GetMaskForOperation(&got, &flag);
    EXPECT_TRUE(flag);
    COpMaskDlg::ResetPickButtons();
    EXPECT_FALSE(mask->isChecked());
    EXPECT_FALSE(second->isChecked());
    // Message 1178 through the main frame deletes the dialog and clears the
    // pointer.
    QPointer<QWidget> alive(dialog_);
    platform::ui::sendMessage(frame_.get(), 1178, 0, 0);
    EXPECT_EQ(COpMaskDlg::instance(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    COpMaskDlg::ResetPickButtons();  // without a dialog: nothing
    EXPECT_EQ(COpMaskDlg::GetMaskForOperation(&got, &flag), nullptr);
}

// Source thumbnails dropped on Source1 and Source2 (their first channel as
// grey), then Compute: formula 0 at 100 % is the picture model's mode 0, the
// sum held at 255; formula 3 adds the shift; formula 4 multiplies.
TEST_F(OpMaskTest, TheFormulaComputesTheSourcesIntoTheResult) {
    const std::vector<std::uint8_t> pictures[2] = {opaquePixels(W * H, 8), opaquePixels(W * H, 9)};
    dialog_->setSlotClip(0, clipOf(pictures[0]));
    dialog_->DropOnSlot(COpMaskDlg::ID_SOURCE_1, COpMaskDlg::ID_RESULT);
    dialog_->setSlotClip(0, clipOf(pictures[1]));
    dialog_->DropOnSlot(COpMaskDlg::ID_SOURCE_2, COpMaskDlg::ID_RESULT);
    ASSERT_NO_FAILURE();
    dialog_->SelectPage(1);
    auto* combo = dialog_->controlAs<QComboBox>(COpMaskDlg::ID_FORMULA);
    struct Case {
        int formula;
        const char* shift;
        int (*want)(int, int);
    };
    for (const Case& c : {Case{0, "0", [](int a, int b) { return std::min(255, a + b); }},
                          Case{3, "40", [](int a, int) { return std::min(255, a + 40); }},
                          Case{4, "0", [](int a, int b) { return static_cast<int>(a * b * (1.0 / 255.0)); }}}) {
        SCOPED_TRACE(c.formula);
        combo->setCurrentIndex(c.formula);
        dialog_->controlAs<QLineEdit>(COpMaskDlg::ID_SHIFT)->setText(QString::fromLatin1(c.shift));
        QTest::mouseClick(dialog_->control(COpMaskDlg::ID_PANEL_TOGGLE), Qt::LeftButton);
        ASSERT_NO_FAILURE();
        IMAGE_CLIP* result = dialog_->slotClip(0);
        ASSERT_NE(result, nullptr);
        const std::vector<std::uint8_t> got = pixelsOfStore(result->viewPixStore(), GRAYA8);
        std::vector<std::uint8_t> want(std::size_t(W) * H * 2);
        for (std::size_t i = 0; i < std::size_t(W) * H; ++i) {
            want[i * 2] = 255;
            want[i * 2 + 1] = static_cast<std::uint8_t>(c.want(pictures[0][i * 4 + 1], pictures[1][i * 4 + 1]));
        }
        EXPECT_EQ(got, want);
    }
}

// The library panel over a real "Mask Library/" folder: a library file
// written beforehand is listed and opened by the change notice, its mask in
// the strip; "&Add" puts the result slot's grey in as "Mask 1" (read back
// from the file after the dialog is gone); a strip selection brings a mask
// into the result slot, a cell dropped on Show shows it; "&Remove" takes
// the selected mask out.
TEST_F(OpMaskTest, MaskLibrariesAreListedFilledAndEmptied) {
    TempFolder data;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(useDataFolder(data, &folder));
    EXPECT_EQ(folder, data / "Mask Library/");
    const std::vector<std::uint8_t> shape = randomBytes(W * H, 21);
    const std::string file = folder + "Shapes";
    makeMaskLibrary(file, {{"Disc", shape}});
    ASSERT_NO_FAILURE();
    dialog_->panel().NoteChange();
    ASSERT_NO_FAILURE();
    auto* combo = dialog_->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Shapes"));
    EXPECT_EQ(dialog_->panel().libraryName(), "Shapes");
    app::controls::CThumbnailStrip* strip = dialog_->strip();
    ASSERT_EQ(strip->GetCount(), 1);

    // Selecting the strip's cell brings the mask into the result slot.
    strip->SelectItem(0);
    ASSERT_NO_FAILURE();
    int index = -1;
    TEXTURE* current = dialog_->panel().viewCurrentMask(&index);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->viewName(), "Disc");
    EXPECT_EQ(index, 0);
    ASSERT_NE(dialog_->slotClip(0), nullptr);
    EXPECT_EQ(pixelsOfStore(dialog_->slotClip(0)->viewPixStore(), GRAY8), shape);
    // A strip cell dropped on Show: the mask taken, a picture made under
    // the progress display.
    dialog_->setSlotClip(0, nullptr);
    const std::int32_t depth = session_->viewProgressDepth();
    dialog_->DropOnSlot(2163, COpMaskDlg::ID_STRIP);
    ASSERT_NO_FAILURE();
    EXPECT_NE(dialog_->slotClip(0), nullptr);
    EXPECT_EQ(session_->viewProgressDepth(), depth);

    // "&Add" with a grey result slot: the library gains "Mask 1".
    const std::vector<std::uint8_t> added = randomBytes(W * H, 22);
    dialog_->setSlotClip(0, clipOf(added, GRAY8));
    ASSERT_NO_FAILURE();
    QTest::mouseClick(dialog_->control(1253), Qt::LeftButton);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(strip->GetCount(), 2);

    // "&Remove" with the first cell selected leaves only "Mask 1".
    strip->SelectItem(0);
    QTest::mouseClick(dialog_->control(1245), Qt::LeftButton);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(strip->GetCount(), 1);
    delete COpMaskDlg::instance();
    ASSERT_NO_FAILURE();

    VL_PATH path(file.c_str());
    ASSERT_TRUE(TEXTURE_LIBRARY::isTextureLibrary(&path));
    EXPECT_TRUE(storedMask(file, "Disc").empty());
    EXPECT_EQ(storedMask(file, "Mask 1"), added);
    session_->data_dir.clear();
    ASSERT_NO_FAILURE();
}

// Formula 9 mixes Source1 with the swatch's colour: at Amount 0 the result
// is the colour's grey, (30 R + 59 G + 11 B) / 100, everywhere; black (the
// first colour) gives 0.
TEST_F(OpMaskTest, FormulaNineTakesTheSwatchsColour) {
    dialog_->setSlotClip(0, clipOf(opaquePixels(W * H, 12)));
    dialog_->DropOnSlot(COpMaskDlg::ID_SOURCE_1, COpMaskDlg::ID_RESULT);
    ASSERT_NO_FAILURE();
    dialog_->SelectPage(1);
    dialog_->controlAs<QComboBox>(COpMaskDlg::ID_FORMULA)->setCurrentIndex(9);
    EXPECT_TRUE(dialog_->control(COpMaskDlg::ID_SWATCH)->isVisibleTo(dialog_));
    dialog_->controlAs<QLineEdit>(COpMaskDlg::ID_AMOUNT)->setText(QStringLiteral("0"));
    EXPECT_EQ(dialog_->color(), 0u);
    for (const std::uint32_t rgb : {0x000000u, 0x3264C8u, 0xFFFFFFu}) {
        SCOPED_TRACE(rgb);
        dialog_->setColor(rgb);
        QTest::mouseClick(dialog_->control(COpMaskDlg::ID_PANEL_TOGGLE), Qt::LeftButton);
        ASSERT_NO_FAILURE();
        const std::vector<std::uint8_t> got = pixelsOfStore(dialog_->slotClip(0)->viewPixStore(), GRAYA8);
        const int grey = rgb == 0x3264C8u ? (30 * 200 + 59 * 100 + 11 * 50) / 100 : rgb ? 255 : 0;
        EXPECT_EQ(COpMaskDlg::greyOf(rgb), grey);
        std::vector<std::uint8_t> want(std::size_t(W) * H * 2, static_cast<std::uint8_t>(grey));
        for (std::size_t i = 0; i < want.size(); i += 2) want[i] = 255;
        EXPECT_EQ(got, want);
    }
}

// The result slot dropped on "Show" makes a picture under the progress
// display "Calculating Mask...", which is closed again; with no clip in the
// slot nothing opens.
TEST_F(OpMaskTest, ShowingTheMaskRunsUnderItsProgressDisplay) {
    struct Recorder : ProgressService {
        std::vector<std::string> titles;
        int ends = 0;
        void begin(std::int32_t, const char* title) override { titles.emplace_back(title ? title : ""); }
        bool report(double, double) override { return true; }
        void end() override { ++ends; }
        bool busyTick() override { return true; }
        bool setCount(std::int32_t, std::int32_t) override { return true; }
        bool setText(const char*) override { return true; }
        bool setTextFromOp(BRED_OP*) override { return true; }
    } recorder;
    PROGRESS_BAR* bar = session_->viewProgressBar();
    ASSERT_NE(bar, nullptr);
    ProgressService* before = bar->viewService();
    bar->setService(&recorder);
    dialog_->DropOnSlot(2163, COpMaskDlg::ID_RESULT);
    EXPECT_TRUE(recorder.titles.empty());
    dialog_->setSlotClip(0, clipOf(opaquePixels(W * H, 30)));
    dialog_->DropOnSlot(2163, COpMaskDlg::ID_RESULT);
    bar->setService(before);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(recorder.titles.size(), 1u);
    EXPECT_EQ(recorder.titles[0], "Calculating Mask...");
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(session_->viewProgressDepth(), 0);
}

// Thumbnails dragged with the mouse: the result onto Red, Green and Blue
// fills each channel's thumbnail and the combined result, which the result
// thumbnail then shows; a channel dragged onto Source1 fills that slot.
TEST_F(OpMaskTest, ThumbnailsDraggedOntoSlotsFillThemAndTheResult) {
    dialog_->show();
    QApplication::processEvents();
    const std::vector<std::uint8_t> pictures[3] = {opaquePixels(W * H, 41), opaquePixels(W * H, 42),
                                                   opaquePixels(W * H, 43)};
    QImage last_source;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        dialog_->setSlotClip(0, clipOf(pictures[k]));
        ASSERT_NO_FAILURE();
        ASSERT_NE(dialog_->thumb(0)->thumbnail(), nullptr) << "the result slot shows its clip";
        last_source = dialog_->thumb(0)->thumbnail()->image();
        EXPECT_EQ(dialog_->thumb(1 + k)->thumbnail(), nullptr);
        dragOnto(COpMaskDlg::ID_RESULT, 1128 + k);
        ASSERT_NO_FAILURE();
        ASSERT_NE(dialog_->slotClip(1 + k), nullptr);
        EXPECT_NE(dialog_->thumb(1 + k)->thumbnail(), nullptr);
    }
    ASSERT_NE(dialog_->resultClip(), nullptr);
    EXPECT_EQ(dialog_->shownResult(), dialog_->resultClip());
    const std::vector<std::uint8_t> got = pixelsOfStore(dialog_->resultClip()->viewPixStore(), RGBA8);
    for (std::size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i + 1], pictures[0][i + 1]);
        ASSERT_EQ(got[i + 2], pictures[1][i + 2]);
        ASSERT_EQ(got[i + 3], pictures[2][i + 3]);
    }
    // The result thumbnail shows the combination, not the last source.
    const QImage shown = dialog_->thumb(0)->thumbnail()->image();
    EXPECT_EQ(shown.size(), last_source.size());
    EXPECT_NE(shown, last_source);
    // A channel dragged onto a source slot gives that source its clip.
    dragOnto(1128, COpMaskDlg::ID_SOURCE_1);
    ASSERT_NO_FAILURE();
    EXPECT_NE(dialog_->slotClip(5), nullptr);
    EXPECT_NE(dialog_->thumb(5)->thumbnail(), nullptr);
}

// Command 33800 through the main frame: the Name dialog "New Mask Library";
// on OK the library file is made in the folder, listed, selected and open.
TEST_F(OpMaskTest, ANewMaskLibraryIsMadeListedAndOpened) {
    TempFolder data;
    ASSERT_NO_FATAL_FAILURE(useDataFolder(data, nullptr));
    std::string title;
    uitest::whenModal([&title](QWidget* modal) {
        auto* name = dynamic_cast<CNameDlg*>(modal);
        ASSERT_NE(name, nullptr);
        title = name->windowTitle().toStdString();
        name->controlAs<QLineEdit>(1005)->setText(QStringLiteral("Fresh"));
        name->command(platform::ui::ID_OK);
    });
    ASSERT_TRUE(frame_->router().route(33800));
    ASSERT_NO_FAILURE();
    EXPECT_EQ(title, "New Mask Library");
    VL_PATH path((data / "Mask Library/Fresh").c_str());
    EXPECT_TRUE(TEXTURE_LIBRARY::isTextureLibrary(&path));
    auto* combo = dialog_->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY);
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Fresh"));
    EXPECT_EQ(dialog_->panel().libraryName(), "Fresh");
    ASSERT_NE(dialog_->panel().library(), nullptr);
    EXPECT_TRUE(dialog_->panel().library()->isOpen());
    delete COpMaskDlg::instance();
    session_->data_dir.clear();
    ASSERT_NO_FAILURE();
}

// The names of the open library's masks, in list order.
std::vector<std::string> maskNames(TEXTURE_LIBRARY* library) {
    std::vector<std::string> names;
    PERS_LINKED_LIST* list = nullptr;
    if (library) library->viewElements(&list);
    PERS_OBJECT* member = nullptr;
    Boolean found = FALSE;
    if (list)
        for (list->viewFirst(&member, &found); found; list->viewNext(&member, &found))
            if (auto* texture = dynamic_cast<TEXTURE*>(member)) names.push_back(texture->viewName());
    return names;
}

// Changes made elsewhere reach the open panel through the session's change
// broadcast: a mask added to the open library shows in the strip, a library
// made in the folder joins the combo (the open one stays selected). The
// dialog going takes the panel off the session.
TEST_F(OpMaskTest, ChangesElsewhereRefreshTheOpenPanel) {
    TempFolder data;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(useDataFolder(data, &folder));
    makeMaskLibrary(folder + "Shapes", {{"Disc", randomBytes(W * H, 31)}});
    ASSERT_NO_FAILURE();
    EXPECT_EQ(session_->viewChangeListener(CHANGE_LISTENER_ROLE::OPERATION_MASK), &dialog_->panel());

    session_->broadcastChange(CHANGE_NOTICE);
    ASSERT_NO_FAILURE();
    auto* combo = dialog_->controlAs<QComboBox>(COpMaskDlg::ID_LIBRARY);
    app::controls::CThumbnailStrip* strip = dialog_->strip();
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(dialog_->panel().libraryName(), "Shapes");
    EXPECT_EQ(strip->GetCount(), 1);
    EXPECT_EQ(maskNames(dialog_->panel().library()), (std::vector<std::string>{"Disc"}));

    // Another directory over the same folder, as another window has it.
    const VL_PATH folder_path(folder.c_str());
    TEXTURE_LIB_DIRECTORY elsewhere(&folder_path);
    TEXTURE_LIBRARY* shapes = nullptr;
    app::dialogs::libraries::forEachTextureLibrary(&elsewhere, [&](TEXTURE_LIBRARY* library) {
        shapes = library;
        return false;
    });
    ASSERT_EQ(shapes, dialog_->panel().library()) << "the session's cache holds one library per file";
    {
        StorePtr ring = storeOf(W, H, GRAY8, randomBytes(W * H, 32));
        ring->commit();
        shapes->addTexture(ring.get(), BBOX(0, 0, W - 1, H - 1), "Ring");
        shapes->commit();
        ASSERT_NO_FAILURE();
    }
    EXPECT_EQ(strip->GetCount(), 1) << "nothing told yet";
    session_->broadcastChange(CHANGE_PICTURE);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(strip->GetCount(), 2);
    EXPECT_EQ(maskNames(dialog_->panel().library()), (std::vector<std::string>{"Disc", "Ring"}));

    TEXTURE_LIBRARY* made = nullptr;
    elsewhere.createTextureLib("Another", &made);
    ASSERT_NO_FAILURE();
    if (made && made->isOpen()) made->close(FALSE);
    session_->broadcastChange(CHANGE_SELECTION);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_NE(combo->findText(QStringLiteral("Another")), -1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Shapes"));
    EXPECT_EQ(dialog_->panel().libraryName(), "Shapes");
    EXPECT_EQ(strip->GetCount(), 2);

    delete COpMaskDlg::instance();
    dialog_ = nullptr;
    EXPECT_EQ(session_->viewChangeListener(CHANGE_LISTENER_ROLE::OPERATION_MASK), nullptr);
    session_->broadcastChange(CHANGE_NOTICE);
    session_->data_dir.clear();
    ASSERT_NO_FAILURE();
}

// Message 1164: the result slot's thumbnail dragged with the mouse onto the
// library strip adds its clip to the open library as "Mask 1" (the bytes
// kept); cells of another strip dropped there name no slot and add nothing.
TEST_F(OpMaskTest, ASlotDraggedOntoTheStripJoinsTheLibrary) {
    TempFolder data;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(useDataFolder(data, &folder));
    const std::string file = folder + "Shapes";
    makeMaskLibrary(file, {});
    session_->broadcastChange(CHANGE_NOTICE);
    ASSERT_NO_FAILURE();
    ASSERT_EQ(dialog_->panel().libraryName(), "Shapes");
    dialog_->show();
    QApplication::processEvents();

    const std::vector<std::uint8_t> grey = randomBytes(W * H, 33);
    dialog_->setSlotClip(0, clipOf(grey, GRAY8));
    ASSERT_NO_FAILURE();
    app::controls::CThumbnailStrip* strip = dialog_->strip();
    ASSERT_EQ(strip->GetCount(), 0);
    dragOnto(COpMaskDlg::ID_RESULT, COpMaskDlg::ID_STRIP);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(strip->GetCount(), 1);
    EXPECT_EQ(maskNames(dialog_->panel().library()), (std::vector<std::string>{"Mask 1"}));

    // Another strip's cells: no slot, nothing added.
    platform::ui::ControlDragPayload other;
    other.controlId = 4321;
    platform::ui::sendMessage(dialog_, app::controls::STRIP_DROPPED, reinterpret_cast<std::intptr_t>(&other), 0);
    ASSERT_NO_FAILURE();
    EXPECT_EQ(strip->GetCount(), 1);

    delete COpMaskDlg::instance();
    dialog_ = nullptr;
    ASSERT_NO_FAILURE();
    EXPECT_EQ(storedMask(file, "Mask 1"), grey);
    session_->data_dir.clear();
    ASSERT_NO_FAILURE();
}

// The dialog opened from its command, grabbed on each tab page with a grey
// result in its slot: exact.
TEST_F(OpMaskTest, TheDialogMatchesItsGoldenGrabs) {
    std::vector<std::uint8_t> ramp(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ramp[static_cast<std::size_t>(y * W + x)] = static_cast<std::uint8_t>(x * 7);
    dialog_->setSlotClip(0, clipOf(ramp, GRAY8));
    ASSERT_NO_FAILURE();
    dialog_->show();
    QApplication::processEvents();
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dialog_), "op_mask_6327_colors", 0));
    auto* tab = dialog_->findChild<QTabBar*>();
    ASSERT_NE(tab, nullptr);
    tab->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_EQ(dialog_->page(), 1);
    EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(dialog_), "op_mask_6327_compute", 0));
}

}  // namespace
