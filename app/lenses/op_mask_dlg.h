// COpMaskDlg: the "Operation Mask" dialog (template 6327), modeless, in which
// grey masks for operations are put together from images: four channel
// thumbnails that make a colour result image, three source thumbnails for a
// compute formula, and the operation-mask library panel (COpMaskLibPanel).
//
// Protocol:
//  1. One dialog per program: instance() answers it (null when none). The
//     main frame's "Operation &Mask..." makes and shows it; message 1178
//     (FrameMessage) deletes it and clears the pointer.
//  2. Tab 240 has two pages. Page 0 moves the channel controls left and the
//     compute controls right, each by the dialog's width; page 1 moves them
//     back; a page flag keeps a move from repeating. Then the colour model's
//     labels are set and the formula handler runs.
//  3. Formula combo 2143 (entry i is string 1118 + i): 2144 shows the text;
//     Shift, Scale and Amount (edit and spin) are enabled and Source2 and
//     Source3 shown as FORMULA_FIELDS says; the colour swatch only for 9.
//  4. Colour model 1 (RGB): channel 4 hidden, labels "Red", "Green",
//     "Blue"; model 12 (CMYK): channel 4 shown, "Cyan", "Magenta", "Yellow",
//     "Black".
//  5. Button 2000 (a toggle) makes the dialog 275 pixels shorter when down,
//     275 taller when up.
//  6. Each slot's thumbnail shows its clip and can be dragged onto another
//     slot or onto Show 2163, Paste 1000 and Add 1249 (the drop notices
//     reach DropOnSlot; cells of the library strip dropped anywhere there
//     are message 1176). A thumbnail dropped on channel k or a source slot makes
//     the slot's clip from the result slot's object (IMAGE_CLIP::
//     createFromObject, channel k, or 1 for sources) and rebuilds the result
//     (CombineChannels: channels 1 to 3 copied into an RGBA8 clip).
//  7. Button 1243 runs Compute: the formula over the source slots' grey
//     clips into the result slot.
//  8. ResetPickButtons switches the two toggles up; GetMaskForOperation
//     answers the panel's current mask while the mask toggle is enabled and
//     down (the flag: the second toggle down), else null.
//
// Engine failures are shown in the user-interface way and end the handler.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/session/change_listeners.h"
#include "platform/ui/dialog.h"

class IMAGE_CLIP;
class PERS_OBJECT;
class PIX_STORE;
class TEXTURE;
class TEXTURE_LIBRARY;
class TEXTURE_LIB_DIRECTORY;
class QPushButton;
class QTabBar;

namespace app::controls {
class CPictureThumbStatic;
class CThumbnailStrip;
}
class CColorSwatch;

namespace app::lenses {

class COpMaskDlg;

// The operation-mask library panel: the library combo 1246, the open mask
// library (a texture library of the data folder's "Mask Library/", made
// when missing) and the current slot.
//  1. FillLibraries lists the folder's libraries in combo 1246 in scan
//     order and opens the first; OpenLibrary (combo 1246 changed, and
//     NewLibrary) closes the library open before, opens the named one and
//     shows its masks in the strip 1247, one cell per texture in list order.
//  2. AddMask (messages 1174 and 1177: the result slot, else the current
//     picture as it shows, or the slot dropped on 1249) adds the clip's grey as the texture "Mask <n>" (n the first
//     number no member uses), commits the library and shows it in the strip.
//  3. RemoveSelected (message 1173, button 1245) takes the selected masks out
//     and commits; TakeSelected (messages 1175 and 1176: strip selection, a
//     strip cell dropped) puts the selected mask in the result slot.
//  4. NoteChange lists the libraries again, keeping the open one selected
//     (the first when it went), and shows the open one's masks again when
//     its members are no longer those the strip shows. The session tells the
//     panel every change code it broadcasts (role OPERATION_MASK) from the
//     dialog's window being made until the panel goes; a failure is shown
//     there and goes no further.
//  5. A slot's thumbnail dropped on the strip (message 1164) adds that
//     slot's clip as in 2 (1174 with the slot's clip); cells of another
//     strip are ignored: they name no slot.
class COpMaskLibPanel : public ChangeListener {
public:
    explicit COpMaskLibPanel(COpMaskDlg* dialog);
    ~COpMaskLibPanel() override;
    COpMaskLibPanel(const COpMaskLibPanel&) = delete;
    COpMaskLibPanel& operator=(const COpMaskLibPanel&) = delete;

    // Registers with the session for its change codes (protocol 4).
    void Listen();
    Boolean isListening() override { return TRUE; }
    void noteChange(CHANGE_CODE code) override;

    // The folder of the mask libraries, ending with '/' (empty without a
    // data folder).
    static std::string folder();
    void FillLibraries();
    void OpenLibrary(const std::string& name);
    void ShowLibrary();
    void AddMask(IMAGE_CLIP* clip);
    // The panel's picture: a new grey clip of what the current picture
    // shows (its current store's grey as greyOf reads a colour, opaque),
    // null without a picture.
    // Message 1174 adds it when the result slot is empty.
    std::unique_ptr<IMAGE_CLIP> PictureClip();
    void RemoveSelected();
    void TakeSelected();
    void NoteChange();
    // The name of the open library ("" when none).
    std::string libraryName() const;

    // The Name dialog (mode 0, 2 or 255 from the panel's mode); on OK the
    // library is made in the folder, its name added to the combo, selected
    // and opened.
    void NewLibrary();
    // The selected strip item's member of the open library and its index;
    // null when nothing is selected or the list is shorter.
    TEXTURE* viewCurrentMask(int* index);
    // A new picture from the clip, handed to the session ("Calculating
    // Mask..." meanwhile).
    void ShowMaskAsPicture(IMAGE_CLIP* clip);
    // A lens over the clip's pixels centred in the visible area.
    void PasteMask(IMAGE_CLIP* clip);
    // The store released, taken off the scratch manager's list and deleted.
    static void ReleaseStore(PIX_STORE* store);

    // 1: the Name dialog of kind 2, "New Mask Library".
    std::uint16_t m_nMode = 1;
    int m_nCurrentSlot = 0;
    TEXTURE_LIBRARY* library() const { return library_; }
    void setLibrary(TEXTURE_LIBRARY* library) { library_ = library; }

private:
    TEXTURE_LIB_DIRECTORY* directory();
    TEXTURE* memberAt(int index) const;
    std::vector<TEXTURE*> members() const;

    COpMaskDlg* dialog_;
    std::vector<TEXTURE*> shown_;  // the masks the strip shows, in order
    bool listening_ = false;
    TEXTURE_LIBRARY* library_ = nullptr;  // not owned: the session's library cache holds it
    std::unique_ptr<TEXTURE_LIB_DIRECTORY> directory_;
};

class COpMaskDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6327;
    static constexpr int ID_TAB = 240;
    static constexpr int ID_RESULT = 1248;
    static constexpr int ID_CHANNEL_1 = 1128;  // to 1131
    static constexpr int ID_SOURCE_1 = 1345;
    static constexpr int ID_SOURCE_2 = 1346;
    static constexpr int ID_SOURCE_3 = 1134;
    static constexpr int ID_FORMULA = 2143;
    static constexpr int ID_FORMULA_TEXT = 2144;
    static constexpr int ID_SCALE = 1288;
    static constexpr int ID_SCALE_SPIN = 1166;
    static constexpr int ID_SHIFT = 1167;
    static constexpr int ID_SHIFT_SPIN = 1168;
    static constexpr int ID_AMOUNT = 1204;
    static constexpr int ID_AMOUNT_SPIN = 1170;
    static constexpr int ID_SWATCH = 1198;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_STRIP = 1247;
    static constexpr int ID_PANEL_TOGGLE = 1243;
    static constexpr int ID_MORE = 2000;
    static constexpr int ID_MASK_TOGGLE = 1250;
    static constexpr int ID_SECOND_TOGGLE = 1251;
    static constexpr int ID_CHANNEL_TITLE = 2145;
    static constexpr int ID_CHANNEL_LABEL_1 = 2139;  // to 2142
    static constexpr int ID_SOURCE2_LABEL = 2162;
    static constexpr int ID_SOURCE3_LABEL = 2156;
    static constexpr int STR_FIRST_FORMULA = 1118;
    static constexpr int FORMULAS = 10;
    static constexpr int MORE_PIXELS = 275;
    static constexpr int MSG_FIRST = 1173;  // to 1180, the main frame's

    // The controls each formula enables: shift, scale, amount, Source2 shown,
    // Source3 shown.
    struct FormulaFields {
        bool shift, scale, amount, source2, source3;
    };
    static const std::array<FormulaFields, FORMULAS> FORMULA_FIELDS;

    explicit COpMaskDlg(QWidget* parent = nullptr);
    ~COpMaskDlg() override;

    // The dialog of the program (null when none).
    static COpMaskDlg* instance();
    // Makes the dialog when there is none and shows it.
    static COpMaskDlg* open(QWidget* parent);
    // The main frame's messages 1173 to 1180 and command 33800.
    static std::intptr_t FrameMessage(int number, std::intptr_t first, std::intptr_t second);
    static void NewMaskLibrary();

    // When the dialog exists, its two toggles switched up.
    static void ResetPickButtons();
    // The panel's current mask while the mask toggle is enabled and down
    // (*second: the second toggle down); null otherwise.
    static TEXTURE* GetMaskForOperation(TEXTURE** mask, bool* second);

    void SelectPage(int page);
    int page() const { return page_; }
    void SetColorModel(int model);
    int colorModel() const { return model_; }
    void OnFormulaChanged();
    int formula() const { return formula_; }
    void OnMore();

    // A thumbnail of control source_id dropped on slot target_id.
    void DropOnSlot(int target_id, int source_id);
    // The slot's clip (null when none): 0 result, 1-4 channels, 5-7 sources.
    IMAGE_CLIP* slotClip(int slot) const;
    // Takes the clip as the slot's (the old one deleted).
    void setSlotClip(int slot, IMAGE_CLIP* clip);
    IMAGE_CLIP* resultClip() const { return result_.get(); }
    void CombineChannels();
    void AddChannel(int channel);
    // The chosen formula over the source clips (grey) into a new result slot
    // clip, through the picture model's blending modes (formula 0 to mode 0,
    // 1 to 1, 2 to 5, 3 to 2, 4 to 3, 5 to 4, 6 to 9 the same), with Scale
    // (50..1000 %), Shift (0..255) and Amount (0..100 %) as the edits show.
    void Compute();
    static int modeOfFormula(int formula);
    static int slotOf(int control_id);

    // Formula 9's colour (0x00BBGGRR; black at first), set by a click on
    // swatch 1198 through the Colors dialog; the formula reads its grey,
    // (30 R + 59 G + 11 B) / 100 truncated, the kernels' lightness.
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t rgb);
    static int greyOf(std::uint32_t rgb);

    // The thumbnail control of a slot (0 result, 1-4 channels, 5-7 sources)
    // or of the drop targets 2163, 1000 and 1249 (by control id, slot -1).
    app::controls::CPictureThumbStatic* thumb(int slot) const;
    app::controls::CPictureThumbStatic* dropTarget(int id) const;
    // The clip the result thumbnail shows and hands on: the combined result
    // when it was made after the result slot was last set, else the slot's.
    IMAGE_CLIP* shownResult() const;

    COpMaskLibPanel& panel() { return *panel_; }
    app::controls::CThumbnailStrip* strip() const { return strip_.get(); }
    QPushButton* toggle(int id) const;

protected:
    bool initDialog() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveGroup(const int* ids, std::size_t count, int dx);
    void showSlot(int slot);

    std::array<std::unique_ptr<IMAGE_CLIP>, 8> slots_;
    std::unique_ptr<IMAGE_CLIP> result_;
    std::unique_ptr<COpMaskLibPanel> panel_;
    std::unique_ptr<app::controls::CThumbnailStrip> strip_;
    std::unique_ptr<CColorSwatch> swatch_;
    std::array<std::unique_ptr<app::controls::CPictureThumbStatic>, 8> thumbs_;
    std::array<std::unique_ptr<app::controls::CPictureThumbStatic>, 3> targets_;
    bool result_combined_ = false;
    std::uint32_t color_ = 0;
    QTabBar* tab_ = nullptr;
    int model_ = 1;
    int formula_ = 0;
    int page_ = -1;
    std::int16_t copy_mode_ = 1;
    int waiting_slot_ = -1;
};

}  // namespace app::lenses
