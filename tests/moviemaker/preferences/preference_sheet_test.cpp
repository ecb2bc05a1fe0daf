// The movie maker's preferences: the values read from and written to the
// profile, the extension lists, and the Preference sheet driven offscreen
// as the user meets it (its pages, the OK rules, its layout and grabs).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "moviemaker/document/zephyra_doc.h"
#include "moviemaker/preferences/preference_sheet.h"
#include "moviemaker/preferences/zephyra_preferences.h"
#include "platform/ui/message_box.h"
#include "support/file_test.h"
#include "support/profile_fake.h"
#include "support/ui/ui_test.h"

namespace {

using namespace moviemaker;

std::string value(const FakeProfile& p, const std::string& section, const std::string& key) {
    const auto it = p.values.find({section, key});
    return it == p.values.end() ? "<none>" : it->second;
}

TEST(PreferenceValuesTest, DefaultsOfAFreshProfile) {
    FakeProfile profile;
    ZephyraPreferences v;
    v.bitrate = 1;  // every value is read, none kept
    // The empty list means no machine-wide files, so whatever the profile lacks falls back to the
    // built-in defaults checked below.
    ReadPreference(&profile, v, {});
    // The start folder follows the environment of the test run, with the root folder when HOME is
    // not set.
    const char* home = std::getenv("HOME");
    EXPECT_EQ(v.startFolderPath, home != nullptr ? home : "/");
    EXPECT_EQ(v.bitrate, 256000);
    EXPECT_EQ(v.format, 0);
    EXPECT_EQ(v.framerate, 10);
    EXPECT_EQ(v.emailBitrate, 256000);
    EXPECT_DOUBLE_EQ(v.stillRenderTime, 15.0);
    EXPECT_EQ(v.soundBandWidth, 22050);
    EXPECT_EQ(v.soundIsStereo, 0);
    EXPECT_FLOAT_EQ(v.soundMinVolume, 0.3f);
    EXPECT_FLOAT_EQ(v.soundMaxVolume, 1.0f);
    EXPECT_FLOAT_EQ(v.musicMinVolume, 0.3f);
    EXPECT_FLOAT_EQ(v.musicMaxVolume, 1.0f);
    EXPECT_EQ(v.showUsher, 1);
    EXPECT_EQ(v.muteOriginal, 0);
    // With no stored group and no machine-wide file, the four groups share one default.
    for (const std::string* group : {&v.groupOpen, &v.groupScene, &v.groupTrans, &v.groupEnd}) {
        EXPECT_EQ(*group, "Special");
    }
    EXPECT_EQ(v.aviComp, 0);
    EXPECT_EQ(v.aviQuality, 75);
    EXPECT_EQ(v.webHost, "");
    EXPECT_EQ(v.webPageUri, "servlet/ZPUpLoad");
    EXPECT_EQ(v.webPort, 80);
    EXPECT_EQ(v.movieFormats, (std::vector<std::string>{"asf", "avi", "mpe", "mpeg", "mpg", "mov", "qt", "wmv"}));
    EXPECT_EQ(v.stillFormats, (std::vector<std::string>{"bmp", "gif", "jpe", "jpeg", "jpg"}));
    EXPECT_EQ(v.soundFormats, (std::vector<std::string>{"aiff", "and", "au", "avi", "mp3", "wav"}));
    EXPECT_EQ(v.outputFormats, (std::vector<std::string>{"asf", "avi"}));
    // Only the missing lists were written.
    EXPECT_EQ(profile.writes, (std::vector<std::string>{"VerInfo/MovieFormats=asf,avi,mpe,mpeg,mpg,mov,qt,wmv",
                                                         "VerInfo/StillFormats=bmp,gif,jpe,jpeg,jpg",
                                                         "VerInfo/SoundFormats=aiff,and,au,avi,mp3,wav",
                                                         "VerInfo/OutputFormats=asf,avi"}));
    // No profile: nothing read.
    ZephyraPreferences untouched;
    untouched.bitrate = 1;
    // A null profile leaves the struct as it was, not even reset to defaults, so the 1 set above
    // survives.
    ReadPreference(nullptr, untouched, {});
    EXPECT_EQ(untouched.bitrate, 1);
}

TEST(PreferenceValuesTest, MachineWideDefaultsAndStoredValues) {
    TempFolder folder;
    const std::string machine = folder.path() + "ZEPHYRA!.conf";
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before ReadPreference opens it. GroupOpen and GroupTrans are left out on purpose
    // for the checks below.
    std::ofstream(machine) << "[ZephyraPref]\nStartFolderPath=/srv/pictures\nGroupScene=Travel\nGroupEnd=Party\n";
    FakeProfile profile;
    // Both the exponent form that WritePreference produces and a plain decimal such as 0.8 have to
    // be understood.
    profile.values[{"ZephyraPref", "StillRenderTime"}] = "2.500000e+00";
    profile.values[{"ZephyraPref", "SoundMaxVolume"}] = "0.8";
    profile.values[{"ZephyraPref", "Bitrate"}] = "300000";
    profile.values[{"VerInfo", "MovieFormats"}] = "a,,b";
    profile.values[{"VerInfo", "StillFormats"}] = ",a";
    ZephyraPreferences v;
    // The first path does not exist and is passed over; the values then come from the second.
    ReadPreference(&profile, v, {folder.path() + "missing.conf", machine});
    EXPECT_EQ(v.startFolderPath, "/srv/pictures");
    EXPECT_EQ(v.groupOpen, "Special");  // nothing machine-wide before it
    // The groups are looked up in the order open, scene, trans, end, and each one missing takes
    // the last value found so far. Open comes before any hit and stays "Special", scene finds
    // Travel, trans inherits Travel and end finds Party.
    EXPECT_EQ(v.groupScene, "Travel");
    EXPECT_EQ(v.groupTrans, "Travel");  // the last one found before it
    EXPECT_EQ(v.groupEnd, "Party");
    EXPECT_DOUBLE_EQ(v.stillRenderTime, 2.5);
    EXPECT_FLOAT_EQ(v.soundMaxVolume, 0.8f);
    // Reading keeps a bitrate that is none of the sheet's choices; it is replaced only when the
    // sheet is accepted.
    EXPECT_EQ(v.bitrate, 300000);
    EXPECT_EQ(v.movieFormats, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(v.stillFormats, (std::vector<std::string>{",a"}));
    // A list that is already stored is left as it is, empty item included.
    EXPECT_EQ(value(profile, "VerInfo", "MovieFormats"), "a,,b");

    struct Split {
        const char* text;
        std::vector<std::string> items;
    };
    // An empty item between two commas is kept, and one trailing comma adds nothing, so "a,b,"
    // gives a and b. A comma in first place stops the splitting and the whole text becomes one
    // item, as with ",a" and ",". An empty text gives no items.
    const Split splits[] = {{"a,,b", {"a", "", "b"}}, {",a", {",a"}}, {"a,", {"a"}}, {"avi", {"avi"}},
                            {"a,b,", {"a", "b"}},   {",", {","}},    {"", {}}};
    for (const Split& s : splits) EXPECT_EQ(splitExtensions(s.text), s.items) << s.text;
}

TEST(PreferenceValuesTest, WrittenBackWithTheirKinds) {
    FakeProfile profile;
    ZephyraPreferences v;
    v.stillRenderTime = 15.0;
    v.soundMinVolume = 0.25f;
    v.soundIsStereo = 1;
    v.groupOpen = "Travel";
    WritePreference(profile, v);
    // Floating-point values are stored in exponent form with six decimals, 15.0 as 1.500000e+01,
    // while whole numbers and texts are stored plainly.
    EXPECT_EQ(value(profile, "ZephyraPref", "StillRenderTime"), "1.500000e+01");
    EXPECT_EQ(value(profile, "ZephyraPref", "SoundMinVolume"), "2.500000e-01");
    EXPECT_EQ(value(profile, "ZephyraPref", "MusicMaxVolume"), "1.000000e+00");
    EXPECT_EQ(value(profile, "ZephyraPref", "SoundIsStereo"), "1");
    EXPECT_EQ(value(profile, "ZephyraPref", "Bitrate"), "256000");
    EXPECT_EQ(value(profile, "ZephyraPref", "GroupOpen"), "Travel");
    EXPECT_EQ(value(profile, "ZephyraPref", "WebPageURI"), "servlet/ZPUpLoad");
    // All 23 writes go to the one section, so the extension lists, which live under VerInfo, are
    // not written back. A preference added to WritePreference changes this count.
    EXPECT_EQ(profile.writes.size(), 23u);
    for (const std::string& w : profile.writes) EXPECT_EQ(w.rfind("ZephyraPref/", 0), 0u) << w;
    // Read back: the same values.
    ZephyraPreferences back;
    // 15.0 and 0.25 have exact binary forms and fit in six decimals, so the trip through text
    // loses nothing.
    ReadPreference(&profile, back, {});
    EXPECT_DOUBLE_EQ(back.stillRenderTime, 15.0);
    EXPECT_FLOAT_EQ(back.soundMinVolume, 0.25f);
    EXPECT_EQ(back.soundIsStereo, 1);
}

// --- the sheet ---

struct Boxes {
    // The texts of the message boxes raised while this object lives, in order.
    std::vector<std::string> shown;
    // Every box is answered OK at once, because a real one would wait for a user and stall the
    // test. The hook holds this object's address, so the destructor has to take it out again.
    Boxes() {
        platform::ui::setMessageBoxHook([this](const platform::ui::MessageBoxCall& call) {
            shown.push_back(call.text.toStdString());
            return platform::ui::MESSAGE_ANSWER_OK;
        });
    }
    ~Boxes() { platform::ui::setMessageBoxHook(nullptr); }
};

// A click on a check or radio box's indicator, where its hit area is.
void clickBox(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

template <class T>
T* in(QWidget* root, int id) {
    // Null both when the control is absent and when it is of another type, since a dynamic_cast of
    // null is null. The tests use the result at once, so a wrong id or type ends in a crash rather
    // than a failed check.
    return dynamic_cast<T*>(platform::ui::findControl(root, id));
}

class PreferenceSheetTest : public ::testing::Test {
protected:
    // Runs the Preference command with act on the sheet, then OK (or Cancel).
    int run(const std::function<void(CPreferenceSheet&)>& act, int button = platform::ui::ID_OK) {
        // Set up before OnFilePreference, which does not return until the modal sheet is closed.
        uitest::whenModal([&, button](QWidget* modal) {
            auto* sheet = dynamic_cast<CPreferenceSheet*>(modal);
            if (sheet == nullptr) {
                ADD_FAILURE() << "no sheet";
                return;
            }
            act(*sheet);
            QTest::mouseClick(sheet->button(button), Qt::LeftButton);
            // An accepted click has hidden the sheet by now. If OK was refused, the sheet is still
            // visible and has to be rejected here, or OnFilePreference would never return; the
            // refused values are then dropped as with Cancel.
            if (sheet->isVisible()) sheet->reject();  // refused: closed for the test's sake
        });
        return OnFilePreference(values, targets);
    }
    FakeProfile profile;
    ZephyraPreferences values;
    PreferenceTargets targets;
    // How many times the sheet asked for the volumes to be refreshed.
    int refreshed = 0;
    Boxes boxes;
    void SetUp() override {
        // Starts each test from the built-in defaults. Reading them writes the missing extension
        // lists, so the record of writes is emptied to leave only what the sheet itself writes.
        ReadPreference(&profile, values, {});
        profile.writes.clear();
        targets.profile = &profile;
        targets.refreshVolumes = [this]() { ++refreshed; };
    }
};

TEST_F(PreferenceSheetTest, BitrateOutsideTheChoicesBecomesHigh) {
    values.bitrate = 300000;
    bool high = false;
    // The state of the button is copied out inside the handler, because the sheet is gone once run
    // returns.
    ASSERT_EQ(run([&](CPreferenceSheet& s) { high = in<QRadioButton>(&s.asf, 4052)->isChecked(); }), QDialog::Accepted);
    EXPECT_TRUE(high);
    // OK alone was enough: nothing was clicked on the page, yet the 300000 gave way to the 256000
    // of the button preselected for it.
    EXPECT_EQ(values.bitrate, 256000);
    WritePreference(profile, values);
    EXPECT_EQ(value(profile, "ZephyraPref", "Bitrate"), "256000");
    // Low keeps 64000 under its 56 kbps label.
    run([&](CPreferenceSheet& s) {
        // The page is brought to the front first, so that the mouse click lands on a visible
        // control.
        s.tabs()->setCurrentWidget(&s.asf);
        clickBox(in<QRadioButton>(&s.asf, 4054));
    });
    EXPECT_EQ(values.bitrate, 64000);
}

TEST_F(PreferenceSheetTest, ShowTurnsBothTipsOnAgain) {
    values.showUsher = 0;
    profile.values[{"ZephyraPref", "Usher57668"}] = "1";
    profile.values[{"ZephyraPref", "Usher57669"}] = "1";
    // Cancel changes nothing.
    run([&](CPreferenceSheet& s) { in<QCheckBox>(&s.general, 4094)->setChecked(true); }, platform::ui::ID_CANCEL);
    EXPECT_EQ(values.showUsher, 0);
    EXPECT_TRUE(profile.writes.empty());
    run([&](CPreferenceSheet& s) {
        EXPECT_FALSE(in<QCheckBox>(&s.general, 4094)->isChecked());
        clickBox(in<QCheckBox>(&s.general, 4094));
        clickBox(in<QCheckBox>(&s.general, 4095));
    });
    EXPECT_EQ(values.showUsher, 1);
    EXPECT_EQ(values.muteOriginal, 1);
    // These are the only writes: the sheet puts the other preferences into values, and storing
    // them is left to WritePreference. The two keys go back to 0, which is what makes a tip show
    // again.
    EXPECT_EQ(profile.writes, (std::vector<std::string>{"ZephyraPref/Usher57668=0", "ZephyraPref/Usher57669=0"}));
    // Off: the tips' keys are left.
    profile.writes.clear();
    // Turning the tips off changes the one switch; the keys keep each tip's own state.
    run([&](CPreferenceSheet& s) { in<QCheckBox>(&s.general, 4094)->setChecked(false); });
    EXPECT_EQ(values.showUsher, 0);
    EXPECT_TRUE(profile.writes.empty());
}

TEST_F(PreferenceSheetTest, StillDurationMovedByMoreThanAThousandth) {
    CZephyraDoc doc;
    // Two stills of 15 s, followed below by a movie of 3 s that must not be touched when the still
    // duration changes.
    for (int i = 0; i < 2; ++i) {
        auto still = std::make_unique<CMovieRecord>();
        still->kind = CMovieRecord::STILL;
        still->length = still->baseLength = 15.0;
        doc.project().clips.push_back(std::move(still));
    }
    auto movie = std::make_unique<CMovieRecord>();
    movie->length = movie->baseLength = 3.0;
    doc.project().clips.push_back(std::move(movie));
    targets.document = &doc;
    // A difference of 0.0005 is under the threshold of 0.001, so it counts as no change: the value
    // stays 15.0, the clips keep their length and the document is not marked as modified.
    run([&](CPreferenceSheet& s) { in<QLineEdit>(&s.still, 4069)->setText("15.0005"); });
    EXPECT_DOUBLE_EQ(values.stillRenderTime, 15.0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_DOUBLE_EQ(doc.GetClip(0)->length, 15.0);
    // Two clicks of the up-down: 17 s, every still updated.
    run([&](CPreferenceSheet& s) {
        auto* up = in<CUpDown>(&s.still, 4070);
        // Each click adds a whole second, 15 to 16 to 17, and the field shows the number without
        // decimals.
        QTest::mouseClick(up->upArrow(), Qt::LeftButton);
        QTest::mouseClick(up->upArrow(), Qt::LeftButton);
        EXPECT_EQ(in<QLineEdit>(&s.still, 4069)->text().toStdString(), "17");
    });
    EXPECT_DOUBLE_EQ(values.stillRenderTime, 17.0);
    EXPECT_DOUBLE_EQ(doc.GetClip(0)->length, 17.0);
    EXPECT_DOUBLE_EQ(doc.GetClip(1)->length, 17.0);
    EXPECT_DOUBLE_EQ(doc.GetClip(2)->length, 3.0);
    // Below 0: the range message, the sheet stays open.
    run([&](CPreferenceSheet& s) { in<QLineEdit>(&s.still, 4069)->setText("-1"); });
    // The refused OK raised one box and left the 17 s of the previous run in place. The upper
    // bound in the message is the largest float.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Please enter a number between 0 and 3.40282346638529e+38.");
    EXPECT_DOUBLE_EQ(values.stillRenderTime, 17.0);
}

TEST_F(PreferenceSheetTest, SoundPageLimits) {
    run([&](CPreferenceSheet& s) {
        CSetupSoundPage& p = s.sound;
        s.tabs()->setCurrentWidget(&p);
        // The defaults show up as the first button of each pair, 22050 and mono; the clicks at the
        // end of this run choose the second ones, 44100 and stereo.
        EXPECT_TRUE(in<QRadioButton>(&p, 4075)->isChecked());
        EXPECT_TRUE(in<QRadioButton>(&p, 4077)->isChecked());
        EXPECT_EQ(in<QLineEdit>(&p, 4079)->text().toStdString(), "1.0");
        EXPECT_EQ(in<QLineEdit>(&p, 4082)->text().toStdString(), "0.3");
        // Effect maximum: up is clamped at 1, down stops at the minimum.
        auto* max_arrows = in<CUpDown>(&p, 4080);
        QTest::mouseClick(max_arrows->upArrow(), Qt::LeftButton);
        EXPECT_EQ(in<QLineEdit>(&p, 4079)->text().toStdString(), "1.0");
        // The maximum may not go below its own minimum, which the field above gives as 0.3, so
        // clicks past that point change nothing.
        for (int i = 0; i < 9; ++i) QTest::mouseClick(max_arrows->downArrow(), Qt::LeftButton);
        EXPECT_EQ(in<QLineEdit>(&p, 4079)->text().toStdString(), "0.3");
        // Music minimum: down stops at 0.2.
        auto* min_arrows = in<CUpDown>(&p, 4087);
        // From 0.3 the second click finds the floor already reached. The 0.2 stored by this run
        // also becomes the lower limit of the music maximum in the next one.
        QTest::mouseClick(min_arrows->downArrow(), Qt::LeftButton);
        QTest::mouseClick(min_arrows->downArrow(), Qt::LeftButton);
        EXPECT_EQ(in<QLineEdit>(&p, 4086)->text().toStdString(), "0.2");
        clickBox(in<QRadioButton>(&p, 4076));
        clickBox(in<QRadioButton>(&p, 4078));
    });
    EXPECT_EQ(values.soundBandWidth, 44100);
    EXPECT_EQ(values.soundIsStereo, 1);
    // Compared with a small tolerance, as 0.3 and 0.2 have no exact binary form and these values
    // come from the text fields.
    EXPECT_NEAR(values.soundMaxVolume, 0.3f, 1e-6);
    EXPECT_NEAR(values.musicMinVolume, 0.2f, 1e-6);
    // One refresh for the one accepted sheet, however many controls were changed.
    EXPECT_EQ(refreshed, 1);
    // A maximum typed below its minimum is refused.
    run([&](CPreferenceSheet& s) {
        QTest::keyClicks(in<QLineEdit>(&s.sound, 4084), "");
        in<QLineEdit>(&s.sound, 4084)->clear();
        QTest::keyClicks(in<QLineEdit>(&s.sound, 4084), "0.1");
    });
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The lower limit is the current music minimum, 0.2 since the first run, so 0.1 is out of
    // range. The refused sheet asks for no refresh.
    EXPECT_EQ(boxes.shown[0], "Please enter a number between 0.2 and 1.");
    EXPECT_EQ(refreshed, 1);
    // The Default button.
    run([&](CPreferenceSheet& s) { QTest::mouseClick(in<QPushButton>(&s.sound, IDC_PAGE_DEFAULT), Qt::LeftButton); });
    EXPECT_EQ(values.soundBandWidth, 22050);
    EXPECT_EQ(values.soundIsStereo, 0);
    EXPECT_FLOAT_EQ(values.soundMaxVolume, 1.0f);
    EXPECT_FLOAT_EQ(values.musicMinVolume, 0.3f);
    EXPECT_EQ(refreshed, 2);
}

TEST_F(PreferenceSheetTest, AviQualityOnlyForMicrosoftVideo1) {
    run([&](CPreferenceSheet& s) {
        CSetupAVIPage& p = s.avi;
        s.tabs()->setCurrentWidget(&p);
        // A stored compressor of 0 selects this button, and the quality field and its arrows are
        // disabled with it.
        EXPECT_TRUE(in<QRadioButton>(&p, 4090)->isChecked());
        EXPECT_FALSE(in<QLineEdit>(&p, 4092)->isEnabled());
        EXPECT_FALSE(in<CUpDown>(&p, 4093)->isEnabled());
        // Choosing this button enables the quality at once, before OK, and is stored as 2.
        clickBox(in<QRadioButton>(&p, 4089));
        EXPECT_TRUE(in<QLineEdit>(&p, 4092)->isEnabled());
        // Starting at 75, 30 clicks would pass 100 even at one per click, so the field has to stop
        // at 100.
        for (int i = 0; i < 30; ++i) QTest::mouseClick(in<CUpDown>(&p, 4093)->upArrow(), Qt::LeftButton);
        EXPECT_EQ(in<QLineEdit>(&p, 4092)->text().toStdString(), "100");
        // This button raises a message box, which the hook answers; the sheet stays open behind it
        // for the OK that follows.
        QTest::mouseClick(in<QPushButton>(&p, 4072), Qt::LeftButton);
    });
    EXPECT_EQ(values.aviComp, 2);
    EXPECT_EQ(values.aviQuality, 100);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("msvideo1"), std::string::npos);
    // Default resets the compressor and the quality together.
    run([&](CPreferenceSheet& s) { QTest::mouseClick(in<QPushButton>(&s.avi, IDC_PAGE_DEFAULT), Qt::LeftButton); });
    EXPECT_EQ(values.aviComp, 0);
    EXPECT_EQ(values.aviQuality, 75);
}

TEST_F(PreferenceSheetTest, LayoutOfTheFirstShowAndGrabs) {
    CPreferenceSheet sheet;
    FillPreferenceSheet(sheet, values);
    // The geometry is taken before the first show, because showing the sheet is what rearranges
    // it.
    const QRect ok = sheet.button(platform::ui::ID_OK)->geometry();
    const QRect cancel = sheet.button(platform::ui::ID_CANCEL)->geometry();
    const int width = sheet.width();
    const int tab_width = sheet.tabs()->width();
    // Another page is selected on purpose: finding index 0 after the show proves that the show
    // goes back to the first page.
    sheet.tabs()->setCurrentIndex(3);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Whole-number arithmetic: 75 * 65 / 100 is 4875 / 100, cut to 48. The sheet gets narrower by
    // 48 and the tabs by one more, 49.
    const int a = ok.width() * 65 / 100;
    EXPECT_EQ(a, 48);  // OK is 75 pixels wide
    EXPECT_EQ(sheet.width(), width - a);
    EXPECT_EQ(sheet.tabs()->width(), tab_width - a - 1);
    // QRect::right() is the last pixel inside, so the 1 added gives the true edge. The button then
    // starts 48 - 10 = 38 pixels to the right of its old edge, and Cancel moves by the same rule.
    EXPECT_EQ(sheet.button(platform::ui::ID_OK)->x(), ok.right() + 1 + a - 10);
    EXPECT_EQ(sheet.button(platform::ui::ID_CANCEL)->x(), cancel.right() + 1 + a - 10);
    EXPECT_EQ(sheet.button(platform::ui::ID_OK)->y(), ok.y());
    // Only OK and Cancel are left for the user; these two buttons exist but are hidden.
    EXPECT_FALSE(sheet.button(ID_APPLY_NOW)->isVisible());
    EXPECT_FALSE(sheet.button(ID_HELP)->isVisible());
    EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Preference");
    const char* captions[] = {"General", "ASF", "AVI", "Photo", "Sound"};
    ASSERT_EQ(sheet.tabs()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sheet.tabs()->tabText(i).toStdString(), captions[i]);
        sheet.tabs()->setCurrentIndex(i);
        // The events of the page change are processed first, so that the grab shows the new page
        // and not the one before it.
        QApplication::processEvents();
        EXPECT_TRUE(uitest::matchesGolden(uitest::grabRgba(&sheet), std::string("sheet_") + captions[i], 0));
    }
    // The Email page is built, with its own template and Low at 64000.
    CSetupEmailPage email;
    // The page is made by itself because it is not among the sheet's five tabs. The bitrate is set
    // before Show, and the checked button and the value read back must both agree with it.
    EXPECT_EQ(email.templateId(), 4243);
    EXPECT_EQ(email.caption().toStdString(), "Email");
    email.SetBitrate(64000);
    email.Show();
    EXPECT_TRUE(in<QRadioButton>(&email, 4054)->isChecked());
    EXPECT_EQ(in<QRadioButton>(&email, 4054)->text().toStdString(), "&Low quality");
    EXPECT_EQ(email.GetBitrate(), 64000);
}

}  // namespace
