// CPatternPage: the Pattern page (template 6343, "Pattern") in the least
// form the pattern library needs in the program, shown by Window > Pattern
// as a tool window of the main frame:
//   1245 "&Define": the session's define-pattern operation on the current
//        picture (its selected lens or region); a pattern made is added to
//        the selected library under the name " " and appended to the strip,
//        selected. Without a picture message 4605, without a library 4606.
//   1244 "&New...": the Name dialog (kind 3, "New Pattern Library"); an
//        empty name or one beginning with a space: message 4604. A name the
//        combo box holds selects it; another is added, made a library and
//        selected.
//   1246 the libraries of the folder (all of them); a change selects one.
//   1247 the selected library's patterns (CThumbnailStrip); a click
//        selects one.
//   1249 "&Remove": the selected pattern taken out of the library.
//   1352 "&Fill": the fill callback (Effects > Fill > Pattern Fill...).
// The first show selects library 0 and pattern 0 when the folder holds a
// library. Closing the page closes its library.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "app/controls/thumbnail_strip.h"
#include "app/lenses/pattern_lib_browser.h"
#include "platform/ui/dialog.h"

namespace app::lenses {

class CPatternPage : public platform::ui::Dialog {
public:
    static constexpr int TEMPLATE_ID = 6343;
    static constexpr int ID_DEFINE = 1245;
    static constexpr int ID_FILL = 1352;
    static constexpr int ID_LIBRARY = 1246;
    static constexpr int ID_NEW_LIBRARY = 1244;
    static constexpr int ID_REMOVE = 1249;
    static constexpr int ID_STRIP = 1247;
    static constexpr int MSG_NO_IMAGE = 4605;
    static constexpr int MSG_NO_LIBRARY = 4606;
    static constexpr int MSG_NO_NAME = 4604;

    explicit CPatternPage(QWidget* parent = nullptr);
    ~CPatternPage() override;

    void SetFillCommand(std::function<void()> fill) { fill_ = std::move(fill); }
    // The name the New library handler uses instead of running the Name
    // dialog (tests; empty: the dialog).
    void SetNameForTest(const std::string& name) { test_name_ = name; }

    void OnDefine();
    void OnNewLibrary();
    void OnSelectLibrary();
    void OnRemove();
    // Enables Fill when the folder holds a pattern.
    void UpdateButtons();

    CPatternLibBrowser& browser() { return browser_; }
    controls::CThumbnailStrip& strip() { return strip_; }
    int selectedPattern() const { return selected_pattern_; }
    int patternCount() const { return pattern_count_; }
    const std::string& libraryName() const { return library_name_; }

protected:
    bool initDialog() override;

private:
    void selectNamed(const std::string& name);

    CPatternLibBrowser browser_;
    controls::CThumbnailStrip strip_;
    std::string library_name_;
    std::string test_name_;
    int selected_pattern_ = -1;
    int pattern_count_ = 0;
    std::function<void()> fill_;
};

}  // namespace app::lenses
