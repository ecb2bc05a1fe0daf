// The coloured edit box of the effect page (CColourEdit): white text on
// RGB 75, 74, 107 while enabled, on RGB 75, 92, 143 while disabled, the
// background filled one pixel beyond the client rectangle on each side.
// It owns one object of its owner's choice (none at creation), deleted
// with the control or when replaced. GUI thread only.
#pragma once

#include <QColor>
#include <QLineEdit>

#include <memory>

// What an owner keeps in the edit (the effect page's text record).
class CColourEditObject {
public:
    virtual ~CColourEditObject() = default;
};

class CColourEdit : public QLineEdit {
public:
    static constexpr QColor ENABLED_BACKGROUND{75, 74, 107};
    static constexpr QColor DISABLED_BACKGROUND{75, 92, 143};

    explicit CColourEdit(QWidget* parent = nullptr);

    // Replaces parent's control id by this edit, keeping its text.
    bool SetUp(int id, QWidget* parent);
    // Takes object, deleting the one held before.
    void SetObject(std::unique_ptr<CColourEditObject> object) { object_ = std::move(object); }
    CColourEditObject* GetObject() const noexcept { return object_.get(); }
    // The background of the current enabled state.
    QColor BackgroundColour() const { return isEnabled() ? ENABLED_BACKGROUND : DISABLED_BACKGROUND; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
    std::unique_ptr<CColourEditObject> object_;
};
