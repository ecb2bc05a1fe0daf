// Numeric edit controls: CVLEdit and its two variants, CVLFloatEdit and
// CVLIntEdit, in place of the one-line edits (QLineEdit) of dialog templates.
//
// Protocol:
//  1. Attach takes the place of the parent's edit with the id: the control
//     (a one-line edit itself, a member of its dialog) gets the template
//     edit's id, place, text, state and tab position; the template edit
//     stays hidden without its id and passes on what the control does (the
//     user's edits and the focus losses), so message map entries made for
//     it before still run. Before Attach the control has no window and its
//     tests answer "valid"; when the control goes, the template edit comes
//     back with its id. CVLEdit::FromWidget finds the control of a
//     widget, whichever variant; CVLEdit is the program's validating edit
//     (platform/ui/validating_edit.h).
//  2. Typing: a typed character is accepted when it is a digit, '.',
//     backspace, ',' while m_bThousands is set, or '+', '-', 'k', 'm' while
//     m_bSigned is set. Anything else beeps (controlBeep) and is dropped:
//     Ctrl with a letter (the clipboard shortcuts), and pasted or dropped
//     text holding a refused character. After an accepted key the parent is
//     sent MSG_EDIT_VALUE (1166): (control id, the new text's value).
//     Position and range are left to the focus-loss test. The edit has no
//     context menu (its Paste would bypass the filter).
//  3. Focus loss: (a) m_bIgnoreKillFocus set: cleared, nothing else;
//     (b) the focus going to control 2 or 7, or m_bNoValidate set: no test;
//     a loss through window activation is not a move inside the dialog and
//     tests nothing either; (c) ill-formed text: "Illegal Input" (4105-4108),
//     the focus stays, the text stays and is selected; (d) else the variant's
//     range test with the stored range (box 4023 and the nearer bound when
//     out of range).
//  4. The range tests and the silent clamp store the range (and decimals)
//     they are given as the control's own, for later focus losses.
//  5. Texts are read whole, however long.
//  6. The click guard (CVLEdit::ClickRefused): a control that does not take
//     the focus asks the focused numeric edit (unless it is one of its
//     buddies) to validate itself, and ignores the click when it refuses.
//
// GUI thread only.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <string>

#include "platform/ui/validating_edit.h"

class QWidget;
class CValueSlider;

class CVLEdit : public QLineEdit, public platform::ui::ValidatingEdit {
public:
    // String-table ids of the boxes.
    static constexpr int STR_RANGE = 4023;
    static constexpr int STR_ILLEGAL_UNSIGNED_INT = 4105;
    static constexpr int STR_ILLEGAL_INT = 4106;
    static constexpr int STR_ILLEGAL_UNSIGNED_FLOAT = 4107;
    static constexpr int STR_ILLEGAL_FLOAT = 4108;

    explicit CVLEdit(QWidget* parent = nullptr);
    ~CVLEdit() override;

    // True once Attach took its place in a dialog.
    bool hasWindow() const { return attached_; }
    int controlId() const;
    // widget as an attached numeric edit; null when it is none.
    static CVLEdit* FromWidget(const QWidget* widget);

    // Tests the text now: true when it was invalid (the control has dealt
    // with it), false when valid. The base answers false.
    bool ValidateNow() override { return false; }

    // The click guard: true when the click on control must be ignored (the
    // focused widget is a validating edit, not one of buddyIds of control's
    // parent, and its ValidateNow refused).
    static bool ClickRefused(const QWidget* control, std::initializer_list<int> buddyIds = {});

    // The edit's text (empty without a window) and setting it.
    std::string textValue() const;
    void setTextValue(const std::string& text);
    // Selects the whole text and shows the caret.
    void selectWhole();

    // Installs the boxes' strings (harmless twice).
    static void installStrings();

    int m_bSigned = 0;
    int m_bIgnoreKillFocus = 0;
    int m_bThousands = 0;
    int m_bNoValidate = 0;

protected:
    // Takes the place of the parent's edit with id; false when there is none.
    bool attachItem(unsigned id, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The variant's parts of the procedures.
    virtual bool IsWellFormedText() const = 0;
    virtual int IllegalInputId() const = 0;
    virtual void SetTextAgain() = 0;
    // The range test on focus loss (rewriting on); true when out of range
    // (the focus is then back in the field).
    virtual bool RangeTestOnFocusLoss() = 0;
    // The value sent with MSG_EDIT_VALUE.
    virtual long TypedValue() const = 0;

    // Focus loss with the widget that receives the focus (null: none);
    // answers true when the edit's own handling must follow.
    bool KillFocus(QWidget* receiver);
    // Takes the focus into the field (the mouse released when the focus was
    // elsewhere).
    void takeFocusBack();
    // Shows message box id (values may be null).
    void showBox(int id);
    // Clears m_bIgnoreKillFocus after a box of the control has closed.
    void boxClosed() { m_bIgnoreKillFocus = 0; }

private:
    bool acceptedChar(char c) const;
    bool filterKey(class QKeyEvent* event);
    bool filterInsertedText(const QString& text);
    void sendValue();

    bool attached_ = false;
    QPointer<QLineEdit> relay_;  // the template's edit, hidden
    QPointer<QWidget> parent_;
};

class CVLFloatEdit : public CVLEdit {
public:
    // Display decimals of the unit codes 0..5.
    static int UnitDecimals(int unit);

    bool Attach(unsigned id, QWidget* parent, float min, float max, bool isSigned, short decimals);

    void SetValueText(float value, const char* format, bool asInteger);
    void SetValueInUnit(float value, int unit, int justify);
    float GetValue(bool asInteger) const;
    float GetValueInUnit(int unit) const;
    void ConvertUnits(int fromUnit, int toUnit, float resolution, float* result);
    float GetDeviceValue(int unit, float resolution) const;

    // Out of range: box 4023, *value := the nearer bound (the maximum when
    // both are as far), rewritten when asked; true. In range: false.
    bool CheckRange(float min, float max, float* value, short decimals, bool rewrite);
    // Syntax test, then range test (the replacement written with "%.<d>f").
    void Validate(float min, float max, float* value, short decimals);
    // Silent clamp; true when the value changed or the text was empty.
    bool ClampToRange(float min, float max, float* value, short decimals, bool rewrite);
    // Strict syntax tests (true: valid).
    bool CheckUnsignedText(float* value, bool rewrite, short decimals);
    bool CheckSignedText(float* value, bool rewrite, short decimals);
    bool IsWellFormed() const;
    bool ValidateNow() override;

    short m_nDecimals = -1;
    float m_fMin = 1.17549435e-38f;
    float m_fMax = 3.40282347e+38f;

protected:
    bool IsWellFormedText() const override { return IsWellFormed(); }
    int IllegalInputId() const override { return m_bSigned ? STR_ILLEGAL_FLOAT : STR_ILLEGAL_UNSIGNED_FLOAT; }
    void SetTextAgain() override { setTextValue(textValue()); }
    bool RangeTestOnFocusLoss() override;
    long TypedValue() const override;

private:
    bool checkText(float* value, bool rewrite, short decimals, bool allowSign);
    void writeDecimals(float value, short decimals);
};

class CVLIntEdit : public CVLEdit {
public:
    bool Attach(unsigned id, QWidget* parent, int min, int max, bool isSigned, bool thousands);
    void SetRange(int min, int max);
    int GetValue() const;
    int SetRangeGetValue(int min, int max, int* value);
    // Sets the text, with separators when m_bThousands is set.
    void SetValueText(const char* text);

    bool CheckRange(int min, int max, int* value, bool rewrite, CValueSlider* slider);
    bool CheckRangeLong(int min, int max, long* value, bool rewrite, CValueSlider* slider);
    bool ClampToRange(int min, int max, int* value, bool rewrite, CValueSlider* slider);
    bool ClampToRangeLong(int min, int max, long* value, bool rewrite, CValueSlider* slider);
    // True for an empty text or only '0's (after one sign in a signed field);
    // normalized (when given and the text is not empty) := "0" or sign + "0".
    bool IsZeroText(std::string* normalized) const;
    bool IsWellFormed() const;
    bool ValidateNow() override;

    int m_nMin = -2147483647 - 1;
    int m_nMax = 2147483647;

protected:
    bool IsWellFormedText() const override { return IsWellFormed(); }
    int IllegalInputId() const override { return m_bSigned ? STR_ILLEGAL_INT : STR_ILLEGAL_UNSIGNED_INT; }
    void SetTextAgain() override;
    bool RangeTestOnFocusLoss() override;
    long TypedValue() const override;

private:
    bool checkRangeWide(int min, int max, long long* value, bool rewrite, CValueSlider* slider);
    bool clampWide(int min, int max, long long* value, bool rewrite, CValueSlider* slider);
    void writeInt(long long value);
};
