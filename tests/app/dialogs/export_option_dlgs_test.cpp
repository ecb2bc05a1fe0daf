// The export option dialogs, the units base and the raw dialogs driven
// offscreen through their control ids: the BMP depth rules, the bit depth,
// Targa and TIFF choices, Apply under a test host, the GIF estimate, the
// JPEG levels, the units' ranges, steps and checks, and the raw dialogs'
// values.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "app/controls/numeric_edits.h"
#include "app/dialogs/format_option_dlgs.h"
#include "app/dialogs/raw_import_dlg.h"
#include "app/dialogs/save_as_image_dlgs.h"
#include "app/dialogs/units_dlg.h"
#include "support/session_test.h"
#include "support/ui/ui_test.h"

namespace {

// The step is queued before DoModal, which blocks: the zero timer fires only once the modal loop
// runs, so the step sees an open dialog. Every step has to end in a command that closes the
// dialog, or DoModal does not return and the test hangs. The result is the id the dialog was
// closed with.
template <class D, class Step>
int runDialog(D& dialog, Step step) {
    // The dialog is the timer's context object, so Qt drops the call if the dialog is gone before
    // it fires. The step is copied into the lambda, but what it captures by reference belongs to
    // the test and is read after DoModal returns.
    QTimer::singleShot(0, &dialog, [&dialog, step] { step(dialog); });
    return dialog.DoModal();
}

QAbstractButton* button(platform::ui::Dialog& d, int id) { return d.controlAs<QAbstractButton>(id); }
// A control that is not found reads as unchecked, and in isEnabled as disabled, so the helpers can
// be called for ids a dialog may lack.
bool isChecked(platform::ui::Dialog& d, int id) { return button(d, id) && button(d, id)->isChecked(); }
bool isEnabled(platform::ui::Dialog& d, int id) { return d.control(id) && d.control(id)->isEnabled(); }
// Edits are tried before labels, so one helper reads both typed values and statics. "?" stands for
// neither; no test expects it, so a wrong id fails a comparison instead of dereferencing null.
std::string text(platform::ui::Dialog& d, int id) {
    if (auto* edit = d.controlAs<QLineEdit>(id)) return edit->text().toStdString();
    if (auto* label = d.controlAs<QLabel>(id)) return label->text().toStdString();
    return "?";
}

// Presses OK on the next message box, keeping its texts.
void answerNextBox(std::string* texts) {
    // This only arms the answer. It has to be called before the action that raises the box,
    // because that action blocks inside the box's own loop. The string must live until then.
    uitest::whenModal([texts](QWidget* box) {
        // The texts of all labels are joined and appended, so tests look for a message with find
        // instead of comparing the whole string.
        for (QLabel* label : box->findChildren<QLabel*>()) *texts += label->text().toStdString() + "\n";
        const auto buttons = box->findChildren<QPushButton*>();
        // A box without buttons is closed after the failure is recorded; otherwise its modal loop
        // would keep the test waiting.
        if (buttons.isEmpty()) {
            ADD_FAILURE() << "a box without buttons";
            box->close();
            return;
        }
        buttons.front()->click();
    });
}

// Stands in for the owner of the playback: the test sets whether it plays, and the counter shows
// how often a dialog reported new options.
class TestHost : public CExportOptionHost {
public:
    bool playing = false;
    int applied = 0;
    bool isAnimPlaying() const override { return playing; }
    void optionsApplied() override { ++applied; }
};

}  // namespace

class ExportOptionDlgsTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        CVLEdit::installStrings();
    }
};

// Each format radio with a starting depth: the depth it ends on and the
// depth buttons left enabled; Cancel gives back what the dialog opened with.
TEST_F(ExportOptionDlgsTest, BmpFormatsApplyTheirDepthRulesAndCancelRestores) {
    using D = CBmpOptionDlg;
    // A depth the format allows is kept, as 4 under ID_OS2_1. Otherwise the dialog moves to an
    // enabled one: under ID_WINDOWS_RLE, with only 4 and 8 enabled, 24 drops to 8 and 1 rises to
    // 4; under ID_OS2_2, which lacks 16 and 32, 32 drops to 24. The code follows the format and
    // not the depth: 84 for both RLE rows.
    const struct {
        int format_radio;
        std::int16_t start_bits, bits, code;
        const char* enabled;  // of 1, 4, 8, 16, 24, 32
    } cases[] = {
        {D::ID_WINDOWS_RLE, 24, 8, 84, "011000"}, {D::ID_WINDOWS_RLE, 1, 4, 84, "011000"},
        {D::ID_OS2_1, 16, 8, 14, "111010"},        {D::ID_OS2_2, 32, 24, 74, "111010"},
        {D::ID_OS2_1, 4, 4, 14, "111010"},         {D::ID_WINDOWS, 16, 16, 6, "111111"},
    };
    // The order must match the digits of the enabled strings and the index chosen from c.bits in
    // the last check: 1, 4, 8, 16, 24, 32.
    const int depth_ids[] = {D::ID_BITS_1, D::ID_BITS_4, D::ID_BITS_8, D::ID_BITS_16, D::ID_BITS_24, D::ID_BITS_32};
    for (const auto& c : cases) {
        // The last two digits of the trace are the starting depth and the rest is the radio's id;
        // this works because every depth is below 100.
        SCOPED_TRACE(c.format_radio * 100 + c.start_bits);
        // Each case runs twice on a fresh dialog with the same clicks, so the only difference
        // between the runs is the closing command.
        for (bool cancel : {false, true}) {
            D dialog;
            dialog.m_nBits = c.start_bits;
            std::string enabled;
            int checked_depth = -1;
            const int answer = runDialog(dialog, [&](D& d) {
                // The dialog opens on the Windows format whatever the starting depth, and without
                // a host Apply is disabled.
                EXPECT_TRUE(isChecked(d, D::ID_WINDOWS));
                EXPECT_FALSE(isEnabled(d, ID_OPTION_APPLY));
                button(d, c.format_radio)->click();
                // The buttons are read after the format click and before the closing command, so
                // the rules are seen at work for the Cancel run too. checked_depth stays -1 if no
                // depth is checked.
                for (int i = 0; i < 6; ++i) {
                    enabled += isEnabled(d, depth_ids[i]) ? '1' : '0';
                    if (isChecked(d, depth_ids[i])) checked_depth = i;
                }
                d.command(cancel ? platform::ui::ID_CANCEL : platform::ui::ID_OK);
            });
            EXPECT_EQ(enabled, c.enabled);
            std::int16_t bits = 0, code = 0;
            dialog.GetOptions(&bits, &code);
            if (cancel) {
                EXPECT_EQ(answer, platform::ui::ID_CANCEL);
                EXPECT_EQ(bits, c.start_bits);
                // 6 is the code of the Windows format the dialog opened on, as in the last row of
                // the table, so Cancel undoes the format as well as the depth.
                EXPECT_EQ(code, 6);
            } else {
                EXPECT_EQ(bits, c.bits);
                EXPECT_EQ(code, c.code);
                ASSERT_GE(checked_depth, 0);
                // Turns the expected depth into its place in depth_ids, so the radio on screen is
                // checked as well as the value handed out.
                EXPECT_EQ(depth_ids[checked_depth], depth_ids[c.bits == 1    ? 0
                                                              : c.bits == 4  ? 1
                                                              : c.bits == 8  ? 2
                                                              : c.bits == 16 ? 3
                                                              : c.bits == 24 ? 4
                                                                             : 5]);
            }
        }
    }
}

// "&Apply" is enabled only under a host whose playback runs; the bit-depth
// dialog tells its host once per new value.
TEST_F(ExportOptionDlgsTest, ApplyNeedsAPlayingHostAndTellsItOfNewValues) {
    for (bool playing : {false, true}) {
        // The host is declared before the dialog that keeps a pointer to it, so it is destroyed
        // after the dialog.
        TestHost host;
        host.playing = playing;
        CBitDepthDlg dialog;
        dialog.SetHost(&host);
        bool apply_enabled = false;
        runDialog(dialog, [&](CBitDepthDlg& d) {
            apply_enabled = isEnabled(d, ID_OPTION_APPLY);
            button(d, CBitDepthDlg::ID_BITS_8)->click();
            // A click on a disabled button does nothing in Qt, so Apply is pressed only in the
            // playing run.
            if (apply_enabled) {
                button(d, ID_OPTION_APPLY)->click();
                button(d, ID_OPTION_APPLY)->click();  // unchanged: no second notice
            }
            d.command(platform::ui::ID_OK);
        });
        EXPECT_EQ(apply_enabled, playing);
        // In the playing run one notice covers the first Apply, the repeated Apply and the OK that
        // follows. In the other run OK still stores 8 in the dialog but the host hears nothing.
        EXPECT_EQ(host.applied, playing ? 1 : 0);
        EXPECT_EQ(dialog.m_nBits, 8);
    }
    // Without a host Apply stays disabled in every dialog.
    CTiffOptionsDlg tiff;
    // Starts as true so that the false expected below can only come from the step having run.
    bool enabled = true;
    runDialog(tiff, [&](CTiffOptionsDlg& d) {
        enabled = isEnabled(d, ID_OPTION_APPLY);
        d.command(platform::ui::ID_CANCEL);
    });
    EXPECT_FALSE(enabled);
}

TEST_F(ExportOptionDlgsTest, BitDepthChoicesAndCancel) {
    const struct {
        int radio;
        std::int16_t bits;
    } cases[] = {{CBitDepthDlg::ID_BITS_1, 1},
                 {CBitDepthDlg::ID_BITS_4, 4},
                 {CBitDepthDlg::ID_BITS_8, 8},
                 {CBitDepthDlg::ID_BITS_24, 24}};
    for (const auto& c : cases) {
        for (bool cancel : {false, true}) {
            CBitDepthDlg dialog;
            // 16 has no radio here, so the dialog shows 24 instead. Showing it does not store it:
            // after Cancel the member is still 16, while OK stores the clicked depth.
            dialog.m_nBits = 16;  // not a choice: "&24" is checked
            bool opened_on_24 = false;
            runDialog(dialog, [&](CBitDepthDlg& d) {
                opened_on_24 = isChecked(d, CBitDepthDlg::ID_BITS_24);
                button(d, c.radio)->click();
                d.command(cancel ? platform::ui::ID_CANCEL : platform::ui::ID_OK);
            });
            EXPECT_TRUE(opened_on_24);
            EXPECT_EQ(dialog.m_nBits, cancel ? 16 : c.bits);
        }
    }
}

TEST_F(ExportOptionDlgsTest, TargaOverlayRadiosFollowTheOverlay) {
    {
        CTargaOptionsDlg dialog;
        // Both start as true, the opposite of what is expected, so a step that never ran would
        // fail the test.
        bool overlay_enabled = true, background_enabled = true;
        runDialog(dialog, [&](CTargaOptionsDlg& d) {
            overlay_enabled = isEnabled(d, CTargaOptionsDlg::ID_OVERLAY_ONLY);
            background_enabled = isEnabled(d, CTargaOptionsDlg::ID_WITH_BACKGROUND);
            button(d, CTargaOptionsDlg::ID_BITS_24)->click();
            d.command(platform::ui::ID_OK);
        });
        EXPECT_FALSE(overlay_enabled);
        EXPECT_FALSE(background_enabled);
        std::int16_t bits = 0;
        std::uint8_t background = 0;
        dialog.GetOptions(&bits, &background);
        EXPECT_EQ(bits, 24);
        // With no overlay present the choice cannot be made, and the dialog reports 1, the value
        // for keeping the background.
        EXPECT_EQ(background, 1);
    }
    CTargaOptionsDlg dialog;
    // Any non-zero value counts as present and is stored as 1, which the 7 shows. It is set before
    // the dialog opens, because the overlay radios are enabled from it.
    dialog.SetOverlayPresent(7);
    EXPECT_EQ(dialog.m_bOverlayPresent, 1);
    bool sixteen_after_overlay = true, sixteen_after_background = false, thirty_two = false;
    runDialog(dialog, [&](CTargaOptionsDlg& d) {
        // The order of clicks matters. With 16 chosen, overlay only disables 16 and moves the
        // choice to 32; going back to the background enables 16 again; the last click returns to
        // overlay only, so OK must give 32 bits and background 0.
        button(d, CTargaOptionsDlg::ID_BITS_16)->click();
        button(d, CTargaOptionsDlg::ID_OVERLAY_ONLY)->click();
        sixteen_after_overlay = isEnabled(d, CTargaOptionsDlg::ID_BITS_16);
        thirty_two = isChecked(d, CTargaOptionsDlg::ID_BITS_32);
        button(d, CTargaOptionsDlg::ID_WITH_BACKGROUND)->click();
        sixteen_after_background = isEnabled(d, CTargaOptionsDlg::ID_BITS_16);
        button(d, CTargaOptionsDlg::ID_OVERLAY_ONLY)->click();
        d.command(platform::ui::ID_OK);
    });
    EXPECT_FALSE(sixteen_after_overlay);
    EXPECT_TRUE(thirty_two);
    EXPECT_TRUE(sixteen_after_background);
    std::int16_t bits = 0;
    std::uint8_t background = 1;
    dialog.GetOptions(&bits, &background);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(background, 0);
}

TEST_F(ExportOptionDlgsTest, TiffByteOrderCompressionAndLenses) {
    {
        CTiffOptionsDlg dialog;
        bool any_lens_radio = true, none_checked = false;
        runDialog(dialog, [&](CTiffOptionsDlg& d) {
            for (int id : {CTiffOptionsDlg::ID_LENS_SELECTED, CTiffOptionsDlg::ID_LENS_ALL, CTiffOptionsDlg::ID_LENS_NONE})
                any_lens_radio = any_lens_radio && isEnabled(d, id);
            none_checked = isChecked(d, CTiffOptionsDlg::ID_LENS_NONE);
            button(d, CTiffOptionsDlg::ID_MACINTOSH)->click();
            d.command(platform::ui::ID_OK);
        });
        EXPECT_FALSE(any_lens_radio);
        EXPECT_TRUE(none_checked);
        // 9 is a value none of the options is expected to take, so each check also proves that
        // GetOptions wrote its argument.
        std::uint8_t pc = 9, lzw = 9;
        std::int16_t lenses = 9;
        dialog.GetOptions(&pc, &lzw, &lenses);
        EXPECT_EQ(pc, 0);
        EXPECT_EQ(lzw, 0);
        EXPECT_EQ(lenses, -1);
    }
    CTiffOptionsDlg dialog;
    // Makes the lens radios usable before the dialog opens; without it they are disabled and the
    // click on ID_LENS_ALL would do nothing. All lenses come out as 0, where none came out as -1
    // above.
    dialog.SetLensesAvailable(1);
    runDialog(dialog, [&](CTiffOptionsDlg& d) {
        button(d, CTiffOptionsDlg::ID_PC)->click();
        button(d, CTiffOptionsDlg::ID_LZW)->click();
        button(d, CTiffOptionsDlg::ID_LENS_ALL)->click();
        d.command(platform::ui::ID_OK);
    });
    std::uint8_t pc = 0, lzw = 0;
    std::int16_t lenses = 9;
    dialog.GetOptions(&pc, &lzw, &lenses);
    EXPECT_EQ(pc, 1);
    EXPECT_EQ(lzw, 1);
    EXPECT_EQ(lenses, 0);
}

// The bits of a colour count and the estimate's text.
TEST_F(ExportOptionDlgsTest, GifEstimateFollowsTheColourBits) {
    // The smallest number of bits that can number the colours, and at least 1: 16 colours fit in 4
    // bits, 17 need 5, and 129 already need 8.
    const struct {
        int colours, bits;
    } bits[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {16, 4}, {17, 5}, {129, 8}, {256, 8}};
    for (const auto& c : bits) EXPECT_EQ(CSaveAsGifDlg::BitsForColours(c.colours), c.bits) << c.colours;
    // 256 colours take 8 bits, so a row of 100 pixels is 100 bytes: (100 x 100 x 0.618 + 13) /
    // 1024 = 6.048, shown as 6.05 padded to eight characters. The quotation marks are part of the
    // text. A last argument of 0 still gives the estimate of one image.
    EXPECT_EQ(CSaveAsGifDlg::SizeText(CSaveAsGifDlg::EstimateKBytes(100, 100, 256, 0)), "Size: about \"    6.05\" KBs");
    // 2 colours: 13 bytes a row of 100 pixels.
    EXPECT_DOUBLE_EQ(CSaveAsGifDlg::EstimateKBytes(100, 100, 2, 0), (100 * 13 * 0.618 + 13) / 1024.0);
    // 4 colours take 2 bits, so a row is 200 bits or 25 bytes. The last argument, 3, multiplies
    // the whole sum, the constant 13 included.
    EXPECT_DOUBLE_EQ(CSaveAsGifDlg::EstimateKBytes(100, 100, 4, 3), 3 * (100 * 25 * 0.618 + 13) / 1024.0);
    // Sizes past 32 bits stay exact.
    EXPECT_GT(CSaveAsGifDlg::EstimateKBytes(65535, 65535, 256, 0), 2.5e6);
}

TEST_F(ExportOptionDlgsTest, JpegLevelsAndFactors) {
    // Level and factor run in opposite directions: level 64 gives factor 64, level 128 gives 10
    // and level 256 gives 2. A given value that is no level still ends on one, such as 5 on 64,
    // 100 on 128 and 300 on 256.
    const struct {
        int given, level, factor;
    } cases[] = {{4, 256, 2}, {3, 256, 2}, {300, 256, 2}, {100, 128, 10}, {64, 64, 64}, {5, 64, 64}, {256, 256, 2}};
    for (const auto& c : cases) {
        CSaveAsJpegDlg dialog(1, nullptr, c.given);
        EXPECT_EQ(dialog.GetQualityFactor(), c.factor) << c.given;
        EXPECT_EQ(dialog.m_nQuality, c.level) << c.given;
    }
    // ID_BEST is not in the list because the dialog already opens on it: the given 4 becomes level
    // 256.
    for (const auto& level : {std::pair{CSaveAsJpegDlg::ID_MEDIUM, 64}, std::pair{CSaveAsJpegDlg::ID_HIGH, 10},
                              std::pair{CSaveAsJpegDlg::ID_LOW, 128}}) {
        const int radio = level.first, factor = level.second;
        CSaveAsJpegDlg dialog(1, nullptr, 4);
        bool best = false, frame_enabled = true;
        runDialog(dialog, [&](CSaveAsJpegDlg& d) {
            best = isChecked(d, CSaveAsJpegDlg::ID_BEST);
            // The two are joined with "or", so the false expected below means that the frame edit
            // and its spin are both disabled.
            frame_enabled = isEnabled(d, CSaveAsJpegDlg::ID_FRAME) || isEnabled(d, CSaveAsJpegDlg::ID_FRAME_SPIN);
            button(d, radio)->click();
            d.command(platform::ui::ID_OK);
        });
        EXPECT_TRUE(best);
        EXPECT_FALSE(frame_enabled);
        EXPECT_EQ(dialog.GetQualityFactor(), factor);
    }
}

// ----- the units base

namespace {

using platform::ui::ControlKind;

// The smallest template that gives the units base the controls it works with, so the base can be
// run without one of its real dialogs. with_mode decides whether the size mode box exists, since
// the base has to work with and without it.
platform::ui::DialogTemplate unitsTemplate(bool with_mode) {
    using D = CUnitsDlg;
    platform::ui::DialogTemplate t{9001, "Units", 240, 120, {}};
    t.controls = {
        {D::ID_WIDTH, ControlKind::Edit, "", {50, 6, 50, 12}, 0},
        {D::ID_WIDTH_SPIN, ControlKind::Frame, "", {100, 6, 9, 12}, 0},
        {D::ID_HEIGHT, ControlKind::Edit, "", {50, 22, 50, 12}, 0},
        {D::ID_HEIGHT_SPIN, ControlKind::Frame, "", {100, 22, 9, 12}, 0},
        {D::ID_UNIT, ControlKind::ComboBox, "", {50, 38, 60, 60}, 0},
        {D::ID_RESOLUTION, ControlKind::Edit, "", {50, 54, 50, 12}, 0},
        {D::ID_RESOLUTION_SPIN, ControlKind::Frame, "", {100, 54, 9, 12}, 0},
        {D::ID_CONSTRAIN, ControlKind::CheckBox, "Constrain &Proportions", {50, 70, 100, 10}, 0},
        {D::ID_ORIGINAL_WIDTH, ControlKind::Text, "", {120, 6, 40, 9}, 0},
        {D::ID_ORIGINAL_HEIGHT, ControlKind::Text, "", {120, 22, 40, 9}, 0},
        {D::ID_RANGE_NOTICE, ControlKind::Text, CUnitsDlg::RANGE_NOTICE, {7, 84, 200, 18}, 0},
        {platform::ui::ID_OK, ControlKind::PushButton, "OK", {180, 6, 50, 14}, platform::ui::Default},
        {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {180, 24, 50, 14}, 0},
    };
    if (with_mode) t.controls.push_back({D::ID_SIZE_MODE, ControlKind::ComboBox, "", {120, 38, 60, 60}, 0});
    return t;
}

// The tests fill this by position: width, height, resolution, unit, mode, constrain. What is left
// out is 72 per inch, pixels, mode 0 and free proportions.
struct UnitsCase {
    float width, height, resolution = 72.0f;
    int unit = 0, mode = 0, constrain = 0;
};

// Sizes are given in pixels whatever the unit, and the dialog converts them when it opens; the
// members must therefore be set before it runs. The originals equal the starting size, which makes
// the start 100 percent or ratio 1.
std::unique_ptr<CUnitsDlg> unitsDialog(const platform::ui::DialogTemplate& t, const UnitsCase& c) {
    auto dialog = std::make_unique<CUnitsDlg>(t);
    dialog->m_fWidth = c.width;
    dialog->m_fHeight = c.height;
    dialog->m_fResolution = c.resolution;
    dialog->m_nOriginalWidth = static_cast<unsigned>(c.width);
    dialog->m_nOriginalHeight = static_cast<unsigned>(c.height);
    dialog->m_nUnit = c.unit;
    dialog->m_nSizeMode = c.mode;
    dialog->m_bConstrain = c.constrain;
    return dialog;
}

// Up is the top half of the control and down the bottom half, so the click lands one pixel inside
// the upper or the lower edge. The helper returns void because ASSERT_NE needs that; a failure
// leaves only the helper, not the test.
void clickSpin(CUnitsDlg& d, int id, bool up) {
    QWidget* spin = d.control(id);
    ASSERT_NE(spin, nullptr);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, up ? 1 : spin->height() - 2));
}

// Selects a combo item as a person does, with the keys.
void chooseItem(QComboBox* combo, int index) {
    ASSERT_NE(combo, nullptr);
    // Home goes to the first item and each Down moves one on, so every item passed on the way is
    // selected for a moment and its change handled. Choosing unit 4 from pixels runs through units
    // 1, 2 and 3 first.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

}  // namespace

TEST_F(ExportOptionDlgsTest, UnitsRangesStepsAndConversions) {
    const platform::ui::DialogTemplate plain = unitsTemplate(false);
    // Inches at 72: the range, one click of 1/72 inch with three decimals.
    {
        // 72 pixels at 72 per inch are 1.000 inch and 144 are 2.000. One click adds a pixel: 73 /
        // 72 = 1.0139, shown as 1.014.
        auto dialog = unitsDialog(plain, {72.0f, 144.0f, 72.0f, 1});
        std::string width, stepped, original;
        runDialog(*dialog, [&](CUnitsDlg& d) {
            width = text(d, CUnitsDlg::ID_WIDTH);
            original = text(d, CUnitsDlg::ID_ORIGINAL_HEIGHT);
            clickSpin(d, CUnitsDlg::ID_WIDTH_SPIN, true);
            stepped = text(d, CUnitsDlg::ID_WIDTH);
            d.command(platform::ui::ID_CANCEL);
        });
        EXPECT_EQ(width, "1.000");
        EXPECT_EQ(original, "2.000");
        EXPECT_EQ(stepped, "1.014");
        char low[32], high[32];
        // The limits are 1 and 30001 pixels turned into inches: 1 / 72 = 0.014 and 30001 / 72 =
        // 416.681. Printing three decimals keeps float rounding out of the comparison.
        std::snprintf(low, sizeof low, "%.3f", dialog->m_fMin[1]);
        std::snprintf(high, sizeof high, "%.3f", dialog->m_fMax[1]);
        EXPECT_STREQ(low, "0.014");
        EXPECT_STREQ(high, "416.681");
    }
    // Pixels to points converts nothing, the original statics stay.
    {
        auto dialog = unitsDialog(plain, {640.0f, 480.0f});
        std::string before, after, width;
        runDialog(*dialog, [&](CUnitsDlg& d) {
            before = text(d, CUnitsDlg::ID_ORIGINAL_WIDTH);
            // The keys pass through three other units before points, so 640 has to survive each
            // change. At 72 per inch a point equals a pixel, and the number ends as it began.
            chooseItem(d.controlAs<QComboBox>(CUnitsDlg::ID_UNIT), 4);
            after = text(d, CUnitsDlg::ID_ORIGINAL_WIDTH);
            width = text(d, CUnitsDlg::ID_WIDTH);
            d.command(platform::ui::ID_OK);
        });
        EXPECT_EQ(dialog->m_nUnit, 4);
        EXPECT_EQ(before, "640");
        EXPECT_EQ(after, "640");
        EXPECT_EQ(width, "640");
    }
    // Percent and ratio steps on 1,000 pixels (the ratio's floor 0.01).
    const platform::ui::DialogTemplate moded = unitsTemplate(true);
    // One pixel of 1,000 is 0.1 percent, so the percent step goes to 100.1. As a ratio it would be
    // 0.001, below the floor, so the ratio goes to 1.01 instead.
    for (const auto& step : {std::tuple{1, "100.0", "100.1"}, std::tuple{2, "1.00", "1.01"}}) {
        const int mode = std::get<0>(step);
        const std::string start = std::get<1>(step), next = std::get<2>(step);
        auto dialog = unitsDialog(moded, {1000.0f, 500.0f, 72.0f, 0, mode});
        std::string shown, stepped;
        runDialog(*dialog, [&](CUnitsDlg& d) {
            shown = text(d, CUnitsDlg::ID_WIDTH);
            clickSpin(d, CUnitsDlg::ID_WIDTH_SPIN, true);
            stepped = text(d, CUnitsDlg::ID_WIDTH);
            d.command(platform::ui::ID_OK);
        });
        EXPECT_EQ(shown, start);
        EXPECT_EQ(stepped, next);
        float w = 0.0f, h = 0.0f;
        dialog->GetSizeInPixels(dialog->m_nSizeMode, dialog->m_nUnit, &w, &h);
        // Back in pixels the percent step is one pixel, 1001, and the ratio step ten, 1010. The
        // height stays at 500 because the proportions are not constrained.
        EXPECT_NEAR(w, mode == 1 ? 1001.0f : 1010.0f, 0.01f);
        EXPECT_NEAR(h, 500.0f, 0.01f);
    }
    // A mode change shows the same size in the new mode.
    {
        auto dialog = unitsDialog(moded, {1000.0f, 500.0f});
        std::string percent;
        runDialog(*dialog, [&](CUnitsDlg& d) {
            chooseItem(d.controlAs<QComboBox>(CUnitsDlg::ID_SIZE_MODE), 1);
            percent = text(d, CUnitsDlg::ID_HEIGHT);
            d.command(platform::ui::ID_OK);
        });
        EXPECT_EQ(percent, "100.0");
        EXPECT_EQ(dialog->m_nSizeMode, 1);
    }
}

TEST_F(ExportOptionDlgsTest, UnitsProportionsNoticeAndChecks) {
    const platform::ui::DialogTemplate plain = unitsTemplate(false);
    // 100 x 30000 constrained: a step up stops with the notice, nothing moves.
    {
        // The height is 300 times the width, so a width of 101 would need 30300, above the maximum
        // of 30001. The step is refused as a whole, not cut short, which would break the
        // proportion.
        auto dialog = unitsDialog(plain, {100.0f, 30000.0f, 72.0f, 0, 0, 1});
        bool notice_before = true, notice_after = false;
        std::string width, height;
        runDialog(*dialog, [&](CUnitsDlg& d) {
            notice_before = d.control(CUnitsDlg::ID_RANGE_NOTICE)->isVisible();
            clickSpin(d, CUnitsDlg::ID_WIDTH_SPIN, true);
            notice_after = d.control(CUnitsDlg::ID_RANGE_NOTICE)->isVisible();
            width = text(d, CUnitsDlg::ID_WIDTH);
            height = text(d, CUnitsDlg::ID_HEIGHT);
            d.command(platform::ui::ID_CANCEL);
        });
        EXPECT_FALSE(notice_before);
        EXPECT_TRUE(notice_after);
        EXPECT_EQ(width, "100");
        EXPECT_EQ(height, "30000");
    }
    // A constrained width typed as 0: the range message, the minimum put in,
    // the height following.
    {
        auto dialog = unitsDialog(plain, {100.0f, 200.0f, 72.0f, 0, 0, 1});
        std::string box, width, height;
        runDialog(*dialog, [&](CUnitsDlg& d) {
            auto* edit = d.controlAs<QLineEdit>(CUnitsDlg::ID_WIDTH);
            edit->setFocus();
            edit->selectAll();
            // The answer is armed before the key because a constrained edit is checked while it is
            // typed in: the box comes up inside keyClick, not at OK.
            answerNextBox(&box);
            QTest::keyClick(edit, Qt::Key_0);
            width = text(d, CUnitsDlg::ID_WIDTH);
            height = text(d, CUnitsDlg::ID_HEIGHT);
            d.command(platform::ui::ID_CANCEL);
        });
        EXPECT_NE(box.find("Value out of range."), std::string::npos) << box;
        EXPECT_EQ(width, "1");
        // The height is twice the width, and it follows the corrected width of 1, not the 0 that
        // was typed.
        EXPECT_EQ(height, "2");
    }
    // OK with a height above the maximum: the message, the maximum put in,
    // the dialog still open.
    {
        auto dialog = unitsDialog(plain, {200.0f, 100.0f});
        std::string box, height;
        bool still_open = false;
        const int answer = runDialog(*dialog, [&](CUnitsDlg& d) {
            auto* edit = d.controlAs<QLineEdit>(CUnitsDlg::ID_HEIGHT);
            edit->setFocus();
            edit->selectAll();
            // Without constrained proportions typing raises no message, even though 40000 is out
            // of range; the check waits for OK. That is why the answer is armed only after the
            // typing.
            QTest::keyClicks(edit, "40000");
            answerNextBox(&box);
            d.command(platform::ui::ID_OK);
            still_open = d.isVisible();
            height = text(d, CUnitsDlg::ID_HEIGHT);
            // The first OK was used up by the correction. The second finds 30001 in range and
            // closes the dialog, so without it DoModal would not return.
            d.command(platform::ui::ID_OK);
        });
        EXPECT_NE(box.find("Value out of range."), std::string::npos) << box;
        EXPECT_TRUE(still_open);
        EXPECT_EQ(height, "30001");
        EXPECT_EQ(answer, platform::ui::ID_OK);
        EXPECT_EQ(dialog->m_fHeight, 30001.0f);
    }
}

// ----- the raw dialogs

TEST_F(ExportOptionDlgsTest, RawImportOpensOnItsDefaultsAndHandsPixelsOver) {
    // The unit is kept by the class and not by a dialog, so it reaches every dialog opened later;
    // it is put back to 0 after the run. The sizes below still open as 256, in pixels.
    CUnitsDlg::SetProgramUnit(3);  // the program's unit does not matter
    CRawImportDlg dialog;
    std::string width, height, resolution, box;
    int channels = -1;
    bool interleaved = false;
    const int answer = runDialog(dialog, [&](CRawImportDlg& d) {
        width = text(d, CUnitsDlg::ID_WIDTH);
        height = text(d, CUnitsDlg::ID_HEIGHT);
        resolution = text(d, CUnitsDlg::ID_RESOLUTION);
        channels = d.controlAs<QComboBox>(CRawImportDlg::ID_CHANNELS)->currentIndex();
        interleaved = isChecked(d, CRawImportDlg::ID_INTERLEAVED);
        EXPECT_EQ(text(d, CRawImportDlg::ID_HEADER_SIZE), "0");
        // 2 inches wide at 72, a header of 2000.
        chooseItem(d.controlAs<QComboBox>(CUnitsDlg::ID_UNIT), 1);
        // The unit change has already turned 256 pixels into inches, so the whole text is selected
        // and replaced by 2.
        auto* w = d.controlAs<QLineEdit>(CUnitsDlg::ID_WIDTH);
        w->setFocus();
        w->selectAll();
        QTest::keyClicks(w, "2");
        auto* header = d.controlAs<QLineEdit>(CRawImportDlg::ID_HEADER_SIZE);
        header->setFocus();
        header->selectAll();
        QTest::keyClicks(header, "2000");
        // The box opens checked, so this click clears it and the choice must report 0.
        button(d, CRawImportDlg::ID_INTERLEAVED)->click();
        answerNextBox(&box);
        d.command(platform::ui::ID_OK);  // refused: 1024 put in
        // Read between the two OKs, while the dialog is still open; the next one accepts the
        // corrected value.
        EXPECT_EQ(text(d, CRawImportDlg::ID_HEADER_SIZE), "1024");
        d.command(platform::ui::ID_OK);
    });
    CUnitsDlg::SetProgramUnit(0);
    EXPECT_EQ(width, "256");
    EXPECT_EQ(height, "256");
    EXPECT_EQ(resolution, "72.00");
    EXPECT_EQ(channels, 2);
    EXPECT_TRUE(interleaved);
    EXPECT_NE(box.find("Value out of range."), std::string::npos) << box;
    ASSERT_EQ(answer, platform::ui::ID_OK);
    const RAW_IMPORT_CHOICE choice = dialog.viewChoice();
    // The box's index counts from 0: index 2 is handed over as 3 channels.
    EXPECT_EQ(choice.channels, 3);
    EXPECT_EQ(choice.header_size, 1024);
    // 2 inches at 72 per inch are 144 pixels. The height was not typed again and comes back from
    // inches as the 256 it started with.
    EXPECT_EQ(choice.width, 144);
    EXPECT_EQ(choice.height, 256);
    EXPECT_EQ(choice.interleaved, 0);
}

TEST_F(ExportOptionDlgsTest, SaveAsRawShowsTheSizeInEachUnit) {
    CSaveAsRawDlg dialog(720, 360, 72.0f);
    // 720 x 360 pixels at 72 per inch are 10 x 5 inches: 254.0 x 127.0 at 25.4 to the inch, 25.40
    // x 12.70 at 2.54, and 60.00 x 30.00 at 6. The units are visited out of order and return to
    // pixels midway, so an error carried from one conversion to the next would show.
    const struct {
        int unit;
        const char *width, *height;
    } cases[] = {{1, "10.000", "5.000"}, {3, "254.0", "127.0"}, {2, "25.40", "12.70"}, {0, "720", "360"},
                 {4, "720", "360"},      {5, "60.00", "30.00"}};
    std::vector<std::pair<std::string, std::string>> shown;
    std::string resolution, box;
    runDialog(dialog, [&](CSaveAsRawDlg& d) {
        resolution = text(d, CSaveAsRawDlg::ID_RESOLUTION);
        for (const auto& c : cases) {
            chooseItem(d.controlAs<QComboBox>(CSaveAsRawDlg::ID_UNIT), c.unit);
            shown.emplace_back(text(d, CSaveAsRawDlg::ID_WIDTH), text(d, CSaveAsRawDlg::ID_HEIGHT));
        }
        auto* header = d.controlAs<QLineEdit>(CSaveAsRawDlg::ID_HEADER_SIZE);
        header->setFocus();
        header->selectAll();
        QTest::keyClicks(header, "2000");
        answerNextBox(&box);
        // The first OK is refused because of the header of 2000 and puts in 1024; the second
        // closes the dialog.
        d.command(platform::ui::ID_OK);
        d.command(platform::ui::ID_OK);
    });
    EXPECT_EQ(resolution, "72.00");
    // Stops the test if the step did not reach every unit, since the loop below indexes both lists
    // together.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, cases[i].width) << cases[i].unit;
        EXPECT_EQ(shown[i].second, cases[i].height) << cases[i].unit;
    }
    std::int16_t header = 0;
    // The starting values differ from the expected 1 and 0, so the checks prove that GetOptions
    // wrote both.
    std::int32_t a = 0, b = 9;
    dialog.GetOptions(&header, &a, &b);
    EXPECT_EQ(header, 1024);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}
