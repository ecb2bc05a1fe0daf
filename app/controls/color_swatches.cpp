// The colour swatches.
#include "app/controls/color_swatches.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/controls/option_pane_holder.h"
#include "app/dialogs/colors_dlg.h"
#include "app/palettes/tools_palette.h"
#include "app/shell/message_services.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/control_ids.h"

namespace {

// Implements the swatch that opens the colour dialog and the two-square swatch that shows the
// session's colour pair. A pick gathers its starting colours, runs a modal CColorsDlg and stores
// the result on OK; a linked swatch then publishes the pair to the session or the palettes. The
// pair swatch uses the same route through a temporary linked CColorSwatch, or publishes the
// swapped pair itself. A background swatch holds the background as its own colour, so its two
// colours change places wherever foreground is expected first.
QColor qcolorOf(ColorRef c) { return QColor(colorRefRed(c), colorRefGreen(c), colorRefBlue(c)); }

// Hides a visible Colors palette for the life of the guard.
class HiddenColorsPalette {
public:
    // Remembers whether the palette was visible, so one that was already hidden stays hidden
    // afterwards. The guard keeps the pointer, so the palette has to outlive it.
    HiddenColorsPalette() : palette_(colorLinks().colorsPalette) {
        hidden_ = palette_ && palette_->isVisible();
        if (hidden_) palette_->hide();
    }
    ~HiddenColorsPalette() {
        if (hidden_) palette_->show();
    }
    HiddenColorsPalette(const HiddenColorsPalette&) = delete;
    HiddenColorsPalette& operator=(const HiddenColorsPalette&) = delete;

private:
    CColorsDlg* palette_;
    bool hidden_ = false;
};

}  // namespace

// Writes to the session directly only when no Colors palette is linked; otherwise the palette
// receives the pair. The engine is checked after each session call, so a failure on the foreground
// is seen before the background is set.
void publishSessionColors(COLOR* fore, COLOR* back) {
    ColorLinks& links = colorLinks();
    if (links.colorsPalette) {
        links.colorsPalette->SetCurrentColor(fore);
        links.colorsPalette->SetBackgroundColor(back);
    } else if (links.session) {
        links.session->setForegroundColor(fore);
        endCommandIfEngineFailed();
        links.session->setBackgroundColor(back);
        endCommandIfEngineFailed();
    }
    if (links.toolsPalette) {
        links.toolsPalette->SetColors(colorRefOf(fore), colorRefOf(back));
        links.toolsPalette->InvalidateSquare(true);
    }
    if (links.holder) links.holder->ColorsChanged();
}

// ----- CColorSwatch -----

CColorSwatch::CColorSwatch() : own_(std::make_unique<RGB_COLOR>()), other_(std::make_unique<RGB_COLOR>()) {}

CColorSwatch::~CColorSwatch() = default;

COLOR* CColorSwatch::ownColor() const { return own_.get(); }
COLOR* CColorSwatch::otherColor() const { return other_.get(); }

// Takes over the place of an existing control, which is hidden but not deleted. With no parent or
// no such control it returns false and changes nothing.
bool CColorSwatch::Attach(QWidget* parent, int id, bool background, bool linked) {
    QWidget* item = parent ? platform::ui::findControl(parent, id) : nullptr;
    if (!item) return false;
    // The control may sit deeper than parent, and its geometry is relative to its direct parent,
    // so the swatch has to join that one.
    setParent(item->parentWidget());
    setGeometry(item->geometry());
    item->hide();
    // The old control gives up its id first, so that a later search for the id finds the swatch.
    platform::ui::setControlId(item, 0);
    platform::ui::setControlId(this, id);
    background_ = background;
    linked_ = linked ? 1 : 0;
    if (CColorsDlg* palette = colorLinks().colorsPalette) {
        shown_ = colorRefOf(background ? palette->backgroundColor() : palette->foregroundColor());
    }
    show();
    update();
    return true;
}

void CColorSwatch::SetColor(const COLOR* color) {
    shown_ = colorRefOf(const_cast<COLOR*>(color));
    update();
}

void CColorSwatch::EnableSwatch(bool enable) {
    if (!enable) {
        // Disabling twice must not overwrite the saved colour with the disabled one. A colour set
        // while disabled replaces the marker value, so enabling then keeps it and leaves saved_
        // unused.
        if (shown_ != DISABLED_COLOR) saved_ = shown_;
        shown_ = DISABLED_COLOR;
    } else if (shown_ == DISABLED_COLOR) {
        shown_ = saved_;
    }
    setEnabled(enable);
    update();
}

// The result points to the swatch's own colour and is returned on cancel too, so it does not tell
// the caller whether the user chose anything. The guards run in reverse order, also on an
// exception: first the repaint request, then the palette's return.
COLOR* CColorSwatch::PickColor(const COLOR* initial, const COLOR* other) {
    HiddenColorsPalette hidden;
    struct Repaint {
        QWidget* w;
        ~Repaint() { w->update(); }
    } repaint{this};
    return table_ ? pickInPalette(initial) : pickNormal(initial, other);
}

// Stores an accepted colour in the swatch alone; the linked flag is not consulted on this path.
COLOR* CColorSwatch::pickInPalette(const COLOR* initial) {
    CColorsDlg dialog;
    RGB_COLOR palette_back;
    if (CColorsDlg* palette = colorLinks().colorsPalette) palette_back.setColor(palette->backgroundColor());
    // An explicit colour wins over the table. Without one, an index outside the table falls back
    // to the swatch's own colour.
    if (initial || table_index_ < 0 || table_index_ >= table_count_) {
        if (initial) own_->setColor(const_cast<COLOR*>(initial));
        dialog.SetColors(own_.get(), &palette_back, true);
    } else {
        // Entries are four bytes long and start after four leading bytes: index 5 begins at offset
        // 24, with red, green and blue at 25, 26 and 27.
        const std::uint8_t* entry = table_ + 4 + 4 * static_cast<std::ptrdiff_t>(table_index_);
        RGB_COLOR from_table;
        from_table.setRGB(entry[1] / 255.0f, entry[2] / 255.0f, entry[3] / 255.0f);
        dialog.SetColors(&from_table, &palette_back, true);
        // Index 37 becomes column 5, row 2, the two values the table model uses as channels 1 and
        // 2.
        dialog.setRamp(0, table_index_ % 16);
        dialog.setRamp(1, table_index_ / 16);
    }
    dialog.setColorModel(table_view_ ? 3 : 2);
    if (dialog.DoModal() == platform::ui::ID_OK) {
        own_->setColor(background_ ? dialog.backgroundResult() : dialog.foregroundResult());
        shown_ = colorRefOf(own_.get());
    }
    return own_.get();
}

COLOR* CColorSwatch::pickNormal(const COLOR* initial, const COLOR* other) {
    SESSION* session = colorLinks().session;
    // The dialog starts from copies, so a cancel leaves own_ and other_ as they were. The caller's
    // colour has priority, then the session's, then the stored one.
    RGB_COLOR own, second;
    own.setColor(own_.get());
    second.setColor(other_.get());
    if (other) {
        second.setColor(const_cast<COLOR*>(other));
    } else if (session) {
        COLOR* c = nullptr;
        // The second colour is the opposite of the swatch's kind: a background swatch asks for the
        // foreground here and for the background below.
        background_ ? session->viewForegroundColor(&c) : session->viewBackgroundColor(&c);
        endCommandIfEngineFailed();
        if (c) second.setColor(c);
    }
    if (initial) {
        own.setColor(const_cast<COLOR*>(initial));
    } else if (session) {
        COLOR* c = nullptr;
        background_ ? session->viewBackgroundColor(&c) : session->viewForegroundColor(&c);
        endCommandIfEngineFailed();
        if (c) own.setColor(c);
    }
    CColorsDlg dialog;
    if (background_) {
        dialog.SetColors(&second, &own, false);
    } else {
        dialog.SetColors(&own, &second, true);
    }
    if (dialog.DoModal() != platform::ui::ID_OK) return own_.get();
    // Undoes the exchange made in SetColors, so own_ again holds the colour of the swatch's kind.
    own_->setColor(background_ ? dialog.backgroundResult() : dialog.foregroundResult());
    other_->setColor(background_ ? dialog.foregroundResult() : dialog.backgroundResult());
    shown_ = colorRefOf(own_.get());
    if (linked_) {
        if (background_) {
            publishSessionColors(other_.get(), own_.get());
        } else {
            publishSessionColors(own_.get(), other_.get());
        }
    }
    return own_.get();
}

void CColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), qcolorOf(shown_));
    drawSunkenEdge(p, rect());
}

// ----- CColorPairSwatch -----

CColorPairSwatch::CColorPairSwatch(QWidget* parent) : QWidget(parent) {}

QRect CColorPairSwatch::foregroundSquare() const { return rect().adjusted(8, 6, -17, -14); }
QRect CColorPairSwatch::backgroundSquare() const { return rect().adjusted(18, 11, -7, -6); }

void CColorPairSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    SESSION* session = colorLinks().session;
    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    if (session) {
        session->viewForegroundColor(&fore);
        session->viewBackgroundColor(&back);
        // Keeps an engine failure from leaving the paint event as an exception; a colour that is
        // still null is drawn black.
        platform::ui::runAbsorbingUserException([] { endCommandIfEngineFailed(); });
    }
    auto square = [&p](const QRect& r, COLOR* c) {
        p.fillRect(r, Qt::white);
        p.fillRect(r.adjusted(2, 2, -2, -2), qcolorOf(colorRefOf(c)));
        drawSunkenEdge(p, r);
    };
    // The squares overlap and the foreground is drawn last to lie on top. In a 40 x 32 widget they
    // span x 8 to 22 and 18 to 32, sharing 18 to 22.
    square(backgroundSquare(), back);
    square(foregroundSquare(), fore);
    const QRect a = arrowArea();
    p.setPen(Qt::black);
    p.drawLine(a.topLeft(), a.bottomRight());
    p.drawLine(a.topLeft(), a.topLeft() + QPoint(3, 0));
    p.drawLine(a.topLeft(), a.topLeft() + QPoint(0, 3));
    p.drawLine(a.bottomRight(), a.bottomRight() - QPoint(3, 0));
    p.drawLine(a.bottomRight(), a.bottomRight() - QPoint(0, 3));
}

void CColorPairSwatch::swapColors() {
    SESSION* session = colorLinks().session;
    if (!session) return;
    COLOR* fore = nullptr;
    COLOR* back = nullptr;
    session->viewForegroundColor(&fore);
    endCommandIfEngineFailed();
    session->viewBackgroundColor(&back);
    endCommandIfEngineFailed();
    // Both colours are copied before anything is published, so the first write cannot alter the
    // value meant for the second.
    RGB_COLOR new_fore, new_back;
    if (back) new_fore.setColor(back);
    if (fore) new_back.setColor(fore);
    publishSessionColors(&new_fore, &new_back);
    update();
}

void CColorPairSwatch::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    platform::ui::runAbsorbingUserException([this, at] {
        if (arrowArea().contains(at)) {
            swapColors();
            return;
        }
        // The foreground is tested first, so a click in the overlap goes to the square that is
        // seen there.
        const bool on_fore = foregroundSquare().contains(at);
        if (!on_fore && !backgroundSquare().contains(at)) return;
        // A swatch of the square's kind, linked, runs the pick: the session
        // follows on OK.
        CColorSwatch picker;
        picker.setKind(!on_fore, true);
        picker.PickColor(nullptr, nullptr);
    });
    // The pick repaints only the temporary swatch, so this widget has to ask for its own repaint.
    update();
}
