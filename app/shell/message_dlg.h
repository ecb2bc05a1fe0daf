// CMessageDlg: the editor's own message box (template 6283). Its content is a
// message string: one text that packs the caption, up to two texts and up to
// three button labels.
//
// Message strings:
//  1. The string is cut at every newline and every tab, from its second
//     character on. A part ended by a newline is a text, one ended by a tab a
//     button label; a last part ended by neither is a text. Texts in order:
//     the caption, the first text, the second text. A fourth text or label is
//     dropped.
//  2. A newline after a backslash does not end the text: the text runs on to
//     the next newline and then loses every backslash, keeping the line break.
//  3. Placeholders: '%' and one digit, in any text (the caption too). The
//     values fill them numbered from the smallest digit found anywhere in the
//     message: that digit takes the first value, the next digit the second...
//     A '%' before anything else stays. At most eight placeholders count per
//     text; a ninth is left as written, and so is a placeholder without a
//     value. Values are not scanned again.
//
// The box: buttons 1, 2 and 3 carry the first, second and third label; the
// box answers the number of the button that ended it (Escape and the close
// box: 2). Ids below 4000 show the exclamation icon, 4000 on the information
// icon. The box sizes itself around the measured texts (Layout, MeasureText).
// A message id without a string gives an empty box: no texts, no buttons.
//
// A box is a stack object of its caller: built, run with DoModal, destroyed.
#pragma once

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class QWidget;

struct CMessageDlgText {
    static constexpr int MAX_PLACEHOLDERS = 8;
    std::string text;
    short placeholderCount = 0;
    short placeholderPos[MAX_PLACEHOLDERS] = {};  // index of each '%'
    short placeholderNum[MAX_PLACEHOLDERS] = {};  // its digit
};

class CMessageDlg : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6283;
    static constexpr int MAX_TEXTS = 3;
    static constexpr int MAX_LABELS = 3;
    // The id of a box made from a text given directly.
    static constexpr int DIRECT_TEXT_ID = 4001;
    // Ids from which on the box shows the information icon.
    static constexpr int FIRST_NOTE_ID = 4000;
    // Controls of the template.
    static constexpr int ID_ICON = 10;
    static constexpr int ID_FIRST_TEXT = 2105;
    static constexpr int ID_SECOND_TEXT = 2104;
    static constexpr int ID_THIRD_BUTTON = 3;
    static constexpr int ID_UNIT_BUTTON = 2001;
    // The string of the one button of a box made from a text.
    static constexpr int STR_OK = 5501;

    // The message of messageId; values (may be null) is cut at each newline,
    // or at each backslash followed by n, into the placeholders' values.
    CMessageDlg(int messageId, const char* values, QWidget* parent = nullptr);
    // The values formatted with "%d".
    CMessageDlg(int messageId, int count, const int* values, QWidget* parent = nullptr);
    // The values formatted with "%.*f" at precision decimals.
    CMessageDlg(int messageId, int count, const double* values, int precision, QWidget* parent = nullptr);
    // A text given directly (messageId 4001), parsed as a message string; the
    // box then has exactly one button, labelled with string 5501, whatever
    // labels the text held.
    explicit CMessageDlg(const std::string& text, QWidget* parent = nullptr);

    // Resets texts and labels, stores the id and, when it is not 0, loads and
    // parses its string.
    void SetMessage(int messageId);
    // Stores the id (it chooses the icon) and parses text as the message
    // string, labels kept (the questions the engine asks with a text).
    void SetMessageText(int messageId, const std::string& text);
    // Runs the box; answers 1, 2 or 3 (see the top).
    int DoModal() { return runModal(); }
    // True when the last run ended through Escape or the close box.
    bool endedByEscape() const { return ended_by_escape_; }

    // Parses message into texts and labels with values (see the top).
    void Parse(const std::string& message);
    // The extent of text in control's font wrapped at wrapW pixels (see the
    // Layout notes in the source).
    static QSize MeasureText(const QWidget* control, const std::string& text, int wrapW);

    int viewMessageId() const { return messageId; }
    int viewTextCount() const { return textCount; }
    const std::string& viewText(int i) const { return texts[i].text; }
    int viewLabelCount() const { return labelCount; }
    const std::string& viewLabel(int i) const { return labels[i]; }
    const CMessageDlgText& viewTextRecord(int i) const { return texts[i]; }
    // The icon the box shows (platform::ui::ICON_EXCLAMATION or ICON_INFORMATION).
    int viewIconId() const;

protected:
    bool initDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Sizes the box around its texts and places the statics and buttons.
    void Layout();

private:
    CMessageDlg(QWidget* parent);
    void setValues(std::vector<std::string> values);
    void clearMessage();
    void addPart(const std::string& part, bool is_label, bool continued);

    int messageId = 0;
    CMessageDlgText texts[MAX_TEXTS];
    short textCount = 0;
    std::string labels[MAX_LABELS];
    short labelCount = 0;
    std::vector<std::string> values_;
    bool parsed_ = false;
    bool ended_by_escape_ = false;
};
