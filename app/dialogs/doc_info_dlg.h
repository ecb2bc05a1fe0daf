// CDocInfoDlg: "Document Information" (template 6160), Get Info (Ctrl+I) of
// a picture view. It shows the picture's size in a chosen unit and its
// memory estimates, and changes the picture's resolution and the program's
// measurement unit; the pixels are never changed.
//
// 1. Construction: the unit from the program's settings; the picture's
//    resolution (72 until read); a picture whose updates are suspended asks
//    string 3009 first, and Cancel ends the command (no dialog). The pixel
//    size and the two estimates (VL_UTILITIES::estimatePictureSizeKB, single
//    and doubled) from the work store.
// 2. Size display: 1101 and 1107 the pixel width and height in the unit at
//    the edited resolution, with 0, 3, 2, 1, 0, 2 decimals for units 0..5.
// 3. Unit change: between the pixel-like units ("Pixels", "Points") only the
//    unit is stored; otherwise the display is rewritten. A typed resolution
//    (1103) is clamped quietly into 30..4800 and rewrites the display unless
//    the unit is pixel-like; the spin (1104) steps it by one.
// 4. OK: 1103 checked with the range message (the dialog stays open at a
//    corrected value); a changed resolution set on the picture and 'RESc'
//    broadcast; a changed unit stored and 'UNIc' broadcast; nothing else.
//
// GUI thread only.
#pragma once

#include <memory>

#include "platform/ui/dialog.h"

class CVLFloatEdit;
class CNotifySpinButton;
class PICTURE;

namespace app::document {
class CVitrelDoc;
}

class CDocInfoDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6160;
    static constexpr int COMMAND_ID = 32935;
    static constexpr int ID_WIDTH = 1101, ID_UNIT = 1102, ID_RESOLUTION = 1103, ID_RESOLUTION_SPIN = 1104,
                         ID_ESTIMATE_1 = 1105, ID_ESTIMATE_2 = 1106, ID_HEIGHT = 1107;
    static constexpr int STR_SUSPENDED = 3009;
    static constexpr float MIN_RESOLUTION = 30.0f, MAX_RESOLUTION = 4800.0f;

    // Throws the user exception (after the question's Cancel or a shown
    // failure) when the command must end without the dialog.
    CDocInfoDlg(app::document::CVitrelDoc* document, QWidget* parent = nullptr);
    ~CDocInfoDlg() override;

    int DoModal() { return runModal(); }
    void ok() override;

    float m_fResolution = 72.0f;
    float m_fOldResolution = 72.0f;
    int m_nUnit = 0;
    unsigned m_nPixelWidth = 0, m_nPixelHeight = 0;
    float m_fKBytes1 = 0.0f, m_fKBytes2 = 0.0f;

protected:
    bool initDialog() override;

private:
    void showSize();
    void unitChanged();
    void resolutionTyped();
    void resolutionSpun(int delta);
    void broadcast(int code);

    app::document::CVitrelDoc* document_ = nullptr;
    PICTURE* picture_ = nullptr;
    std::unique_ptr<CVLFloatEdit> resolution_edit_;
    CNotifySpinButton* spin_ = nullptr;
    bool writing_ = false;
};
