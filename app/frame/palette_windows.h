// The floating palette windows the main frame creates, shows, hides and
// remembers, and the small interfaces the frame asks of them.
//
// Protocol:
//  1. A palette is any top-level QWidget. The frame makes it through the
//     factory of its kind (PaletteKind) the first time it needs it; until
//     the real window of a kind is given (setPaletteFactory) the frame makes
//     a CInertPalette: a titled, empty tool window that takes every call.
//  2. A palette that keeps state (its position, its page) derives from
//     PaletteStateSaver too; the frame calls saveState before it hides or
//     destroys it. The library sheet derives from LibraryPages, which the
//     frame uses to turn to a page (1 animations, 2 lenses, 3 textures, 4
//     patterns) and to keep a page out of reach.
//  3. The option-pane holder (OptionPaneHolder) keeps whether the current
//     tool's option pane is shown and its window; the frame owns a plain one
//     until the application gives the process-wide holder.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

namespace app::frame {

enum class PaletteKind {
    Tools,          // the Tools palette
    OperationList,  // the Operation List
    Colors,         // the Colors palette
    Brushes,        // the Brushes palette
    KeyframeEdit,   // the Keyframe Edit dialog
    LibrarySheet,   // the library sheet
    Locator,        // the locator palette (never made by the frame)
};
inline constexpr int PALETTE_KINDS = 7;

// Library sheet pages.
inline constexpr int LIBRARY_PAGE_ANIMATIONS = 1;
inline constexpr int LIBRARY_PAGE_LENSES = 2;
inline constexpr int LIBRARY_PAGE_TEXTURES = 3;
inline constexpr int LIBRARY_PAGE_PATTERNS = 4;

class PaletteStateSaver {
public:
    virtual ~PaletteStateSaver() = default;
    // Keeps what the palette remembers (position, page...).
    virtual void saveState() = 0;
};

class LibraryPages {
public:
    virtual ~LibraryPages() = default;
    virtual void setActivePage(int page) = 0;
    // Lets the page be used or keeps it out of reach (the mask window
    // keeps the animations page so while it is open).
    virtual void setPageEnabled(int page, bool enabled) = 0;
};

class OptionPaneHolder {
public:
    virtual ~OptionPaneHolder() = default;
    virtual bool isPaneShown() const = 0;
    virtual void setPaneShown(bool shown) = 0;
    // The pane's window; null when none.
    virtual QWidget* paneWindow() const = 0;
    // Lets the pane save its state, then destroys and deletes its window.
    virtual void destroyPane() = 0;
    // The current picture or its selection changed (the pane refreshes).
    virtual void pictureChanged() {}
};

// The holder the frame keeps until the application gives one.
class CPlainOptionPaneHolder : public OptionPaneHolder {
public:
    bool isPaneShown() const override { return shown_; }
    void setPaneShown(bool shown) override { shown_ = shown; }
    QWidget* paneWindow() const override { return pane_; }
    void destroyPane() override;
    void setPaneWindow(QWidget* pane) { pane_ = pane; }

private:
    bool shown_ = false;
    QPointer<QWidget> pane_;
};

// The window of a palette kind not built yet (rule 1): it counts the states
// it saved and remembers its page.
class CInertPalette : public QWidget, public PaletteStateSaver, public LibraryPages {
public:
    CInertPalette(PaletteKind kind, QWidget* parent);

    PaletteKind kind() const { return kind_; }
    void saveState() override { ++saved_states_; }
    void setActivePage(int page) override { page_ = page; }
    void setPageEnabled(int page, bool enabled) override {
        if (page >= 1 && page <= 4) pages_enabled_[page - 1] = enabled;
    }
    int savedStates() const { return saved_states_; }
    int activePage() const { return page_; }
    bool isPageEnabled(int page) const { return page >= 1 && page <= 4 && pages_enabled_[page - 1]; }

private:
    PaletteKind kind_;
    int saved_states_ = 0;
    int page_ = 0;
    bool pages_enabled_[4] = {true, true, true, true};
};

// The title of a kind's window ("Tools", "Operation List"...).
QString paletteTitle(PaletteKind kind);

}  // namespace app::frame
