// CLensEditor: the recording form.
#include "app/lenses/lens_editor.h"

#include "engine/foundation/core/status_stack.h"

namespace app::lenses {

namespace {

std::string name(const INT_OBJECT* object) { return object ? "obj" : "none"; }

}  // namespace

CLensEditor& CLensEditor::instance() {
    static CLensEditor editor;
    return editor;
}

bool CLensEditor::record(const std::string& line) {
    if (fail_at_ > 0 && --fail_at_ == 0) {
        reportError(FAILURE, "The lens editor refused", "CLensEditor");
        return false;
    }
    calls_.push_back(line);
    return true;
}

int CLensEditor::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : calls_) {
        if (line.compare(0, prefix.size(), prefix) == 0 && (line.size() == prefix.size() || line[prefix.size()] == ' '))
            ++n;
    }
    return n;
}

void CLensEditor::reset() {
    calls_.clear();
    fail_at_ = 0;
    answer_column = 1;
    object_label = "Object";
    op_list_shown = false;
    refresh_while_selecting = true;
    update = true;
}

void CLensEditor::NewLayer() { record("NewLayer"); }
void CLensEditor::DeleteLayer() { record("DeleteLayer"); }
void CLensEditor::RebuildLayerMenu() { record("RebuildLayerMenu"); }
void CLensEditor::RebuildOperationList(int mode) { record("RebuildOperationList " + std::to_string(mode)); }
void CLensEditor::SetUpdateMode(int mode) { record("SetUpdateMode " + std::to_string(mode)); }
void CLensEditor::SetSkipSelection(int skip) { record("SetSkipSelection " + std::to_string(skip)); }
void CLensEditor::ShowAll() { record("ShowAll"); }
void CLensEditor::HideAll() { record("HideAll"); }
void CLensEditor::SetExportable(int flag) { record("SetExportable " + std::to_string(flag)); }

void CLensEditor::SelectObject(INT_OBJECT* object, int additive, int toggle) {
    record("SelectObject " + name(object) + " " + std::to_string(additive) + " " + std::to_string(toggle));
}

void CLensEditor::RenameObject(INT_OBJECT* object, const std::string& text) {
    record("RenameObject " + name(object) + " " + text);
}

int CLensEditor::ChangeObjectColumn(INT_OBJECT* object, std::intptr_t value) {
    if (!record("ChangeObjectColumn " + name(object) + " " + std::to_string(value))) return 0;
    return answer_column;
}

void CLensEditor::ApplyColumnClick(INT_OBJECT* object, std::intptr_t flag) {
    record("ApplyColumnClick " + name(object) + " " + std::to_string(flag));
}

void CLensEditor::EditObject(INT_OBJECT* object) { record("EditObject " + name(object)); }

void CLensEditor::MoveObject(INT_OBJECT* dragged, INT_OBJECT* target, int position, int flag) {
    record("MoveObject " + name(dragged) + " " + name(target) + " " + std::to_string(position) + " " +
           std::to_string(flag));
}

void CLensEditor::GetObjectLabel(INT_OBJECT* object, std::string* out) {
    if (record("GetObjectLabel " + name(object)) && out) *out = object_label;
}

void CLensEditor::FitObjectInContainer(INT_OBJECT* object) { record("FitObjectInContainer " + name(object)); }

void CLensEditor::ToggleMaskInOut(INT_OBJECT* object, std::intptr_t value) {
    record("ToggleMaskInOut " + name(object) + " " + std::to_string(value));
}

void CLensEditor::FocusObject(INT_OBJECT* object) { record("FocusObject " + name(object)); }
void CLensEditor::DeleteSelection() { record("DeleteSelection"); }
void CLensEditor::DeleteAll() { record("DeleteAll"); }

}  // namespace app::lenses
