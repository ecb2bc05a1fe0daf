/*
 * Lets the user set the black and white input points and the output brightness range of an
 * END_POINTS_OP by typing, by moving the slider or by picking a colour with the pipette. The
 * constructor turns the operation's fractions into whole numbers held by the dialog, and
 * UpdateParams turns them back and hands them over. Edits, slider and pipette first change those
 * numbers and then meet in UpdateParams. rows_ and maximum_, settled at construction from the
 * current picture's pixel type, decide the scaling and the visible rows. writing_ has to be set
 * while the code itself changes an edit, or the change would be taken for typing.
 */
#include "app/effect_dialogs/end_points_dlg.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/spin_unit.h"
#include "app/effect_dialogs/effect_dialog_resources.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/end_points.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::effect_dialogs {

namespace {

// Converting a NaN or an out-of-range float to int is undefined in C++, so a non-finite value
// gives 0 and the rest is held to plus or minus a million before the cast. The cast drops the
// fraction: 127.9 gives 127.
int truncOf(float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)) : 0; }

}  // namespace

// The pipette face (14 x 14): a dropper slanting down to the left.
void registerPipetteBitmap() {
    static std::once_flag once;
    // Every dialog that opens calls this function; the flag lets the first call register the
    // bitmap and cursors and turns later calls into no-ops.
    std::call_once(once, [] {
        platform::ui::registerBitmap(BITMAP_PIPETTE, [] {
            QImage image(14, 14, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::black);
            p.drawEllipse(QRect(9, 1, 4, 4));
            p.drawLine(10, 4, 3, 11);
            p.drawLine(9, 3, 2, 10);
            p.drawLine(2, 11, 1, 12);
            p.end();
            return QPixmap::fromImage(image);
        });
        // The cursors: the dropper while picking (its tip the hot spot), an
        // open hand over the pipette.
        platform::ui::registerCursor(CEndPointsDlg::CURSOR_PICKING, [] {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setPen(QPen(Qt::white, 3));
            p.drawLine(20, 11, 3, 28);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::black);
            p.drawEllipse(QRect(20, 4, 8, 8));
            p.drawLine(21, 11, 2, 29);
            p.drawLine(20, 10, 1, 29);
            p.end();
            // The hot spot (1, 30) lies at the lower left end of the strokes, which finish at y
            // 29, so the tip marks the position reported for the pointer.
            return QCursor(QPixmap::fromImage(image), 1, 30);
        });
        platform::ui::registerCursor(CEndPointsDlg::CURSOR_OVER_PIPETTE, [] {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRect(8, 12, 16, 14), 4, 4);
            for (int f = 0; f < 4; ++f) p.drawRoundedRect(QRect(8 + 4 * f, 4, 4, 10), 2, 2);
            p.end();
            return QCursor(QPixmap::fromImage(image), 16, 16);
        });
    });
}

namespace {

const char* const RGB_LABELS[4] = {"Red", "Green", "Blue", ""};
const char* const CMYK_LABELS[4] = {"Cyan", "Magenta", "Yellow", "Black"};

}  // namespace

// An operation of another type leaves end_points_ null: the members then come from a default
// record, and UpdateParams does nothing.
CEndPointsDlg::CEndPointsDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      end_points_(dynamic_cast<END_POINTS_OP*>(op)) {
    END_POINTS_PARAMS record;
    if (end_points_) {
        end_points_->viewParams(nullptr, &record);
        endCommandIfEngineFailed();
    }
    // Any picker value other than 0 selects the white point.
    selector_ = record.picker == 0 ? 0 : 1;
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    pixel_type_ = current ? static_cast<int>(current->viewPixelType()) : 1;
    if (pixel_type_ == 1 || (pixel_type_ >= 3 && pixel_type_ <= 5)) {
        maximum_ = 255;
        rows_ = 3;
    } else if (pixel_type_ == 13) {
        maximum_ = 255;
        rows_ = 1;
    } else {
        maximum_ = 100;
        rows_ = 4;
    }
    // The added 0.005 is half a percent, which keeps a small float error from losing a whole one:
    // a stored 0.29 becomes 29.5 and is cut to 29, the percentage UpdateParams wrote.
    low_ = truncOf((record.output_low + 0.005f) * 100.0f);
    high_ = truncOf((record.output_high + 0.005f) * 100.0f);
    const float m = static_cast<float>(maximum_);
    // cmyk() tests rows_, so the row count must be settled before these pairs are read. All four
    // are read, even where fewer rows are shown, because UpdateParams writes all four back.
    for (int k = 0; k < 4; ++k) {
        const END_POINTS_PARAMS::RANGE& pair = record.input[k];
        // CMYK pairs hold the white point first.
        black_[static_cast<std::size_t>(k)] = truncOf(m * (cmyk() ? pair.high : pair.low));
        // No half step is added here: with the maximum 255 a fraction of 0.5 gives 127.5 and shows
        // as 127.
        white_[static_cast<std::size_t>(k)] = truncOf(m * (cmyk() ? pair.low : pair.high));
    }
}

CEndPointsDlg::~CEndPointsDlg() = default;

bool CEndPointsDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    // The pipette face has to be registered before the template's bitmaps are put on the controls.
    registerPipetteBitmap();
    showTemplateBitmaps(*this);
    // Held until the edits have their first values; without it, filling them would run OnEdit and
    // write half-loaded numbers into the operation.
    writing_ = true;
    for (int point = 0; point < 2; ++point) {
        for (int row = 0; row < 4; ++row) {
            const int id = point == 0 ? BLACK_EDITS[row] : WHITE_EDITS[row];
            if (!control(id)) continue;
            auto& edit = edits_[point][row];
            edit = std::make_unique<CVLIntEdit>();
            if (!edit->Attach(static_cast<unsigned>(id), this, 0, maximum_, false, false)) {
                writing_ = false;
                return false;
            }
            auto* spin = new CNotifySpinButton(this);
            // A spin's id is its edit's id plus one (1310 and 1311). If the spin cannot be
            // created, the edit stays usable without it.
            if (spin->Create(static_cast<unsigned>(id + 1), this)) {
                spin->SetRange(0, maximum_);
                spin->SetBuddy(edit.get());
            } else {
                delete spin;
            }
            const bool white_point = point == 1;
            QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, white_point, row] {
                if (writing_) return;
                // Qt does not support exceptions leaving a slot, so a user exception raised by
                // OnEdit is stopped here.
                platform::ui::runAbsorbingUserException([this, white_point, row] { OnEdit(white_point, row); });
            });
        }
    }
    writeEdits();
    writing_ = false;
    if (auto* radio = controlAs<QRadioButton>(selector_ == 0 ? ID_BLACK : ID_WHITE)) radio->setChecked(true);
    onCommand(ID_BLACK, [this] {
        // Switching the point writes nothing to the operation by itself; selector_ reaches the
        // record with the next UpdateParams.
        selector_ = 0;
        enableBySelector();
    });
    onCommand(ID_WHITE, [this] {
        selector_ = 1;
        enableBySelector();
    });
    if (control(ID_BRIGHTNESS)) {
        brightness_ = new CRangeSlider(this);
        if (brightness_->Create(ID_BRIGHTNESS, this, 100, 0, low_, high_, 0, true)) {
            brightness_->SetBuddyEdits(ID_LOW_READOUT, ID_HIGH_READOUT, true, low_, high_);
            // A thumb released: the range read and handed on.
            onCommand(ID_BRIGHTNESS, [this] {
                low_ = brightness_->GetLow();
                high_ = brightness_->GetHigh();
                UpdateParams();
            });
        } else {
            // The pointer is cleared with the slider. The release handler is connected only after
            // a successful Create, so it can use brightness_ without a test.
            delete brightness_;
            brightness_ = nullptr;
        }
    }
    // The rows of the pixel type.
    for (int row = 0; row < 4; ++row) {
        // Rows beyond rows_ are hidden, not removed: their edits stay attached and their values
        // are kept.
        const bool shown = row < rows_;
        for (int id : {ROW_LABELS[row], BLACK_EDITS[row], WHITE_EDITS[row], BLACK_EDITS[row] + 1, WHITE_EDITS[row] + 1})
            if (QWidget* w = control(id)) w->setVisible(shown);
        if (auto* label = controlAs<QLabel>(ROW_LABELS[row]))
            label->setText(rows_ == 1 ? QStringLiteral("Gray") : (cmyk() ? CMYK_LABELS[row] : RGB_LABELS[row]));
    }
    enableBySelector();
    // Without tracking, Qt reports mouse moves only while a button is down, and the pipette's move
    // handling would miss plain hovering.
    setMouseTracking(true);
    return true;
}

void CEndPointsDlg::writeEdits() {
    // The earlier state is restored rather than cleared, because initDialog calls this with
    // writing_ already set and needs it to stay so.
    const bool was = writing_;
    writing_ = true;
    for (int row = 0; row < 4; ++row) {
        if (auto& e = edits_[0][row]; e && e->hasWindow())
            e->SetValueText(QString::number(black_[static_cast<std::size_t>(row)]).toUtf8().constData());
        if (auto& e = edits_[1][row]; e && e->hasWindow())
            e->SetValueText(QString::number(white_[static_cast<std::size_t>(row)]).toUtf8().constData());
    }
    writing_ = was;
}

// Index 0 is the black point and 1 the white point, the same numbering as selector_. Hiding the
// other pipette also takes it out of pipetteRect.
void CEndPointsDlg::enableBySelector() {
    for (int point = 0; point < 2; ++point) {
        const bool on = point == selector_;
        for (int row = 0; row < 4; ++row) {
            const int id = point == 0 ? BLACK_EDITS[row] : WHITE_EDITS[row];
            for (int each : {id, id + 1})
                if (QWidget* w = control(each)) w->setEnabled(on);
        }
        if (QWidget* pipette = control(point == 0 ? ID_BLACK_PIPETTE : ID_WHITE_PIPETTE)) pipette->setVisible(on);
    }
}

// With the pipette missing or hidden the result is an empty rectangle, which contains no point.
QRect CEndPointsDlg::pipetteRect() const {
    QWidget* pipette = control(selector_ == 0 ? ID_BLACK_PIPETTE : ID_WHITE_PIPETTE);
    return pipette && pipette->isVisible() ? pipette->geometry() : QRect();
}

void CEndPointsDlg::OnEdit(bool white_point, int row) {
    auto& edit = edits_[white_point ? 1 : 0][row];
    if (!edit || !edit->hasWindow()) return;
    int* value = white_point ? &white_[static_cast<std::size_t>(row)] : &black_[static_cast<std::size_t>(row)];
    ReadIntEdit(*edit, 0, maximum_, value, nullptr);
    UpdateParams();
}

void CEndPointsDlg::UpdateParams() {
    if (!end_points_) return;
    END_POINTS_PARAMS record;
    // Starting from the operation's current record keeps any field this dialog does not set.
    end_points_->viewParams(nullptr, &record);
    record.output_low = static_cast<float>(low_) * 0.01f;
    record.output_high = static_cast<float>(high_) * 0.01f;
    record.picker = static_cast<std::uint8_t>(selector_);
    const float m = static_cast<float>(maximum_);
    for (int k = 0; k < 4; ++k) {
        // The reverse of the constructor's scaling: black 51 of 255 becomes 0.2. For CMYK the two
        // ends are swapped back, so white 20 of 100 goes into low as 0.2.
        const float b = static_cast<float>(black_[static_cast<std::size_t>(k)]) / m;
        const float w = static_cast<float>(white_[static_cast<std::size_t>(k)]) / m;
        record.input[k].low = cmyk() ? w : b;
        record.input[k].high = cmyk() ? b : w;
    }
    end_points_->setParams(&record);
    endCommandIfEngineFailed();
    NoteChange(true);
}

// With three rows the bytes are stored as they are and the fourth value is left alone. Otherwise
// the colour is converted first: a grey of 0.5 gives 127, an ink of 0.5 gives 50.
void CEndPointsDlg::PickColor(int red, int green, int blue) {
    std::array<int, 4>& point = selector_ == 0 ? black_ : white_;
    if (rows_ == 3) {
        point[0] = red;
        point[1] = green;
        point[2] = blue;
    } else {
        RGB_COLOR colour;
        colour.setRGB(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                      static_cast<float>(blue) / 255.0f);
        if (rows_ == 1) {
            float grey = 0.0f;
            colour.getGray(&grey);
            point[0] = truncOf(grey * 255.0f);
        } else {
            float c = 0, m = 0, y = 0, k = 0;
            colour.getCMYK(&c, &m, &y, &k);
            point = {truncOf(c * 100.0f), truncOf(m * 100.0f), truncOf(y * 100.0f), truncOf(k * 100.0f)};
        }
    }
    // writeEdits silences the edits' handlers, so a pick causes one parameter update instead of
    // one for each changed row.
    writeEdits();
    UpdateParams();
}

void CEndPointsDlg::mousePressEvent(QMouseEvent* event) {
    if (!pipette_.press(this, event, pipetteRect())) CEffectDlg::mousePressEvent(event);
}

void CEndPointsDlg::mouseMoveEvent(QMouseEvent* event) {
    pipette_.move(this, event, pipetteRect(),
                  [this](const QColor& colour) { PickColor(colour.red(), colour.green(), colour.blue()); });
}

void CEndPointsDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!pipette_.release(this, event)) CEffectDlg::mouseReleaseEvent(event);
}

// Stops at the first field out of range and returns false, with validation_failed_ set. The
// indexes 2, 1, 0, 3 fix which field is reported when several are wrong.
bool CEndPointsDlg::CheckFields() {
    validation_failed_ = 0;
    for (int point = 0; point < 2; ++point) {
        for (int row : {2, 1, 0, 3}) {
            auto& edit = edits_[point][row];
            if (!edit || !edit->hasWindow() || row >= rows_) continue;
            int* value = point == 1 ? &white_[static_cast<std::size_t>(row)] : &black_[static_cast<std::size_t>(row)];
            // CheckRange may rewrite the edit; the flag keeps that from running OnEdit in the
            // middle of the check.
            writing_ = true;
            const bool failed = edit->CheckRange(0, maximum_, value, true, nullptr);
            writing_ = false;
            if (failed) {
                validation_failed_ = 1;
                // CheckRange was given the member's address, so the operation receives whatever
                // value it left there.
                UpdateParams();
                return false;
            }
        }
    }
    return true;
}

}  // namespace app::effect_dialogs
