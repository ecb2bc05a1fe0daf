// CPatternPage: the Pattern page (template 6343, "Pattern"), page 4 of the
// library sheet, which Window > Pattern activates.
//   1245 "&Define": the session's define-pattern operation on the current
//        picture (its selected lens or region); a pattern made is added to
//        the selected library under the name " " and appended to the strip,
//        selected. Without a picture message 4605, without a library 4606;
//        either records nothing.
//   1352 "&Fill": the Pattern Fill dialog (the fill callback: Effects > Fill
//        > Pattern Fill... on the active picture).
//   1246 the libraries of the folder (all of them); a change selects one
//        with its pattern 0.
//   1244 (icon) the Name dialog (kind 3, "New Pattern Library"); an empty
//        name or one beginning with a space: message 4604. A name the combo
//        box holds selects it; another is added, made a library, selected.
//   1247 the selected library's patterns (CThumbnailStrip); a click selects
//        one, a drag carries one onto the targets below.
//   1249 (picture 6251) a pattern dropped from the strip is taken out of the
//        library.
//   2203..2206 (pictures 6401..6404, "&Tile Method:") a pattern dropped from
//        the strip becomes a lens of the current picture: as it is (2203),
//        with its mirror image below (2204), beside it (2205), or both ways
//        (2206), made an image clip and pasted (CLensMask::_createLens);
//        then the selection tool (171) is selected, so that the lens can be
//        moved at once.
// UpdateButtons: "&Fill" and the four tile pictures are enabled exactly when
// there is an active view and some library of the folder holds a pattern.
// Every show updates them. The first show selects library 0 and pattern 0
// when the folder holds an element; each show fills the combo box again and
// keeps the selected library. Destroying the page closes its library.
// Tooltips: 6150..6158 (each control's string).
//
// GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/controls/thumb_controls.h"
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
    static constexpr int ID_TILE_NORMAL = 2203;
    static constexpr int ID_TILE_VERTICAL = 2204;
    static constexpr int ID_TILE_HORIZONTAL = 2205;
    static constexpr int ID_TILE_BOTH = 2206;
    static constexpr int MSG_NO_IMAGE = 4605;
    static constexpr int MSG_NO_LIBRARY = 4606;
    static constexpr int MSG_NO_NAME = 4604;
    static constexpr int SELECTION_TOOL = 171;

    explicit CPatternPage(QWidget* parent = nullptr);
    ~CPatternPage() override;

    void SetFillCommand(std::function<void()> fill) { fill_ = std::move(fill); }
    // Whether the application has an active view (without one: the session
    // has a current picture).
    void SetActiveViewQuery(std::function<bool()> query) { active_view_ = std::move(query); }
    // Marks and selects a tool in the Tools palette (without one: the
    // session's tool manager selects it).
    void SetToolSelector(std::function<void(int)> selector) { tool_selector_ = std::move(selector); }
    // The name the New library handler uses instead of running the Name
    // dialog (tests; empty: the dialog).
    void SetNameForTest(const std::string& name) { test_name_ = name; }

    void OnDefine();
    void OnNewLibrary();
    void OnSelectLibrary();
    void OnSelectPattern(int index);
    // A pattern dragged from source to target (a drop notice); acts only
    // for the strip's items dropped on 1249 or a tile picture.
    void OnDrop(int target, int source, int index, bool dropped);
    void RemovePattern(int index);
    void PlaceAsLens(int target, int index);
    void UpdateButtons();

    CPatternLibBrowser& browser() { return browser_; }
    controls::CThumbnailStrip& strip() { return strip_; }
    int selectedPattern() const { return selected_pattern_; }
    int selectedLibrary() const { return selected_library_; }
    int patternCount() const { return pattern_count_; }
    int addedItems() const { return added_items_; }
    const std::string& libraryName() const { return library_name_; }
    // The tooltip string of a control (0: none).
    static int tooltipOf(int id);

protected:
    bool initDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    void selectNamed(const std::string& name);
    void enableTargets(bool enabled);
    bool hasActiveView() const;

    CPatternLibBrowser browser_;
    controls::CThumbnailStrip strip_;
    std::array<std::unique_ptr<controls::CDropBitmapStatic>, 5> targets_;
    std::string library_name_;
    std::string test_name_;
    int selected_library_ = -1;
    int selected_pattern_ = -1;
    int pattern_count_ = 0;
    int added_items_ = 0;
    bool first_show_ = true;
    std::function<void()> fill_;
    std::function<bool()> active_view_;
    std::function<void(int)> tool_selector_;
};

}  // namespace app::lenses
