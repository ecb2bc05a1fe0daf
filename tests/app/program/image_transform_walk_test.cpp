// The Image dialogs of the File menu as the running program serves them: a
// PNG picture opened through File Open, then File > Image > Rotate...,
// Re&size... and Can&vas... chosen from the menu and answered by typing,
// clicking, dragging and pressing OK. What a dialog made (the new picture in
// its own window) is compared byte for byte with the same engine call made
// directly on the picture the dialog was opened on; Cancel and the "nothing
// to do" answers leave the picture and its file as they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/dialogs/transform_dialogs.h"
#include "app/document/native_doc.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/ops/picture_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/foundation/storage/sm_file.h"
#include "engine/model/session/session.h"
#include "support/picture_pixels.h"
#include "support/ui/program_test.h"

namespace {

using namespace app::dialogs;
using ItwBytes = std::vector<std::uint8_t>;

// Pixels copied out of a picture, four bytes to a pixel with the rows packed one after another:
// canvasThroughOk finds pixel (x, y) at (y * w + x) * 4. Being a copy, it stays usable after the
// picture's window has been closed. The default, no bytes and size 0 x 0, is what itwPixelsOf
// returns when there is nothing to read.
struct ItwPixels {
    ItwBytes bytes;
    int w = 0, h = 0;
};

// Asks for RGBA8 whatever the picture holds, so that two results can be compared byte for byte. A
// null picture or one without a current store gives the empty result instead of a crash, which is
// why the tests check the size or the picture itself besides the bytes.
ItwPixels itwPixelsOf(PICTURE* picture) {
    ItwPixels out;
    if (picture && picture->viewCurrentStore()) out.bytes = pixelsOf(picture->viewCurrentStore(), RGBA8, &out.w, &out.h);
    return out;
}

// A picture of smooth colour with a few sharp edges, w x h, as a PNG.
void itwWritePicture(const std::filesystem::path& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // Red grows to the right and green downwards, so a turned, mirrored or shifted picture has
    // other bytes. Blue jumps between 40 and 200 at 16-pixel squares, giving resampling hard edges
    // to work on. For w = 40 the last column has red 39 * 255 / 40 = 248.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x / 16 + y / 16) % 2) ? 200 : 40));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

// Replaces the text of an edit by real key presses, so the dialog's own change handling runs as it
// would for a person. Without selectAll the keys would be added to the old text. The ASSERT leaves
// this helper alone: the calling answer carries on after a missing control, with the failure
// recorded under its id.
void itwType(QWidget* dialog, int id, const QString& text) {
    auto* dlg = dynamic_cast<platform::ui::Dialog*>(dialog);
    auto* edit = dlg ? dlg->controlAs<QLineEdit>(id) : nullptr;
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// A control that is missing or is no line edit reads as a null string. That differs from the
// non-empty texts the tests expect, so the comparison at the caller fails without a null pointer
// being followed.
QString itwText(QWidget* dialog, int id) {
    auto* dlg = dynamic_cast<platform::ui::Dialog*>(dialog);
    auto* edit = dlg ? dlg->controlAs<QLineEdit>(id) : nullptr;
    return edit ? edit->text() : QString();
}

// An item of a combo picked with the keys, as a person does.
void itwPick(QWidget* dialog, int id, int index) {
    auto* dlg = dynamic_cast<platform::ui::Dialog*>(dialog);
    auto* combo = dlg ? dlg->controlAs<QComboBox>(id) : nullptr;
    ASSERT_NE(combo, nullptr) << id;
    combo->setFocus();
    // Home makes the count start at item 0 whatever was selected before: index 2 is Home, Down,
    // Down. The check after the loop catches a list that is too short or an item the keys skipped,
    // before the test goes on with the wrong unit or mode.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), index);
}

// Hands the id straight to the dialog's command handler, with no mouse event and no search for the
// button. It therefore serves ID_OK, ID_CANCEL and the Center button alike, and does not depend on
// where a button lies.
void itwClick(QWidget* dialog, int id) {
    auto* dlg = dynamic_cast<platform::ui::Dialog*>(dialog);
    ASSERT_NE(dlg, nullptr);
    dlg->command(id);
}

// Sends one mouse event synchronously: the handler has finished when this returns, so the event
// can live on the stack. In Qt, button is the one whose change caused the event and held the ones
// down afterwards, so a move passes NoButton as button and the dragged button in held.
void itwMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press, a move half way, a move to the end, release. The intermediate move makes it a drag in
// steps and not one jump. Halving a QPoint rounds, but the last move and the release use the exact
// end point, so an odd distance loses nothing. The release reports no button held, as the left one
// is up by then.
void itwDrag(QWidget* target, QPoint from, QPoint to) {
    itwMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPoint step = (to - from) / 2;
    itwMouse(target, QEvent::MouseMove, from + step, Qt::NoButton, Qt::LeftButton);
    itwMouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    itwMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Shared ground of the dialog tests. A test opens a source picture, answers a dialog in
// throughDialog, takes the result from the active window and compares it with what direct makes
// from the same source. Both ways leave a new picture current, so activate(source) has to come
// before another dialog is to work on the source.
class ImageTransformWalkTest : public uitest::WholeProgramTest {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on a
    // started program with a main frame.
    void SetUp() override {
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame(), nullptr);
    }
    // A w x h picture opened through File Open; the picture of its window.
    PICTURE* openPicture(const std::string& stem, int w, int h) {
        const std::filesystem::path path = std::filesystem::path(work_ / (stem + ".png"));
        itwWritePicture(path, w, h);
        // The answer to the file dialog is set up before the menu item is chosen, because the
        // dialog opens while chooseMenu is still running. The checks here are EXPECT and not
        // ASSERT since the method returns a value; a picture that failed to open shows at the
        // caller, which tests for null.
        expectFileDialog(path.string(), QStringLiteral("PNG"));
        EXPECT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
        EXPECT_TRUE(modalsAsExpected());
        return activePicture();
    }
    // Null when there is no frame, no active picture window, or when that window holds a document
    // of another class.
    app::document::CVitrelDoc* document() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        return child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
    }
    // Goes by the window in front, not by the session's current picture. The two are separate
    // sources, and activate checks that they agree.
    PICTURE* activePicture() const {
        app::frame::CChildFrame* child = frame() ? frame()->activeChildFrame() : nullptr;
        auto* document = child ? dynamic_cast<app::document::CVitrelDoc*>(child->document()) : nullptr;
        return document ? document->m_pPicture : nullptr;
    }
    // The window of the picture brought to the front, as a click on it does.
    void activate(PICTURE* picture) {
        // If no window holds the picture, the front window stays as it was and the assertion after
        // the loop reports it.
        for (app::frame::CChildFrame* child : pictureWindows()) {
            auto* document = dynamic_cast<app::document::CVitrelDoc*>(child->document());
            if (document && document->m_pPicture == picture) frame()->mdiArea()->setActiveSubWindow(child);
        }
        settle();
        // Both notions of the current picture must have followed the switch: the window in front,
        // which activePicture reads, and the session's own, which direct reads to find what it
        // made.
        ASSERT_EQ(activePicture(), picture);
        PICTURE* current = nullptr;
        theSession->viewCurrentPicture(&current);
        ASSERT_EQ(current, picture);
    }
    // Reads the file behind the picture's store from disk, so a change that was written there
    // shows even if the pixels look the same. Without a picture, store or path the result is an
    // empty string.
    std::string fileBytesOf(PICTURE* picture) const {
        VL_PATH* path = picture && picture->viewStore() ? picture->viewStore()->viewPath() : nullptr;
        return path ? readFileBytes(path->viewString()) : std::string();
    }
    TempFolder work_;
    // File > Image > item, its dialog answered by answer.
    void throughDialog(const QString& item, std::function<void(QWidget*)> answer) {
        // The answer is captured by value, so the handler owns its copy and does not depend on the
        // parameter's lifetime.
        expectModal(item.toStdString(), [answer](QWidget* modal) {
            answer(modal);
            // Reached with the dialog still open when an answer forgot OK or Cancel, when OK was
            // refused, or when an ASSERT inside the answer returned early. Cancelling ends the
            // modal dialog so that chooseMenu can return; otherwise the test would hang instead of
            // failing.
            if (modal->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                if (auto* d = dynamic_cast<platform::ui::Dialog*>(modal)) d->command(platform::ui::ID_CANCEL);
            }
        });
        EXPECT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Image"), item}));
        EXPECT_TRUE(modalsAsExpected());
        EXPECT_FALSE(statusFailed()) << statusMessage();
    }
    // The same whole-picture call made directly on source (its window made
    // current first); the pixels of the picture it made.
    ItwPixels direct(PICTURE* source, const std::function<void(PICTURE_DIRECTORY*, const char*)>& call) {
        theSession->setCurrentPicture(source);
        PICTURE_DIRECTORY* folder = nullptr;
        theSession->viewCurrentPicDir(&folder);
        // Kept in a named string because the call receives a bare char pointer, which has to stay
        // valid until the call is over.
        const std::string name = app::document::scratchPictureName();
        EXPECT_NE(folder, nullptr);
        if (folder) call(folder, name.c_str());
        EXPECT_FALSE(statusFailed()) << statusMessage();
        settle();
        PICTURE* made = nullptr;
        theSession->viewCurrentPicture(&made);
        // The call is expected to leave its new picture current in the session. Were source still
        // current, its own pixels would be returned as the wanted ones, so this check guards the
        // meaning of the result.
        EXPECT_NE(made, source);
        return itwPixelsOf(made);
    }
};

// Rotate: Cancel and 0 change nothing; -90 is performed as 270 and 180 as
// 180, each the picture folder's rotation of the same picture.
TEST_F(ImageTransformWalkTest, RotateImagePerformsTheTypedAngle) {
    // Width and height differ on purpose of the check: a quarter turn has to swap 40 x 24 into 24
    // x 40, which a square picture could not show.
    PICTURE* source = openPicture("rotate", 40, 24);
    ASSERT_NE(source, nullptr);
    const std::string file = fileBytesOf(source);
    const std::size_t windows = pictureWindows().size();
    throughDialog(QStringLiteral("&Rotate..."), [](QWidget* modal) {
        auto* dialog = dynamic_cast<CRotateImageDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->templateId(), IDD_ROTATE_IMAGE);
        ASSERT_NE(dialog->angleDial(), nullptr);
        EXPECT_TRUE(dialog->angleDial()->m_bPieMode);
        itwType(modal, CRotateImageDlg::ID_ANGLE, QStringLiteral("45"));
        itwClick(modal, platform::ui::ID_CANCEL);
    });
    throughDialog(QStringLiteral("&Rotate..."), [](QWidget* modal) {
        itwType(modal, CRotateImageDlg::ID_ANGLE, QStringLiteral("0"));
        itwClick(modal, platform::ui::ID_OK);
    });
    // Three signs that nothing happened after both the cancelled 45 and the accepted 0: no new
    // window, the same picture in front, and the same bytes in its file.
    EXPECT_EQ(pictureWindows().size(), windows);
    EXPECT_EQ(activePicture(), source);
    EXPECT_EQ(fileBytesOf(source), file);

    const struct {
        const char* typed;
        int performed, w, h;
    } cases[] = {{"-90", 270, 24, 40}, {"180", 180, 40, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A round leaves two new pictures behind, one from the dialog and one from direct, so the
        // source has to be brought to the front again before the next dialog opens.
        ASSERT_NO_FATAL_FAILURE(activate(source));
        const QString typed = QString::fromLatin1(c.typed);
        throughDialog(QStringLiteral("&Rotate..."), [typed](QWidget* modal) {
            itwType(modal, CRotateImageDlg::ID_ANGLE, typed);
            itwClick(modal, platform::ui::ID_OK);
        });
        PICTURE* made = activePicture();
        ASSERT_NE(made, source);
        // Read before direct performs its own rotation, so the angle checked here does not stem
        // from that second call.
        ROTATE_PIC_OP* op = nullptr;
        theSession->viewRotatePicOp(&op);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->viewAngle(), c.performed);
        const ItwPixels shown = itwPixelsOf(made);
        EXPECT_EQ(shown.w, c.w);
        EXPECT_EQ(shown.h, c.h);
        const long degrees = c.performed;
        const ItwPixels want =
            direct(source, [source, degrees](PICTURE_DIRECTORY* folder, const char* name) {
                folder->rotatePicture(source, degrees, name);
            });
        EXPECT_EQ(shown.bytes, want.bytes);
    }
    EXPECT_EQ(fileBytesOf(source), file);
}

// The dial: dragged up, left and down from its centre it writes 90, 180 and
// -90 into the angle; in pie mode the red sector runs counter-clockwise from
// the right-hand point to the handle, and at 0 there is none.
TEST_F(ImageTransformWalkTest, TheRotateDialWritesTheAngleAndShowsItsSector) {
    ASSERT_NE(openPicture("dial", 32, 32), nullptr);
    throughDialog(QStringLiteral("&Rotate..."), [](QWidget* modal) {
        auto* dialog = dynamic_cast<CRotateImageDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        CAngleDial* dial = dialog->angleDial();
        ASSERT_NE(dial, nullptr);
        QWidget* wheel = dial->widget();
        const QPoint c = dial->centre();
        // Half of the smaller side, so that the drag targets at r / 2 from the centre lie within
        // the wheel whether the widget is wide or tall.
        const int r = std::min(wheel->width(), wheel->height()) / 2;
        // Counts exact matches with opaque pure red, so a pixel blended with its neighbour at an
        // edge is not counted. The bounds use <= because QRect's right and bottom are the last
        // column and row inside it.
        const auto countRed = [](const QImage& image, QRect where) {
            int red = 0;
            for (int y = where.top(); y <= where.bottom(); ++y)
                for (int x = where.left(); x <= where.right(); ++x)
                    if (image.pixel(x, y) == qRgb(255, 0, 0)) ++red;
            return red;
        };
        // At 0: no red anywhere.
        EXPECT_EQ(countRed(dial->paint(), wheel->rect()), 0);
        // Widget y grows downwards, so dragging up is a negative y and gives 90. The order
        // matters: the downward drag comes last and leaves the dial at -90, the state painted and
        // probed after the loop.
        const struct {
            QPoint to;
            const char* written;
        } drags[] = {{QPoint(0, -r / 2), "90"}, {QPoint(-r / 2, 0), "180"}, {QPoint(0, r / 2), "-90"}};
        for (const auto& d : drags) {
            SCOPED_TRACE(d.written);
            itwDrag(wheel, c, c + d.to);
            EXPECT_EQ(itwText(modal, CRotateImageDlg::ID_ANGLE), QString::fromLatin1(d.written));
        }
        // After -90 (270 counter-clockwise): red in the upper half and the
        // lower left quarter, none in the lower right quarter.
        const QImage painted = dial->paint();
        // With r = 40, q is 20. The strip lies 21 and 22 pixels above the centre, and the lower
        // left probe starts 20 left and 10 down, about 22 from the centre, both within the sector.
        // The lower right square starts 3 pixels off the centre both ways, to keep clear of the
        // sector's two straight edges.
        const int q = r / 2;
        EXPECT_GT(countRed(painted, QRect(c.x() - q, c.y() - q - 2, 2 * q, 2)), 0);
        EXPECT_GT(countRed(painted, QRect(c.x() - q, c.y() + q / 2, 2, 2)), 0);
        EXPECT_EQ(countRed(painted, QRect(c.x() + 3, c.y() + 3, q, q)), 0);
        itwClick(modal, platform::ui::ID_CANCEL);
    });
}

// Resize: the starting values do nothing; a unit change alone stores
// nothing; 1000 inches at 72 is refused by the range; 200 x 150 at 150.75
// reaches the picture folder as 200 x 150 at 150.
TEST_F(ImageTransformWalkTest, ResizeImageResamplesTheTypedSize) {
    PICTURE* source = openPicture("resize", 64, 48);
    ASSERT_NE(source, nullptr);
    const std::string file = fileBytesOf(source);
    const std::size_t windows = pictureWindows().size();
    // Compared after a dialog in which another unit is picked and OK pressed with nothing else
    // changed: such an OK must not write the unit to the program's settings.
    const int unit_before = application()->settings().unit;
    // The document's resolution (that of the PNG file), shown with two
    // decimals; OK with it as shown changes nothing.
    const float resolution = document()->GetResolution();
    throughDialog(QStringLiteral("Re&size..."), [resolution](QWidget* modal) {
        EXPECT_EQ(dynamic_cast<platform::ui::Dialog*>(modal)->templateId(), IDD_RESIZE_IMAGE);
        EXPECT_EQ(itwText(modal, CUnitsDlg::ID_WIDTH), QStringLiteral("64"));
        EXPECT_EQ(itwText(modal, CUnitsDlg::ID_HEIGHT), QStringLiteral("48"));
        // Two decimals can drop part of the value: a resolution of 96.012 would read 96.01.
        EXPECT_EQ(itwText(modal, CUnitsDlg::ID_RESOLUTION), QString::asprintf("%.2f", static_cast<double>(resolution)));
        itwClick(modal, platform::ui::ID_OK);
    });
    throughDialog(QStringLiteral("Re&size..."), [](QWidget* modal) {
        itwPick(modal, CUnitsDlg::ID_UNIT, 2);
        itwClick(modal, platform::ui::ID_OK);
    });
    EXPECT_EQ(application()->settings().unit, unit_before);
    EXPECT_EQ(pictureWindows().size(), windows);
    EXPECT_EQ(activePicture(), source);
    EXPECT_EQ(fileBytesOf(source), file);

    uitest::SeenModal range;
    throughDialog(QStringLiteral("Re&size..."), [this, &range](QWidget* modal) {
        itwPick(modal, CUnitsDlg::ID_UNIT, 1);
        itwType(modal, CUnitsDlg::ID_WIDTH, QStringLiteral("1000"));
        // Set up from inside the answer, since the message box opens on top of the dialog while
        // the OK command is still running. The range variable outlives this, as throughDialog
        // returns after the dialog has been dealt with.
        expectBox({QStringLiteral("OK")}, &range);
        itwClick(modal, platform::ui::ID_OK);
        settle();
        // The refused OK has to leave the dialog open, so this answer cancels it itself; left
        // open, it would be reported by throughDialog as a failure.
        EXPECT_TRUE(modal->isVisible()) << "1000 inches was taken";
        itwClick(modal, platform::ui::ID_CANCEL);
    });
    EXPECT_FALSE(range.texts.empty());
    EXPECT_EQ(pictureWindows().size(), windows);

    ASSERT_NO_FATAL_FAILURE(activate(source));
    throughDialog(QStringLiteral("Re&size..."), [](QWidget* modal) {
        // Pixels are chosen before the sizes are typed, so 200 and 150 are read as pixels and the
        // resolution typed last does not change them.
        itwPick(modal, CUnitsDlg::ID_UNIT, 0);
        itwType(modal, CUnitsDlg::ID_WIDTH, QStringLiteral("200"));
        itwType(modal, CUnitsDlg::ID_HEIGHT, QStringLiteral("150"));
        itwType(modal, CUnitsDlg::ID_RESOLUTION, QStringLiteral("150.75"));
        itwClick(modal, platform::ui::ID_OK);
    });
    PICTURE* made = activePicture();
    ASSERT_NE(made, source);
    const ItwPixels shown = itwPixelsOf(made);
    EXPECT_EQ(shown.w, 200);
    EXPECT_EQ(shown.h, 150);
    PIX_STORE* store = made->viewCurrentStore();
    ASSERT_NE(store, nullptr);
    float made_resolution = 0.0f;
    store->viewResolution(&made_resolution);
    // The fraction is dropped, not rounded: 150.75 becomes 150 and not 151. The exact comparison
    // is sound because a float holds 150 without error.
    EXPECT_EQ(made_resolution, 150.0f);
    const ItwPixels want = direct(source, [source](PICTURE_DIRECTORY* folder, const char* name) {
        folder->resizePicture(source, 200, 150, 150, name);
    });
    EXPECT_EQ(shown.bytes, want.bytes);
    EXPECT_EQ(fileBytesOf(source), file);
}

// Canvas Size: the preview's modes and drags, the offsets in units and
// percent, and OK through the picture folder's new canvas.
class CanvasSizeWalkTest : public ImageTransformWalkTest {
protected:
    // Canvas... answered by answer, which ends with OK; the new picture's
    // pixels, compared with resizeCanvas made directly with the position
    // the dialog passed; where the old picture lies on the new canvas its
    // pixels are the old ones.
    void canvasThroughOk(PICTURE* source, long W, long H, const std::function<void(CCanvasSizeDlg*)>& answer,
                         LONG_POINT want_position) {
        // Filled in by the answer and then given to direct as well, so both canvases are made from
        // one and the same position.
        LONG_POINT passed(0, 0);
        throughDialog(QStringLiteral("Can&vas..."), [&](QWidget* modal) {
            auto* dialog = dynamic_cast<CCanvasSizeDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            answer(dialog);
            // Read while the dialog is open and after the answer's last edit; once OK has closed
            // it, the dialog pointer must not be relied on.
            passed = dialog->position();
            itwClick(modal, platform::ui::ID_OK);
        });
        EXPECT_EQ(passed.x, want_position.x);
        EXPECT_EQ(passed.y, want_position.y);
        PICTURE* made = activePicture();
        ASSERT_NE(made, source);
        const ItwPixels shown = itwPixelsOf(made);
        EXPECT_EQ(shown.w, W);
        EXPECT_EQ(shown.h, H);
        const ItwPixels old = itwPixelsOf(source);
        const ItwPixels want = direct(source, [&](PICTURE_DIRECTORY* folder, const char* name) {
            folder->resizeCanvas(source, W, H, &passed, name);
        });
        EXPECT_EQ(shown.bytes, want.bytes);
        int differing = 0;
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                // The position is the old picture's coordinate at the canvas's top left corner.
                // With (70, 50), canvas pixel (0, 0) shows old pixel (70, 50); with (-100, -100),
                // old pixel (0, 0) appears at canvas (100, 100), and canvas pixels before that
                // fall outside the old picture and are skipped.
                const long ox = x + passed.x, oy = y + passed.y;
                if (ox < 0 || oy < 0 || ox >= old.w || oy >= old.h) continue;
                // Alpha is compared along with the colours. Differences are summed over the whole
                // canvas, so a misplaced picture gives one failure with a count instead of one for
                // each byte.
                for (int k = 0; k < 4; ++k)
                    differing += shown.bytes[static_cast<std::size_t>((y * W + x) * 4 + k)] !=
                                 old.bytes[static_cast<std::size_t>((oy * old.w + ox) * 4 + k)];
            }
        EXPECT_EQ(differing, 0);
    }
};

TEST_F(CanvasSizeWalkTest, TheSameSizeOpensInModeOneAndPassesTheOrigin) {
    PICTURE* source = openPicture("same", 400, 300);
    ASSERT_NE(source, nullptr);
    const std::string file = fileBytesOf(source);
    throughDialog(QStringLiteral("Can&vas..."), [](QWidget* modal) {
        auto* dialog = dynamic_cast<CCanvasSizeDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->previewMode(), 1);
        EXPECT_EQ(dialog->canvasRect(), dialog->imageRect());
        EXPECT_DOUBLE_EQ(dialog->previewScale(), 0.5);
        // Every preview pixel survives on the canvas: all tinted.
        const QImage& preview = dialog->previewImage();
        ASSERT_EQ(preview.size(), QSize(200, 150));
        itwClick(modal, platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(activePicture(), source);
    EXPECT_EQ(fileBytesOf(source), file);
    // An answer that changes nothing still ends in a new picture here, as canvasThroughOk asserts.
    // That differs from the Resize dialog, where OK on the starting values makes none.
    canvasThroughOk(source, 400, 300, [](CCanvasSizeDlg*) {}, LONG_POINT(0, 0));
}

TEST_F(CanvasSizeWalkTest, AGrownCanvasCentredPassesMinusHalfTheGrowth) {
    PICTURE* source = openPicture("grown", 400, 300);
    ASSERT_NE(source, nullptr);
    canvasThroughOk(
        source, 600, 500,
        [](CCanvasSizeDlg* dialog) {
            itwType(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("600"));
            itwType(dialog, CUnitsDlg::ID_HEIGHT, QStringLiteral("500"));
            // Typing the larger size has moved the preview from mode 1, in which the same and
            // smaller sizes open, to mode 2.
            EXPECT_EQ(dialog->previewMode(), 2);
            itwClick(dialog, CCanvasSizeDlg::ID_CENTER);
            EXPECT_TRUE(dialog->centred());
            // The offset field counts from the centred place, the position from the picture's
            // corner. Centred therefore reads 0 while the position is (400 - 600) / 2 = -100
            // across and (300 - 500) / 2 = -100 down.
            EXPECT_EQ(itwText(dialog, CCanvasSizeDlg::ID_OFFSET_X), QStringLiteral("0"));
        },
        LONG_POINT(-100, -100));
}

TEST_F(CanvasSizeWalkTest, DraggingTheCanvasOfAShrunkPictureMovesTheOffset) {
    PICTURE* source = openPicture("shrunk", 400, 300);
    ASSERT_NE(source, nullptr);
    canvasThroughOk(
        source, 300, 200,
        [](CCanvasSizeDlg* dialog) {
            itwType(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("300"));
            itwType(dialog, CUnitsDlg::ID_HEIGHT, QStringLiteral("200"));
            // Fatal checks, because the drag and the numbers after it hold for this mode and scale
            // alone: at 0.5, ten preview pixels are twenty picture pixels.
            ASSERT_EQ(dialog->previewMode(), 1);
            ASSERT_DOUBLE_EQ(dialog->previewScale(), 0.5);
            const QRectF image = dialog->imageRect();
            const QPoint from = dialog->canvasRect().center().toPoint();
            itwDrag(dialog, from, from + QPoint(10, 0));
            // The centred position is (400 - 300) / 2 = 50 across and (300 - 200) / 2 = 50 down.
            // The drag adds 10 / 0.5 = 20 across, which gives the expected (70, 50).
            EXPECT_EQ(itwText(dialog, CCanvasSizeDlg::ID_OFFSET_X), QStringLiteral("20"));
            EXPECT_EQ(itwText(dialog, CCanvasSizeDlg::ID_OFFSET_Y), QStringLiteral("0"));
            EXPECT_EQ(dialog->imageRect(), image) << "mode 1 keeps the picture";
            // Only the part of the picture on the canvas is tinted: the
            // picture's left 35 preview columns are off the canvas.
            const QImage& preview = dialog->previewImage();
            ASSERT_EQ(preview.width(), 200);
            // The canvas starts at 70 * 0.5 = 35 and is 150 preview pixels wide, so it covers
            // columns 35 to 185 and rows 25 to 125. Column 10 lies left of it and column 100
            // within it, both at mid height.
            const QRgb outside = preview.pixel(10, 75), inside = preview.pixel(100, 75);
            EXPECT_LT(qRed(outside), 127);
            EXPECT_GE(qRed(inside), 127);
        },
        LONG_POINT(70, 50));
}

TEST_F(CanvasSizeWalkTest, DraggingThePictureOnAGrownCanvasMovesItTheOtherWay) {
    PICTURE* source = openPicture("grow", 200, 150);
    ASSERT_NE(source, nullptr);
    canvasThroughOk(
        source, 400, 400,
        [](CCanvasSizeDlg* dialog) {
            itwType(dialog, CUnitsDlg::ID_WIDTH, QStringLiteral("400"));
            itwType(dialog, CUnitsDlg::ID_HEIGHT, QStringLiteral("400"));
            ASSERT_EQ(dialog->previewMode(), 2);
            ASSERT_DOUBLE_EQ(dialog->previewScale(), 0.5);
            const QRectF canvas = dialog->canvasRect(), image = dialog->imageRect();
            // In mode 2 the drag has to begin on the picture, in mode 1 on the canvas frame; the
            // centre of the moving rectangle keeps the grab away from its edges.
            const QPoint from = image.center().toPoint();
            itwDrag(dialog, from, from + QPoint(10, 0));
            // The pointer goes 10 to the right and the picture 10 to the left, while the offset
            // rises by 20. Both say the same thing: a larger position brings a picture column
            // further right to the canvas's left edge.
            EXPECT_DOUBLE_EQ(dialog->imageRect().left(), image.left() - 10.0);
            EXPECT_EQ(dialog->canvasRect(), canvas) << "mode 2 keeps the canvas";
            EXPECT_EQ(itwText(dialog, CCanvasSizeDlg::ID_OFFSET_X), QStringLiteral("20"));
        },
        // (w - W) / 2 = -100 across, then 20 further right: -80.
        LONG_POINT(-80, -125));
}

// The new canvas saved in the native format, closed and opened again: the
// same pixels.
TEST_F(CanvasSizeWalkTest, ANewCanvasIsSavedAndOpensAgainTheSame) {
    PICTURE* source = openPicture("saved", 120, 90);
    ASSERT_NE(source, nullptr);
    throughDialog(QStringLiteral("Can&vas..."), [](QWidget* modal) {
        itwType(modal, CUnitsDlg::ID_WIDTH, QStringLiteral("150"));
        itwType(modal, CUnitsDlg::ID_HEIGHT, QStringLiteral("100"));
        itwClick(modal, CCanvasSizeDlg::ID_CENTER);
        itwClick(modal, platform::ui::ID_OK);
    });
    PICTURE* made = activePicture();
    ASSERT_NE(made, source);
    // Copied before the window is closed, since made must not be used after that. Centring puts
    // the 120 x 90 picture at position (-15, -5), so the saved canvas has both old pixels and a
    // new border.
    const ItwPixels canvas = itwPixelsOf(made);
    ASSERT_EQ(canvas.w, 150);
    const std::string stem = work_ / "canvas";
    expectFileDialog(stem, QStringLiteral("Meridel"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("Save &As...")}));
    ASSERT_TRUE(modalsAsExpected());
    // The name was given without an extension, so this also checks that saving in the native
    // format appends it.
    ASSERT_TRUE(fileExists(stem + ".vtl"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Close")}));
    ASSERT_TRUE(modalsAsExpected()) << "a saved picture closes without a question";
    expectFileDialog(stem + ".vtl", QStringLiteral("All Images"));
    ASSERT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Open...")}));
    ASSERT_TRUE(modalsAsExpected());
    const ItwPixels again = itwPixelsOf(activePicture());
    EXPECT_EQ(again.w, 150);
    EXPECT_EQ(again.h, 100);
    EXPECT_EQ(again.bytes, canvas.bytes);
}

// Offsets in percent and in inches; the suspended question.
TEST_F(CanvasSizeWalkTest, OffsetsFollowTheModeAndTheUnit) {
    PICTURE* source = openPicture("offsets", 200, 150);
    ASSERT_NE(source, nullptr);
    throughDialog(QStringLiteral("Can&vas..."), [](QWidget* modal) {
        itwType(modal, CCanvasSizeDlg::ID_OFFSET_X, QStringLiteral("50"));
        // Mode 1 shows the offset as a percentage of the picture's width: 50 of 200 is 25.0. Going
        // back to mode 0 has to restore 50 exactly, so the conversion must not lose the value on
        // the way.
        itwPick(modal, CUnitsDlg::ID_SIZE_MODE, 1);
        EXPECT_EQ(itwText(modal, CCanvasSizeDlg::ID_OFFSET_X), QStringLiteral("25.0"));
        itwPick(modal, CUnitsDlg::ID_SIZE_MODE, 0);
        EXPECT_EQ(itwText(modal, CCanvasSizeDlg::ID_OFFSET_X), QStringLiteral("50"));
        itwPick(modal, CUnitsDlg::ID_UNIT, 1);
        const QString before = itwText(modal, CCanvasSizeDlg::ID_OFFSET_Y);
        EXPECT_EQ(before, QStringLiteral("0.000"));
        auto* dialog = dynamic_cast<platform::ui::Dialog*>(modal);
        QWidget* spin = dialog->control(CCanvasSizeDlg::ID_OFFSET_Y_SPIN);
        ASSERT_NE(spin, nullptr);
        // Two pixels below the top edge hits the spin's upper half, the step up. In inches the
        // field has three decimals, and one click moves the last of them by one.
        QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, 2));
        EXPECT_EQ(itwText(modal, CCanvasSizeDlg::ID_OFFSET_Y), QStringLiteral("0.001"));
        itwClick(modal, platform::ui::ID_CANCEL);
    });
    // Suspended: the question first; Cancel shows no dialog.
    source->setUpdatesSuspended(TRUE);
    uitest::SeenModal asked;
    // Just the question is announced. If Cancel were followed by the Canvas dialog, that would be
    // a modal nobody expected, and the check after the menu call is there to report it.
    expectBox({QStringLiteral("Cancel")}, &asked);
    EXPECT_TRUE(chooseMenu({QStringLiteral("&File"), QStringLiteral("&Image"), QStringLiteral("Can&vas...")}));
    EXPECT_TRUE(modalsAsExpected());
    source->setUpdatesSuspended(FALSE);
    EXPECT_NE(asked.allText().find("Suspended Image"), std::string::npos) << asked.allText();
    EXPECT_EQ(activePicture(), source);
}

}  // namespace
