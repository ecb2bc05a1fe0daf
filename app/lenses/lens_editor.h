// CLensEditor: the program's one lens editor, which carries out what the
// Operation List palette and the main frame ask of the lenses, layers and
// operations of the current picture.
//
// This is the recording form the shell works against until the editor
// proper arrives: every call is appended to calls() as one line (the call's
// name, then its arguments separated by spaces; objects as "obj"/"none"), and
// the calls with an answer answer what the test set (answer_column). A call
// can be told to fail (failAt): it then reports code FAILURE on the status
// stack, as the editor's engine calls would, and records nothing.
//
// Flags the shell reads and writes: the Operation-List-shown flag, the
// refresh-while-selecting flag (cleared around a multiple selection) and the
// update flag (cleared by the view while a tool's button is held).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class INT_OBJECT;

namespace app::lenses {

class CLensEditor {
public:
    static constexpr std::int32_t FAILURE = -20001;

    // The process-wide editor (made on first use, lives for the program).
    static CLensEditor& instance();

    // Layers of the current picture.
    void NewLayer();
    void DeleteLayer();
    // The layer popup: "New Layer", "Delete Layer", a separator, one item
    // per layer of the current picture with ids from 57700.
    void RebuildLayerMenu();
    void RebuildOperationList(int mode);
    // 0 suspend, 1 resume, 2 fast mode, 3 real mode of the current picture.
    void SetUpdateMode(int mode);
    // Visibility and export marks of the selected (or all) objects.
    void SetSkipSelection(int skip);
    void ShowAll();
    void HideAll();
    void SetExportable(int flag);
    // The tree's operations on an object (null: none).
    void SelectObject(INT_OBJECT* object, int additive, int toggle);
    void RenameObject(INT_OBJECT* object, const std::string& text);
    int ChangeObjectColumn(INT_OBJECT* object, std::intptr_t value);
    void ApplyColumnClick(INT_OBJECT* object, std::intptr_t flag);
    void EditObject(INT_OBJECT* object);
    void MoveObject(INT_OBJECT* dragged, INT_OBJECT* target, int position, int flag);
    // The label the tree shows for an object without a name of its own.
    void GetObjectLabel(INT_OBJECT* object, std::string* out);
    void FitObjectInContainer(INT_OBJECT* object);
    // The Operation List's buttons.
    void ToggleMaskInOut(INT_OBJECT* object, std::intptr_t value);
    void FocusObject(INT_OBJECT* object);
    void DeleteSelection();
    void DeleteAll();

    bool op_list_shown = false;
    bool refresh_while_selecting = true;
    bool update = true;

    // ----- The record
    const std::vector<std::string>& calls() const { return calls_; }
    // The calls whose line starts with name.
    int count(const std::string& name) const;
    // The n-th call from now on fails (1: the next one; 0: none).
    void failAt(int n) { fail_at_ = n; }
    int answer_column = 1;
    std::string object_label = "Object";
    // Forgets the record and puts the flags back.
    void reset();

private:
    // False (and the failure reported) when this call is the one to fail.
    bool record(const std::string& line);
    std::vector<std::string> calls_;
    int fail_at_ = 0;
};

}  // namespace app::lenses
