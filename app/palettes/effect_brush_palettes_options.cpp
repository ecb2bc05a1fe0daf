// The Effect Brush Options dialog.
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

}  // namespace app::palettes
