// The effect dialog over a picture in a real view, driven through its
// controls: the Gaussian Blur dialog's preview, its spin counting tenths with
// one re-render on release, Apply twice then Cancel leaving the picture and
// the operation as they were, OK applying once; the opacity percent's bias,
// its slider and OK's range message; Apply disabled while the picture is
// suspended or the operation skipped, and an effect brush's dialog; Apply
// stopped from its progress display; opacity changes without a render; a
// Diffuse size 0 read from a file; the Threshold level's clamp and the
// histogram box as the dialog paints it; the colour swatch, the effect
// brush's palette and options, the Operation List emptied before an undo,
// and Emboss's OK turning the dial.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QMainWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/color_controls.h"
#include "app/controls/color_swatches.h"
#include "app/controls/controls_fixture.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/dialogs/angle_dial.h"
#include "app/dialogs/colors_dlg.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/effect_dialogs/threshold_dlg.h"
#include "app/effect_dialogs/unsharp_mask_dlg.h"
#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_tree_ctrl.h"
#include "app/palettes/effect_brush_palettes.h"
#include "app/shell/message_services.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/emboss.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/effects/tonal/threshold.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/session/selection.h"
#include "engine/effects/framework/stroke_effect_op.h"
#include "engine/model/ops/undo_op.h"
#include "engine/paint/tool_settings.h"
#include "engine/pixels/color/color.h"
#include "app/document/picture_doc.h"
#include "app/view/vitrel_view.h"
#include "support/profile_fake.h"
#include "support/ui/picture_file_view_test.h"
#include "support/ui/ui_test.h"

using app::effect_dialogs::CEffectDlg;
using app::effect_dialogs::CDiffuseDlg;
using app::effect_dialogs::CEmbossDlg;
using app::effect_dialogs::CGaussianBlurDlg;
using app::effect_dialogs::CThresholdDlg;
using app::effect_dialogs::CUnsharpMaskDlg;
using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

class EffectDlgTest : public PictureFileViewTest {
protected:
    EffectDlgTest() : PictureFileViewTest("dialog.vtl", 31) {}
    std::vector<std::uint8_t> picturePixels() const { return pixels(*picture_); }
    static QLineEdit* editOf(CEffectDlg& dialog, int id) { return dialog.controlAs<QLineEdit>(id); }
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The picture after GAUSSIAN_BLUR_OP at radius performed directly (then
    // undone).
    std::vector<std::uint8_t> twin(float radius) {
        GAUSSIAN_BLUR_OP op;
        op.setRadius(radius);
        session_->performOnCurrentBred(&op);
        EXPECT_NO_FAILURE();
        std::vector<std::uint8_t> out = picturePixels();
        UNDO_OP undo;
        session_->performOnCurrentBred(&undo);
        EXPECT_NO_FAILURE();
        return out;
    }

};

TEST_F(EffectDlgTest, TheGaussianSpinCountsTenthsAndRendersOnceOnRelease) {
    GAUSSIAN_BLUR_OP op;
    CGaussianBlurDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(editOf(dialog, CGaussianBlurDlg::ID_RADIUS)->text().toStdString(), "1.0");
    ASSERT_NE(dialog.radiusSpin(), nullptr);
    EXPECT_EQ(dialog.radiusSpin()->GetPos(), 10);
    const QImage opened = dialog.previewPair().after().image();
    ASSERT_FALSE(opened.isNull());
    EXPECT_NE(opened, dialog.previewPair().before().image()) << "the blur rendered at opening";
    QWidget* spin = dialog.radiusSpin();
    const QPoint up(spin->width() / 2, 1);
    QImage last = opened;
    for (const char* text : {"1.1", "1.2", "1.3"}) {
        SCOPED_TRACE(text);
        QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up);
        EXPECT_TRUE(dialog.isSpinTracking());
        EXPECT_EQ(editOf(dialog, CGaussianBlurDlg::ID_RADIUS)->text().toStdString(), text);
        EXPECT_EQ(dialog.previewPair().after().image(), last) << "no render while held";
        QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up);
        EXPECT_FALSE(dialog.isSpinTracking());
        EXPECT_NE(dialog.previewPair().after().image(), last) << "rendered on release";
        last = dialog.previewPair().after().image();
    }
    float radius = 0.0f;
    op.viewParameters(nullptr, &radius);
    EXPECT_FLOAT_EQ(radius, 1.3f);
    EXPECT_EQ(dialog.radiusSpin()->GetPos(), 13);
    dialog.endDialog(CEffectDlg::IDCANCEL);
}

// Apply twice, then Cancel: one application in the picture after each Apply,
// none after Cancel, and the operation back at its opening radius. OK after
// typing applies once more, equal to the operation performed directly.
TEST_F(EffectDlgTest, ApplyTwiceThenCancelLeavesThePictureAndOkAppliesOnce) {
    const std::vector<std::uint8_t> before = picturePixels();
    const std::vector<std::uint8_t> at2 = twin(2.0f), at3 = twin(3.0f);
    ASSERT_NE(at2, before);
    GAUSSIAN_BLUR_OP op;
    {
        CGaussianBlurDlg dialog(&op, view_, true, nullptr);
        dialog.showModeless();
        EXPECT_TRUE(dialog.isChanged()) << "opened from a view";
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "2.0");
        dialog.command(CEffectDlg::ID_APPLY);
        ASSERT_NO_FAILURE();
        EXPECT_EQ(picturePixels(), at2);
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "3.0");
        dialog.command(CEffectDlg::ID_APPLY);
        EXPECT_EQ(picturePixels(), at3) << "the first application taken back";
        dialog.command(platform::ui::ID_CANCEL);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(picturePixels(), before);
        float radius = 0.0f;
        op.viewParameters(nullptr, &radius);
        EXPECT_FLOAT_EQ(radius, 1.0f);
    }
    {
        CGaussianBlurDlg dialog(&op, view_, true, nullptr);
        dialog.showModeless();
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "2.0");
        dialog.command(CEffectDlg::ID_APPLY);
        dialog.command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(picturePixels(), at2) << "OK after Apply without a change applies nothing more";
    }
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// 0.49999 shows 50; 150 typed stops the slider at 100, and OK shows the
// range message 4023, sets 100 and keeps the dialog open.
TEST_F(EffectDlgTest, TheOpacityPercentItsSliderAndOksRangeMessage) {
    GAUSSIAN_BLUR_OP op;
    op.setOpacity(0.49999f);
    CGaussianBlurDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    QLineEdit* opacity = editOf(dialog, CEffectDlg::ID_OPACITY_EDIT);
    ASSERT_NE(opacity, nullptr);
    EXPECT_EQ(opacity->text().toStdString(), "50");
    ASSERT_NE(dialog.opacitySlider(), nullptr);
    EXPECT_EQ(dialog.opacitySlider()->GetPos(), 50);
    typeInto(opacity, "150");
    EXPECT_EQ(dialog.opacitySlider()->GetPos(), 100);
    EXPECT_EQ(dialog.opacityPercent(), 150);
    controlstest::BoxRecorder boxes(&dialog);
    dialog.command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.validationFailed());
    EXPECT_EQ(opacity->text().toStdString(), "100");
    dialog.endDialog(CEffectDlg::IDCANCEL);
}

// Apply is disabled while the picture's updating is suspended and when the
// operation is skipped; an effect brush (stroke operation, Apply not
// allowed) shows the brush button, and OK never touches the picture.
TEST_F(EffectDlgTest, ApplyIsDisabledWhenSuspendedSkippedOrAnEffectBrush) {
    const std::vector<std::uint8_t> before = picturePixels();
    struct Case {
        const char* what;
        bool suspended, skipped, brush;
    };
    for (const Case& c : {Case{"plain", false, false, false}, Case{"suspended", true, false, false},
                          Case{"skipped", false, true, false}, Case{"effect brush", false, false, true}}) {
        SCOPED_TRACE(c.what);
        GAUSSIAN_BLUR_OP op;
        op.setDisabled(c.skipped ? TRUE : FALSE);
        picture_->setUpdatesSuspended(c.suspended ? TRUE : FALSE);
        STROKE_EFFECT_OP stroke;
        CGaussianBlurDlg dialog(&op, view_, !c.brush, c.brush ? &stroke : nullptr);
        dialog.showModeless();
        const bool plain = !c.suspended && !c.skipped && !c.brush;
        EXPECT_EQ(dialog.control(CEffectDlg::ID_APPLY)->isEnabled(), plain);
        EXPECT_EQ(dialog.control(CEffectDlg::ID_BRUSH)->isVisible(), c.brush);
        if (c.brush) {
            typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "4.0");
            dialog.command(platform::ui::ID_OK);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(picturePixels(), before);
        } else {
            dialog.endDialog(CEffectDlg::IDCANCEL);
        }
        picture_->setUpdatesSuspended(FALSE);
    }
}


// Apply's progress display (kind 1, the operation's name) stopped: the
// application ends as a silent error, the dialog stays with changed set and
// the picture as before; Apply again applies.
TEST_F(EffectDlgTest, ApplyStoppedFromItsProgressDisplayLeavesChangedSet) {
    const std::vector<std::uint8_t> before = picturePixels();
    const std::vector<std::uint8_t> at2 = twin(2.0f);
    GAUSSIAN_BLUR_OP op;
    CGaussianBlurDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "2.0");
    const int begun = session_->progress_displays_begun;
    session_->setProgressDisplay([](float) { return false; });
    dialog.command(CEffectDlg::ID_APPLY);
    session_->setProgressDisplay(nullptr);
    EXPECT_FALSE(statusFailed()) << "the stop was cleared";
    EXPECT_GT(session_->progress_displays_begun, begun);
    EXPECT_EQ(session_->progress_display_name, op.viewOpName());
    EXPECT_EQ(session_->progress_displays_open, 0) << "the display ended";
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isChanged());
    EXPECT_FALSE(dialog.isApplied());
    EXPECT_EQ(picturePixels(), before);
    EXPECT_TRUE(messages_.empty()) << "a stop shows nothing";
    dialog.command(CEffectDlg::ID_APPLY);
    EXPECT_TRUE(dialog.isApplied());
    EXPECT_EQ(picturePixels(), at2);
    dialog.command(platform::ui::ID_CANCEL);
    EXPECT_EQ(picturePixels(), before);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// The opacity is for the picture only: typing it, or moving its slider,
// renders no preview; a parameter does.
TEST_F(EffectDlgTest, OpacityChangesNeverRenderThePreview) {
    GAUSSIAN_BLUR_OP op;
    CGaussianBlurDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    const int opened = dialog.previewPair().renderCount();
    ASSERT_EQ(opened, 1) << "rendered once at opening";
    const QImage shown = dialog.previewPair().after().image();
    typeInto(editOf(dialog, CEffectDlg::ID_OPACITY_EDIT), "40");
    EXPECT_EQ(dialog.opacityPercent(), 40);
    ASSERT_NE(dialog.opacitySlider(), nullptr);
    dialog.opacitySlider()->SetPos(70);
    EXPECT_EQ(dialog.previewPair().renderCount(), opened);
    EXPECT_EQ(dialog.previewPair().after().image(), shown);
    EXPECT_TRUE(dialog.isChanged());
    typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "3.0");
    EXPECT_GT(dialog.previewPair().renderCount(), opened);
    dialog.endDialog(CEffectDlg::IDCANCEL);
}

// A Diffuse body with size 0 (as a file may hold) opens as size 1, its
// distance ((7 / 1) - 1) / 2 = 3, and renders without dividing by it.
TEST_F(EffectDlgTest, ADiffuseBodyOfSizeZeroOpensAsSizeOne) {
    DIFFUSE_OP op;
    ASSERT_NE(op.viewDiffuseEffect(), nullptr);
    op.viewDiffuseEffect()->setBlockSize(0);
    op.setSize(7);
    std::int32_t mode = 0, span = 0, block = -1;
    op.viewParameters(nullptr, &mode, &span, &block);
    ASSERT_EQ(block, 0);
    ASSERT_EQ(span, 7);
    CDiffuseDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    ASSERT_NO_FAILURE();
    EXPECT_EQ(editOf(dialog, CDiffuseDlg::ID_SIZE)->text().toStdString(), "1");
    EXPECT_EQ(editOf(dialog, CDiffuseDlg::ID_DISTANCE)->text().toStdString(), "3");
    EXPECT_EQ(dialog.previewPair().renderCount(), 1);
    typeInto(editOf(dialog, CDiffuseDlg::ID_SIZE), "2");
    op.viewParameters(nullptr, &mode, &span, &block);
    EXPECT_EQ(block, 2);
    dialog.endDialog(CEffectDlg::IDCANCEL);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// Threshold: 300 typed writes 255 at once and moves the slider there; OK
// shows the range message 4023, sets 255 and keeps the dialog open.
TEST_F(EffectDlgTest, AThresholdOf300Gives255AndOkShowsTheRangeMessage) {
    CONVERT_TO_BW_OP op;
    CThresholdDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    QLineEdit* level = editOf(dialog, CThresholdDlg::ID_LEVEL);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->text().toStdString(), "125");
    typeInto(level, "300");
    std::int32_t threshold = 0;
    op.viewThreshold(nullptr, &threshold);
    EXPECT_EQ(threshold, 255);
    EXPECT_EQ(level->text().toStdString(), "300") << "the text is left as typed";
    controlstest::BoxRecorder boxes(&dialog);
    dialog.command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(level->text().toStdString(), "255");
    dialog.endDialog(CEffectDlg::IDCANCEL);
}

// The histogram box as the dialog paints it, compared with the pixels typed
// again from the rules: the window's colour, the columns of every second
// level from the peak level's parity, each trunc(count x 128 / peak) pixels
// upward from the box's top + 129, then the frame of the box grown by 2 (a
// light ring, then a dark ring one pixel in and down). No histogram: the
// frame alone.
TEST_F(EffectDlgTest, TheThresholdDialogPaintsItsHistogramBoxAndFrame) {
    // Grey opaque pixels: 40 at level 101, 10 at level 51, 20 at level 100.
    std::vector<std::uint8_t> pixels;
    const auto add = [&pixels](int level, int count) {
        const auto v = static_cast<std::uint8_t>(level);
        for (int i = 0; i < count; ++i) pixels.insert(pixels.end(), {255, v, v, v});
    };
    add(101, 40);
    add(51, 10);
    add(100, 20);
    HISTOGRAM_ARRAY counted;
    counted.countPixels(pixels.data(), static_cast<std::int32_t>(pixels.size() / 4), RGBA8);
    long peak_level = 0;
    const long peak = counted.viewMaxCombinedCount(&peak_level);
    ASSERT_EQ(peak_level, 101);

    for (const bool with : {false, true}) {
        SCOPED_TRACE(with ? "a peak at level 101" : "no histogram");
        CONVERT_TO_BW_OP op;
        if (with) {
            ASSERT_NE(op.viewBwEffect(), nullptr);
            counted.writeImage(op.viewBwEffect()->viewBody() + CONVERT_TO_BW_EFFECT::HISTOGRAMS_OFFSET);
            op.updateHistogram(FALSE);
            ASSERT_NE(op.viewHistogram(), nullptr);
        } else {
            ASSERT_EQ(op.viewHistogram(), nullptr);
        }
        CThresholdDlg dialog(&op, view_, true, nullptr);
        dialog.showModeless();
        const QRect box = dialog.histogramBox();
        ASSERT_EQ(box.size(), QSize(128, 128));
        const QImage grab = uitest::grabRgba(&dialog);
        // The box grown by 2, and the dark ring's pixel beyond it.
        const QRect area = box.adjusted(-2, -2, 3, 3);
        ASSERT_TRUE(grab.rect().contains(area));
        const QImage got = grab.copy(area);
        QImage want(area.size(), QImage::Format_RGBA8888);
        want.fill(dialog.palette().color(QPalette::Window));
        const auto put = [&](int x, int y, const QColor& c) {
            if (area.contains(x, y)) want.setPixelColor(x - area.left(), y - area.top(), c);
        };
        if (with) {
            const QColor ink = dialog.palette().color(QPalette::WindowText);
            for (int i = 0; i <= 254; i += 2) {
                long count = 0;
                counted.viewCombinedCount(peak_level % 2 + i, count);
                const int height = static_cast<int>(static_cast<double>(count) * (128.0 / peak));
                for (int k = 0; k < height; ++k) put(box.left() + 2 + i / 2, box.top() + 129 - k, ink);
            }
        }
        const int l = box.left() - 2, t = box.top() - 2;
        for (const auto& [offset, role] : {std::pair{0, QPalette::Light}, std::pair{1, QPalette::Dark}}) {
            const QColor c = dialog.palette().color(role);
            for (int k = 0; k <= 131; ++k) {
                put(l + offset + k, t + offset, c);
                put(l + offset + k, t + offset + 131, c);
                put(l + offset, t + offset + k, c);
                put(l + offset + 131, t + offset + k, c);
            }
        }
        EXPECT_TRUE(imagesMatch(uitest::viewOf(got), uitest::viewOf(want), 0, with ? "peak101" : "none"));
        dialog.endDialog(CEffectDlg::IDCANCEL);
    }
}

// A dialog with the swatch 6393 (a place added to the generic template here,
// as the transform dialogs' templates have it), counting the parameter hook
// and the renders.
class SwatchDlg : public CEffectDlg {
public:
    using CEffectDlg::CEffectDlg;
    void UpdateParams() override { ++updates; }
    void RefreshPreview() override {
        ++refreshes;
        CEffectDlg::RefreshPreview();
    }
    int updates = 0;
    int refreshes = 0;
};

// The swatch shows the session's background colour as the effect colour; a
// click picks it in the Colors dialog, starting at it; afterwards the effect
// colour is the chosen one, the session's background colour is back at the
// one of the opening, changed is set, and the hook and a render ran.
TEST_F(EffectDlgTest, TheSwatchPicksTheEffectColourAndPutsTheBackgroundBack) {
    colorLinks() = ColorLinks{};
    colorLinks().session = session_;
    RGB_COLOR red, blue, green;
    red.setRGB(1.0f, 0.0f, 0.0f);
    blue.setRGB(0.0f, 0.0f, 1.0f);
    green.setRGB(0.0f, 1.0f, 0.0f);
    session_->setForegroundColor(&red);
    session_->setBackgroundColor(&blue);
    const auto sessionColor = [this](bool background) {
        COLOR* c = nullptr;
        background ? session_->viewBackgroundColor(&c) : session_->viewForegroundColor(&c);
        return colorRefOf(c);
    };
    GAUSSIAN_BLUR_OP op;
    SwatchDlg dialog(&op, CEffectDlg::GENERIC_TEMPLATE, view_, 0, 0, true, nullptr, "Swatch");
    auto* place = new QFrame(&dialog);
    place->setGeometry(10, 10, 24, 16);
    platform::ui::setControlId(place, CEffectDlg::ID_SWATCH);
    dialog.showModeless();
    CColorSwatch* swatch = dialog.colorSwatch();
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(dialog.control(CEffectDlg::ID_SWATCH), swatch);
    EXPECT_EQ(swatch->geometry(), QRect(10, 10, 24, 16));
    EXPECT_EQ(swatch->shownColor(), makeColorRef(0, 0, 255));
    EXPECT_EQ(colorRefOf(dialog.effectColor()), makeColorRef(0, 0, 255));
    EXPECT_EQ(colorRefOf(dialog.backgroundColor()), makeColorRef(0, 0, 255));
    ColorRef started = 1, other = 1;
    uitest::whenModal([&](QWidget* modal) {
        auto* colors = dynamic_cast<CColorsDlg*>(modal);
        ASSERT_NE(colors, nullptr);
        started = colorRefOf(colors->backgroundColor());
        other = colorRefOf(colors->foregroundColor());
        colors->backgroundResult()->setColor(&green);
        colors->command(platform::ui::ID_OK);
    });
    QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(started, makeColorRef(0, 0, 255)) << "starts at the effect colour";
    EXPECT_EQ(other, makeColorRef(255, 0, 0)) << "the session's foreground as the other colour";
    EXPECT_EQ(colorRefOf(dialog.effectColor()), makeColorRef(0, 255, 0));
    EXPECT_EQ(swatch->shownColor(), makeColorRef(0, 255, 0));
    EXPECT_EQ(sessionColor(true), makeColorRef(0, 0, 255)) << "the background of the opening";
    EXPECT_EQ(sessionColor(false), makeColorRef(255, 0, 0));
    EXPECT_TRUE(dialog.isChanged());
    EXPECT_EQ(dialog.updates, 1);
    EXPECT_EQ(dialog.refreshes, 1);
    dialog.endDialog(CEffectDlg::IDCANCEL);
    colorLinks() = ColorLinks{};
}

// An effect brush opens at 100 without a Brushes palette window and at the
// palette's opacity (0 shown as 1) with one, to which every opacity typed
// goes. The brush button runs Effect Brush Options in tool mode on the
// palette's brush (the palette made hidden to be read): Cancel changes
// nothing; OK with a slot and a family gives them to the operation and sets
// changed, without a render, the palette following live.
TEST_F(EffectDlgTest, AnEffectBrushFollowsTheBrushesPaletteAndItsOptions) {
    using app::palettes::CBrushPaletteDlg;
    using app::palettes::CEffectBrushOptionsDlg;
    CBrushPaletteDlg::destroy();
    GAUSSIAN_BLUR_OP op;
    op.setOpacity(0.3f);
    STROKE_EFFECT_OP stroke;
    stroke.setOpacity(0.3f);
    stroke.setDefaultBrush(2, 1, 4);
    QMainWindow main;  // as the parent, changed starts at 0
    const CToolSettings& settings = theToolSettings();
    {
        CGaussianBlurDlg dialog(&op, &main, false, &stroke);
        dialog.showModeless();
        EXPECT_EQ(dialog.opacityPercent(), 100);
        bool seen = false;
        uitest::whenModal([&](QWidget* modal) {
            auto* options = dynamic_cast<CEffectBrushOptionsDlg*>(modal);
            ASSERT_NE(options, nullptr);
            seen = true;
            EXPECT_FALSE(options->operationMode()) << "an effect brush: tool mode";
            EXPECT_EQ(options->parentWidget(), &dialog);
            EXPECT_EQ((std::vector<int>{options->slot(), options->family(), options->row(), options->spacing()}),
                      (std::vector<int>{settings.GetBrushIndex(), settings.GetShapeKind(), settings.GetActiveRow(),
                                        settings.GetSpacing()}))
                << "the palette's brush";
            options->command(CEffectBrushOptionsDlg::IDCANCEL);
        });
        dialog.command(CEffectDlg::ID_BRUSH);
        EXPECT_TRUE(seen);
        ASSERT_NE(CBrushPaletteDlg::instance(), nullptr) << "made to be read";
        EXPECT_TRUE(CBrushPaletteDlg::instance()->hasWindow());
        EXPECT_FALSE(CBrushPaletteDlg::instance()->isVisible());
        EXPECT_FALSE(dialog.isChanged()) << "Cancel changes nothing";
        dialog.endDialog(CEffectDlg::IDCANCEL);
    }
    CBrushPaletteDlg* palette = CBrushPaletteDlg::instance();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->hasWindow());
    palette->SetShapeKind(1);
    palette->SetActiveRow(3);
    palette->SelectBrushIndex(5);
    palette->SetSpacing(140);
    palette->SetOpacity(0);  // last: a choice refreshes the palette from the settings
    {
        CGaussianBlurDlg dialog(&op, &main, false, &stroke);
        dialog.showModeless();
        EXPECT_EQ(dialog.opacityPercent(), 1);
        EXPECT_EQ(editOf(dialog, CEffectDlg::ID_OPACITY_EDIT)->text().toStdString(), "1");
        int tip = 0, size = 0, hardness = 0, spacing = 0;
        dialog.GetBrushSettings(&tip, &size, &hardness, &spacing);
        EXPECT_EQ((std::vector<int>{tip, size, hardness, spacing}), (std::vector<int>{5, 1, 3, 100}));
        EXPECT_FALSE(dialog.isChanged());
        const int renders = dialog.previewPair().renderCount();
        uitest::whenModal([&](QWidget* modal) {
            auto* options = dynamic_cast<CEffectBrushOptionsDlg*>(modal);
            ASSERT_NE(options, nullptr);
            options->picker()->SetCurSel(3);
            options->OnSize();
            auto* families = options->controlAs<QComboBox>(CEffectBrushOptionsDlg::ID_FAMILY);
            families->setCurrentIndex(2);
            Q_EMIT families->activated(2);
            options->command(CEffectBrushOptionsDlg::IDOK);
        });
        dialog.command(CEffectDlg::ID_BRUSH);
        std::int16_t a = 0, b = 0, c = 0;
        stroke.viewDefaultBrush(&a, &b, &c);
        EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{3, 2, 0})) << "Custom takes row 0";
        EXPECT_EQ(settings.GetBrushIndex(), 3) << "the palette followed";
        EXPECT_EQ(settings.GetShapeKind(), 2);
        EXPECT_TRUE(dialog.isChanged());
        EXPECT_EQ(dialog.previewPair().renderCount(), renders) << "no render for the brush";
        typeInto(editOf(dialog, CEffectDlg::ID_OPACITY_EDIT), "60");
        EXPECT_EQ(palette->GetOpacity(), 60);
        EXPECT_EQ(theToolSettings().GetOpacity(), 60);
        dialog.endDialog(CEffectDlg::IDCANCEL);
    }
    CBrushPaletteDlg::destroy();
    EXPECT_EQ(CBrushPaletteDlg::instance(), nullptr);
    theToolSettings().reset();
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// The Operation List palette's tree is emptied before each undo of the
// dialog (the undo may delete objects its items show): not by a first
// Apply, by a second, and by Cancel after an Apply.
TEST_F(EffectDlgTest, TheOperationListIsEmptiedBeforeEachUndo) {
    using app::lenses::CLensEditor;
    FakeProfile profile;
    QWidget frame;
    CLensEditor::instance().reset();
    auto list = std::make_unique<app::lenses::COpListDlg>(&frame, session_, nullptr, &profile);
    CLensEditor::instance().setOpList(list.get());
    list->Show();
    const auto fill = [&] {
        CLensEditor::instance().FillOperationTree(false);
        ASSERT_NO_FAILURE();
        ASSERT_GT(list->tree()->itemCount(), 0u);
    };
    fill();
    GAUSSIAN_BLUR_OP op;
    {
        CGaussianBlurDlg dialog(&op, view_, true, nullptr);
        dialog.showModeless();
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "2.0");
        dialog.command(CEffectDlg::ID_APPLY);
        EXPECT_GT(list->tree()->itemCount(), 0u) << "nothing undone";
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "3.0");
        dialog.command(CEffectDlg::ID_APPLY);
        EXPECT_EQ(list->tree()->itemCount(), 0u);
        fill();
        dialog.command(platform::ui::ID_CANCEL);
        EXPECT_EQ(list->tree()->itemCount(), 0u);
    }
    CLensEditor::instance().reset();
    list.reset();
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// Emboss's OK check of the angle turns the dial to the corrected angle.
TEST_F(EffectDlgTest, EmbossOkTurnsTheDialToTheCorrectedAngle) {
    EMBOSS_OP op;
    CEmbossDlg dialog(&op, view_, true, nullptr);
    dialog.showModeless();
    ASSERT_NE(dialog.dial(), nullptr);
    typeInto(editOf(dialog, CEmbossDlg::ID_ANGLE), "200");
    dialog.dial()->SetAngle(10.0f);  // elsewhere than the text
    controlstest::BoxRecorder boxes(&dialog);
    dialog.command(platform::ui::ID_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].id, CEffectDlg::MSG_OUT_OF_RANGE);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(editOf(dialog, CEmbossDlg::ID_ANGLE)->text().toStdString(), "180");
    EXPECT_FLOAT_EQ(dialog.dial()->GetAngle(), 180.0f);
    dialog.endDialog(CEffectDlg::IDCANCEL);
}
}  // namespace

namespace {

// A lens's operation, opened as the lens editor opens it (the main window as
// parent): OK without a change applies nothing; Apply re-renders the lens
// with the new radius and Cancel with the old one; an Unsharp Mask
// sharpness typed away and back leaves nothing to apply.
class LensEffectDlgTest : public EffectDlgTest {
protected:
    // A lens over the picture's middle, selected, with op performed on it.
    template <class OP>
    OP* lensOp(OP& performed) {
        LENS* lens = nullptr;
        picture_->addLens(REGION::create(RECTANGLE::create(LONG_POINT(10, 8), LONG_POINT(50, 40)), "t"), &lens);
        EXPECT_NO_FAILURE();
        if (!lens) return nullptr;
        picture_->viewSelection()->clear(FALSE);
        picture_->viewSelection()->addLens(lens, FALSE);
        session_->performOnCurrentBred(&performed);
        EXPECT_NO_FAILURE();
        PERS_OBJECT* first = nullptr;
        Boolean found = FALSE;
        if (!lens->viewOpList()) return nullptr;
        lens->viewOpList()->viewFirst(&first, &found);
        return dynamic_cast<OP*>(first);
    }
    QMainWindow main_;
};

TEST_F(LensEffectDlgTest, ALensOperationReRendersOnApplyAndCancelAndOkWithoutAChangeDoesNothing) {
    GAUSSIAN_BLUR_OP performed;
    performed.setRadius(2.0f);
    GAUSSIAN_BLUR_OP* op = lensOp(performed);
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(op->isAttached());
    const std::vector<std::uint8_t> at2 = picturePixels();
    {
        CGaussianBlurDlg dialog(op, &main_, true, nullptr);
        dialog.showModeless();
        EXPECT_FALSE(dialog.isChanged()) << "opened from the lens editor";
        dialog.command(platform::ui::ID_OK);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.isApplied()) << "nothing to apply";
        EXPECT_EQ(picturePixels(), at2);
    }
    // The lens re-rendered in place at its own radius, as Cancel re-renders it.
    std::vector<std::uint8_t> rerendered;
    {
        CGaussianBlurDlg dialog(op, &main_, true, nullptr);
        dialog.showModeless();
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "2.0");
        dialog.command(CEffectDlg::ID_APPLY);
        ASSERT_NO_FAILURE();
        rerendered = picturePixels();
        dialog.command(platform::ui::ID_OK);
    }
    {
        CGaussianBlurDlg dialog(op, &main_, true, nullptr);
        dialog.showModeless();
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "6.0");
        dialog.command(CEffectDlg::ID_APPLY);
        ASSERT_NO_FAILURE();
        EXPECT_TRUE(dialog.isApplied());
        EXPECT_NE(picturePixels(), rerendered) << "the lens re-rendered at 6";
        dialog.command(platform::ui::ID_CANCEL);
        EXPECT_FALSE(dialog.isVisible());
        float radius = 0.0f;
        op->viewParameters(nullptr, &radius);
        EXPECT_FLOAT_EQ(radius, 2.0f);
        EXPECT_EQ(picturePixels(), rerendered) << "re-rendered with the old radius";
    }
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

TEST_F(LensEffectDlgTest, ALensSharpnessTypedBackLeavesNothingToApply) {
    USM_OP performed;
    USM_OP* op = lensOp(performed);
    ASSERT_NE(op, nullptr);
    CUnsharpMaskDlg dialog(op, &main_, true, nullptr);
    dialog.showModeless();
    EXPECT_EQ(editOf(dialog, CUnsharpMaskDlg::ID_SHARPNESS)->text().toStdString(), "100");
    typeInto(editOf(dialog, CUnsharpMaskDlg::ID_SHARPNESS), "150");
    EXPECT_TRUE(dialog.isChanged());
    typeInto(editOf(dialog, CUnsharpMaskDlg::ID_SHARPNESS), "100");
    EXPECT_FALSE(dialog.isChanged()) << "back at its opening value";
    dialog.command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog.isApplied());
}

// Typed back after an Apply, the opening value still has to reach the
// picture: 150 applied, 100 typed, OK re-renders the lens at 100. The
// reference: the lens re-rendered at 100 by Cancel after 150 was applied.
TEST_F(LensEffectDlgTest, ALensSharpnessTypedBackAfterAnApplyIsAppliedOnOk) {
    USM_OP performed;
    USM_OP* op = lensOp(performed);
    ASSERT_NE(op, nullptr);
    std::vector<std::uint8_t> at100;
    {
        CUnsharpMaskDlg dialog(op, &main_, true, nullptr);
        dialog.showModeless();
        typeInto(editOf(dialog, CUnsharpMaskDlg::ID_SHARPNESS), "150");
        dialog.command(CEffectDlg::ID_APPLY);
        dialog.command(platform::ui::ID_CANCEL);
        ASSERT_NO_FAILURE();
        at100 = picturePixels();
    }
    CUnsharpMaskDlg dialog(op, &main_, true, nullptr);
    dialog.showModeless();
    typeInto(editOf(dialog, CUnsharpMaskDlg::ID_SHARPNESS), "150");
    dialog.command(CEffectDlg::ID_APPLY);
    ASSERT_NO_FAILURE();
    const std::vector<std::uint8_t> at150 = picturePixels();
    typeInto(editOf(dialog, CUnsharpMaskDlg::ID_SHARPNESS), "100");
    EXPECT_TRUE(dialog.isChanged()) << "the picture shows 150";
    dialog.command(platform::ui::ID_OK);
    EXPECT_FALSE(dialog.isVisible());
    USM_PARAMS p;
    op->viewParams(nullptr, &p);
    EXPECT_FLOAT_EQ(p.sharpness, 100.0f);
    const std::vector<std::uint8_t> shown = picturePixels();
    EXPECT_NE(shown, at150) << "OK re-rendered";
    EXPECT_EQ(shown, at100);
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}


// Apply is disabled when the lens that holds the operation is skipped.
TEST_F(LensEffectDlgTest, ApplyIsDisabledWhenTheHoldingLensIsSkipped) {
    GAUSSIAN_BLUR_OP performed;
    GAUSSIAN_BLUR_OP* op = lensOp(performed);
    ASSERT_NE(op, nullptr);
    INT_OBJECT* lens = op->viewParent();
    ASSERT_NE(lens, nullptr);
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped ? "skipped" : "shown");
        lens->setDisabled(skipped ? TRUE : FALSE);
        ASSERT_FALSE(op->isDisabled());
        CGaussianBlurDlg dialog(op, &main_, true, nullptr);
        dialog.showModeless();
        EXPECT_EQ(dialog.control(CEffectDlg::ID_APPLY)->isEnabled(), !skipped);
        dialog.endDialog(CEffectDlg::IDCANCEL);
    }
    lens->setDisabled(FALSE);
}

// OK's application stopped from its progress display: the error is absorbed,
// the dialog closes and the picture is rebuilt from its operations, which
// hold the typed radius: the pixels of that radius applied.
TEST_F(LensEffectDlgTest, AFailedApplicationOnOkRebuildsTheLensPicture) {
    GAUSSIAN_BLUR_OP performed;
    performed.setRadius(2.0f);
    GAUSSIAN_BLUR_OP* op = lensOp(performed);
    ASSERT_NE(op, nullptr);
    std::vector<std::uint8_t> at6, cancelled;
    {
        CGaussianBlurDlg dialog(op, &main_, true, nullptr);
        dialog.showModeless();
        typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "6.0");
        dialog.command(CEffectDlg::ID_APPLY);
        ASSERT_NO_FAILURE();
        at6 = picturePixels();
        dialog.command(platform::ui::ID_CANCEL);
        cancelled = picturePixels();
    }
    ASSERT_NE(at6, cancelled);
    CGaussianBlurDlg dialog(op, &main_, true, nullptr);
    dialog.showModeless();
    typeInto(editOf(dialog, CGaussianBlurDlg::ID_RADIUS), "6.0");
    // The first report stops the application; the rebuild runs on.
    bool stopped = false;
    session_->setProgressDisplay([&stopped](float) {
        if (stopped) return true;
        stopped = true;
        return false;
    });
    dialog.command(platform::ui::ID_OK);
    session_->setProgressDisplay(nullptr);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(statusFailed());
    EXPECT_FALSE(dialog.isVisible()) << "closed either way";
    EXPECT_FALSE(dialog.isApplied());
    float radius = 0.0f;
    op->viewParameters(nullptr, &radius);
    EXPECT_FLOAT_EQ(radius, 6.0f);
    const std::vector<std::uint8_t> shown = picturePixels();
    EXPECT_NE(shown, cancelled) << "rebuilt with the typed radius";
    EXPECT_EQ(shown, at6) << "as the lens re-rendered at 6";
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

}  // namespace
