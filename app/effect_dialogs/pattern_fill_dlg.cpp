// The least Pattern Fill window (effect_record_dlg.h, CPatternFillDlg): a
// library, a pattern and a tile method chosen, then the fill's OK.
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>

#include <memory>

#include "app/controls/thumbnail_strip.h"
#include "app/effect_dialogs/effect_record_dlg.h"
#include "app/lenses/pattern_lib_browser.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/pattern_fill.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/pix_store.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_map.h"

namespace app::effect_dialogs {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

const DialogTemplate& patternFillTemplate() {
    static const DialogTemplate t{
        CPatternFillDlg::TEMPLATE_ID,
        "Pattern Fill",
        252,
        132,
        {
            {-1, ControlKind::Text, "&Pattern Library:", {7, 8, 60, 8}, 0},
            {CPatternFillDlg::ID_LIBRARY, ControlKind::ComboBox, "", {70, 6, 120, 60}, 0},
            {CPatternFillDlg::ID_STRIP, ControlKind::Frame, "", {7, 24, 183, 64}, 0},
            {-1, ControlKind::GroupBox, "Tile Method:", {7, 92, 183, 30}, 0},
            {CPatternFillDlg::ID_FIRST_TILE, ControlKind::RadioButton, "1", {14, 104, 36, 10}, 0},
            {CPatternFillDlg::ID_FIRST_TILE + 1, ControlKind::RadioButton, "2 v", {56, 104, 36, 10}, 0},
            {CPatternFillDlg::ID_FIRST_TILE + 2, ControlKind::RadioButton, "2 h", {98, 104, 36, 10}, 0},
            {CPatternFillDlg::ID_FIRST_TILE + 3, ControlKind::RadioButton, "2 x 2", {140, 104, 40, 10}, 0},
            {platform::ui::ID_OK, ControlKind::PushButton, "OK", {198, 6, 48, 14}, platform::ui::Default},
            {platform::ui::ID_CANCEL, ControlKind::PushButton, "Cancel", {198, 24, 48, 14}, 0},
        },
    };
    return t;
}

class PatternFillWindow : public platform::ui::Dialog {
public:
    PatternFillWindow(int tile_method, QWidget* parent)
        : platform::ui::Dialog(patternFillTemplate(), parent), tile_method_(tile_method) {
        browser_.SetStrip(&strip_);
        onNotify(platform::ui::Notification::SelectionChanged, CPatternFillDlg::ID_LIBRARY, [this] {
            platform::ui::runAbsorbingUserException([this] { selectLibrary(); });
        });
        onMessage(controls::STRIP_SELECTED, [this](std::intptr_t first, std::intptr_t) {
            selected_ = static_cast<int>(first);
            return std::intptr_t{0};
        });
        for (int i = 0; i < 4; ++i)
            onCommand(CPatternFillDlg::ID_FIRST_TILE + i, [this, i] { tile_method_ = i; });
    }
    ~PatternFillWindow() override {
        platform::ui::runAbsorbingUserException([this] { browser_.CloseLibrary(); });
    }
    int selected() const { return selected_; }
    int tileMethod() const { return tile_method_; }
    lenses::CPatternLibBrowser& browser() { return browser_; }

protected:
    bool initDialog() override {
        if (!strip_.Attach(CPatternFillDlg::ID_STRIP, this, 4, 0, false, false, true, false, 0)) return false;
        auto* combo = controlAs<QComboBox>(CPatternFillDlg::ID_LIBRARY);
        if (auto* radio = controlAs<QRadioButton>(CPatternFillDlg::ID_FIRST_TILE + (tile_method_ & 3)))
            radio->setChecked(true);
        bool filled = false;
        platform::ui::runAbsorbingUserException([&] { filled = combo && browser_.FillLibraryCombo(combo, false); });
        if (!filled) return true;
        // The first library that opens with patterns, its first pattern.
        for (int i = 0; i < combo->count(); ++i) {
            int count = 0;
            const std::string name = combo->itemText(i).toStdString();
            platform::ui::runAbsorbingUserException([&] { count = browser_.SelectLibrary(name.c_str(), 0); });
            if (count > 0) {
                combo->setCurrentIndex(i);
                selected_ = 0;
                break;
            }
        }
        return true;
    }

private:
    void selectLibrary() {
        auto* combo = controlAs<QComboBox>(CPatternFillDlg::ID_LIBRARY);
        if (!combo) return;
        const std::string name = combo->currentText().toStdString();
        selected_ = browser_.SelectLibrary(name.c_str(), 0) > 0 ? 0 : -1;
    }

    controls::CThumbnailStrip strip_;
    lenses::CPatternLibBrowser browser_;
    int selected_ = -1;
    int tile_method_ = 0;
};

}  // namespace

int CPatternFillDlg::DoModal() {
    if (HasModalUser() || !theSession) return CEffectRecordDlg::DoModal();
    auto* fill = dynamic_cast<PATTERN_FILL*>(GetOp());
    PatternFillWindow window(0, GetParent());
    if (window.runModal() != IDOK || window.selected() < 0) {
        OnCancel();
        return GetResult();
    }
    bool ended = false;
    platform::ui::runAbsorbingUserException([&] {
        PIX_STORE* pattern = nullptr;
        window.browser().FetchPattern(window.selected(), &pattern, nullptr, 0, 0);
        if (!pattern) return;
        // A copy of the scratch folder's (listed, so the session lets it go
        // at its end): the library's store goes when the window closes it.
        PIX_STORE* copy = nullptr;
        theSession->newScratchStore(&copy);
        endCommandIfEngineFailed();
        if (!copy) return;
        pattern->open(TRUE);
        copy->copyWholeFrom(pattern, 0);
        pattern->close(TRUE);
        endCommandIfEngineFailed();
        theSession->setSrcPixStore(copy);
        if (fill) fill->setTileMethod(window.tileMethod());
        ended = OnOK();
    });
    if (!ended && GetResult() == 0) OnCancel();
    return GetResult();
}

}  // namespace app::effect_dialogs
