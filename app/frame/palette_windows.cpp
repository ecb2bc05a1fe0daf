// The palettes' stand-in window and the plain option-pane holder.
#include "app/frame/palette_windows.h"

namespace app::frame {

void CPlainOptionPaneHolder::destroyPane() {
    // The state is saved while the window still exists. pane_ reads null if its window was
    // destroyed elsewhere, and then neither the cast nor the delete does anything.
    if (auto* saver = dynamic_cast<PaletteStateSaver*>(pane_.data())) saver->saveState();
    delete pane_.data();
    pane_ = nullptr;
}

QString paletteTitle(PaletteKind kind) {
    switch (kind) {
        case PaletteKind::Tools: return QStringLiteral("Tools");
        case PaletteKind::OperationList: return QStringLiteral("Operation List");
        case PaletteKind::Colors: return QStringLiteral("Colors");
        case PaletteKind::Brushes: return QStringLiteral("Brushes");
        case PaletteKind::KeyframeEdit: return QStringLiteral("Keyframe Edit");
        case PaletteKind::LibrarySheet: return QStringLiteral("Library");
        case PaletteKind::Locator: return QStringLiteral("Locator");
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case above.
    return QString();
}

// Qt::Tool makes this a window of its own even though it has a parent.
CInertPalette::CInertPalette(PaletteKind kind, QWidget* parent) : QWidget(parent, Qt::Tool), kind_(kind) {
    setWindowTitle(paletteTitle(kind));
    resize(160, 120);
}

}  // namespace app::frame
