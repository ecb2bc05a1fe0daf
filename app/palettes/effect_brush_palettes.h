// The effect brush's two windows as the effect dialogs meet them, until the
// brush palettes are built: recording stand-ins.
//
// CEffectBrushOptionsDlg, the Effect Brush Options dialog: constructed with
// whether the operation belongs to a picture file and the effect dialog as
// parent; DoModal reads the parent's current brush (CEffectDlg::
// GetBrushSettings), records the run and answers Cancel with nothing
// changed. A test may script one answer (OK with a changed brush) for the
// next run.
//
// CBrushPaletteDlg, the Brushes palette: one per program, made on demand
// (modeless, owned by the main window, hidden). The stand-in has no window,
// so the effect dialog takes the operation's own brush and opens an effect
// brush at 100 %; a test may give it a window, and then its opacity and its
// brush choice are answered and every opacity set is recorded.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace app::effect_dialogs {
class CEffectDlg;
}

namespace app::palettes {

class CEffectBrushOptionsDlg {
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // What a run saw.
    struct Run {
        bool in_picture_file = false;
        app::effect_dialogs::CEffectDlg* parent = nullptr;
        int tip = 0, size = 0, hardness = 0, spacing = 0;  // read from the parent
    };
    // A scripted answer: OK with a changed brush.
    struct Answer {
        std::int16_t tip = 0, size = 0, hardness = 0;
        int spacing = 100;
    };

    CEffectBrushOptionsDlg(bool in_picture_file, app::effect_dialogs::CEffectDlg* parent);

    // Records the run; IDCANCEL, or IDOK with the scripted answer.
    int DoModal();
    bool changed() const { return changed_; }
    std::int16_t tip() const { return answer_.tip; }
    std::int16_t size() const { return answer_.size; }
    std::int16_t hardness() const { return answer_.hardness; }
    int spacing() const { return answer_.spacing; }

    static const std::vector<Run>& runs();
    static void clearRuns();
    // The next run answers OK with it (once).
    static void scriptAnswer(const Answer& answer);

private:
    bool in_picture_file_;
    app::effect_dialogs::CEffectDlg* parent_;
    bool changed_ = false;
    Answer answer_;
};

class CBrushPaletteDlg {
public:
    // The palette, or null before it is made.
    static CBrushPaletteDlg* instance();
    // The palette, made hidden (owned by owner, the main window) when
    // missing.
    static CBrushPaletteDlg* create(QWidget* owner);
    // The palette gone (the main window's end; tests).
    static void destroy();

    // The stand-in has no window unless a test gives it one.
    bool hasWindow() const { return has_window_; }
    void setHasWindow(bool has) { has_window_ = has; }
    bool isVisible() const { return false; }
    QWidget* owner() const { return owner_; }

    // The opacity percent (held to 0..100); every value set is recorded.
    int opacity() const { return opacity_; }
    void SetOpacity(int percent);
    const std::vector<int>& opacitiesSet() const { return opacities_set_; }
    // The current brush choice: tip shape, size and hardness choices and the
    // spacing percent.
    void viewBrush(int* tip, int* size, int* hardness, int* spacing) const;
    void setBrush(int tip, int size, int hardness, int spacing);

private:
    explicit CBrushPaletteDlg(QWidget* owner) : owner_(owner) {}

    QWidget* owner_;
    bool has_window_ = false;
    int opacity_ = 100;
    std::vector<int> opacities_set_;
    int tip_ = 0, size_ = 4, hardness_ = 2, spacing_ = 25;
};

}  // namespace app::palettes
