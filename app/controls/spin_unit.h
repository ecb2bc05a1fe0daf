// The spin button and the unit combo of the dialogs' numeric fields, and the
// small controls that go with them: the ratio combo and three statics.
//
// CNotifySpinButton: an up-down control (two arrow halves) in place of a
// template placeholder. A press on an arrow steps the position by one
// (clamped to the range) and writes it into the buddy edit; held, it repeats.
// Up and Down keys step it too. Besides, a mouse press sends the parent
// MSG_CONTROL_NOTIFY with code NOTIFY_SPIN_DOWN (513) before the first change
// and the release NOTIFY_SPIN_UP (514) after the last; keys send neither.
//
// CUnitCombo: a template combo whose item index is a unit code of
// VL_UTILITIES::convertUnits (the owner fills the items in that order).
//
// CRatioCombo: an editable combo for texts a:b (one or two digits each side,
// each 0..16). Typed letters and punctuation other than ':' beep and are
// dropped; other characters go in and the parent is sent MSG_EDIT_VALUE
// (id, pointer to the new text). On each change of the text and on focus
// loss a valid text is sent MSG_EDIT_VALUE (pointer to the text, id); an
// invalid one beeps.
//
// CEnableBuddyStatic passes its enabling on to a buddy; CPlainStatic paints
// as any static; CProportionStatic writes its text over a bar inverted from
// the left edge to a width.
//
// GUI thread only.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;

inline constexpr int NOTIFY_SPIN_DOWN = 513;
inline constexpr int NOTIFY_SPIN_UP = 514;

class CNotifySpinButton : public QWidget {
public:
    explicit CNotifySpinButton(QWidget* parent = nullptr);

    // Takes the place of the parent's item id; false without it.
    bool Create(unsigned id, QWidget* parent);
    void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
    void SetRange(int lower, int upper);
    int GetPos() const { return pos_; }
    int SetPos(int pos);

    unsigned m_nID = 0;  // the id the control reports
    // Told each step's delta before the position moves by it (an owner that
    // keeps a finer value of its own steps that value here).
    std::function<void(int delta)> m_onDelta;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void step(int delta);
    void sendCode(int code);
    QPointer<QLineEdit> buddy_;
    QTimer repeat_;
    int lower_ = 0;
    int upper_ = 100;
    int pos_ = 0;
    int held_ = 0;  // +1 up arrow, -1 down arrow, 0 none
};

class CUnitCombo : public QObject {
public:
    bool Attach(unsigned id, QWidget* parent);
    QComboBox* window() const { return combo_; }
    // The value in device units converted into the selected unit.
    float ToSelectedUnit(float resolution, float value) const;
    // With count 6: both values from device units into units 0..5.
    void ConvertToAllUnits(float resolution, float first, float second, float* firstOut, float* secondOut,
                           short count) const;

private:
    QPointer<QComboBox> combo_;
};

class CRatioCombo : public QObject {
public:
    bool Attach(unsigned id, QWidget* parent);
    QComboBox* window() const { return combo_; }
    static bool IsValidRatio(const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void testText();
    QPointer<QComboBox> combo_;
    QPointer<QWidget> parent_;
    int id_ = 0;
    std::string reported_;  // the text the last message pointed at
};

class CEnableBuddyStatic : public QObject {
public:
    bool Attach(unsigned id, QWidget* parent, QWidget* buddy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> static_;
    QPointer<QWidget> buddy_;
};

class CPlainStatic : public QObject {
public:
    bool Attach(unsigned id, QWidget* parent);
};

class CProportionStatic : public QObject {
public:
    bool Attach(unsigned id, QWidget* parent);
    // Inverts the bar from the left edge to width pixels (repaints).
    void SetProportionWidth(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLabel> static_;
    int width_ = 0;
};
