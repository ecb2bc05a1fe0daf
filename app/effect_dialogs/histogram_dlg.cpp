/*
 * Edits the input levels, output levels and gamma of one channel of a contrast operation, and
 * paints the picture's histogram with the resulting transfer curve over it. Values live as
 * integers in the member fields: loadChannel fills them from the operation's record, OnEdit reads
 * them from the edit controls, and UpdateParams turns them back into fractions, writes them to the
 * operation and repaints. The constructor loads the fields before initDialog builds the controls
 * from them. The writing_ flag is shared by the code that fills or checks the edits, so that such
 * text changes do not come back in as user input.
 */
#include "app/effect_dialogs/histogram_dlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QString>

#include <algorithm>
#include <cmath>

#include "app/controls/bitmap_buttons.h"
#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/effect_dialogs/tone_cast_dlg.h"
#include "app/shell/message_services.h"
#include "engine/effects/tonal/contrast_map.h"
#include "engine/effects/tonal/histograms.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

// The order is a contract: edits_, the values in writeEdits and the k column in CheckFields use
// the same indexes, and index 4 is treated as the gamma.
constexpr int EDIT_IDS[5] = {CHistogramDlg::ID_IN_LOW, CHistogramDlg::ID_IN_HIGH, CHistogramDlg::ID_OUT_LOW,
                             CHistogramDlg::ID_OUT_HIGH, CHistogramDlg::ID_GAMMA};

// Scales a stored fraction to 0..m and drops the decimals: 0.5 with m 255 is 127.5 and gives 127.
// The clamp keeps the product inside int range, since converting a float that does not fit is
// undefined; NaN and infinity become 0.
int levelOf(float fraction, int m) {
    if (!std::isfinite(fraction)) return 0;
    return static_cast<int>(std::clamp(fraction, -1.0e6f, 1.0e6f) * static_cast<float>(m));
}

}  // namespace

// The integer scale has two step sizes, tenths above 1 and hundredths below it: 2.5 gives 15 and
// 0.25 gives -75. A gamma of exactly 1 is 0.
int CHistogramDlg::gammaToInt(float g) {
    if (!std::isfinite(g)) return 0;
    g = std::clamp(g, -1.0e6f, 1.0e6f);
    return g >= 1.0f ? static_cast<int>((g - 1.0f) * 10.0f) : static_cast<int>((g - 1.0f) * 100.0f);
}

// Inverse scale of gammaToInt: 15 gives 2.5 and -75 gives 0.25. Over the control's range of
// -100..100 the gamma runs from 0 to 11.
float CHistogramDlg::intToGamma(int v) {
    return v > 0 ? 1.0f + static_cast<float>(v) * 0.1f : 1.0f + static_cast<float>(v) * 0.01f;
}

// Returns a pixel row for each graph column, counted downwards, so level 0 lies at row 110 and
// level m at row 1. With m 255, input 51..204, output 0..255 and v 0, a is 21, b is 87, lo is 0
// and hi is 109; column 54 has t = 33/66 = 0.5, adds 54 and lands on row 56.
std::array<int, CHistogramDlg::COLUMNS> CHistogramDlg::transferCurve(int in_low, int in_high, int out_low,
                                                                    int out_high, int v, int m) {
    std::array<int, COLUMNS> row{};
    const double mm = m > 0 ? m : 1;
    const int a = static_cast<int>(in_low / mm * 109), b = static_cast<int>(in_high / mm * 109);
    const int lo = static_cast<int>(out_low / mm * 109), hi = static_cast<int>(out_high / mm * 109);
    const double g = intToGamma(v);
    for (int x = 0; x < COLUMNS; ++x) {
        if (x <= a) {
            row[static_cast<std::size_t>(x)] = 110 - lo;
        } else if (x <= b) {
            // At v = -100 the gamma is 0 and the exponent 1/g below would divide by zero.
            if (g <= 0.0) {
                // The limit of the curve as the gamma goes to 0.
                row[static_cast<std::size_t>(x)] = x < b ? 110 - lo : 110 - hi;
            } else {
                // This branch needs a < x <= b, so b - a is at least 1 and t lies above 0 and up
                // to 1. Equal input levels never get here and draw a plain step.
                const double t = static_cast<double>(x - a) / static_cast<double>(b - a);
                row[static_cast<std::size_t>(x)] = 110 - lo - static_cast<int>(std::pow(t, 1.0 / g) * (hi - lo));
            }
        } else {
            row[static_cast<std::size_t>(x)] = 110 - hi;
        }
    }
    return row;
}

// The cast leaves contrast_ null for any other kind of operation, which is why each later use
// tests it.
CHistogramDlg::CHistogramDlg(BRED_OP* op, QWidget* parent, bool apply_allowed, BRED_OP* stroke_op)
    : CEffectDlg(op, TEMPLATE_ID, parent, ID_BEFORE, ID_AFTER, apply_allowed, stroke_op, nullptr),
      contrast_(dynamic_cast<CONTRAST_MAP_OP*>(op)) {
    PICTURE* current = nullptr;
    if (theSession) theSession->viewCurrentPicture(&current);
    if (current) {
        pixel_type_ = static_cast<int>(current->viewPixelType());
        // The upper end of the level fields depends on the picture's pixel type, so it has to be
        // settled before loadChannel scales the fractions below.
        maximum_ = (pixel_type_ >= 6 && pixel_type_ <= 8) || pixel_type_ == 12 ? 100 : 255;
    }
    if (contrast_) {
        // A new application counts the current picture first.
        contrast_->view(&histogram_, inPictureFile() ? FALSE : TRUE);
        endCommandIfEngineFailed();
        CONTRAST_MAP_PARAMS record;
        contrast_->viewParams(nullptr, &record);
        endCommandIfEngineFailed();
        // A channel outside 0..4 falls back to 0, because it later selects one of the record's
        // level sets.
        channel_ = record.channel >= 0 && record.channel <= 4 ? record.channel : 0;
    }
    loadChannel(channel_);
}

CHistogramDlg::~CHistogramDlg() = default;

// Replaces the five fields and the curve with one channel's stored set, but touches no control;
// callers refresh those. Without a contrast operation the values come from a default record.
void CHistogramDlg::loadChannel(int channel) {
    CONTRAST_MAP_PARAMS record;
    if (contrast_) contrast_->viewParams(nullptr, &record);
    const CONTRAST_LEVELS& set = record.sets[std::clamp(channel, 0, 4)];
    in_low_ = levelOf(set.black_in, maximum_);
    in_high_ = levelOf(set.white_in, maximum_);
    out_low_ = levelOf(set.black_out, maximum_);
    out_high_ = levelOf(set.white_out, maximum_);
    gamma_ = gammaToInt(set.midtone);
    curve_ = transferCurve(in_low_, in_high_, out_low_, out_high_, gamma_, maximum_);
}

bool CHistogramDlg::initDialog() {
    if (!CEffectDlg::initDialog()) return false;
    // Filling the edits below would otherwise fire textChanged and run OnEdit on a half-built
    // dialog. The flag must be cleared on the failure return too.
    writing_ = true;
    for (int k = 0; k < 5; ++k) {
        if (!control(EDIT_IDS[k])) continue;
        auto& edit = edits_[k];
        edit = std::make_unique<CVLIntEdit>();
        const bool is_gamma = k == 4;
        if (!edit->Attach(static_cast<unsigned>(EDIT_IDS[k]), this, is_gamma ? -100 : 0, is_gamma ? 100 : maximum_,
                          is_gamma, false)) {
            writing_ = false;
            return false;
        }
        const int id = EDIT_IDS[k];
        QObject::connect(edit.get(), &QLineEdit::textChanged, this, [this, id] {
            if (writing_) return;
            platform::ui::runAbsorbingUserException([this, id] { OnEdit(id); });
        });
    }
    writeEdits();
    if (control(ID_INPUT)) {
        input_ = new CRangeSlider(this);
        // A slider that cannot be created is deleted and its pointer cleared, so the null tests
        // elsewhere are enough.
        if (input_->Create(ID_INPUT, this, maximum_, 0, in_low_, in_high_, 0, true)) {
            input_->SetBuddyEdits(ID_IN_LOW, ID_IN_HIGH, false, in_low_, in_high_);
        } else {
            delete input_;
            input_ = nullptr;
        }
    }
    if (control(ID_OUTPUT)) {
        output_ = new CRangeSlider(this);
        if (output_->Create(ID_OUTPUT, this, maximum_, 0, out_low_, out_high_, 0, false)) {
            output_->SetBuddyEdits(ID_OUT_LOW, ID_OUT_HIGH, false, out_low_, out_high_);
        } else {
            delete output_;
            output_ = nullptr;
        }
    }
    if (control(ID_GAMMA_SLIDER)) {
        gamma_slider_ = new CValueSlider(this);
        if (gamma_slider_->Create(ID_GAMMA_SLIDER, this, 100, -100, gamma_, 0, false, true)) {
            gamma_slider_->SetBuddyEdit(ID_GAMMA, 0);
        } else {
            delete gamma_slider_;
            gamma_slider_ = nullptr;
        }
    }
    picker_ = std::make_unique<app::controls::CBitmapPickerButton>();
    if (!picker_->Attach(ID_CHANNEL, this, channelPickerEntries(), std::clamp(channel_, 0, 3), true, 1,
                         channelPickerAltEntries()))
        picker_.reset();
    onCommand(ID_CHANNEL, [this] {
        // Choosing the channel already shown does nothing, which avoids reloading it and marking a
        // change.
        if (picker_ && picker_->GetCurSel() != channel_) OnChannel(picker_->GetCurSel());
    });
    if (QWidget* place = control(ID_GRAPH)) {
        const QRect at = place->geometry();
        // The graph is a square with the placeholder's width for its side. The placeholder is
        // hidden because paintEvent draws straight onto the dialog there.
        graph_ = QRect(at.topLeft(), QSize(at.width(), at.width()));
        place->hide();
    }
    writing_ = false;
    return true;
}

void CHistogramDlg::writeEdits() {
    // The former value is restored rather than false, since initDialog calls this while it still
    // holds the flag.
    const bool was = writing_;
    writing_ = true;
    const int values[5] = {in_low_, in_high_, out_low_, out_high_, gamma_};
    for (int k = 0; k < 5; ++k)
        if (edits_[k] && edits_[k]->hasWindow()) edits_[k]->SetValueText(QString::number(values[k]).toUtf8().constData());
    writing_ = was;
}

// Handles one edit's change: reads the value into its field, passes it to the operation, then
// moves the matching range slider. An id that is not in the table gives k = 5 and is ignored.
void CHistogramDlg::OnEdit(int id) {
    const int k = static_cast<int>(std::find(std::begin(EDIT_IDS), std::end(EDIT_IDS), id) - std::begin(EDIT_IDS));
    if (k >= 5 || !edits_[k] || !edits_[k]->hasWindow()) return;
    CVLIntEdit& edit = *edits_[k];
    switch (id) {
        // Each level is bounded by its partner's current value so a pair cannot cross: with
        // in_high_ at 200, the low input is read against 0..200.
        case ID_IN_LOW: ReadIntEdit(edit, 0, in_high_, &in_low_, nullptr); break;
        case ID_IN_HIGH: ReadIntEdit(edit, in_low_, maximum_, &in_high_, nullptr); break;
        case ID_OUT_LOW: ReadIntEdit(edit, 0, out_high_, &out_low_, nullptr); break;
        case ID_OUT_HIGH: ReadIntEdit(edit, out_low_, maximum_, &out_high_, nullptr); break;
        default: ReadIntEdit(edit, -100, 100, &gamma_, gamma_slider_); break;
    }
    // The edits keep the whole range for typing; each is read clamped above.
    edit.SetRange(id == ID_GAMMA ? -100 : 0, id == ID_GAMMA ? 100 : maximum_);
    UpdateParams();
    if (id == ID_IN_LOW || id == ID_IN_HIGH) {
        // The slider is left alone while it is being dragged, as the edit change may come from
        // that very drag.
        if (input_ && input_->dragState() == 0) {
            int low = in_low_, high = in_high_;
            input_->SetValues(&low, &high);
        }
    } else if (id == ID_OUT_LOW || id == ID_OUT_HIGH) {
        if (output_ && output_->dragState() == 0) {
            int low = out_low_, high = out_high_;
            output_->SetValues(&low, &high);
        }
    }
}

// Pushes the fields of the current channel to the operation and marks the dialog changed. The
// curve is rebuilt first so that the repaint requested at the end shows the new values.
void CHistogramDlg::UpdateParams() {
    curve_ = transferCurve(in_low_, in_high_, out_low_, out_high_, gamma_, maximum_);
    if (contrast_) {
        CONTRAST_MAP_PARAMS record;
        // The record is read back before it is altered, so the level sets of the other channels
        // keep their values.
        contrast_->viewParams(nullptr, &record);
        record.channel = channel_;
        CONTRAST_LEVELS& set = record.sets[std::clamp(channel_, 0, 4)];
        const float m = static_cast<float>(maximum_);
        // Levels are stored as fractions of the maximum: 51 of 255 becomes 0.2.
        set.black_in = static_cast<float>(in_low_) / m;
        set.white_in = static_cast<float>(in_high_) / m;
        set.midtone = intToGamma(gamma_);
        set.black_out = static_cast<float>(out_low_) / m;
        set.white_out = static_cast<float>(out_high_) / m;
        contrast_->setParams(record);
        endCommandIfEngineFailed();
    }
    NoteChange(true);
    // The repainted area is 2 pixels larger on each side to take in the edge drawn around the
    // graph.
    if (!graph_.isNull()) update(graph_.adjusted(-2, -2, 2, 2));
}

// Nothing has to be saved for the channel being left, since each edit has already gone through
// UpdateParams. The fields are loaded first, then the controls follow, and the final UpdateParams
// records the new channel in the operation.
void CHistogramDlg::OnChannel(int channel) {
    channel_ = std::clamp(channel, 0, 4);
    loadChannel(channel_);
    if (input_) {
        int low = in_low_, high = in_high_;
        input_->SetValues(&low, &high);
    }
    if (output_) {
        int low = out_low_, high = out_high_;
        output_->SetValues(&low, &high);
    }
    if (gamma_slider_) gamma_slider_->SetPos(gamma_);
    writeEdits();
    UpdateParams();
}

// Checks the edits in table order and stops at the first failure, setting validation_failed_ and
// returning false. The limits are taken from the fields once, before the loop starts.
bool CHistogramDlg::CheckFields() {
    validation_failed_ = 0;
    const int m = maximum_;
    struct Check {
        int k, low, high;
        int* value;
    };
    const Check checks[5] = {{0, 0, std::min(in_high_, m), &in_low_},
                             {1, std::min(in_low_, m), m, &in_high_},
                             {2, 0, std::min(out_high_, m), &out_low_},
                             {3, std::min(out_low_, m), m, &out_high_},
                             {4, -100, 100, &gamma_}};
    for (const Check& c : checks) {
        if (!edits_[c.k] || !edits_[c.k]->hasWindow()) continue;
        // Text changes made during the check must not run OnEdit.
        writing_ = true;
        const bool failed = edits_[c.k]->CheckRange(c.low, c.high, c.value, true, c.k == 4 ? gamma_slider_ : nullptr);
        writing_ = false;
        if (failed) {
            validation_failed_ = 1;
            UpdateParams();
            return false;
        }
    }
    return true;
}

// Draws relative to origin, so the same code serves the dialog and graphImage. The bars come first
// and the curve goes over them.
void CHistogramDlg::drawGraph(QPainter& painter, QPoint origin) const {
    const int L = origin.x(), T = origin.y();
    painter.setPen(palette().color(QPalette::WindowText));
    if (histogram_) {
        long peak_level = 0;
        const long peak = histogram_->viewMaxCombinedCount(&peak_level);
        if (peak > 0) {
            // Each column shows every second level, and s picks the even or odd ones so that the
            // peak's own parity is sampled: a peak at level 101 gives s = 1 and falls in column
            // 50.
            const long s = peak_level % 2;
            for (int k = 0; k < COLUMNS; ++k) {
                const long level = s + 2 * k;
                if (level > 255) break;
                long count = 0;
                histogram_->viewCombinedCount(level, count);
                if (count == 0) continue;
                // Heights are relative to the peak, which gets 110 pixels; half its count gets 55.
                // The test for peak > 0 above guards this division.
                const int height = static_cast<int>(static_cast<double>(count) * 110.0 / static_cast<double>(peak));
                painter.drawLine(L + 2 + k, T + 111, L + 2 + k, T + 111 - height);
            }
        }
    }
    for (int x = 1; x < COLUMNS; ++x)
        painter.drawLine(L + x - 1, T + curve_[static_cast<std::size_t>(x - 1)], L + x,
                         T + curve_[static_cast<std::size_t>(x)]);
    // A bump edge around the graph grown by 2 pixels.
    const QRect edge = QRect(origin, graph_.size()).adjusted(-2, -2, 2, 2);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(edge.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(edge.adjusted(1, 1, 0, 0));
}

QImage CHistogramDlg::graphImage() const {
    // The image has a 2 pixel margin on each side, matched by the origin of (2, 2) below.
    QImage image(graph_.width() + 4, graph_.height() + 4, QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    drawGraph(painter, QPoint(2, 2));
    painter.end();
    return image;
}

void CHistogramDlg::paintEvent(QPaintEvent* event) {
    CEffectDlg::paintEvent(event);
    // The rectangle stays null until initDialog finds the placeholder, and then there is nothing
    // to draw.
    if (graph_.isNull()) return;
    QPainter painter(this);
    drawGraph(painter, graph_.topLeft());
}

}  // namespace app::effect_dialogs
