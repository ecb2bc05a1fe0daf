// What the brushed effect operations' panes share.
#include "app/dialogs/toolpanes/brush_options_pane.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPixmap>
#include <QTabBar>

#include <string>

#include "app/controls/numeric_edits.h"
#include "app/controls/sliders.h"
#include "app/controls/thumbnail_bitmap.h"
#include "app/dialogs/toolpanes/brush_change_dlg.h"
#include "app/dialogs/toolpanes/pane_support.h"
#include "engine/geometry/brushes/brush.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// Keeps an opacity and a spacing percent in step between a number edit and a slider, writes
// changed percents back, runs the brush dialog and can split a pane over two tab pages. A derived
// pane sets the percents before AttachBrushGroup, which creates the sliders at those positions.
// Later typing goes through ClampTyped to the OnPercentTyped hook. m_bLoading marks text set by
// the code itself, so that it is not taken for typing.
constexpr platform::ui::StringEntry PANE_STRINGS[] = {
    {CBrushOptionsPane::STR_PAGE, "Page"},
};

}  // namespace

CBrushOptionsPane::CBrushOptionsPane(const platform::ui::DialogTemplate& pane_template, int edit_flag,
                                     QWidget* parent)
    : CToolOptionsDlg(pane_template, edit_flag, parent) {
    static const bool strings = [] {
        // The text is added only when the table has none, and the static initialiser limits the
        // test to the first pane constructed.
        if (platform::ui::loadString(STR_PAGE).isEmpty()) platform::ui::addStrings(PANE_STRINGS);
        return true;
    }();
    (void)strings;
    onCommand(ID_BRUSH, [this] { OnBrush(); });
}

CBrushOptionsPane::~CBrushOptionsPane() = default;

// Typing 250 into a 0..100 edit leaves 100 in *value and on the slider. ClampToRange gets no
// slider because an empty text is settled after it, and the slider should see the final value.
// Without an attached edit *value comes back unchanged.
int CBrushOptionsPane::ClampTyped(CVLIntEdit* edit, int lo, int hi, int* value, CValueSlider* slider) {
    if (edit && edit->hasWindow()) {
        edit->ClampToRange(lo, hi, value, false, nullptr);
        if (edit->text().isEmpty()) *value = lo;
        if (slider) slider->SetPos(*value);
    }
    return *value;
}

bool CBrushOptionsPane::AttachBrushGroup(int spacing_slider_id) {
    m_opacityEdit = std::make_unique<CVLIntEdit>();
    m_spacingEdit = std::make_unique<CVLIntEdit>();
    // Both edits must attach before a slider or connection is made; a failed opacity edit also
    // skips the spacing edit.
    if (!m_opacityEdit->Attach(ID_OPACITY, this, 0, 100, false, false) ||
        !m_spacingEdit->Attach(ID_SPACING, this, 0, 100, false, false))
        return false;
    m_pOpacitySlider = new CValueSlider(this);
    // The bounds go in as 100, 0 here, the reverse of the edits' 0, 100.
    if (m_pOpacitySlider->Create(ID_OPACITY_SLIDER, this, 100, 0, m_nOpacity, 0, false, true))
        m_pOpacitySlider->SetBuddyEdit(ID_OPACITY, 0);
    m_pSpacingSlider = new CValueSlider(this);
    if (m_pSpacingSlider->Create(static_cast<unsigned>(spacing_slider_id), this, 100, 0, m_nSpacing, 0, false, true))
        m_pSpacingSlider->SetBuddyEdit(ID_SPACING, 0);
    // Connected after the sliders are set up, so that their setup is not reported as typing. The
    // value is clamped before the hook runs, so an override can use m_nOpacity directly.
    QObject::connect(m_opacityEdit.get(), &QLineEdit::textChanged, this, [this] {
        if (m_bLoading) return;
        ClampTyped(m_opacityEdit.get(), 0, 100, &m_nOpacity, m_pOpacitySlider);
        OnPercentTyped(ID_OPACITY);
    });
    QObject::connect(m_spacingEdit.get(), &QLineEdit::textChanged, this, [this] {
        if (m_bLoading) return;
        ClampTyped(m_spacingEdit.get(), 0, 100, &m_nSpacing, m_pSpacingSlider);
        OnPercentTyped(ID_SPACING);
    });
    return true;
}

void CBrushOptionsPane::ShowPercentTexts() {
    // The earlier state is restored instead of false, because ShowPercents calls this with the
    // flag already up and still needs it afterwards.
    const bool loading = m_bLoading;
    m_bLoading = true;
    if (m_opacityEdit && m_opacityEdit->hasWindow()) m_opacityEdit->SetValueText(std::to_string(m_nOpacity).c_str());
    if (m_spacingEdit && m_spacingEdit->hasWindow()) m_spacingEdit->SetValueText(std::to_string(m_nSpacing).c_str());
    m_bLoading = loading;
}

void CBrushOptionsPane::ShowPercents() {
    const bool loading = m_bLoading;
    // The flag also covers the SetPos calls, so that text a slider puts into its buddy edit does
    // not count as typed.
    m_bLoading = true;
    ShowPercentTexts();
    if (m_pOpacitySlider) m_pOpacitySlider->SetPos(m_nOpacity);
    if (m_pSpacingSlider) m_pSpacingSlider->SetPos(m_nSpacing);
    m_bLoading = loading;
}

// A missing edit answers false, which lets OK go on.
bool CBrushOptionsPane::CheckOpacity() {
    return m_opacityEdit && m_opacityEdit->hasWindow() &&
           m_opacityEdit->CheckRange(0, 100, &m_nOpacity, true, m_pOpacitySlider);
}

bool CBrushOptionsPane::CheckSpacing() {
    return m_spacingEdit && m_spacingEdit->hasWindow() &&
           m_spacingEdit->CheckRange(0, 100, &m_nSpacing, true, m_pSpacingSlider);
}

// A stored 0.376 opens as 38 percent; writing that back untouched would turn it into 0.38.
void CBrushOptionsPane::WriteOpacity(GRAPHIST_GI_OP* op) const {
    if (op && m_nOpacity != m_nOpeningOpacity) op->setOpacity(static_cast<float>(m_nOpacity) * 0.01f);
}

void CBrushOptionsPane::WriteSpacing(BRUSH* brush) const {
    if (brush && m_nSpacing != m_nOpeningSpacing) brush->setSpacing(static_cast<float>(m_nSpacing) * 0.01f);
}

void CBrushOptionsPane::ShowBrushThumbnail() { showChosenBrushThumbnail(this, m_pBrush); }

void CBrushOptionsPane::OnBrush() {
    if (!m_pBrush) return;
    // The dialog reports into this pane, so its result is read from m_bBrushChanged and not from
    // runModal.
    CBrushChangeDlg dialog(m_pBrush, this);
    dialog.runModal();
    if (m_bBrushChanged) ShowBrushThumbnail();
}

// Call it once per pane: the width is cut before tab_ is tested, so a further call would cut it
// again. A pane 458 wide becomes (458 + 6) / 2 = 232.
void CBrushOptionsPane::TwoPageLayout(std::vector<int> effect_group, std::vector<int> brush_group) {
    effect_group_ = std::move(effect_group);
    brush_group_ = std::move(brush_group);
    HideCollapseButton();
    resize((width() + 6) / 2, height());
    QWidget* box = control(ID_GROUP);
    if (!box || tab_) return;
    // Read before the box is moved away, since the tab bar takes over this place.
    const QRect place = box->geometry();
    box->setGeometry(box->x() * 5, box->y(), 1, 1);
    tab_ = new QTabBar(this);
    tab_->addTab(platform::ui::loadString(STR_PAGE) + QStringLiteral("1"));
    tab_->addTab(platform::ui::loadString(STR_PAGE) + QStringLiteral("2"));
    tab_->setGeometry(place.left(), place.top(), place.width(), tab_->sizeHint().height());
    tab_->setEnabled(true);
    platform::ui::setControlId(tab_, ID_TAB);
    tab_->show();
    // Connected after the tabs are added, because QTabBar reports a current change when it gets
    // its first tab.
    QObject::connect(tab_, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
}

void CBrushOptionsPane::ShowPage(int page) {
    for (int id : effect_group_) ShiftControl(id, 0, page != 0);
    for (int id : brush_group_) ShiftControl(id, 0, page == 0);
    // Setting the index calls this method again through currentChanged; by then the index matches,
    // so the recursion ends after one round.
    if (tab_ && tab_->currentIndex() != page) tab_->setCurrentIndex(page);
    update();
}

}  // namespace app::dialogs::toolpanes
