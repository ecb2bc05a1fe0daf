// CLensEditor: names, filling the Operation List, and the record of the
// operations still to come.
#include "app/lenses/lens_editor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "app/lenses/lens_editor_lists.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/objects/pers_list.h"
#include "engine/geometry/base/geom_interp.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/paste_op_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

// Names the objects of the current picture and mirrors its layers, graphics and operations as a
// tree in the Operation List. A fill clears the tree, walks layer by layer adding each parent
// before its children, then brings the property rows in line with the selection and dims the
// layers that are not current. Stored names win over names made from the operation kind, and
// labels are shortened more the deeper the level. Engine errors are checked after the list walks,
// so a failure stops the fill where it happened. A separate call record can count calls and make a
// chosen one fail.
constexpr std::int16_t KIND_PLUG_IN = 48;
constexpr std::int16_t KIND_STROKE_EFFECT = 56;
constexpr std::size_t TEXT_NAME_ROOM = 9;
constexpr const char* LOC_REMOVE_OBJECT = "CLensEditor::removeObject( BRED_OP * )";

bool isTextRegionOf(GRAPHIC* graphic) {
    REGION* region = graphic ? graphic->viewRegion() : nullptr;
    return region && region->isText();
}

std::string stringOf(int id) {
    const char* text = id ? platform::ui::findString(id) : nullptr;
    return text ? text : "";
}

// text cut to at most bytes, never inside a UTF-8 sequence.
std::string cutAtCharacter(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped; while it is a continuation byte the cut moves back to
    // the start of that character. A one-byte letter followed by a two-byte one, cut to 2 bytes,
    // keeps only the first letter.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The labels of one fill. Labels repeat (operation names, lenses named by
// them): each text is converted once and its QString shared by the items
// showing it; an unnamed operation of a kind whose name is its code alone
// takes the label found for that kind, a lens named by such an operation
// the one found for that kind and count.
class FillLabels {
public:
    const QString& text(const std::string& text) {
        // The returned reference points into the map. Elements of an unordered_map keep their
        // address when it grows, which is what lets by_kind_ and by_lens_ hold plain pointers to
        // these strings.
        auto at = texts_.find(text);
        if (at == texts_.end()) at = texts_.emplace(text, QString::fromStdString(text)).first;
        return at->second;
    }
    // An operation's label (cut to the third level).
    const QString& ofOperation(BRED_OP* op) {
        const char* stored = op->viewName();
        if (stored && *stored) return text(CLensEditor::AbbreviateName(std::string(stored), 2));
        const std::int32_t kind = op->viewKind();
        if (!namedByCode(kind)) return text(CLensEditor::AbbreviateName(OperationKindName(op), 2));
        const QString*& label = by_kind_[kind];
        // A null entry means the kind has not been met in this fill. The name is then composed
        // once, and later unnamed operations of that kind skip both the lookup of the name and the
        // cutting.
        if (!label) label = &text(CLensEditor::AbbreviateName(OperationKindName(op), 2));
        return *label;
    }
    // A lens named by its first operation and its operation count (cut to
    // the second level).
    const QString& ofLens(BRED_OP* first, std::size_t count) {
        const std::int32_t kind = first->viewKind();
        auto compose = [&]() -> const QString& {
            return text(CLensEditor::AbbreviateName(OperationKindName(first) + " " + std::to_string(count), 1));
        };
        if (!namedByCode(kind)) return compose();
        // The kind is at most 109 here and fits the low 8 bits, so the count above it cannot
        // collide: kind 5 with 3 operations gives 3 * 256 + 5 = 773.
        const QString*& label = by_lens_[(static_cast<std::uint64_t>(count) << 8) | static_cast<std::uint64_t>(kind)];
        if (!label) label = &compose();
        return *label;
    }

private:
    // Kinds whose name depends on nothing but the kind code (not a stroke's
    // effect, a plug-in or a painter that may fill).
    static bool namedByCode(std::int32_t kind) {
        // Kinds 6, 7 and 39 are left out because OperationKindName looks at their brush to tell a
        // fill, so two operations of one such kind can have different names. The range check also
        // keeps the key of by_lens_ within 8 bits.
        return kind > 0 && kind <= 109 && kind != KIND_PLUG_IN && kind != KIND_STROKE_EFFECT && kind != 6 && kind != 7 &&
               kind != 39;
    }
    std::unordered_map<std::string, QString> texts_;
    std::unordered_map<std::int32_t, const QString*> by_kind_;
    std::unordered_map<std::uint64_t, const QString*> by_lens_;
};

}  // namespace

std::string OperationKindName(BRED_OP* operation) {
    if (!operation) return {};
    std::int32_t kind = operation->viewKind();
    BRED_OP* named = operation;
    if (kind == KIND_STROKE_EFFECT) {
        // A stroke is named after the effect it applies. Without an effect the kind becomes 0 and
        // the name comes out empty.
        named = operation->viewEffectOp();
        kind = named ? named->viewKind() : 0;
    }
    if (kind <= 0 || kind > 109) return {};
    if (kind == KIND_PLUG_IN) return named ? named->viewPlugInName() : std::string();
    bool fill = false;
    if (kind == 6 || kind == 7 || kind == 39) {
        // The interpreter of the operation given (a stroke's own).
        const auto* painter = dynamic_cast<const GRAPHIST_GI_OP*>(operation);
        const GEOM_INTERP* interp = painter ? painter->viewBrush() : nullptr;
        fill = interp && interp->interpKind == GEOM_INTERP_KIND_FILL;
    }
    registerOpListResources();
    return opKindText(opKindStringId(kind, fill));
}

CLensEditor::CLensEditor() = default;
CLensEditor::~CLensEditor() = default;

CLensEditor& CLensEditor::instance() {
    // Created on first use and shared by all callers, so the name buffer, the fill vectors and the
    // call record are shared too.
    static CLensEditor editor;
    return editor;
}

// ----- Names

void CLensEditor::GetObjectName(INT_OBJECT* object, char* buffer) {
    registerOpListResources();
    std::string name;
    PICTURE* picture = currentPicture();
    if (object && object->isValid()) {
        if (object->isOpLayer()) {
            OP_LAYER_LIST* layers = layerListOf(picture);
            // The error that the lookup may leave is cleared below, so a layer that is not found
            // gets position -1 and is named as the background instead of failing the command.
            const std::int32_t position = layers ? layers->viewPositionOf(object) : -1;
            clearError();
            if (position <= 0) {
                name = stringOf(STR_BACKGROUND);
            } else if (picture->hasOverlay()) {
                // Position 0 has been dealt with above, so in a picture with an overlay every
                // higher layer takes this name and no number.
                name = stringOf(STR_OVERLAY);
            } else {
                name = stringOf(STR_LAYER) + " " + std::to_string(position);
            }
        } else if (auto* op = dynamic_cast<BRED_OP*>(object)) {
            name = OperationKindName(op);
        } else if (auto* graphic = dynamic_cast<GRAPHIC*>(object)) {
            BRED_OP_LIST* ops = graphic->viewOpList();
            auto* first = dynamic_cast<BRED_OP*>(firstOf(ops));
            if (object->isLens()) {
                if (isTextRegionOf(graphic)) {
                    char* text = nullptr;
                    graphic->viewRegion()->viewText(&text);
                    const std::string whole = text ? text : "";
                    name = whole.size() < TEXT_NAME_ROOM ? whole : whole.substr(0, TEXT_NAME_ROOM) + "...";
                } else if (first) {
                    name = OperationKindName(first) + " " + std::to_string(ops->viewCount());
                } else {
                    name = stringOf(STR_LENS);
                }
            } else if (first) {
                name = OperationKindName(first);
            }
        }
    }
    // The name is cut to leave room for the terminating zero. An invalid or unnamed object still
    // writes an empty string, so no earlier name remains in the buffer.
    const std::size_t length = std::min(name.size(), OBJECT_NAME_SIZE - 1);
    std::memcpy(name_buffer_, name.data(), length);
    name_buffer_[length] = '\0';
    // A caller may pass null and read name_buffer_ instead, as DisplayName does, or pass the
    // buffer itself, for which the copy is skipped. Any other buffer needs room for
    // OBJECT_NAME_SIZE bytes.
    if (buffer && buffer != name_buffer_) std::memcpy(buffer, name_buffer_, length + 1);
}

std::string CLensEditor::DisplayName(INT_OBJECT* object) {
    if (object && object->isValid()) {
        const char* stored = object->viewName();
        if (stored && *stored) return stored;
    }
    GetObjectName(object, nullptr);
    return name_buffer_;
}

void CLensEditor::AbbreviateName(const char* source, char* destination, int level) {
    // A null or empty source leaves destination as it was, so the caller has to initialize it.
    // Otherwise up to 16 bytes are written at level 0: 12 of the name, three dots and the zero.
    if (!source || !*source || !destination) return;
    const std::string cut = AbbreviateName(std::string(source), level);
    std::memcpy(destination, cut.c_str(), cut.size() + 1);
}

std::string CLensEditor::AbbreviateName(const std::string& source, int level) {
    // Levels 0, 1 and 2 allow 13, 11 and 9 bytes. A longer name keeps one byte less than that and
    // gains three dots: "Gaussian Blur" at level 2 becomes "Gaussian...".
    const std::size_t longest = static_cast<std::size_t>(13 - 2 * level);
    if (source.size() <= longest) return source;
    return source.substr(0, longest - 1) + "...";
}

void CLensEditor::RenameObject(INT_OBJECT* object, const std::string& text) {
    if (!object || !object->isValid()) return;
    // Comparing with the shown name, not the stored one, keeps a generated name from being stored
    // when the user leaves it unchanged. It can then still follow later changes of the object.
    const std::string shown = DisplayName(object);
    if (shown == text) return;
    object->setName(cutAtCharacter(text, OBJECT_NAME_SIZE - 1).c_str());
}

INT_OBJECT* CLensEditor::LayerOf(INT_OBJECT* object) {
    if (!object || !currentPicture()) return nullptr;
    // A layer is its own answer. For anything else only one step up is taken, so an operation
    // inside a lens yields its parent, not the layer above that.
    if (object->isOpLayer()) return object;
    return object->viewParent();
}

INT_OBJECT* CLensEditor::ParentOf(INT_OBJECT* object) { return object ? object->viewParent() : nullptr; }

void CLensEditor::WakeIdle() {
    QWidget* target = QApplication::activeWindow();
    if (!target) return;
    // The move carries no button and serves only to get the event loop running. postEvent takes
    // ownership of the event, so it must be on the heap and is not deleted here.
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseMove, QPointF(0, 0), QPointF(0, 0), Qt::NoButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// ----- Filling the tree

void CLensEditor::FillOperationTree(bool all_marked) {
    COpListDlg* list = op_list_;
    if (!list || !list->exists()) return;
    // Clearing comes before the picture is looked up, so with no picture open the list ends up
    // empty.
    list->ClearTree();
    PICTURE* picture = currentPicture();
    endCommandIfEngineFailed();
    if (!picture) return;
    OP_LAYER_LIST* layer_list = layerListOf(picture);
    endCommandIfEngineFailed();
    std::size_t layer_count = 0;
    FillLabels labels;
    // The items enter the tree together when the walk ends (or fails).
    struct BulkFill {
        COpListDlg* list;
        // Pairing BeginFill with EndFill through the destructor closes the bulk fill on every way
        // out of the block, also when an engine failure ends the walk halfway.
        explicit BulkFill(COpListDlg* l) : list(l) { list->BeginFill(); }
        ~BulkFill() { list->EndFill(); }
    };
    if (layer_list) {
        const BulkFill bulk(list);
        const std::vector<OP_LAYER*> layers = membersOf<OP_LAYER>(layer_list);
        endCommandIfEngineFailed();
        layer_count = layers.size();
        const bool overlay = picture->hasOverlay() != FALSE;
        for (std::size_t position = 0; position < layers.size(); ++position) {
            OP_LAYER* layer = layers[position];
            std::string name = layer->viewName();
            // These defaults have to agree with GetObjectName: without an overlay, the unnamed
            // layer at position 2 gets the layer text followed by 2.
            if (name.empty()) {
                name = position == 0 ? stringOf(STR_BACKGROUND)
                       : overlay     ? stringOf(STR_OVERLAY)
                                     : stringOf(STR_LAYER) + " " + std::to_string(position);
            }
            list->AddObject(layer, labels.text(AbbreviateName(name, 0)), nullptr, false);
            std::vector<GRAPHIC*> graphics;
            // The member vectors are borrowed so that their capacity is reused from layer to
            // layer, and they are swapped back at the end of the loop body. After an early exit
            // they are merely empty.
            graphics.swap(fill_graphics_);
            std::vector<BRED_OP*> ops;
            ops.swap(fill_ops_);
            membersInto(layer->viewGraphicList(), graphics);
            endCommandIfEngineFailed();
            for (GRAPHIC* graphic : graphics) {
                name_buffer_[0] = '\0';
                const bool lens = graphic->isLens() != FALSE;
                // Cleared for every graphic, so one that is not a lens does not show the
                // operations of the lens before it.
                ops.clear();
                if (lens) {
                    membersInto(graphic->viewOpList(), ops);
                    endCommandIfEngineFailed();
                }
                // A lens named by its operations takes them from the walk.
                const char* stored = graphic->viewName();
                // An unnamed lens with operations, other than a text lens, can use the cached
                // label, because its name depends only on its first operation and their number.
                // Everything else goes through DisplayName.
                const QString& label = lens && !(stored && *stored) && !ops.empty() && !isTextRegionOf(graphic)
                                           ? labels.ofLens(ops.front(), ops.size())
                                           : labels.text(AbbreviateName(DisplayName(graphic), 1));
                list->AddObject(graphic, label, layer, all_marked || graphic->isListMarked());
                endCommandIfEngineFailed();
                for (BRED_OP* op : ops) {
                    name_buffer_[0] = '\0';
                    list->AddObject(op, labels.ofOperation(op), graphic, false);
                }
            }
            fill_graphics_.swap(graphics);
            fill_ops_.swap(ops);
        }
    }
    SyncPropertyRows();
    endCommandIfEngineFailed();
    list->UpdateTree();
    // With a single layer there is no other one to dim, so the second walk is saved.
    if (layer_count > 1) DimOtherLayers();
}

void CLensEditor::DimOtherLayers() {
    COpListDlg* list = op_list_;
    PICTURE* picture = currentPicture();
    if (!list || !picture) return;
    const std::vector<OP_LAYER*> layers = membersOf<OP_LAYER>(layerListOf(picture));
    endCommandIfEngineFailed();
    OP_LAYER* current = picture->viewCurrentOpLayer();
    for (OP_LAYER* layer : layers) {
        // The look is set in both directions, so a layer that has become current loses its dimmed
        // look along with its graphics and operations.
        const bool enabled = layer == current;
        list->SetObjectEnabledLook(layer, enabled);
        const std::vector<GRAPHIC*> graphics = membersOf<GRAPHIC>(layer->viewGraphicList());
        endCommandIfEngineFailed();
        for (GRAPHIC* graphic : graphics) {
            list->SetObjectEnabledLook(graphic, enabled);
            if (!graphic->isLens()) continue;
            for (BRED_OP* op : membersOf<BRED_OP>(graphic->viewOpList())) list->SetObjectEnabledLook(op, enabled);
            endCommandIfEngineFailed();
        }
    }
    list->SetCurrentLayerObject(current);
}

void CLensEditor::ClearTreeItems() {
    PICTURE* picture = currentPicture();
    OP_LAYER_LIST* layer_list = layerListOf(picture);
    if (!layer_list) return;
    for (OP_LAYER* layer : membersOf<OP_LAYER>(layer_list)) {
        // The items are reset on the objects themselves, without touching the list, so this works
        // whether or not a list is attached.
        layer->op_list_item = nullptr;
        for (GRAPHIC* graphic : membersOf<GRAPHIC>(layer->viewGraphicList())) {
            graphic->op_list_item = nullptr;
            if (!graphic->isLens()) continue;
            for (BRED_OP* op : membersOf<BRED_OP>(graphic->viewOpList())) op->op_list_item = nullptr;
        }
    }
    endCommandIfEngineFailed();
}

INT_OBJECT* CLensEditor::propertyRowsObject(PICTURE* picture) {
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    if (!selection) return nullptr;
    INT_OBJECT* chosen = nullptr;
    // Each case leaves with break and none returns, so the popCursors after the switch matches
    // this push on every path. Keep it so when adding a case.
    selection->pushCursors();
    switch (selection->viewMode()) {
        case SELECTION_LENSES: {
            const std::vector<LENS*> lenses = selectedOf<LENS>(selection->viewLensList());
            if (lenses.empty()) break;
            std::vector<BRED_OP*> marked;
            for (BRED_OP* op : membersOf<BRED_OP>(lenses.front()->viewOpList()))
                if (op->isListMarked()) marked.push_back(op);
            // Only the first selected lens counts. With no marked operation the rows show the
            // lens, with one they show that operation, and with two or more chosen stays null
            // because no single object stands for them.
            if (marked.empty()) chosen = lenses.front();
            else if (marked.size() == 1) chosen = marked.front();
            break;
        }
        case SELECTION_GROUPS: {
            const std::vector<GROUP*> groups = selectedOf<GROUP>(selection->viewGroupList());
            if (groups.empty()) break;
            std::vector<BRED_OP*> marked;
            GRAPHIC* text_member = nullptr;
            // The marks are gathered over all members of the first group, so one marked operation
            // in each of two members makes two and leaves nothing chosen. The first text lens is
            // remembered for the case without marks.
            for (GRAPHIC* member : membersOf<GRAPHIC>(groups.front()->viewMemberList())) {
                if (!text_member && member->isLens() && isTextRegionOf(member)) text_member = member;
                for (BRED_OP* op : membersOf<BRED_OP>(member->viewOpList()))
                    if (op->isListMarked()) marked.push_back(op);
            }
            if (marked.empty()) chosen = text_member;
            else if (marked.size() == 1) chosen = marked.front();
            break;
        }
        case SELECTION_MIXED: {
            // A mixed selection ignores marked operations and looks only for text: single lenses
            // first, then the members of the selected groups, and the first hit wins.
            for (LENS* lens : selectedOf<LENS>(selection->viewLensList())) {
                if (isTextRegionOf(lens)) {
                    chosen = lens;
                    break;
                }
            }
            if (chosen) break;
            for (GROUP* group : selectedOf<GROUP>(selection->viewGroupList())) {
                for (GRAPHIC* member : membersOf<GRAPHIC>(group->viewMemberList())) {
                    if (member->isLens() && isTextRegionOf(member)) {
                        chosen = member;
                        break;
                    }
                }
                if (chosen) break;
            }
            break;
        }
        case SELECTION_RTOPS: {
            const std::vector<RTOP*> rtops = selectedOf<RTOP>(selection->viewRtopList());
            // Two or more selected objects leave chosen null, as there is no single one to show.
            if (rtops.size() == 1) chosen = rtops.front();
            break;
        }
        default:
            break;
    }
    selection->popCursors();
    return chosen;
}

void CLensEditor::SyncPropertyRows() {
    PICTURE* picture = currentPicture();
    if (!picture || !picture->viewSelection()) return;
    INT_OBJECT* object = propertyRowsObject(picture);
    // After a failure the rows stay as they are. A null object without a failure is still passed
    // on, so the rows learn that nothing is chosen.
    if (statusFailed()) return;
    if (op_list_) op_list_->UpdateRows(object);
}

// ----- The trace

bool CLensEditor::trace(const std::string& line, std::vector<INT_OBJECT*> objects) {
    if (!tracing_) return true;
    // Counts down to one refused call: with fail_at_ at 2 the next call passes and the one after
    // it reports FAILURE and returns false. The counter is then 0, so later calls pass again. A
    // refused call is not recorded.
    if (fail_at_ > 0 && --fail_at_ == 0) {
        reportError(FAILURE, "The lens editor refused", "CLensEditor");
        return false;
    }
    if (!trace_kept_) return true;
    // calls_ and call_objects_ grow together, so an index into one is valid in the other.
    calls_.push_back(line);
    call_objects_.push_back(std::move(objects));
    return true;
}

int CLensEditor::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : calls_) {
        // The prefix has to end at a space or at the end of the line: "Add" counts "Add" and "Add
        // 3" but not "AddObject".
        if (line.compare(0, prefix.size(), prefix) == 0 && (line.size() == prefix.size() || line[prefix.size()] == ' '))
            ++n;
    }
    return n;
}

void CLensEditor::reset() {
    // Recording is switched on and the pending refusal is dropped, but tracing_ is left alone, so
    // a reset by itself does not start the trace.
    trace_kept_ = true;
    calls_.clear();
    call_objects_.clear();
    fail_at_ = 0;
    op_list_shown = false;
    refresh_while_selecting = true;
    update = true;
}

void CLensEditor::removeObject(BRED_OP* op) {
    ENGINE_ROUTINE;
    // The operation must belong directly to a graphic. A null operation or another kind of parent
    // is reported as an invalid invocation and nothing is removed.
    auto* graphic = op ? dynamic_cast<GRAPHIC*>(op->viewParent()) : nullptr;
    if (!graphic) {
        reportInvalidInvocation(LOC_REMOVE_OBJECT);
        return;
    }
    // The list lets go of the operation first, while it still belongs to its graphic and can be
    // looked up. Without a list only the graphic is changed.
    if (op_list_) op_list_->RemoveObject(op);
    graphic->removeOp(op);
}

}  // namespace app::lenses
