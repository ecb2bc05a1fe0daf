// The effect dialogs opened from their commands in a real view, each case a
// row of one table over the thirteen simple dialogs and Unsharp Mask: what
// is typed or clicked, and what the operation holds afterwards (clamped
// values, conversions, the choices kept on reopening, Diffuse's typing that
// writes nothing, the Gaussian spin's renders);
// Unsharp Mask's clamps on opening and typing; the Threshold histogram drawn
// column by column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/controls_fixture.h"
#include "app/dialogs/angle_dial.h"
#include "app/document/picture_doc.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/effect_dialogs/simple_effect_dlgs.h"
#include "app/effect_dialogs/threshold_dlg.h"
#include "app/effect_dialogs/unsharp_mask_dlg.h"
#include "app/shell/message_services.h"
#include "app/view/view_effect_commands.h"
#include "app/view/vitrel_view.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/effects/area/de_interlace.h"
#include "engine/effects/area/despeckle.h"
#include "engine/effects/area/gaussian_blur.h"
#include "engine/effects/area/neighbor_filters.h"
#include "engine/effects/area/trace_contours.h"
#include "engine/effects/area/diffuse.h"
#include "engine/effects/area/emboss.h"
#include "engine/effects/area/unsharp_mask.h"
#include "engine/effects/tonal/add_noise.h"
#include "engine/effects/tonal/brighten.h"
#include "engine/effects/tonal/brighten_ops.h"
#include "engine/effects/tonal/contrast.h"
#include "engine/effects/area/crystallize.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/session/cached_objects.h"
#include "platform/ui/command_routing.h"
#include "support/ui/picture_file_view_test.h"

using namespace app::effect_dialogs;
using app::document::CVitrelDoc;
using app::view::CVitrelView;

namespace {

// Each table row drives a modal effect dialog through the view's own command: a zero-interval
// timer, started before the command, fires inside the dialog's event loop, works the controls,
// reads the operation and then presses OK. The operations are the view's cached session objects,
// so what one row writes is still there for the next row on the same operation, and the order of
// the rows matters. How a run ended comes back in a Run record, which the loop compares with the
// row. The histogram test needs no dialog and paints straight into an image.
class SimpleEffectDlgsTest : public PictureFileViewTest {
protected:
    SimpleEffectDlgsTest() : PictureFileViewTest("simple.vtl", 41) { effect_commands_ = true; }
    // What a dialog run saw: its class, whether OK was refused (the range
    // box answered, the dialog then cancelled) and the box's message ids.
    struct Run {
        // Stays empty until a dialog is found, so it also marks that the actions have run; a
        // command that opens nothing fails the class name comparison.
        std::string dialog;
        bool refused = false;
        std::vector<int> boxes;
    };
    // Runs command id; act, then check, are run in the dialog it opens, then
    // OK is pressed (and Cancel when OK was refused).
    Run runDialog(int id, const std::function<void(CEffectDlg&)>& act, const std::function<void()>& check = {}) {
        Run run;
        QTimer watch;
        // An interval of 0 fires as soon as the event loop is free, which lets the test act while
        // runCommand is still blocked in the modal dialog.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<CEffectDlg*>(QApplication::activeModalWidget());
            // Ticks are ignored while there is no effect dialog, while it is not yet shown, and
            // after the first one has been handled.
            if (!dialog || !dialog->isVisible() || !run.dialog.empty()) return;
            // Set before act runs: whatever enters the event loop from here on, a message box
            // included, lets the timer fire again, and the name stops a second pass.
            run.dialog = dialog->GetClassName();
            act(*dialog);
            // The check comes before OK, so it proves that the controls write to the operation
            // while the dialog is open, not that OK does it.
            if (check) check();
            // Made after act and check, so the ids collected are those of the boxes that OK itself
            // brings up.
            controlstest::BoxRecorder boxes(dialog);
            dialog->command(platform::ui::ID_OK);
            for (const controlstest::ShownBox& box : boxes.boxes()) run.boxes.push_back(box.id);
            // A dialog still visible after OK has refused it. It must be cancelled here, or its
            // modal loop would go on and runCommand would not return.
            if (dialog->isVisible()) {
                run.refused = true;
                dialog->command(platform::ui::ID_CANCEL);
            }
        });
        // Started before the command because runCommand returns only once the dialog is closed;
        // the timer ends with this function, so it cannot touch run afterwards.
        watch.start();
        platform::ui::runAbsorbingUserException([&] { target_.runCommand(id); });
        return run;
    }
    // Sends one key at a time, so the dialog sees every intermediate text: 300 arrives as 3, 30
    // and 300. A missing control fails the test but returns only from this helper; the rest of the
    // row still runs.
    static void type(CEffectDlg& dialog, int id, const QString& text) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        // With all text selected the first key replaces the old value instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The edit's text replaced at once (a paste: one change).
    static void put(CEffectDlg& dialog, int id, const QString& text) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        ASSERT_NE(edit, nullptr) << id;
        // setText emits textChanged only when the text differs from the present one, so putting
        // the same string again would reach no handler.
        edit->setText(text);
    }
    static void click(CEffectDlg& dialog, int id) {
        auto* radio = dialog.controlAs<QRadioButton>(id);
        ASSERT_NE(radio, nullptr) << id;
        // Aims near the left edge, where the indicator is: a radio button can be wider than its
        // label, and a click in the empty part would not check it.
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(4, radio->height() / 2));
    }
    static QString text(CEffectDlg& dialog, int id) {
        auto* edit = dialog.controlAs<QLineEdit>(id);
        // A missing control yields a text that no value equals, so the comparison fails instead of
        // a null pointer being read.
        return edit ? edit->text() : QStringLiteral("<none>");
    }
    template <class OP>
    static OP* sessionOp(const char* getter) {
        // Looked up anew on each call and cast to the wanted class; the result is null if the
        // cached object is of another class.
        return dynamic_cast<OP*>(viewCachedObject(getter));
    }

};

// The three functions run in the order of their fields. before and check may be empty, and rows
// that only look at what the dialog shows put their expectations in act.
struct SdCase {
    const char* what;
    int command;
    const char* dialog;
    std::function<void()> before;                 // on the session's operation
    std::function<void(CEffectDlg&)> act;         // in the dialog
    std::function<void()> check;                  // the operation, still in the dialog
    // Left out in a row, it means that OK must close the dialog without any box.
    bool refused = false;                         // OK refused with the range box
};

TEST_F(SimpleEffectDlgsTest, EachDialogFromItsCommandWritesItsOperation) {
    const SdCase cases[] = {
        {"add noise 300 gives 255", 32952, "CAddNoiseDlg", nullptr,
         [](CEffectDlg& d) { type(d, 1005, "300"); },
         [] { EXPECT_EQ(sessionOp<ADD_NOISE_OP>("AddNoiseOp")->viewAmount(), 255); }, true},
        {"crystallize 64 is the largest cell", 32954, "CCrystallizeDlg", nullptr,
         [](CEffectDlg& d) { type(d, 1005, "70"); },
         [] {
             // The typed 70 passes through 7 on its way. The operation ends at the bound of 64
             // while the edit still holds 70, which is what OK refuses.
             std::int32_t cell = 0, randomness = 0;
             sessionOp<CRYSTALIZE_OP>("CrystalizeOp")->viewParameters(nullptr, &cell, &randomness);
             EXPECT_EQ(cell, 64);
         },
         true},
        {"contrast 0.259 shows 25", 32968, "CContrastDlg",
         [] { sessionOp<CONTRAST_OP>("ContrastOp")->setContrast(0.259f); },
         [](CEffectDlg& d) { EXPECT_EQ(text(d, 1005).toStdString(), "25"); }, nullptr},
        {"darken 30 stores 70", 32967, "CDarkenDlg", nullptr, [](CEffectDlg& d) { type(d, 1005, "30"); },
         [] { EXPECT_EQ(sessionOp<DARKEN_OP>("DarkenOp")->viewBrightenEffect()->viewLevel(), 70); }},
        {"brighten 30 stores 130", 32966, "CBrightenDlg", nullptr, [](CEffectDlg& d) { type(d, 1005, "30"); },
         [] { EXPECT_EQ(sessionOp<BRIGHTEN_OP>("BrightenOp")->viewBrightenEffect()->viewLevel(), 130); }},
        {"diffuse distance 2 size 3 gives span 15, If Darker -1", 32979, "CDiffuseDlg", nullptr,
         [](CEffectDlg& d) {
             type(d, CDiffuseDlg::ID_SIZE, "3");
             type(d, CDiffuseDlg::ID_DISTANCE, "2");
             click(d, CDiffuseDlg::ID_DARKER);
         },
         [] {
             std::int32_t mode = 0, span = 0, block = 0;
             sessionOp<DIFFUSE_OP>("DiffuseOp")->viewParameters(nullptr, &mode, &span, &block);
             // The span is (2 x distance + 1) x size, here (2 x 2 + 1) x 3 = 15.
             EXPECT_EQ(span, 15);
             EXPECT_EQ(block, 3);
             EXPECT_EQ(mode, -1);
         }},
        {"emboss 200 shows -160 and writes 200", 32955, "CEmbossDlg",
         [] { sessionOp<EMBOSS_OP>("EmbossOp")->setParameters(200, 2, 100, 0); },
         [](CEffectDlg& d) {
             // Angles above 180 are shown in signed form: 200 - 360 = -160, on the edit and on the
             // dial alike.
             EXPECT_EQ(text(d, CEmbossDlg::ID_ANGLE).toStdString(), "-160");
             EXPECT_FLOAT_EQ(dynamic_cast<CEmbossDlg&>(d).dial()->GetAngle(), -160.0f);
             type(d, CEmbossDlg::ID_DEPTH, "3");
         },
         [] {
             long angle = 0, depth = 0, intensity = 0, style = 0;
             sessionOp<EMBOSS_OP>("EmbossOp")->viewParameters(nullptr, &angle, &depth, &intensity, &style);
             // Only the depth was typed. The angle must still be 200 in the operation, since the
             // signed form is for display and -160 must not end up stored.
             EXPECT_EQ(angle, 200);
             EXPECT_EQ(depth, 3);
         }},
        {"emboss 270 shows -90", 32955, "CEmbossDlg",
         [] { sessionOp<EMBOSS_OP>("EmbossOp")->setParameters(270, 2, 100, 0); },
         [](CEffectDlg& d) { EXPECT_EQ(text(d, CEmbossDlg::ID_ANGLE).toStdString(), "-90"); }, nullptr},
        {"de-interlace even and interpolation write (true, true)", 32999, "CDeinterlaceDlg", nullptr,
         [](CEffectDlg& d) {
             click(d, CDeinterlaceDlg::ID_EVEN);
             click(d, CDeinterlaceDlg::ID_INTERPOLATION);
         },
         [] {
             // Both start at FALSE, so TRUE can only have come from the operation.
             Boolean even = FALSE, interpolate = FALSE;
             sessionOp<DE_INTERLACE_OP>("DeInterlaceOp")->viewParams(&even, &interpolate);
             EXPECT_TRUE(even);
             EXPECT_TRUE(interpolate);
         }},
        {"average 40 gives 31", 32953, "CAverageDlg", nullptr, [](CEffectDlg& d) { type(d, 1005, "40"); },
         [] {
             long size = 0;
             sessionOp<AVERAGE_OP>("AverageOp")->viewParameters(nullptr, &size);
             EXPECT_EQ(size, 31);
         },
         true},
        {"blur more sets mode 2", 32977, "CBlurDlg", nullptr,
         [](CEffectDlg& d) {
             EXPECT_TRUE(d.controlAs<QRadioButton>(CBlurDlg::ID_BLUR)->isChecked()) << "a new blur is mode 1";
             // Kept for comparison by pixels: the row needs a preview picture on which the two
             // modes give different results.
             const QImage light = d.previewPair().after().image();
             click(d, CBlurDlg::ID_BLUR_MORE);
             EXPECT_NE(d.previewPair().after().image(), light) << "re-rendered";
         },
         [] { EXPECT_EQ(sessionOp<BLUR_OP>("BlurOp")->viewMode(), 2); }},
        {"despeckle 150 gives 100 with the thumb at 100", 32978, "CDespeckleDlg", nullptr,
         [](CEffectDlg& d) {
             type(d, 1005, "150");
             const auto* field = dynamic_cast<CIntFieldsDlg&>(d).field(1005);
             ASSERT_NE(field, nullptr);
             ASSERT_NE(field->value_slider, nullptr);
             // The thumb has to follow the clamped value, not the 150 that is still in the edit.
             EXPECT_EQ(field->value_slider->GetPos(), 100);
         },
         [] {
             long smoothness = 0;
             sessionOp<DESPECKLE_OP>("DespeckleOp")->viewParameters(nullptr, &smoothness);
             EXPECT_EQ(smoothness, 100);
         },
         true},
        {"trace contours 300 gives 255 tracing above", 32984, "CTraceContoursDlg", nullptr,
         [](CEffectDlg& d) { type(d, 1005, "300"); },
         [] {
             long level = 0;
             Boolean above = FALSE;
             sessionOp<TRACE_CONTOURS_OP>("TraceContoursOp")->viewParams(nullptr, &level, &above);
             EXPECT_EQ(level, 255);
             // Nothing in this row clicks a direction, so this is the one the dialog starts with.
             EXPECT_TRUE(above);
         },
         true},
        {"gaussian three clicks from 1.0 give 1.3, one render on each release", 32980, "CGaussianBlurDlg", nullptr,
         [](CEffectDlg& d) {
             auto& gaussian = dynamic_cast<CGaussianBlurDlg&>(d);
             EXPECT_EQ(text(d, CGaussianBlurDlg::ID_RADIUS).toStdString(), "1.0");
             QWidget* spin = gaussian.radiusSpin();
             ASSERT_NE(spin, nullptr);
             // One pixel below the top edge lies in the upper half of the spin, so each press
             // steps the radius up by 0.1.
             const QPoint up(spin->width() / 2, 1);
             QImage last = d.previewPair().after().image();
             for (const char* radius : {"1.1", "1.2", "1.3"}) {
                 // Press and release are sent apart because they do different work: the press
                 // changes the text at once, while the render waits for the release.
                 QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up);
                 EXPECT_EQ(text(d, CGaussianBlurDlg::ID_RADIUS).toStdString(), radius);
                 EXPECT_EQ(d.previewPair().after().image(), last) << radius << ": no render while held";
                 QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up);
                 EXPECT_NE(d.previewPair().after().image(), last) << radius << ": rendered on release";
                 // Taken again in each round, so that every release has to change the picture anew
                 // and not merely differ from the opening one.
                 last = d.previewPair().after().image();
             }
         },
         [] {
             float radius = 0.0f;
             sessionOp<GAUSSIAN_BLUR_OP>("GaussianBlurOp")->viewParameters(nullptr, &radius);
             // Compared with float tolerance, since a radius built from steps of 0.1 need not be
             // exactly 1.3f.
             EXPECT_FLOAT_EQ(radius, 1.3f);
         }},
        {"diffuse distance 12 and size 7 are clamped and write nothing", 32979, "CDiffuseDlg",
         [] {
             // Distance 2, size 3 (span 15), If Darker from the row above.
             sessionOp<DIFFUSE_OP>("DiffuseOp")->setSize(15);
             sessionOp<DIFFUSE_OP>("DiffuseOp")->setBlockSize(3);
         },
         [](CEffectDlg& d) {
             auto& diffuse = dynamic_cast<CDiffuseDlg&>(d);
             EXPECT_EQ(text(d, CDiffuseDlg::ID_DISTANCE).toStdString(), "2");
             const QImage opened = d.previewPair().after().image();
             // Put in one change, because typing 12 key by key would first offer 1, an
             // intermediate value that could be taken by itself.
             put(d, CDiffuseDlg::ID_DISTANCE, "12");
             put(d, CDiffuseDlg::ID_SIZE, "7");
             // Field and spin keep the last accepted numbers, 2 and 3; they move neither to the
             // typed values nor to the bounds.
             EXPECT_EQ(diffuse.field(CDiffuseDlg::ID_DISTANCE)->value, 2);
             EXPECT_EQ(diffuse.field(CDiffuseDlg::ID_DISTANCE)->spin->GetPos(), 2);
             EXPECT_EQ(diffuse.field(CDiffuseDlg::ID_SIZE)->value, 3);
             EXPECT_EQ(diffuse.field(CDiffuseDlg::ID_SIZE)->spin->GetPos(), 3);
             EXPECT_EQ(d.previewPair().after().image(), opened) << "not rendered";
         },
         [] {
             std::int32_t mode = 0, span = 0, block = 0;
             sessionOp<DIFFUSE_OP>("DiffuseOp")->viewParameters(nullptr, &mode, &span, &block);
             // The operation is still as it was set before opening, although the edits now hold 12
             // and 7 and OK will be refused.
             EXPECT_EQ(span, 15);
             EXPECT_EQ(block, 3);
         },
         true},
        {"diffuse distance 10 typed again at the bound renders nothing, 3 typed again renders", 32979,
         "CDiffuseDlg", nullptr,
         [](CEffectDlg& d) {
             // From distance 2, size 3: "3 " is the value the field holds, not a bound.
             QImage last = d.previewPair().after().image();
             // The trailing space makes the text differ from the 3 already there, so a change is
             // signalled while the number stays the same.
             put(d, CDiffuseDlg::ID_SIZE, "3 ");
             // A render is recognised by a changed picture, so this relies on Diffuse giving a
             // different result even for the same distance and size.
             EXPECT_NE(d.previewPair().after().image(), last) << "3 again, not a bound: rendered";
             put(d, CDiffuseDlg::ID_DISTANCE, "10");
             EXPECT_NE(d.previewPair().after().image(), last) << "10 rendered";
             // The picture after the render at 10 becomes the reference, so that a further render
             // for the same bound would show.
             last = d.previewPair().after().image();
             put(d, CDiffuseDlg::ID_DISTANCE, "10 ");
             EXPECT_EQ(d.previewPair().after().image(), last) << "10 again at the bound: nothing";
         },
         [] {
             std::int32_t mode = 0, span = 0, block = 0;
             sessionOp<DIFFUSE_OP>("DiffuseOp")->viewParameters(nullptr, &mode, &span, &block);
             EXPECT_EQ(span, 63) << "(2 x 10 + 1) x 3";
             EXPECT_EQ(block, 3);
         }},
        {"unsharp mask sharpness 0 opens as 1", 32985, "CUnsharpMaskDlg",
         [] {
             // The members stand in the order threshold, sharpness, radius, as the next row's
             // checks show; only the 0 is below its range.
             const USM_PARAMS p{25.0f, 0.0f, 1.5f};
             sessionOp<USM_OP>("UsmOp")->setParams(&p);
         },
         [](CEffectDlg& d) { EXPECT_EQ(text(d, CUnsharpMaskDlg::ID_SHARPNESS).toStdString(), "1"); }, nullptr},
        {"unsharp mask 5000 opens as 1024, radius 300 gives 250", 32985, "CUnsharpMaskDlg",
         [] {
             const USM_PARAMS p{25.0f, 5000.0f, 1.5f};
             sessionOp<USM_OP>("UsmOp")->setParams(&p);
         },
         [](CEffectDlg& d) {
             EXPECT_EQ(text(d, CUnsharpMaskDlg::ID_SHARPNESS).toStdString(), "1024");
             type(d, CUnsharpMaskDlg::ID_RADIUS, "300");
         },
         [] {
             USM_PARAMS p;
             sessionOp<USM_OP>("UsmOp")->viewParams(nullptr, &p);
             EXPECT_FLOAT_EQ(p.radius, 250.0f);
             // The sharpness was never typed in this row, so 1024 here shows that the clamp made
             // on opening reaches the operation and not just the text.
             EXPECT_FLOAT_EQ(p.sharpness, 1024.0f);
             EXPECT_FLOAT_EQ(p.threshold, 25.0f);
         },
         true},
    };
    for (const SdCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the command, because the dialog takes its opening values from the
        // operation.
        if (c.before) c.before();
        const Run run = runDialog(c.command, c.act, c.check);
        EXPECT_EQ(run.dialog, c.dialog);
        EXPECT_EQ(run.refused, c.refused);
        // The whole list is compared: a refused row must show the range box exactly once, and a
        // second box or a different one fails as well.
        EXPECT_EQ(run.boxes, c.refused ? std::vector<int>{CEffectDlg::MSG_OUT_OF_RANGE} : std::vector<int>{});
    }
    // Diffuse reopens on If Darker.
    const Run again = runDialog(32979, [](CEffectDlg& d) {
        // If Darker was clicked in the first Diffuse row. Two more Diffuse dialogs have opened
        // since, one of them cancelled, and neither may have reset it.
        auto* darker = d.controlAs<QRadioButton>(CDiffuseDlg::ID_DARKER);
        ASSERT_NE(darker, nullptr);
        EXPECT_TRUE(darker->isChecked());
    });
    EXPECT_EQ(again.dialog, "CDiffuseDlg");
    // Every message the fixture collected during the table becomes a failure with its own text.
    for (const std::string& message : messages_) ADD_FAILURE() << message;
}

// The histogram: none draws nothing; a peak at level 101 draws the odd
// levels, the peak's column 128 pixels high, the others in proportion.
TEST_F(SimpleEffectDlgsTest, TheThresholdHistogramDrawsEveryOtherLevelFromThePeaksParity) {
    // The image is 140 pixels each way, larger than this box, so that anything drawn beyond the
    // box is still seen and counted.
    const QRect box(0, 0, 128, 128);
    auto draw = [&box](const HISTOGRAM_ARRAY* histogram) {
        QImage image(140, 140, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        CThresholdDlg::DrawHistogram(painter, box, histogram);
        // The painter has to let go of the image before it is returned, as a QImage must not be
        // handed on while it is being painted.
        painter.end();
        return image;
    };
    const auto columnHeight = [](const QImage& image, int x) {
        int n = 0;
        // Only exact black counts. An RGB32 pixel reads back fully opaque, as qRgb builds it, so
        // the two values can be compared directly.
        for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) == qRgb(0, 0, 0) ? 1 : 0;
        return n;
    };
    const QImage none = draw(nullptr);
    for (int x = 0; x < none.width(); ++x) ASSERT_EQ(columnHeight(none, x), 0);

    // Grey opaque pixels: 40 at level 101, 10 at level 51, 20 at level 100.
    std::vector<std::uint8_t> pixels;
    // Each pixel is four bytes, one of 255 and three equal ones that make the grey.
    const auto add = [&pixels](int level, int count) {
        for (int i = 0; i < count; ++i)
            pixels.insert(pixels.end(), {255, static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                                         static_cast<std::uint8_t>(level)});
    };
    add(101, 40);
    add(51, 10);
    add(100, 20);
    HISTOGRAM_ARRAY histogram;
    // The count is in pixels, not bytes: 40 + 10 + 20 = 70 pixels from 280 bytes.
    histogram.countPixels(pixels.data(), static_cast<std::int32_t>(pixels.size() / 4), RGBA8);
    long peak_level = 0;
    const long peak = histogram.viewMaxCombinedCount(&peak_level);
    // Asserted first, because the columns below hold only for an odd peak: its parity picks which
    // half of the levels is drawn.
    ASSERT_EQ(peak_level, 101);
    const QImage drawn = draw(&histogram);
    // Level 1 + i at column 2 + i / 2: 101 at column 52, 51 at column 27.
    EXPECT_EQ(columnHeight(drawn, 52), 128);
    long at51 = 0;
    histogram.viewCombinedCount(51, at51);
    // The height is cut to whole pixels after scaling by 128 / peak. The count is read from the
    // histogram, so the test assumes nothing about how channels are combined; counts in the ratio
    // 10 to 40 would give 32.
    EXPECT_EQ(columnHeight(drawn, 27), static_cast<int>(static_cast<double>(at51) * (128.0 / peak)));
    EXPECT_EQ(QColor(drawn.pixel(52, 129)), QColor(Qt::black)) << "from the box's top + 129 upward";
    // A column of 128 pixels ending at row 129 begins at row 2, so row 1 must stay white.
    EXPECT_EQ(QColor(drawn.pixel(52, 1)), QColor(Qt::white));
    // Counts every column with any black in it, so odd levels without pixels must leave no mark
    // either.
    int columns = 0;
    for (int x = 0; x < drawn.width(); ++x) columns += columnHeight(drawn, x) > 0 ? 1 : 0;
    EXPECT_EQ(columns, 2) << "level 100 is even: not drawn";
}

}  // namespace
