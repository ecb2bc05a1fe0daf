#include "app/effect_dialogs/tone_cast_dlg.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/controls/bitmap_buttons.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/curves/vl_utilities.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

constexpr int CURSOR_ON_KNOT_SMOOTH = 6425;
constexpr int CURSOR_ON_KNOT_STRAIGHT = 278;
constexpr int CURSOR_DELETE_SMOOTH = 272;
constexpr int CURSOR_DELETE_STRAIGHT = 282;
constexpr int CURSOR_ADD_SMOOTH = 270;
constexpr int CURSOR_ADD_STRAIGHT = 280;

// The channel faces: "All", "Red", "Green", "Blue" (6277, 6274, 6275, 6276)
// and their larger alternatives (6105, 6253, 6254, 6255).
constexpr int CHANNEL_FACES[4] = {6277, 6274, 6275, 6276};
constexpr int CHANNEL_ALT_FACES[4] = {6105, 6253, 6254, 6255};
const char* const CHANNEL_NAMES[4] = {"All", "Red", "Green", "Blue"};
const QColor CHANNEL_COLOURS[4] = {QColor(128, 128, 128), QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};

QPixmap drawnFace(int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return QPixmap::fromImage(image);
}

// A channel's face: a swatch of its colour (the four colours for "All")
// beside its initial.
QPixmap channelFace(int channel, int w, int h) {
    return drawnFace(w, h, [channel, w, h](QPainter& p) {
        const int side = h - 4;
        if (channel == 0) {
            for (int k = 0; k < 3; ++k)
                p.fillRect(2 + k * side / 3, 2, side / 3 + 1, side, CHANNEL_COLOURS[k + 1]);
        } else {
            p.fillRect(2, 2, side, side, CHANNEL_COLOURS[channel]);
        }
        p.setPen(Qt::black);
        p.drawRect(2, 2, side - 1, side - 1);
        p.drawText(QRect(side + 4, 0, w - side - 4, h), Qt::AlignLeft | Qt::AlignVCenter, CHANNEL_NAMES[channel]);
    });
}

// The cursors of the editor (32 x 32, hot spot at the centre): a cross with
// a knot for a knot under the pointer, with an X for removing it, with a
// plus for adding one; the smooth forms carry a small arc, the straight ones
// a small corner.
QCursor editorCursor(int kind, bool smooth) {
    const QPixmap face = drawnFace(32, 32, [kind, smooth](QPainter& p) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(16, 4, 16, 28);
        p.drawLine(4, 16, 28, 16);
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(13, 13, 6, 6));
        if (kind == 1) {
            p.drawLine(22, 22, 29, 29);
            p.drawLine(29, 22, 22, 29);
        } else if (kind == 2) {
            p.drawLine(22, 25, 29, 25);
            p.drawLine(25, 22, 25, 29);
        }
        p.setBrush(Qt::NoBrush);
        if (smooth) {
            p.drawArc(QRect(2, 2, 10, 10), 0, 180 * 16);
        } else {
            p.drawLine(2, 10, 6, 3);
            p.drawLine(6, 3, 11, 10);
        }
    });
    return QCursor(face, 16, 16);
}

void registerToneCastResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int c = 0; c < 4; ++c) {
            platform::ui::registerBitmap(CHANNEL_FACES[c], [c] { return channelFace(c, 56, 14); });
            platform::ui::registerBitmap(CHANNEL_ALT_FACES[c], [c] { return channelFace(c, 60, 18); });
        }
        for (int on = 0; on < 2; ++on) {
            platform::ui::registerBitmap(on ? CToneCastDlg::BITMAP_DELETE_ON : CToneCastDlg::BITMAP_DELETE_OFF, [on] {
                return drawnFace(22, 14, [on](QPainter& p) {
                    p.setPen(QPen(on ? QColor(255, 0, 0) : QColor(0, 0, 0), 1));
                    p.setBrush(Qt::white);
                    p.drawEllipse(QRect(3, 3, 7, 7));
                    p.drawLine(13, 3, 19, 10);
                    p.drawLine(19, 3, 13, 10);
                });
            });
        }
        const std::pair<int, std::pair<int, bool>> cursors[] = {
            {CURSOR_ON_KNOT_SMOOTH, {0, true}},  {CURSOR_ON_KNOT_STRAIGHT, {0, false}},
            {CURSOR_DELETE_SMOOTH, {1, true}},   {CURSOR_DELETE_STRAIGHT, {1, false}},
            {CURSOR_ADD_SMOOTH, {2, true}},      {CURSOR_ADD_STRAIGHT, {2, false}},
        };
        for (const auto& [id, form] : cursors) {
            const int kind = form.first;
            const bool smooth = form.second;
            platform::ui::registerCursor(id, [kind, smooth] { return editorCursor(kind, smooth); });
        }
    });
}

}  // namespace

std::vector<app::controls::PaletteEntry> channelPickerEntries() {
    registerToneCastResources();
    std::vector<app::controls::PaletteEntry> entries;
    for (int c = 0; c < 4; ++c) entries.push_back({CHANNEL_FACES[c], QPixmap()});
    return entries;
}

std::vector<app::controls::PaletteEntry> channelPickerAltEntries() {
    registerToneCastResources();
    std::vector<app::controls::PaletteEntry> entries;
    for (int c = 0; c < 4; ++c) entries.push_back({CHANNEL_ALT_FACES[c], QPixmap()});
    return entries;
}

// ---------------------------------------------------------------------------
// CToneCurveCtrl

CToneCurveCtrl::CToneCurveCtrl(CToneCastDlg* owner, QPoint top_left, int side)
    : QWidget(owner), owner_(owner), width_(static_cast<float>(side)), height_(static_cast<float>(side)) {
    platform::ui::setControlId(this, ID);
    setGeometry(top_left.x() - MARGIN, top_left.y() - MARGIN, side + 2 * MARGIN, side + 2 * MARGIN);
    // The dialog does the mouse work, in the square's coordinates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    record_ = TONE_CAST_EFFECT::defaultParams();
}

ToneCastChannelSpec* CToneCurveCtrl::curve() {
    if (channel_ < 0 || channel_ >= TONE_CAST_CURVES) return nullptr;
    return &record_.channel_curve[channel_];
}

QPoint CToneCurveCtrl::knotPoint(int i) const {
    const ToneCastChannelSpec& c = record_.channel_curve[std::clamp(channel_, 0, TONE_CAST_CURVES - 1)];
    return QPoint(static_cast<int>(c.x[i] * width_), static_cast<int>(height_ - c.y[i] * height_));
}

int CToneCurveCtrl::hitKnot(QPoint p) const {
    if (channel_ < 0 || channel_ >= TONE_CAST_CURVES) return -1;
    const ToneCastChannelSpec& c = record_.channel_curve[channel_];
    const int n = static_cast<int>(std::min<std::uint32_t>(c.num_pts, TONE_CURVE_MAX_POINTS));
    for (int i = 0; i < n; ++i) {
        const QPoint k = knotPoint(i);
        // The box c-4, r-4, c+4, r+4, its right and bottom edges outside.
        if (p.x() >= k.x() - 4 && p.x() < k.x() + 4 && p.y() >= k.y() - 4 && p.y() < k.y() + 4) return i;
    }
    return -1;
}

QRect CToneCurveCtrl::drawingRect() const {
    return QRect(-MARGIN, -MARGIN, static_cast<int>(width_) + 2 * MARGIN, static_cast<int>(height_) + 2 * MARGIN);
}

bool CToneCurveCtrl::press(QPoint p, bool delete_mode) {
    ToneCastChannelSpec* c = curve();
    if (!c || !drawingRect().contains(p)) return false;
    const int n = static_cast<int>(c->num_pts);
    const int hit = hitKnot(p);
    if (hit >= 0) {
        if (!delete_mode) {
            dragging_ = true;
            drag_index_ = hit;
            update();
            return true;
        }
        if (hit == 0 || hit == n - 1) return false;
        for (int i = hit; i + 1 < n; ++i) {
            c->x[i] = c->x[i + 1];
            c->y[i] = c->y[i + 1];
        }
        c->x[n - 1] = 0.0f;
        c->y[n - 1] = 0.0f;
        c->num_pts = static_cast<std::uint32_t>(n - 1);
        update();
        return true;
    }
    if (delete_mode || n >= static_cast<int>(TONE_CURVE_MAX_POINTS)) return false;
    // A click on the margin counts at the square's edge.
    const int px = std::clamp(p.x(), 0, static_cast<int>(width_));
    const int py = std::clamp(p.y(), 0, static_cast<int>(height_));
    const float x = static_cast<float>(px) / width_;
    const float y = (height_ - static_cast<float>(py)) / height_;
    int at = 0;
    for (; at < n; ++at) {
        if (c->x[at] == x) return false;
        if (c->x[at] > x) break;
    }
    for (int i = n; i > at; --i) {
        c->x[i] = c->x[i - 1];
        c->y[i] = c->y[i - 1];
    }
    c->x[at] = x;
    c->y[at] = y;
    c->num_pts = static_cast<std::uint32_t>(n + 1);
    dragging_ = true;
    drag_index_ = at;
    update();
    return true;
}

bool CToneCurveCtrl::move(QPoint p) {
    ToneCastChannelSpec* c = curve();
    if (!dragging_ || !c || drag_index_ < 0 || drag_index_ >= static_cast<int>(c->num_pts)) return false;
    const int i = drag_index_;
    const int last = static_cast<int>(c->num_pts) - 1;
    const int px = std::clamp(p.x(), 0, static_cast<int>(width_));
    const int py = std::clamp(p.y(), 0, static_cast<int>(height_));
    const float step = 1.0f / width_;
    float x = static_cast<float>(px) / width_;
    if (i > 0) x = std::max(x, c->x[i - 1] + step);
    if (i < last) x = std::min(x, c->x[i + 1] - step);
    c->x[i] = x;
    c->y[i] = (height_ - static_cast<float>(py)) / height_;
    update();
    return true;
}

QImage CToneCurveCtrl::render() const {
    const int w = static_cast<int>(width_), h = static_cast<int>(height_);
    QImage image(w + 2 * MARGIN, h + 2 * MARGIN, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.translate(MARGIN, MARGIN);
    const QRect drawing = drawingRect();
    painter.fillRect(drawing, palette().color(QPalette::Button));
    if (channel_ >= 0 && channel_ < TONE_CAST_CURVES) {
        ToneCastChannelSpec knots = record_.channel_curve[channel_];
        ToneCastCurve rendered;
        VL_UTILITIES::handleToneCurve(knots, rendered);
        if (statusFailed()) clearError();
        if (rendered.count > 0) {
            painter.setPen(QPen(channel_ < 4 ? CHANNEL_COLOURS[channel_] : QColor(Qt::black), 0));
            // The columns strictly between two points up to the line joining
            // them, then the point's own column.
            const auto fill = [&](int from_c, int from_r, int to_c, int to_r) {
                for (int col = from_c + 1; col < to_c; ++col) {
                    const int row = from_r + (to_r - from_r) * (col - from_c) / (to_c - from_c);
                    painter.drawLine(col, h, col, row);
                }
            };
            int pc = 0, pr = h;
            for (int k = 0; k < rendered.count; ++k) {
                const int c = static_cast<int>(rendered.x[k] * width_);
                const int r = static_cast<int>(height_ - rendered.y[k] * height_);
                fill(pc, pr, c, r);
                painter.drawLine(c, h, c, r);
                pc = c;
                pr = r;
            }
            if (pc < w) {
                fill(pc, pr, w, 0);
                painter.drawLine(w, h, w, 0);
            }
        }
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::white);
        const int n = static_cast<int>(std::min<std::uint32_t>(record_.channel_curve[channel_].num_pts,
                                                               TONE_CURVE_MAX_POINTS));
        for (int i = 0; i < n; ++i) {
            const QPoint k = knotPoint(i);
            painter.drawEllipse(QRect(k.x() - 4, k.y() - 4, 8, 8));
        }
        painter.setBrush(Qt::NoBrush);
    }
    // The sunken edge.
    const QRect edge = drawing.adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
    painter.end();
    return image;
}

void CToneCurveCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, render());
}

// ---------------------------------------------------------------------------
// CToneCastDlg

CToneCastDlg::CToneCastDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      tone_(dynamic_cast<TONE_CAST_OP*>(op)) {
    opening_ = TONE_CAST_EFFECT::defaultParams();
    if (tone_) {
        tone_->viewParams(nullptr, &opening_);
        endCommandIfEngineFailed();
    }
    if (opening_.channel != -1) {
        channel_ = opening_.channel;
        if (channel_ >= 0 && channel_ < TONE_CAST_CURVES) smooth_ = opening_.channel_curve[channel_].mode == 1;
    }
}

CToneCastDlg::~CToneCastDlg() = default;

bool CToneCastDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    registerToneCastResources();
    registerEffectDialogResources();
    delete_mode_ = 0;
    if (QWidget* place = control(ID_SQUARE)) {
        const QRect at = place->geometry();
        square_ = QRect(at.topLeft(), QSize(at.width(), at.width()));
        place->hide();
        editor_ = new CToneCurveCtrl(this, square_.topLeft(), square_.width());
        editor_->record() = opening_;
        editor_->setChannel(channel_);
        editor_->show();
    }
    picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
    if (!picker_->Attach(ID_CHANNEL, this, channelPickerEntries(), std::clamp(channel_, 0, 3), true, 1,
                         channelPickerAltEntries()))
        picker_.reset();
    onCommand(ID_CHANNEL, [this] {
        if (picker_) OnChannel(picker_->GetCurSel());
    });
    onCommand(ID_DELETE, [this] { OnDeleteMode(); });
    onCommand(ID_SMOOTH, [this] { OnSmooth(); });
    onCommand(ID_DEFAULT, [this] { OnDefault(); });
    setMouseTracking(true);
    showFaces();
    return true;
}

void CToneCastDlg::showFaces() {
    setButtonBitmap(controlAs<QAbstractButton>(ID_DELETE), delete_mode_ ? BITMAP_DELETE_ON : BITMAP_DELETE_OFF,
                    QStringLiteral("Delete Points"));
    setButtonBitmap(controlAs<QAbstractButton>(ID_SMOOTH), smooth_ ? BITMAP_SMOOTH : BITMAP_STRAIGHT,
                    smooth_ ? QStringLiteral("Smooth") : QStringLiteral("Straight"));
}

bool CToneCastDlg::isDeleteMode(Qt::KeyboardModifiers keys) const {
    const bool held = (keys & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
    return (delete_mode_ != 0) != held;
}

void CToneCastDlg::UpdateParams() {
    if (!tone_ || !editor_) return;
    TONE_CAST_PARAMS record = editor_->record();
    record.channel = channel_;
    tone_->setParams(&record);
    endCommandIfEngineFailed();
    NoteChange(true);
}

void CToneCastDlg::mousePressEvent(QMouseEvent* event) {
    if (!editor_ || event->button() != Qt::LeftButton) return CEffectDlg::mousePressEvent(event);
    const QPoint p = event->position().toPoint() - square_.topLeft();
    if (editor_->press(p, isDeleteMode(event->modifiers())))
        platform::ui::runAbsorbingUserException([this] { UpdateParams(); });
}

void CToneCastDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!editor_) return CEffectDlg::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint() - square_.topLeft();
    if (editor_->isDragging()) {
        if (editor_->move(p)) platform::ui::runAbsorbingUserException([this] { UpdateParams(); });
        return;
    }
    setCursorFor(p, event->modifiers());
}

void CToneCastDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (editor_ && event->button() == Qt::LeftButton) editor_->release();
    CEffectDlg::mouseReleaseEvent(event);
}

void CToneCastDlg::setCursorFor(QPoint p, Qt::KeyboardModifiers keys) {
    const QRect inside(0, 0, square_.width(), square_.height());
    if (!inside.contains(p) || !editor_) {
        unsetCursor();
        return;
    }
    const bool del = isDeleteMode(keys);
    const bool on_knot = editor_->hitKnot(p) >= 0;
    int id = 0;
    if (del) {
        id = smooth_ ? CURSOR_DELETE_SMOOTH : CURSOR_DELETE_STRAIGHT;
    } else if (on_knot) {
        id = smooth_ ? CURSOR_ON_KNOT_SMOOTH : CURSOR_ON_KNOT_STRAIGHT;
    } else {
        id = smooth_ ? CURSOR_ADD_SMOOTH : CURSOR_ADD_STRAIGHT;
    }
    setCursor(platform::ui::loadCursor(id));
}

void CToneCastDlg::OnChannel(int channel) {
    channel_ = channel;
    if (editor_) {
        editor_->setChannel(channel);
        if (ToneCastChannelSpec* c = editor_->curve()) smooth_ = c->mode == 1;
        editor_->update();
    }
    showFaces();
    UpdateParams();
}

void CToneCastDlg::OnSmooth() {
    smooth_ = !smooth_;
    if (editor_) {
        if (ToneCastChannelSpec* c = editor_->curve()) c->mode = c->mode == 1 ? 0 : 1;
        editor_->update();
    }
    showFaces();
    UpdateParams();
}

void CToneCastDlg::OnDeleteMode() {
    delete_mode_ = delete_mode_ ? 0 : 1;
    showFaces();
}

void CToneCastDlg::OnDefault() {
    delete_mode_ = 0;
    smooth_ = false;
    channel_ = 0;
    if (picker_) picker_->SetCurSel(0);
    if (editor_) {
        editor_->record() = TONE_CAST_EFFECT::defaultParams();
        editor_->setChannel(0);
    }
    showFaces();
    UpdateParams();
    if (editor_) editor_->update();
}

}  // namespace app::effect_dialogs
