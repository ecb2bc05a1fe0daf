// CEffectBrushPane: the effect brush's option pane (template 179 "Effect
// Brush Options") on the session's effect stroke operation.
//
//  1. Button 1077 drops menu 184 down: "Plug &Ins" (the filter plug-ins,
//     "&Empty" greyed until there are some), then "S&pecial",
//     "Co&lor Correction", "S&mooth", "&Shapen", "&Transform", "&Convert to"
//     and "&Video" with the effect commands of the table (effectRows).
//  2. An effect command writes its label into 1067, opens the effect's
//     dialog on the session's operation of that effect (the pane as parent,
//     the stroke as the tool operation; Add Noise hands the operation to the
//     stroke first), and, whatever the dialog answered, makes it the current
//     effect and the stroke's effect (setEffectOp(op, FALSE)). Threshold's
//     operation counts the picture's histogram first.
//  3. "&Setup" 1066 runs the command of the current effect's kind again;
//     nothing without one, for Color Change (53) or a plug-in.
//  4. A plug-in command (56000 + k) makes a new PLUG_IN_EFFECT_OP named by
//     its item (at most 63 characters) and runs the filter's own dialog;
//     confirmed, the stroke carries it and 1067 shows its name; else the
//     stroke, the label and the current effect stay. A plug-in operation
//     made earlier is deleted only once the stroke no longer carries it.
//  5. RebuildPlugInMenu lists the plug-in manager's filters in "Plug &Ins",
//     sorted by name, the k-th of the manager's list with command 56000 + k;
//     "Plug &Ins" enabled when any was listed, else greyed. The pane runs
//     it when it opens.
//  The current effect, the plug-in operations and the label are the
//  program's, not the pane's: they outlive it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/dialogs/toolpanes/tool_options_dlg.h"

class BRED_OP;
class PLUG_IN_EFFECT_OP;
class QMenu;
class STROKE_EFFECT_OP;

namespace app::controls {
class CPopupMenuButton;
}

namespace app::dialogs::toolpanes {

struct EffectBrushRow {
    int command;
    const char* menu_text;  // null: no item in menu 184
    int label_id;           // 0: the fixed label text only
    const char* label;
    const char* getter;     // the session's operation
    std::int16_t kind;
};

class CEffectBrushPane : public CToolOptionsDlg {
public:
    static constexpr int TEMPLATE_ID = 179;
    static constexpr int MENU_ID = 184;
    static constexpr int ID_MENU_BUTTON = 1077;
    static constexpr int ID_LABEL = 1067;
    static constexpr int ID_SETUP = 1066;
    static constexpr int CMD_EMPTY = 33789;
    static constexpr int FIRST_PLUG_IN = 56000;
    static constexpr int LAST_PLUG_IN = 57000;
    static constexpr std::size_t LONGEST_NAME = 63;

    static const platform::ui::DialogTemplate& paneTemplate();
    static std::span<const EffectBrushRow> effectRows();

    CEffectBrushPane(int edit_flag, QWidget* parent);
    ~CEffectBrushPane() override;

    void OnSetup();
    void OnEffectCommand(int command);
    void OnPlugInCommand(int command);
    void RebuildPlugInMenu();

    STROKE_EFFECT_OP* strokeOp() const noexcept { return stroke_; }
    QMenu* effectMenu() const;
    // The "Plug &Ins" submenu.
    QMenu* plugInMenu() const;
    QString labelText() const;
    app::controls::CPopupMenuButton* menuButton() const noexcept { return menu_button_.get(); }
    // The program-wide current effect (null before any).
    static BRED_OP* CurrentEffect();
    // The plug-in operation made last (null before any).
    static PLUG_IN_EFFECT_OP* KeptPlugIn();

protected:
    bool initDialog() override;

private:
    void setLabel(const QString& text);

    STROKE_EFFECT_OP* stroke_ = nullptr;
    std::unique_ptr<app::controls::CPopupMenuButton> menu_button_;
    int plug_in_handlers_ = 0;
};

}  // namespace app::dialogs::toolpanes
