// CPatternFillDlg (template 6232, "Pattern Fill"): a pattern fill
// (PATTERN_OP) set up on the effect dialog, without before/after previews;
// the fill-condition panel's Original (1141), Source (1151) and Result
// (1142) previews show the mixing over the current picture, and its
// connector (1163) the rows chosen.
//
//  1. The pattern: the libraries holding patterns in combo 1246, the
//     selected one's patterns in the thumbnail strip 1247 (four cells); the
//     first library that opens with patterns is selected at opening, its
//     first pattern shown. The example 2165 shows the pattern tiled by the
//     tile method (radios 2207..2210: 0 one tile, 1 two one above the other,
//     2 two side by side, 3 two by two).
//  2. The mixing, shown by the fill-condition panel in three-row mode:
//     rows Color (1130..1132), Source (1152..1154) and Original
//     (1133..1135); Replace What 1124 (greyed "Custom" never chosen);
//     combine 1002, condition 1003; colour swatch 1140; preserve
//     transparency 2316 (enabled only over an overlay). Written at every
//     change: plain fill when Replace, Always and "All"; else the mask p +
//     8 c (p the channels from the pattern, c those from the colour),
//     combine 3 for Replace with p not 7. Subtract and Add disable the
//     rows, Replace What and the swatch.
//  3. OK and Apply: the pattern picked (or, with none picked, the one shown:
//     the operation's own copy for a lens operation) becomes the session's
//     source pattern store; a lens operation (keep-copy) then replaces its
//     pattern by a copy of it (PATTERN_OP::ChangePattern). A session
//     operation opens on the first library's first pattern, a lens
//     operation keeps its own unless another is picked.
//  4. Stores: the keep-copy store is let go with the dialog unless OK or
//     Apply handed it to the session; a library pattern handed over is a
//     copy in a scratch store of the session's (the library closes with the
//     dialog); the example's tiled store lives while the example shows it.
//
// GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "app/controls/disable_item_combo.h"
#include "app/controls/fill_condition_panel.h"
#include "app/controls/pix_store_static.h"
#include "app/controls/thumbnail_strip.h"
#include "app/effect_dialogs/effect_dlg.h"
#include "app/lenses/pattern_lib_browser.h"

class COLOR;
class PATTERN_OP;
class PIX_STORE;

namespace app::effect_dialogs {

class CPatternFillDlg : public CEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6232;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_EXAMPLE = 2165;
    static constexpr int ID_FIRST_TILE = 2207;
    static constexpr int ID_COMBINE = 1002;
    static constexpr int ID_CONDITION = 1003;
    static constexpr int ID_REPLACE_WHAT = CFillConditionPanel::ID_REPLACE_WHAT;
    static constexpr int ID_SWATCH = CFillConditionPanel::ID_SWATCH;
    static constexpr int ID_PRESERVE = 2316;
    // Row values.
    enum { ROW_COLOR, ROW_SOURCE, ROW_ORIGINAL };

    // keep_copy: the lens editor's (the operation keeps a pattern of its own).
    CPatternFillDlg(BRED_OP* op, QWidget* parent, bool keep_copy, bool apply_allowed);
    ~CPatternFillDlg() override;

    const char* GetClassName() const override { return "CPatternFillDlg"; }
    void UpdateParams() override;
    void WriteFillSettings();
    // The store shown in the example tiled by the tile method.
    void ShowExample(PIX_STORE* store);
    void OnApply() override;
    void ok() override;

    PATTERN_OP* patternOp() const { return pattern_op_; }
    int selectedPattern() const { return selected_; }
    int tileMethod() const { return tile_method_; }
    PIX_STORE* shownPattern() const { return shown_; }
    PIX_STORE* exampleStore() const { return example_; }
    const app::controls::CPixStoreStatic& example() const { return example_static_; }
    int combine() const { return combine_; }
    int replaceWhat() const { return replace_what_; }
    int row(int k) const { return rows_[k]; }
    COLOR* fillColor() const { return fill_color_.get(); }
    app::lenses::CPatternLibBrowser& browser() { return browser_; }
    const CFillConditionPanel& panel() const { return panel_; }

protected:
    bool initDialog() override;

private:
    // Control values into the members (save), or the members shown.
    void DoDataExchange(bool save);
    void readPanel();
    void OnLibrary();
    void OnStripPick(int index);
    void OnTile(int method);
    void OnCombine();
    void OnRows();
    void OnReplaceWhat();
    void OnPickColor();
    // OK's and Apply's hand-over of the pattern (3.).
    void handPattern();

    PATTERN_OP* pattern_op_ = nullptr;
    bool keep_copy_ = false;
    bool busy_ = false;
    int selected_ = -1;
    int noted_ = -1;
    int tile_method_ = 0;
    int combine_ = 0, condition_ = 0, replace_what_ = 0;
    int rows_[3] = {ROW_SOURCE, ROW_SOURCE, ROW_SOURCE};
    int preserve_ = 0;
    std::unique_ptr<COLOR> fill_color_;
    PIX_STORE* keep_store_ = nullptr;  // owned until handed to the session
    bool keep_handed_ = false;
    PIX_STORE* shown_ = nullptr;
    PIX_STORE* example_ = nullptr;  // owned: the tiled example
    app::controls::CThumbnailStrip strip_;
    app::lenses::CPatternLibBrowser browser_;
    CFillConditionPanel panel_;
    app::controls::CPixStoreStatic example_static_;
    CDisableItemCombo replace_combo_;
};

// Adds the Pattern Fill template to the effect dialogs'.
void addPatternFillTemplate(std::map<int, platform::ui::DialogTemplate>& templates);

}  // namespace app::effect_dialogs
