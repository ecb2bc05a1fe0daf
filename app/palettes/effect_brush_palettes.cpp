#include "app/palettes/effect_brush_palettes.h"

#include <algorithm>
#include <optional>

#include "app/effect_dialogs/effect_dlg.h"

namespace app::palettes {

namespace {

std::vector<CEffectBrushOptionsDlg::Run>& recordedRuns() {
    static std::vector<CEffectBrushOptionsDlg::Run> runs;
    return runs;
}

std::optional<CEffectBrushOptionsDlg::Answer>& scripted() {
    static std::optional<CEffectBrushOptionsDlg::Answer> answer;
    return answer;
}

std::unique_ptr<CBrushPaletteDlg>& palette() {
    static std::unique_ptr<CBrushPaletteDlg> made;
    return made;
}

}  // namespace

CEffectBrushOptionsDlg::CEffectBrushOptionsDlg(bool in_picture_file, app::effect_dialogs::CEffectDlg* parent)
    : in_picture_file_(in_picture_file), parent_(parent) {}

int CEffectBrushOptionsDlg::DoModal() {
    Run run;
    run.in_picture_file = in_picture_file_;
    run.parent = parent_;
    if (parent_) parent_->GetBrushSettings(&run.tip, &run.size, &run.hardness, &run.spacing);
    recordedRuns().push_back(run);
    if (!scripted()) return IDCANCEL;
    answer_ = *scripted();
    scripted().reset();
    changed_ = true;
    return IDOK;
}

const std::vector<CEffectBrushOptionsDlg::Run>& CEffectBrushOptionsDlg::runs() { return recordedRuns(); }

void CEffectBrushOptionsDlg::clearRuns() {
    recordedRuns().clear();
    scripted().reset();
}

void CEffectBrushOptionsDlg::scriptAnswer(const Answer& answer) { scripted() = answer; }

CBrushPaletteDlg* CBrushPaletteDlg::instance() { return palette().get(); }

CBrushPaletteDlg* CBrushPaletteDlg::create(QWidget* owner) {
    if (!palette()) palette().reset(new CBrushPaletteDlg(owner));
    return palette().get();
}

void CBrushPaletteDlg::destroy() { palette().reset(); }

void CBrushPaletteDlg::SetOpacity(int percent) {
    opacity_ = std::clamp(percent, 0, 100);
    opacities_set_.push_back(opacity_);
}

void CBrushPaletteDlg::viewBrush(int* tip, int* size, int* hardness, int* spacing) const {
    *tip = tip_;
    *size = size_;
    *hardness = hardness_;
    *spacing = spacing_;
}

void CBrushPaletteDlg::setBrush(int tip, int size, int hardness, int spacing) {
    tip_ = tip;
    size_ = size;
    hardness_ = hardness;
    spacing_ = spacing;
}

}  // namespace app::palettes
