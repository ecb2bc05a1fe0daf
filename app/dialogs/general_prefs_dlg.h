// CGeneralPrefsDlg: "General Preferences" (template 6137), File >
// Preferences > General. It shows and changes the session's general
// preferences and the program's sound switch.
//
// 1. Construction: the starting values from the session (anti-aliasing,
//    the mask-layer percent as the overlay, the reveal-layer percent,
//    pressure, brush preview, the plug-ins and scratch folders) and the
//    program's "Sound" ("Apps"); without a session the profile's defaults.
// 2. Folder names (FolderName): the last component of the path, a
//    trailing '/' ignored ("Plug" for ".../Plug/"); an empty name shows
//    "Plug-ins" (5056) in 1240 and "Temporary Items" (5057) in 1241.
// 3. The overlay (1075) and reveal (1076) edits hold 0..100: a typed value
//    is clamped quietly; OK checks 1075 then 1076 with the range message
//    (the nearer bound put in) and stays open at a corrected value.
// 4. The folder buttons (1081, 1082) open a folder chooser on the current
//    path; a chosen folder replaces the path and its shown name, a cancel
//    keeps both.
// 5. OK: both paths end with '/'; SESSION::setPreferences (the layer
//    opacities of the current window, every value kept and written); the
//    program's sound := the check; the frame's Plug-ins submenu rebuilt from
//    the new folder. An engine failure is shown and ends the command.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/dialog.h"

class CVLIntEdit;
class CNotifySpinButton;

class CGeneralPrefsDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6137;
    static constexpr int COMMAND_ID = 32915;
    static constexpr int ID_OVERLAY = 1075, ID_REVEAL = 1076, ID_ANTIALIAS = 1077, ID_OVERLAY_SPIN = 1078,
                         ID_REVEAL_SPIN = 1079, ID_SOUND = 1080, ID_PLUG_IN_BUTTON = 1081,
                         ID_SCRATCH_BUTTON = 1082, ID_PRESSURE = 1083, ID_BRUSH_PREVIEW = 1084, ID_NOTE = 1085,
                         ID_PLUG_IN_NAME = 1240, ID_SCRATCH_NAME = 1241;
    static constexpr int STR_PLUG_INS = 5056, STR_TEMPORARY_ITEMS = 5057;

    explicit CGeneralPrefsDlg(QWidget* parent = nullptr);
    ~CGeneralPrefsDlg() override;

    int DoModal() { return runModal(); }
    // Rule 2 without the default text.
    static std::string FolderName(const std::string& path);
    // The folder chooser (rule 4): answers the chosen folder, empty when
    // cancelled. A test may replace it; by default a QFileDialog.
    using FolderChooser = std::function<std::string(QWidget* parent, const std::string& start)>;
    static void setFolderChooser(FolderChooser chooser);

    void ok() override;

    unsigned m_nOverlay = 60, m_nReveal = 80;
    int m_bAntialias = 1, m_bSound = 0, m_bPressure = 0, m_bBrushPreview = 0;
    std::string m_strPlugInPath, m_strScratchPath;

protected:
    bool initDialog() override;

private:
    void chooseFolder(bool plug_ins);
    void showFolderNames();
    void readChecks();

    std::unique_ptr<CVLIntEdit> overlay_edit_, reveal_edit_;
    CNotifySpinButton* overlay_spin_ = nullptr;
    CNotifySpinButton* reveal_spin_ = nullptr;
    bool loading_ = false;
};
