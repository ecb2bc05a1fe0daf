// What the medium panes (Paint, Clone, Reveal) share.
#include "app/dialogs/toolpanes/medium_pane_parts.h"

#include <QPainter>
#include <QPixmap>

#include <cstring>

#include "engine/model/ops/graphist_gi_op.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menus.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

// Draws and registers the pictures and the preset menu the medium panes look up by id, and holds
// two small helpers those panes call on their operation and their controls. Registration hangs on
// a function-local static, so its body runs on the first call and later calls do nothing. An id
// that already loads, or a menu that is already found, is left as it is.
void registerMediumPaneResources() {
    static const bool registered = [] {
        const auto medium = [](int index) {
            QPixmap pixmap(32, 24);
            pixmap.fill(Qt::white);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing, false);
            const QColor inks[MEDIUM_COUNT] = {Qt::black,       Qt::darkGray, QColor(0xC0, 0x80, 0x60), Qt::blue,
                                               QColor(0xC0, 0, 0), QColor(0xE0, 0xA0, 0), QColor(0, 0x80, 0x40),
                                               QColor(0x60, 0x60, 0xE0)};
            // The width runs from 1 to 4 by index: 3 gives 4, and 4 starts again at 1.
            p.setPen(QPen(inks[index], 1 + index % 4));
            p.drawLine(4, 18, 28, 6);
            // A fresh black pen of width 1 keeps the frame out of the ink and its thickness.
            p.setPen(Qt::black);
            p.drawRect(0, 0, 31, 23);
            return pixmap;
        };
        for (int i = 0; i < MEDIUM_COUNT; ++i) {
            const int id = MEDIUM_BITMAPS[static_cast<std::size_t>(i)];
            if (platform::ui::loadBitmap(id).isNull()) platform::ui::registerBitmap(id, [medium, i] { return medium(i); });
        }
        if (platform::ui::loadBitmap(BITMAP_MEDIUM_PRESETS).isNull())
            platform::ui::registerBitmap(BITMAP_MEDIUM_PRESETS, [] {
                QPixmap pixmap(16, 16);
                pixmap.fill(Qt::white);
                QPainter p(&pixmap);
                p.setBrush(Qt::black);
                // The dots sit at heights 3, 8 and 13 with radii 1, 2 and 3.
                for (int i = 0; i < 3; ++i) p.drawEllipse(QPoint(8, 3 + 5 * i), 1 + i, 1 + i);
                return pixmap;
            });
        using platform::ui::MenuItem;
        if (!platform::ui::findMenu(MENU_MEDIUM_PRESETS))
            platform::ui::registerMenu(platform::ui::MenuResource{
                MENU_MEDIUM_PRESETS,
                {MenuItem::popup("Paint", {MenuItem::command(32812, "Standard"), MenuItem::separator(),
                                           MenuItem::command(32813, "Thicker"), MenuItem::command(32814, "Thinner"),
                                           MenuItem::command(32815, "Single Pixel")})}});
        return true;
    }();
    (void)registered;
}

// A null operation is left alone. Clearing first means a null or overlong name leaves an empty one
// instead of the previous medium's: 63 characters are copied, 64 are not.
void copyOpNames(GRAPHIST_GI_OP* op, const char* medium, const char* preset) {
    if (!op) return;
    op->setMediumName("");
    op->setPresetName("");
    if (medium && std::strlen(medium) < 64) op->setMediumName(medium);
    if (preset && std::strlen(preset) < 64) op->setPresetName(preset);
}


void setMediumPaneToolTips(platform::ui::Dialog& pane) {
    static constexpr struct {
        int id;
        const char* tip;
    } TIPS[] = {{1060, "Select Brush"}, {1077, "Select Preset Brush Size"}, {1146, "Select Media"}};
    // An id the pane does not hold yields null and is skipped.
    for (const auto& t : TIPS)
        if (QWidget* button = pane.control(t.id)) button->setToolTip(QString::fromLatin1(t.tip));
}

}  // namespace app::dialogs::toolpanes
