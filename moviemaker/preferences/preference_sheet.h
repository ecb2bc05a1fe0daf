// The Preference command's property sheet (caption string 625) and its
// pages: General, ASF, AVI, Photo and Sound, in that order; the Email page
// exists but no sheet uses it.
//
//  1. A page is a template of controls (its id, its caption on the tab);
//     Show puts its values into its controls, Validate reads them back and
//     checks their ranges (false: the framework's validation message shown,
//     the sheet stays open); every page's Default button (4081) puts its
//     defaults into the values and the controls.
//  2. The sheet's first show: Apply and Help hidden; the sheet narrower by
//     a = 65 % of OK's width (toward zero); OK and Cancel moved so their
//     left edge comes to their old right edge + a - 10; the tab control
//     a + 1 pixels narrower; the first page active.
//  3. OnFilePreference fills the pages from the frame's values, runs the
//     sheet and on OK applies the six rules: the Show box (when set, the two
//     tips' keys written 0 at once), Mute and the AVI values, the ASF rate,
//     the still duration when it moved by more than 0.001 s (every still
//     updated), the sound rate and channels when either changed, the four
//     volumes when any moved by more than 0.001 (the effect page told).
//     The values reach the profile when the frame closes.
//  4. Up-downs step their edit's value by one unit (the Sound page's by
//     0.1), clamped to the value's range.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/ui/dialog_template.h"

class QLineEdit;
class QTabWidget;
class QPushButton;
class QToolButton;

namespace platform {
class Profile;
}

namespace moviemaker {

class CZephyraDoc;
struct ZephyraPreferences;

// Control ids.
inline constexpr int IDC_PAGE_DEFAULT = 4081;
inline constexpr int IDS_PREFERENCE = 625;
inline constexpr int ID_APPLY_NOW = 12321;
inline constexpr int ID_HELP = 9;
inline constexpr int IDC_SHEET_TAB = 12320;

// An up-down control: two arrow halves; a click of the upper one steps +1,
// of the lower one -1 (onStep told the direction).
class CUpDown : public QWidget {
public:
    CUpDown(int id, QWidget* parent);
    void step(int direction);
    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }
    std::function<void(int direction)> onStep;

private:
    QToolButton* up_;
    QToolButton* down_;
};

class CPreferencePage : public QWidget {
public:
    explicit CPreferencePage(const platform::ui::DialogTemplate& page_template);
    int templateId() const { return template_id_; }
    QString caption() const { return caption_; }
    QWidget* control(int id) const;
    template <class T>
    T* controlAs(int id) const {
        return dynamic_cast<T*>(control(id));
    }
    // Values into controls; controls into values (false: refused, shown).
    virtual void Show() = 0;
    virtual bool Validate() { return true; }
    virtual void OnDefault() = 0;

protected:
    // An up-down over the rectangle (dialog units) beside its edit.
    CUpDown* addUpDown(int id, const platform::ui::DialogRect& rect);
    bool checked(int id) const;
    void setChecked(int id, bool on);
    // A radio group of four buttons: the index of the last one checked
    // (otherwise when none is), and the index-th checked, the others not.
    int checkedIndex(const int (&ids)[4], int otherwise) const;
    void checkIndex(const int (&ids)[4], int index);

private:
    int template_id_;
    QString caption_;
};

class CSetupGeneralPage : public CPreferencePage {
public:
    CSetupGeneralPage();
    void Show() override;
    bool Validate() override;
    void OnDefault() override;
    int show = 1;
    int mute = 0;
};

class CSetupASFPage : public CPreferencePage {
public:
    CSetupASFPage();
    // From a bit rate: 512000, 256000, 128000 or 64000; any other High.
    void SetBitrate(int bitrate);
    int GetBitrate() const;
    void Show() override;
    bool Validate() override;
    void OnDefault() override;
    int choice = 1;  // 0 Best, 1 High, 2 Medium, 3 Low

protected:
    explicit CSetupASFPage(const platform::ui::DialogTemplate& page_template) : CPreferencePage(page_template) {}
};

// Not used by the sheet; its Low is 56 kbps on the label, 64000 stored.
class CSetupEmailPage : public CSetupASFPage {
public:
    CSetupEmailPage();
};

class CSetupAVIPage : public CPreferencePage {
public:
    CSetupAVIPage();
    void Show() override;
    bool Validate() override;
    void OnDefault() override;
    // The quality controls enabled only for Microsoft Video 1.
    void RefreshQuality();
    // The read-only "AVI Setup" box of the chosen compressor's encoder.
    void OnOptions();
    int compressor = 0;
    int quality = 75;
};

class CSetupStillPage : public CPreferencePage {
public:
    CSetupStillPage();
    void Show() override;
    bool Validate() override;
    void OnDefault() override;
    double duration = 15.0;
};

class CSetupSoundPage : public CPreferencePage {
public:
    CSetupSoundPage();
    void Show() override;
    bool Validate() override;
    void OnDefault() override;
    int sampleRate = 22050;
    int stereo = 0;
    float effectMax = 1.0f, effectMin = 0.3f;
    float musicMax = 1.0f, musicMin = 0.3f;

private:
    void readBack();
    void stepVolume(int edit, int direction);
};

class CPreferenceSheet : public QDialog {
public:
    explicit CPreferenceSheet(QWidget* parent = nullptr);
    CSetupGeneralPage general;
    CSetupASFPage asf;
    CSetupAVIPage avi;
    CSetupStillPage still;
    CSetupSoundPage sound;

    QTabWidget* tabs() const { return tabs_; }
    QPushButton* button(int id) const;
    // Every page validated (the first refusal shows its page); then accepted.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void firstShow();  // 2
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QPushButton* help_;
    bool shown_ = false;
};

// What the sheet's OK changes besides the values.
struct PreferenceTargets {
    platform::Profile* profile = nullptr;   // the tips' keys (rule 1)
    CZephyraDoc* document = nullptr;        // the stills' durations (rule 4)
    std::function<void()> refreshVolumes;   // the effect page (rule 6)
};

// Fills a sheet from values.
void FillPreferenceSheet(CPreferenceSheet& sheet, const ZephyraPreferences& values);
// The rules of 3 from a sheet ended with OK.
void ApplyPreferenceSheet(const CPreferenceSheet& sheet, ZephyraPreferences& values, const PreferenceTargets& targets);
// Runs the sheet (3); answers its result (QDialog::Accepted on OK).
int OnFilePreference(ZephyraPreferences& values, const PreferenceTargets& targets);

}  // namespace moviemaker
