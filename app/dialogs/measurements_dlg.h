// CMeasurementsDlg: "Measurements" (template 6148), File > Preferences >
// Measurements, on CUnitsDlg. It sets the program's measurement unit, the
// grid size of the picture windows and the ruler texture. The command gives
// it no document: sizes are converted at 72 pixels per inch.
//
// 1. Construction: the unit and ruler texture from the program's settings;
//    the grid of the current edit window (none without one) is remembered
//    visible or hidden and shown; the width and height fields hold the
//    session's grid size (pixels).
// 2. Ranges: 8..2048 pixels in every unit; OK refuses a size outside them
//    with the range message (0.11 inch at 72 is 7.92 pixels: refused).
// 3. The eight texture buttons (1089..1096) each choose a ruler texture
//    (6150..6157, table TEXTURE_OF); the chosen one stays pressed.
// 4. The group caption 1087 reads "Grid Size in <unit>:".
// 5. "&Save Changes": the grid size to pixels, rounded, into the session; a
//    changed unit stored and 'UNIc' broadcast; a changed texture stored,
//    'PATc' broadcast and the Operation List recoloured when shown; the
//    preferences written; the grid resized; after a change 'RULc'
//    broadcast. Broadcasts reach the session's listeners and every open
//    document.
// 6. RestoreGrid (after the dialog, whichever button ended it): the grid's
//    visibility as it was before.
//
// GUI thread only.
#pragma once

#include "app/dialogs/units_dlg.h"

class GRID_LAYER;
class QAbstractButton;

class CMeasurementsDlg : public CUnitsDlg {
public:
    static constexpr int TEMPLATE_ID = 6148;
    static constexpr int COMMAND_ID = 32916;
    static constexpr int ID_GROUP = 1087, ID_FIRST_TEXTURE_BUTTON = 1089, ID_LAST_TEXTURE_BUTTON = 1096;
    static constexpr int STR_GRID_SIZE_IN = 5050;
    static constexpr float MIN_GRID = 8.0f, MAX_GRID = 2048.0f;
    // The ruler texture of each button, 1089..1096.
    static constexpr int TEXTURE_OF[8] = {6150, 6151, 6152, 6153, 6154, 6155, 6157, 6156};

    explicit CMeasurementsDlg(QWidget* parent = nullptr);
    ~CMeasurementsDlg() override;

    void RestoreGrid();
    void ok() override;

    int m_nRulerTexture = 6150;
    GRID_LAYER* gridLayer() const { return grid_; }

protected:
    bool initDialog() override;

private:
    void chooseTexture(int button_id);
    void showGroupCaption();
    void broadcast(int code);

    GRID_LAYER* grid_ = nullptr;
    bool grid_was_shown_ = false;
};
