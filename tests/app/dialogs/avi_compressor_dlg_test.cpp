// The Save As AVI dialog: the installed encoders listed with the given one
// selected, the quality slider and its default box, OK's answer and
// Cancel's, and the session's chooser that runs it.
#include "app/dialogs/avi_compressor_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include "platform/media/avi_file.h"

namespace {

using platform::media::fourcc;

TEST(AviCompressorDlgTest, ListsTheInstalledEncodersWithTheGivenOneSelected) {
    CAviCompressorDlg dialog("Save As AVI", fourcc('H', 'F', 'Y', 'U'), -1);
    QStringList names;
    QString selected, title;
    // Both flags start at the opposite of what is expected, so the checks fail if the timer's
    // lambda never ran.
    bool slider_enabled = true, standard = false;
    // DoModal blocks, so the lambda is queued first and runs in the dialog's own event loop. It
    // copies the state of the controls into locals for the checks after the return, and its Cancel
    // is what ends the loop.
    QTimer::singleShot(0, &dialog, [&] {
        auto* list = dialog.controlAs<QComboBox>(CAviCompressorDlg::ID_COMPRESSOR);
        for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
        selected = list->currentText();
        title = dialog.windowTitle();
        slider_enabled = dialog.controlAs<QSlider>(CAviCompressorDlg::ID_QUALITY)->isEnabled();
        standard = dialog.controlAs<QCheckBox>(CAviCompressorDlg::ID_DEFAULT_QUALITY)->isChecked();
        dialog.command(platform::ui::ID_CANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), platform::ui::ID_CANCEL);
    EXPECT_EQ(title, "Save As AVI");
    EXPECT_EQ(selected, "HuffYUV (lossless)");
    // The quality -1 stands for the default: the box is checked and the slider disabled.
    EXPECT_TRUE(standard);
    EXPECT_FALSE(slider_enabled);
    int installed = 0;
    for (const platform::media::AviEncoder& row : platform::media::aviEncoderTable()) {
        if (!platform::media::isAviEncoderAvailable(row.handler)) continue;
        EXPECT_TRUE(names.contains(QString::fromUtf8(row.description))) << row.description;
        ++installed;
    }
    // Each available encoder was found by name above; the equal count then shows that the list
    // holds no other rows.
    EXPECT_EQ(names.size(), installed);
    EXPECT_TRUE(names.contains("Microsoft Video 1"));
    EXPECT_TRUE(names.contains("Full Frames (Uncompressed)"));
    // Cancel keeps what was given.
    EXPECT_EQ(dialog.viewHandler(), fourcc('H', 'F', 'Y', 'U'));
    EXPECT_EQ(dialog.viewQuality(), -1);
}

TEST(AviCompressorDlgTest, OkAnswersTheChoiceAndTheQuality) {
    struct Case {
        std::int32_t given_quality;
        bool default_box;
        int slider;
        std::int32_t answer;
    };
    // A checked box answers -1 whatever the slider says; otherwise the answer is the slider times
    // 100, so 40 gives 4000. The second case starts from 7500 to show that the slider's new value
    // replaces the given one.
    const Case cases[] = {{-1, true, 0, -1}, {7500, false, 40, 4000}, {-1, false, 100, 10000}, {2500, false, 25, 2500}};
    for (const Case& c : cases) {
        CAviCompressorDlg dialog(nullptr, fourcc('Q', 'Q', 'Q', 'Q'), c.given_quality);
        QString shown_value;
        QTimer::singleShot(0, &dialog, [&] {
            auto* list = dialog.controlAs<QComboBox>(CAviCompressorDlg::ID_COMPRESSOR);
            // The given handler matches no row, so the MJPG answer must come from this selection.
            list->setCurrentIndex(list->findText("Motion JPEG"));
            dialog.controlAs<QCheckBox>(CAviCompressorDlg::ID_DEFAULT_QUALITY)->setChecked(c.default_box);
            dialog.controlAs<QSlider>(CAviCompressorDlg::ID_QUALITY)->setValue(c.slider);
            shown_value = dialog.controlAs<QLabel>(CAviCompressorDlg::ID_QUALITY_TEXT)->text();
            dialog.command(platform::ui::ID_OK);
        });
        EXPECT_EQ(dialog.DoModal(), platform::ui::ID_OK);
        EXPECT_EQ(dialog.viewHandler(), fourcc('M', 'J', 'P', 'G'));
        EXPECT_EQ(dialog.viewQuality(), c.answer) << c.slider;
        // The label shows the slider's own 0 to 100 scale, not the scaled answer, and does so with
        // the default box checked too.
        EXPECT_EQ(shown_value, QString::number(c.slider));
    }
}

TEST(AviCompressorDlgTest, TheChooserRunsTheDialog) {
    CAviCompressorChooser chooser;
    std::uint32_t handler = fourcc('Q', 'Q', 'Q', 'Q');
    std::int32_t quality = 5000;
    // The chooser makes its dialog inside the call, so there is no pointer to capture beforehand.
    // The lambda looks through the top-level widgets for a visible dialog of the right class.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<CAviCompressorDlg*>(w); d && d->isVisible()) d->command(platform::ui::ID_CANCEL);
        }
    });
    // Cancel returns false and must leave both variables as they were, even though the handler
    // names no installed encoder.
    EXPECT_FALSE(chooser.chooseCompressor("Save As AVI", &handler, &quality));
    EXPECT_EQ(handler, fourcc('Q', 'Q', 'Q', 'Q'));
    EXPECT_EQ(quality, 5000);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<CAviCompressorDlg*>(w); d && d->isVisible()) d->command(platform::ui::ID_OK);
        }
    });
    EXPECT_TRUE(chooser.chooseCompressor("Save As AVI", &handler, &quality));
    EXPECT_EQ(handler, fourcc('m', 's', 'v', 'c'));  // the first row: the given one is not installed
    // The quality survives the trip through the slider because 5000 is a whole multiple of 100: 50
    // on the slider, 5000 again in the answer.
    EXPECT_EQ(quality, 5000);
}

}  // namespace
