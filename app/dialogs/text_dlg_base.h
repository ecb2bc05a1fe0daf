// CTextDlgBase: the dialog base of the editor's text dialogs (Define Text,
// Replace Text). It shows the text in a multi-line edit (107) drawn in the
// chosen face and style, lists the installed scalable families (110), the
// four styles (111: "Regular", "Italic", "Bold", "Bold Italic"), a scale in
// percent (119, 1..10000) with a list of 15 presets (2330), the alignment
// (103, a CDisableItemCombo), letter and line spacing (114, 117,
// -1000..1000) and "&Expand/Contract to fit" (2283), and checks all of it.
//
// Protocol:
//  1. Before running, the caller sets the values (SetTextParams; scale 100);
//     after OK it reads text, font name, style, style name, base size,
//     scale, alignment, spacings, expand to fit and changed. The size of the
//     text is round(scale x base size x 0.01) (TextSize).
//  2. Texts cross the edit in the program's code page (textFromCodePage,
//     textToCodePage of app/dialogs/text_dlg.h); the edit shows line breaks,
//     the text handed back keeps a carriage return and line feed between
//     lines. Multi-line: the text holds that pair.
//  3. Fonts: the families fontconfig lists (platform/fonts), each also
//     under its name cut before " Bold Italic", " Bold" or " Italic"
//     (BuildFontList); a font name the list lacks asks message 3053: "Yes"
//     inserts it before the first entry greater than it, "No" puts "Arial"
//     (font changed).
//  4. Alignment: "Left", "Centered", "Right" ("Top", "Centered", "Bottom"
//     vertical), then "Word Justify", "Letter Justify", "Stretch Justify",
//     marked unselectable (leading 0xA5) while the text is single-line (for
//     the base: always then; FillAlignmentList says when editing).
//  5. Presets "10" .. "1000": the first not below the scale is selected,
//     none when the scale is above them all.
//  6. "&Expand/Contract to fit" set disables 2330, 119, 2328, 114, 117, 102
//     and 104. OK is enabled while the text holds a character that is not
//     white space (HasText).
//  7. OK: the spacings and the scale checked (CVLIntEdit::CheckRange, the
//     dialog stays at the first refusal); font name and text read; a font
//     the font manager cannot build at the text's size shows message 4100
//     and the dialog stays open with its text (the user is asked to choose
//     a larger size and try again).
//  8. Sample font: a Qt font of the family at 0.45 x the edit's client
//     height, bold for styles 2 and 3, italic for 1 and 3, set on the edit at
//     every font or style change.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CDisableItemCombo;
class CVLIntEdit;
class CNotifySpinButton;
class QComboBox;
class QListWidget;
class QPlainTextEdit;

class CTextDlgBase : public platform::ui::Dialog {
public:
    static constexpr int ID_SIZE_PREVIEW = 101, ID_LETTER_SPIN = 102, ID_ALIGNMENT = 103, ID_LINE_SPIN = 104,
                         ID_TEXT_FRAME = 105, ID_PREVIEW = 106, ID_TEXT = 107, ID_FONT = 110, ID_STYLE = 111,
                         ID_LETTER_SPACING = 114, ID_SCALE_LABEL = 116, ID_LINE_SPACING = 117, ID_SCALE = 119,
                         ID_FIT = 2283, ID_SCALE_SPIN = 2328, ID_SCALE_LIST = 2330;
    static constexpr int STR_FONT_TOO_SMALL = 4100, STR_FONT_MISSING = 3053;
    static constexpr const char* FONT_TOO_SMALL_TEXT =
        "Font size is too small\nThe current font size can not be used on this machine with the font you have "
        "chosen. Please select a larger font size, then try again.\nOK\t";
    static constexpr const char* FONT_MISSING_TEXT =
        "Text\nThe font named \"%1\" hasn't been installed in your local fonts folder. A default font named "
        "\"Arial\" will be used to replace the font.\nDo you want to keep the original font? Click \"Yes\" to "
        "keep it. Click \"No\" to replace it permanently.\nYes\tNo\t";
    static constexpr int PRESETS[15] = {10, 20, 30, 50, 75, 100, 150, 200, 250, 300, 400, 500, 600, 800, 1000};
    static constexpr char MARKER = '\xA5';

    CTextDlgBase(const platform::ui::DialogTemplate& dialog_template, QWidget* parent = nullptr);
    ~CTextDlgBase() override;

    int DoModal() { return runModal(); }

    void SetTextParams(int style, const std::string& font_name, int base_size, const std::string& text,
                       int alignment, int letter_spacing, int line_spacing);
    // Rule 4 (vertical: "Top" and "Bottom"; editing: the justify entries
    // marked while single-line).
    void FillAlignmentList(bool vertical, bool editing);
    // Rule 7's test: TRUE when the font manager builds the font at the
    // text's size; otherwise message 4100 and FALSE.
    bool CheckFont();
    // The first font entry not below the combo's typed text
    // (case-insensitive), else the last; its index and text.
    void MatchFontName(QComboBox* combo, int* index, std::string* name) const;
    virtual bool HasText() const;
    virtual void MoveControl(int id, int dx, int dy, int dw, int dh);

    // Rule 3 over a list of family names: sorted as inserted, each once,
    // the names cut before their style words added.
    static std::vector<std::string> BuildFontList(const std::vector<std::string>& families);
    // The Define Text template (6110), on which the base's controls stand.
    static const platform::ui::DialogTemplate& DefineTextTemplate();
    static constexpr int DEFINE_TEXT_TEMPLATE = 6110, ID_HORIZONTAL = 2274, ID_VERTICAL = 2275;
    // round(scale x base size x 0.01).
    int TextSize() const;
    static const char* StyleName(int style);

    void ok() override;
    // Rule 7 without closing: true when everything passed (the values read).
    bool ValidateAndRead();

    int m_nLetterSpacing = 0;
    int m_nLineSpacing = 0;
    int m_bExpandToFit = 0;
    std::string m_strFontName = "Arial";
    std::string m_strStyleName;
    int m_nBaseSize = 24;
    std::string m_strText = "Enter Text Here!";  // code-page bytes, CR LF between lines
    std::string m_strScale = "100";
    unsigned m_nScale = 100;
    int m_nStyle = 0;
    int m_nAlignment = 1;
    int m_bFontChanged = 0;
    int m_bChanged = 0;
    int m_bMultiLine = 0;

    // The families offered (null: platform::fonts::listFamilies()), for a
    // machine-independent test.
    static std::vector<std::string> (*familySource)();

protected:
    bool initDialog() override;
    QPlainTextEdit* textEdit() const;
    CDisableItemCombo* alignmentCombo() const { return alignment_.get(); }
    // The edit's text as code-page bytes, CR LF between lines.
    std::string editText() const;
    static bool holdsLineBreak(const std::string& text);
    virtual void textChanged();
    void buildSampleFont();
    // The font name looked up in the font list by prefix and selected; a
    // name the list lacks asks message 3053 (rule 3).
    void SelectFontName();

    void selectPreset();
    void enableFitControls();

private:
    void fillFontList();
    void fontChanged();
    void styleChanged();
    void scaleListChanged();
    void scaleTyped();
    void spacingTyped(bool letter);
    void alignmentChanged();
    void fitClicked();

    std::unique_ptr<CDisableItemCombo> alignment_;
    std::unique_ptr<CVLIntEdit> letter_edit_, line_edit_, scale_edit_;
    std::unique_ptr<CNotifySpinButton> letter_spin_, line_spin_, scale_spin_;
    bool writing_ = false;
};
