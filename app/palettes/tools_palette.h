// CToolsPaletteDlg: the Tools palette (template 182 "Tools"), the modeless
// tool window from which the user picks the current tool of the picture
// windows.
//
// 1. Slots: 36 tool buttons (ids 2003 + slot) in three groups: group 1
//    slots 0-14, group 2 slots 15-29, group 3 slots 30-35, three columns
//    each. A slot holds a tool code (131..181); 132 is the empty slot (no
//    tooltip; any left press opens the group's palette). Each group has a
//    palette listing its tools (groupList, groupColumns).
// 2. Choosing: a click on a slot asks the parent (the main frame) to select
//    the tool by posting 1124 (code, 1 after a double click on the current
//    tool, else 0); a click on the current tool posts only when it comes
//    within the double-click time of the last accepted click. Bucket Fill
//    (136) in lens-outside mode (the session's region-layer flag) shows the
//    system box and keeps the previous tool instead.
// 3. Group palettes: a right press, a Control+left press or a left press on
//    an empty slot sends 1125 (button id) to the palette: the group's popup
//    opens at the button's top-right corner (screen) with the current tool
//    marked (-1 when it is not in the group). Its choice comes back as 1126
//    (group, index): the tool goes on the opened slot (another slot of the
//    group holding it becomes empty) and is requested; 1127 (group, index)
//    from a pinned popup only requests and selects.
// 4. Keys: Enter, Shift, Control, Alt, Escape and the arrows go to the
//    active picture view as tool keys (the tool-key hook) and are consumed
//    when there is one; other key presses are shown to it first. A typed
//    character picks the tool of its key (letters in either case); a key
//    press picks by its virtual-key code the same way, so End (#), Home
//    ($), Delete (.) and Insert (-) pick tools too.
// 5. Expand (2000): on, the palette and group boxes 1018-1020 are 30 pixels
//    narrower and the third column counts as absent; off, as before.
// 6. Colours: foreColor and backColor (ColorRef) shown in two colour chips
//    over statics 2348 and 2349 (shrunk by 2). A left release on a square
//    runs the Colors dialog modally (the Colors palette hidden meanwhile); on
//    OK its colours become the session's, the squares show them and the
//    option-pane holder hears of it. FBColor (2040) swaps the two colours,
//    in the session and the Colors palette too, then tells the holder.
// 7. Suspend (2039) / Resume (2041) and RealMode (2042) / FastMode (2043)
//    follow the session's current picture (UpdateFromPicture, also on every
//    change broadcast while the palette is visible). Changing the mode asks
//    first (OK and Cancel); Cancel keeps mode and checked button. With a
//    mode changer set (setModeChanger) the pair asks it instead and shows
//    the picture's mode after.
// 8. Profile section "Tools": "Expand", "CurrentTool", "PositionX",
//    "PositionY", "ToolLoc0".."ToolLoc35". A position beyond the screen's
//    maximised size takes its default. A "ToolLoc" code outside the tool
//    table shows the empty image and behaves as 132.
// 9. Engine failures are shown by the error display rule and end the command.
//
// GUI thread only.
#pragma once

#include <QPushButton>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/color_controls.h"
#include "engine/model/session/change_listeners.h"
#include "platform/ui/dialog.h"

class COLOR;
class PICTURE;
class QKeyEvent;
class SESSION;

namespace platform {
class Profile;
}

class CToolsPaletteDlg;
namespace app::controls {
class CBitmapToggleButton;
}

// One tool slot's button: presses that open the group palette (protocol 3)
// are sent to the palette as 1125 instead of clicking.
class CToolSlotButton : public QPushButton {
public:
    CToolSlotButton(CToolsPaletteDlg* palette, int id, QWidget* parent);
    bool emptySlot = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CToolsPaletteDlg* palette_;
};

// What the palette asks of a group's popup palette.
struct ToolGroupPopupRequest {
    std::string title;
    bool mayTearOff = false;
    int markedIndex = -1;
    int group = 0;
    int columns = 0;
    QSize cell;
    QPoint topLeft;  // screen
    std::vector<int> entries;  // bitmap resource ids (tool codes)
    QWidget* owner = nullptr;
};
class ToolGroupPopup {
public:
    virtual ~ToolGroupPopup() = default;
    virtual void open(const ToolGroupPopupRequest& request) = 0;
    virtual bool isPinned() const = 0;
    // Marks an entry (-1: none).
    virtual void markEntry(int index) = 0;
};

class CToolsPaletteDlg : public platform::ui::Dialog, public ChangeListener {
public:
    static constexpr int TEMPLATE_ID = 182;
    static constexpr int SLOT_COUNT = 36;
    static constexpr int EMPTY_TOOL = 132;
    static constexpr int DEFAULT_TOOL = 171;
    static constexpr int BUCKET_FILL = 136;

    static constexpr int ID_EXPAND = 2000;
    static constexpr int ID_FIRST_SLOT = 2003;
    static constexpr int ID_SUSPEND = 2039;
    static constexpr int ID_SWAP = 2040;
    static constexpr int ID_RESUME = 2041;
    static constexpr int ID_REAL_MODE = 2042;
    static constexpr int ID_FAST_MODE = 2043;
    static constexpr int ID_FORE_STATIC = 2348;
    static constexpr int ID_BACK_STATIC = 2349;

    static constexpr int MSG_SELECT_TOOL = 1124;
    static constexpr int MSG_OPEN_GROUP = 1125;
    static constexpr int MSG_GROUP_CHOICE = 1126;
    static constexpr int MSG_PINNED_CHOICE = 1127;

    static constexpr const char* PROFILE_SECTION = "Tools";
    static constexpr int COLLAPSE_PIXELS = 30;

    struct ToolInfo {
        int code;
        int tooltipId;
        const char* tooltip;
        char key;
        int defaultSlot;  // -1: none
    };
    // The tool table; null for a code without a tool.
    static const ToolInfo* toolInfo(int code);
    static const std::vector<ToolInfo>& toolTable();
    // The tool of key (letters in either case); 0 when none.
    static int toolOfKey(char key);
    // The default tool of a slot (132 when none).
    static int defaultSlotTool(int slot);
    // Group 1, 2, 3 of a slot; its list and columns.
    static int groupOfSlot(int slot);
    static const std::vector<int>& groupList(int group);
    static int groupColumns(int group);

    // A popup for group (spare: the one shown while the main one is pinned);
    // the popup palette by default.
    using PopupFactory = std::function<std::unique_ptr<ToolGroupPopup>(int group, bool spare)>;
    // Hands a key to the active picture view as a tool key; false when there
    // is no active view.
    using ToolKeyHook = std::function<bool(QKeyEvent* event)>;

    explicit CToolsPaletteDlg(SESSION* session, QWidget* parent = nullptr);
    ~CToolsPaletteDlg() override;

    void setProfile(platform::Profile* profile) { profile_ = profile; }
    void setPopupFactory(PopupFactory factory) { popup_factory_ = std::move(factory); }
    void setToolKeyHook(ToolKeyHook hook) { tool_key_hook_ = std::move(hook); }
    // The operation-mode change the RealMode and FastMode buttons ask for
    // (mode 3 real, 2 fast) when one is set: it asks and may refuse, and
    // the buttons then show the mode the picture is in. Without one the
    // palette asks its own question and changes the mode itself.
    using ModeChanger = std::function<void(int mode)>;
    void setModeChanger(ModeChanger changer) { mode_changer_ = std::move(changer); }
    // Picks the tool whose key is key (a character, or a virtual-key code
    // equal to one); true when a tool was picked.
    bool pickByKey(char key);

    // Builds the palette (once) with its profile, then UpdateFromPicture.
    void CreatePalette();
    bool isCreated() const { return created_; }
    void SaveProfile();
    // Checks the button that holds code (the previous one unchecked) and
    // marks it in the pinned popups; false when no visible button holds it.
    bool SelectTool(int code);
    int GetCurrentTool() const { return current_tool_; }
    // Protocol 2; false when refused (Bucket Fill in lens-outside mode).
    bool RequestTool(int code, int doubleClick);
    void SetColors(ColorRef fore, ColorRef back);
    // Both colours of the swatch stored and shown, the two squares redrawn
    // and the palette repainted (what a colour pick shows).
    void setSwatchColors(ColorRef fore, ColorRef back);
    void SetForegroundFromColor(const COLOR* color);
    void SetBackgroundFromColor(const COLOR* color);
    void InvalidateSquare(bool foreground);
    void UpdateFromPicture();
    void SetSlot(int index, int code);
    void SetSuspendState(bool suspended);
    void SetOperationMode(bool real);

    int slotTool(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
    CToolSlotButton* slotButton(int slot) const { return slot_buttons_[static_cast<std::size_t>(slot)]; }
    bool isCollapsed() const { return collapsed_; }
    ColorRef foregroundColor() const { return fore_color_; }
    ColorRef backgroundColor() const { return back_color_; }
    CColorChip* foregroundSquare() const { return fore_square_; }
    CColorChip* backgroundSquare() const { return back_square_; }
    QRect foregroundRect() const { return fore_rect_; }
    QRect backgroundRect() const { return back_rect_; }
    int openSlot() const { return open_slot_; }
    bool isRealMode() const { return real_mode_ != 0; }
    int modeIndex() const { return mode_index_; }
    PICTURE* shownPicture() const { return picture_; }
    ToolGroupPopup* groupPopup(int group, bool spare) const;
    // The tooltip of a control (protocol: tool names, none for 132).
    QString tooltipOf(int id) const;

    // ChangeListener: listening while the window is visible.
    Boolean isListening() override;
    void noteChange(CHANGE_CODE code) override;

protected:
    bool initDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    void LoadProfile();
    void onSlotClicked(int slot);
    void onOpenGroup(int id);
    void onGroupChoice(int group, int index);
    void onPinnedChoice(int group, int index);
    void onExpand();
    void collapse(bool on);
    void onSwap();
    void onSuspendClicked(bool suspend);
    void onModeClicked(bool real);
    void pickSquareColor(bool foreground);
    void updateChecks();
    void markPopups(int code);
    bool slotVisible(int slot) const;
    PICTURE* currentPicture();

    SESSION* session_;
    platform::Profile* profile_ = nullptr;
    bool created_ = false;
    ColorRef fore_color_ = 0;
    ColorRef back_color_ = 0xFFFFFF;
    CColorChip* fore_square_ = nullptr;
    CColorChip* back_square_ = nullptr;
    QRect fore_rect_;
    QRect back_rect_;
    int mode_index_ = 0;
    int real_mode_ = 1;
    PICTURE* picture_ = nullptr;
    std::array<int, SLOT_COUNT> slots_{};
    std::array<int, SLOT_COUNT> profile_slots_{};
    std::array<CToolSlotButton*, SLOT_COUNT> slot_buttons_{};
    QPushButton* expand_button_ = nullptr;
    std::unique_ptr<app::controls::CBitmapToggleButton> expand_toggle_;
    int current_tool_ = DEFAULT_TOOL;
    int open_slot_ = 0;
    std::int64_t last_click_time_ = -1;
    bool collapsed_ = false;
    int expand_state_ = 0;
    int current_tool_setting_ = DEFAULT_TOOL;
    int position_x_ = 0;
    int position_y_ = 0;
    PopupFactory popup_factory_;
    ToolKeyHook tool_key_hook_;
    ModeChanger mode_changer_;
    std::unique_ptr<ToolGroupPopup> popups_[3][2];
};

// Registers the palette's bitmaps (tool images by code, the state images)
// and tooltip strings; harmless twice.
void registerToolsPaletteResources();
