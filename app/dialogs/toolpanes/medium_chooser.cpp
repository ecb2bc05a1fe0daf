// The medium chooser and the medium picker's names.
#include "app/dialogs/toolpanes/medium_chooser.h"

#include <cmath>
#include <cstring>

#include "app/controls/bitmap_buttons.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/libraries/files/library_kinds.h"
#include "engine/libraries/media/media.h"
#include "engine/libraries/media/media_library_service.h"
#include "engine/model/session/session.h"
#include "engine/paint/brush_box.h"
#include "engine/paint/tool_settings.h"
#include "platform/ui/resources.h"

namespace app::dialogs::toolpanes {

namespace {

// Keeps a medium's presets as pointers into the session's library and treats preset 0 as the
// working one. LoadDefault or SelectMedium picks the medium by name, LoadPresets fills the slots,
// and the caller then points working_ at slot 0. Before a medium or preset is switched,
// SyncFromBrushBox stores the brush box's state in the working preset. GetRecord flattens that
// preset into a record. The name functions translate between picker indexes and string table
// entries, which are registered on first use.
void registerMediumStrings() {
    static const bool registered = [] {
        static const platform::ui::StringEntry entries[] = {
            {5060, "Default"}, {5065, "Pencil"}, {5068, "Chalk"},       {5070, "Pen"},
            {5072, "Paint"},   {5074, "Crayon"}, {5076, "Felt Marker"}, {5078, "Air Brush"},
        };
        for (const platform::ui::StringEntry& e : entries)
            if (!platform::ui::findString(e.id)) platform::ui::addStrings(&e, 1);
        if (!platform::ui::findString(CMediumChooser::STR_DEFAULT)) {
            static const platform::ui::StringEntry fallback{CMediumChooser::STR_DEFAULT, "Default"};
            platform::ui::addStrings(&fallback, 1);
        }
        return true;
    }();
    (void)registered;
}

// Null without a session, or when its service is of another type. LoadPresets then leaves all
// slots empty.
MEDIUM_LIBRARY* sessionMediumLibrary() {
    auto* service = theSession ? dynamic_cast<SESSION_MEDIA_LIBRARIES*>(theSession->viewMediaLibraryService()) : nullptr;
    return service ? service->viewMediumLibrary() : nullptr;
}

void copyName(char (&out)[64], const char* in) {
    // Zero filling plus a copy of at most 63 characters guarantees the terminator. A longer name
    // is cut and a null one becomes empty.
    std::memset(out, 0, sizeof out);
    if (in) std::strncpy(out, in, sizeof out - 1);
}

}  // namespace

std::string mediumNameOf(int index) {
    registerMediumStrings();
    if (index < 0 || index >= MEDIUM_COUNT) return {};
    const char* text = platform::ui::findString(MEDIUM_STRING_IDS[index]);
    return text ? text : "";
}

// "Chalk" gives 2. An unknown name gives 0, the same as "Default", so a caller cannot tell the two
// apart.
int mediumIndexOfName(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < MEDIUM_COUNT; ++i)
        if (mediumNameOf(i) == name) return i;
    return 0;
}

void SelectMediumByName(app::controls::CBitmapPickerButton& picker, const char* name) {
    picker.SetCurSel(mediumIndexOfName(name));
}

void CMediumChooser::LoadDefault() {
    registerMediumStrings();
    library_ = sessionMediumLibrary();
    if (library_ && !library_->isOpen()) {
        library_->open(TRUE);
        // A failed open leaves the previous name and presets in place.
        if (statusFailed()) return;
    }
    // Relies on the registration above: a std::string must not be assigned a null pointer.
    name_ = platform::ui::findString(STR_DEFAULT);
    LoadPresets();
    if (statusFailed()) return;
    working_ = presets_[0];
}

void CMediumChooser::LoadPresets() {
    // Cleared first, so a failed or empty search leaves no presets of the previous medium behind.
    // working_ is not touched, and callers have to set it again.
    presets_.fill(nullptr);
    medium_ = nullptr;
    if (!library_) return;
    Boolean found = FALSE;
    library_->findMedia(name_.c_str(), &medium_, &found);
    if (statusFailed() || !found || !medium_) return;
    int slot = 0;
    for (PERS_OBJECT* member : listEntries<PERS_OBJECT>(medium_->viewMediumList())) {
        if (slot >= PRESETS) break;
        // Members of another type take no slot, so the presets stay packed from 0: preset, other,
        // preset fills slots 0 and 1. Entries beyond 32 are ignored.
        if (auto* preset = dynamic_cast<MEDIUM*>(member)) presets_[slot++] = preset;
    }
}

void CMediumChooser::SelectMedium(const char* name, bool keepSlot) {
    // Has to run while working_ still points at the old medium, so that the old one receives the
    // box's state. The brush slot is read next, before the switch, so that keepSlot can carry it
    // over.
    SyncFromBrushBox();
    const std::int16_t slot = working_ ? working_->viewCurrent(MEDIUM::BRUSH_INDEX) : 0;
    name_ = name ? name : "";
    LoadPresets();
    working_ = presets_[0];
    if (keepSlot && working_) working_->setCurrentBrush(nullptr, slot);
}

// Slot 0 copied onto itself just keeps the values synchronised here. The brush box is not updated,
// so the caller must set it to match before the next synchronisation, or the box's old brush,
// spacing and opacity replace the copied ones.
void CMediumChooser::SelectPreset(int index, bool* ok) {
    SyncFromBrushBox();
    MEDIUM* from = preset(index);
    if (!from) {
        *ok = false;
        return;
    }
    if (MEDIUM* to = presets_[0]) {
        for (std::size_t setting : {MEDIUM::BRUSH_INDEX, MEDIUM::SIZE_ROW, MEDIUM::GEOMETRY_INDEX, MEDIUM::SHAPE_ROW,
                                    MEDIUM::SPACING, MEDIUM::TRANSPARENCY})
            to->setCurrent(setting, from->viewCurrent(setting));
    }
    *ok = true;
}

void CMediumChooser::SyncFromBrushBox() {
    CBrushBox* box = theToolSettings().viewBrushBox();
    if (!working_ || !box) return;
    std::uint8_t slot = 0, family = 0, row = 0;
    box->viewCurrentBrush(&slot, &family, &row);
    working_->setCurrent(MEDIUM::BRUSH_INDEX, slot);
    working_->setCurrent(MEDIUM::SHAPE_ROW, family);
    working_->setCurrent(MEDIUM::SIZE_ROW, row);
    working_->setCurrent(MEDIUM::SPACING, static_cast<std::int16_t>(box->viewCurrentSpacing()));
    const float opacity = box->viewCurrentOpacity();
    // Opacity 0.375 gives 62.5 and is stored as 62.
    working_->setCurrent(MEDIUM::TRANSPARENCY, static_cast<std::int16_t>(std::trunc((1.0f - opacity) * 100.0f)));
}

// Hands out the chooser's own record, which the next call overwrites. With no working preset *out
// is left unset, so has must be tested first. The brush box is not consulted here; synchronise
// beforehand if its latest state matters.
void CMediumChooser::GetRecord(MediumRecord** out, bool* has) {
    if (!working_) {
        *has = false;
        return;
    }
    MediumRecord& r = record_;
    const MEDIUM& w = *working_;
    r.default_brush[0] = w.viewDefault(MEDIUM::BRUSH_INDEX);
    r.default_brush[1] = w.viewDefault(MEDIUM::SHAPE_ROW);
    r.default_brush[2] = w.viewDefault(MEDIUM::SIZE_ROW);
    r.user_brush[0] = w.viewCurrent(MEDIUM::BRUSH_INDEX);
    r.user_brush[1] = w.viewCurrent(MEDIUM::SHAPE_ROW);
    r.user_brush[2] = w.viewCurrent(MEDIUM::SIZE_ROW);
    r.default_transparency = w.viewDefault(MEDIUM::TRANSPARENCY);
    r.user_transparency = w.viewCurrent(MEDIUM::TRANSPARENCY);
    r.default_spacing = w.viewDefault(MEDIUM::SPACING);
    r.user_spacing = w.viewCurrent(MEDIUM::SPACING);
    r.user_path = w.viewCurrent(MEDIUM::GEOMETRY_INDEX);
    r.flags[0] = w.viewFlag(MEDIUM::TEXTURE_ON);
    r.flags[1] = w.viewFlag(MEDIUM::FLAG_142);
    r.flags[2] = w.viewFlag(MEDIUM::FLAG_140);
    r.flags[3] = w.viewFlag(MEDIUM::DARKEN);
    r.random_spots = w.viewCurrent(MEDIUM::RANDOM_SPOTS);
    copyName(r.medium_name, name_.c_str());
    copyName(r.preset_name, w.viewName());
    *out = &r;
    *has = true;
}

}  // namespace app::dialogs::toolpanes
