// PICTURE_ROOT (class id 2): the root object of a picture file's object store,
// from which the picture's whole tree hangs.
//
// Stored body (112 bytes; body offsets, header included; little-endian):
//     4  BBOX   picture box: the frame shape's bounding box when the file was
//               made (top, left, right, bottom, int32 each)
//    20  BBOX   changed box: the union of the boxes changed by replays since
//               it was last taken
//    36  int32  mark ordinal: the replay mark's position in the current
//               graphic list
//    40  BBOX   damage box B: where the region layer's removed regions wait
//               to be redrawn
//    56  BBOX   damage box A: where its added or damaged regions wait
//    72  20     zero
//    92  int16  width;  94 int16 height
//    96  byte   colour-array flag (canvases map the picture's channels
//               through the display colour array of link 11)
//    97  byte   saved-in-fast-mode flag
//    98  byte   mark flag: the replay mark is set
//    99  byte   zero
//   100  int32  flags; bit 0: the last op layer is an overlay
//   104  int32  Save stamp: the current store's commit counter at the last
//               Save in place (0: none)
//   108  8      zero
// A new root writes the changed and damage boxes empty (0, 0, -1, -1): an
// all-zero box would read as the pixel at the origin.
//
// Links (19): 1 the file's schema (PERS_OBJECT_TABLE), 2 the list of op-layer
// lists (its last entry is the current op-layer list), 3 the picture's own
// op list (BRED_OP_LIST), 4 the current op layer, 5 the frame shape (a
// RECTANGLE (0, 0)-(width, height) when made), 6 the picture's selection
// (notify set), 7 the lens reference library, 8 the group list, 9 a second
// selection (notify clear), 10 the lenses added while display updates are
// suspended (LENS_LIST), 11 the display colour array (none when made), 12
// the graph-line list, 13 the colour list, 14 and 15 always empty, 16 the
// pixel stores the file holds as objects (PIX_STORE_LIST), 17 the snapshot
// records (SNAPSHOT_LIST), 18 the thumbnail store, 19 the registered stencil
// (REGION; none when made).
//
// In memory only: the damage flag, 1 whenever a root is constructed (made or
// loaded), so that the region layer redraws its pending damage.
//
// Ownership: the root owns what links 1 to 3 and 6 to 19 hold and deletes
// it when it is deleted (not when its file unloads it); the current op
// layer and the frame shape belong to the op-layer list and the file. A
// root in no file also deletes the op-layer lists and layers it made and
// its frame shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/objects/pers_object.h"

class BRED_OP_LIST;
class GEOM_COMP;
class GRAPHIC_LIST;
class GROUP_LIST;
class LENS_LIST;
class LENS_REF_LIB;
class LIST_OF_OP_LAYER_LIST;
class OP_LAYER;
class OP_LAYER_LIST;
class PIX_STORE;
class PIX_STORE_LIST;
class REGION;
class SNAPSHOT_LIST;
class SELECTION;

inline constexpr const char* LOC_PICTURE_ROOT = "PICTURE_ROOT::PICTURE_ROOT( )";

// The kind area of a picture file (272 bytes at the start of its object
// store's kind area): the kind name NUL-padded to 8 bytes, the int32 kind
// version 1, then the 260-byte offline block (zero in a new file).
inline constexpr char PICTURE_KIND_NAME[8] = "PICTURE";
inline constexpr std::int32_t PICTURE_KIND_VERSION = 1;
inline constexpr std::int32_t PICTURE_KIND_AREA_SIZE = 12 + 260;

// A new object of class T in no file, made from the arguments and T's own
// layout; null with 1 reported at location when it could not be made (a
// failure of its own construction is taken back).
template <class T, class... ARGS>
T* newDetachedObject(const char* location, ARGS&&... args) {
    ENGINE_ROUTINE;
    T* object = new (std::nothrow)
        T(std::forward<ARGS>(args)..., ImplConstr::detached(T::CLASS_ID, T::BODY_SIZE, T::LINK_SIZE));
    if (object && statusFailed()) {
        delete object;
        object = nullptr;
    }
    if (!object) {
        if (statusFailed()) clearError();
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, location);
    }
    return object;
}

class PICTURE_ROOT : public PERS_OBJECT {
public:
    static constexpr Otype CLASS_ID = 2;
    static constexpr std::uint32_t BODY_SIZE = 116;
    static constexpr std::uint32_t LINK_SIZE = 80;

    static constexpr int SCHEMA_LINK = 1;
    static constexpr int OP_LAYER_LISTS_LINK = 2;
    static constexpr int OP_LIST_LINK = 3;
    static constexpr int CURRENT_OP_LAYER_LINK = 4;
    static constexpr int SHAPE_LINK = 5;
    static constexpr int SELECTION_LINK = 6;
    static constexpr int LENS_REF_LIB_LINK = 7;
    static constexpr int GROUP_LIST_LINK = 8;
    static constexpr int SECOND_SELECTION_LINK = 9;
    static constexpr int LENS_LIST_LINK = 10;
    static constexpr int COLOR_ARRAY_LINK = 11;
    static constexpr int GRAPH_LINE_LIST_LINK = 12;
    static constexpr int COLOR_LIST_LINK = 13;
    static constexpr int PIX_STORE_LIST_LINK = 16;
    static constexpr int SNAPSHOT_LIST_LINK = 17;
    static constexpr int THUMBNAIL_LINK = 18;
    static constexpr int STENCIL_LINK = 19;
    static constexpr int LINK_COUNT = 19;

    static constexpr std::size_t PICTURE_BOX_OFFSET = 4;
    static constexpr std::size_t CHANGED_BOX_OFFSET = 20;
    static constexpr std::size_t MARK_ORDINAL_OFFSET = 36;
    static constexpr std::size_t DAMAGE_BOX_B_OFFSET = 40;
    static constexpr std::size_t DAMAGE_BOX_A_OFFSET = 56;
    static constexpr std::size_t WIDTH_OFFSET = 92;
    static constexpr std::size_t HEIGHT_OFFSET = 94;
    static constexpr std::size_t COLOR_ARRAY_FLAG_OFFSET = 96;
    static constexpr std::size_t FAST_MODE_FLAG_OFFSET = 97;
    static constexpr std::size_t MARK_FLAG_OFFSET = 98;
    static constexpr std::size_t FLAGS_OFFSET = 100;
    static constexpr std::size_t SAVE_STAMP_OFFSET = 104;
    static constexpr std::int32_t OVERLAY_FLAG = 1;

    // In a file (the object factory loading it): registers the layout only,
    // an older, shorter body widened with zeros. In no file: makes the
    // top-level objects in this order: the schema (1), the list of op-layer
    // lists (2) holding one op-layer list holding one op layer, which is the
    // current op layer (4), the two selections (6 and 9, notify set and
    // clear), the lens reference library (7), the group list (8), the lens
    // list (10), the graph-line list (12), the colour list (13), the
    // pixel-store list (16), the snapshot list (17) and the op list (3).
    // An object that cannot be made: 1 at LOC_PICTURE_ROOT; every object
    // made so far is deleted and the root is left with no links.
    explicit PICTURE_ROOT(const ImplConstr& ic);
    // A new root in no file; null with the failure reported.
    static PICTURE_ROOT* create();
    ~PICTURE_ROOT() override;

    // ----- Links (null when empty)
    LIST_OF_OP_LAYER_LIST* viewListOfOpLayerList() const noexcept;
    BRED_OP_LIST* viewOpList() const noexcept;
    OP_LAYER* viewCurrentOpLayer() const noexcept;
    GEOM_COMP* viewPictureShape() const noexcept;
    // The frame shape (not owned by the root; the old one is the caller's).
    void setPictureShape(GEOM_COMP* shape) noexcept;
    SELECTION* viewSelection() const noexcept;
    SELECTION* viewSecondSelection() const noexcept;
    LENS_REF_LIB* viewLensRefLib() const noexcept;
    GROUP_LIST* viewGroupList() const noexcept;
    LENS_LIST* viewLensList() const noexcept;
    SNAPSHOT_LIST* viewSnapshotList() const noexcept;
    PIX_STORE_LIST* viewPixStoreList() const noexcept;
    PIX_STORE* viewThumbNail() const noexcept;
    // The thumbnail store (the old one is the caller's).
    void setThumbNail(PIX_STORE* store) noexcept;
    REGION* viewStencil() const noexcept;
    // Deletes the stencil held (with its shape) and keeps a duplicate of
    // region (made with a raster manager of this root's file); null only
    // deletes. Failures of the
    // duplicate pass through, with the link left empty.
    void setStencil(REGION* region);
    // The stored bytes of the display colour array (the body of the object
    // of link 11 after its header) and their count; null and 0 without one.
    const std::uint8_t* viewColorArrayData(std::int32_t* length = nullptr) const noexcept;
    // The last entry of link 2; null when the list is empty or missing
    // (no failure).
    void viewCurrentOpLayerList(OP_LAYER_LIST** out);
    // The graphic list and the lens list of the first op layer of the
    // current op-layer list; null without one.
    void viewFirstLayerGraphicList(GRAPHIC_LIST** out);
    void viewFirstLayerLensList(LENS_LIST** out);

    // ----- Body fields
    BBOX viewPictureBBox() const noexcept { return viewBodyBBox(PICTURE_BOX_OFFSET); }
    void setPictureBBox(const BBOX& box) noexcept { setBodyBBox(PICTURE_BOX_OFFSET, box); }
    BBOX viewChangedBBox() const noexcept { return viewBodyBBox(CHANGED_BOX_OFFSET); }
    void setChangedBBox(const BBOX& box) noexcept { setBodyBBox(CHANGED_BOX_OFFSET, box); }
    // Box A and box B of the region layer's pending damage.
    void viewDamageBBoxes(BBOX* a, BBOX* b) const noexcept {
        *a = viewBodyBBox(DAMAGE_BOX_A_OFFSET);
        *b = viewBodyBBox(DAMAGE_BOX_B_OFFSET);
    }
    void setDamageBBoxes(const BBOX& a, const BBOX& b) noexcept {
        setBodyBBox(DAMAGE_BOX_A_OFFSET, a);
        setBodyBBox(DAMAGE_BOX_B_OFFSET, b);
    }
    std::int32_t viewMarkOrdinal() const noexcept { return viewBodyInt32(MARK_ORDINAL_OFFSET); }
    void setMarkOrdinal(std::int32_t ordinal) noexcept { setBodyInt32(MARK_ORDINAL_OFFSET, ordinal); }
    Boolean viewMarkFlag() const noexcept { return byteAt(MARK_FLAG_OFFSET); }
    void setMarkFlag(Boolean on) noexcept { setByteAt(MARK_FLAG_OFFSET, on); }
    void viewSize(std::int16_t* width, std::int16_t* height) const noexcept {
        *width = viewBodyInt16(WIDTH_OFFSET);
        *height = viewBodyInt16(HEIGHT_OFFSET);
    }
    // Bytes 92 and 94 := width and height (cut to 16 bits); the current op
    // layer's bounder box := (0, 0, width - 1, height - 1) of those values.
    void setSize(std::int32_t width, std::int32_t height) noexcept;
    Boolean isColorArrayUsed() const noexcept { return byteAt(COLOR_ARRAY_FLAG_OFFSET); }
    void setColorArrayUsed(Boolean on) noexcept { setByteAt(COLOR_ARRAY_FLAG_OFFSET, on); }
    Boolean wasSavedInFastMode() const noexcept { return byteAt(FAST_MODE_FLAG_OFFSET); }
    void setSavedInFastMode(Boolean on) noexcept { setByteAt(FAST_MODE_FLAG_OFFSET, on); }
    Boolean hasOverlay() const noexcept { return (viewBodyInt32(FLAGS_OFFSET) & OVERLAY_FLAG) != 0 ? TRUE : FALSE; }
    void setOverlay(Boolean on) noexcept {
        const std::int32_t flags = viewBodyInt32(FLAGS_OFFSET);
        setBodyInt32(FLAGS_OFFSET, on ? flags | OVERLAY_FLAG : flags & ~OVERLAY_FLAG);
    }
    std::int32_t viewSaveStamp() const noexcept { return viewBodyInt32(SAVE_STAMP_OFFSET); }
    void setSaveStamp(std::int32_t stamp) noexcept { setBodyInt32(SAVE_STAMP_OFFSET, stamp); }

    // ----- In memory
    std::uint8_t viewDamageFlag() const noexcept { return damage_flag_; }
    void setDamageFlag(std::uint8_t flag) noexcept { damage_flag_ = flag; }

private:
    void makeTopLevelObjects();
    // Deletes what the links own (see the protocol), links cleared.
    void deleteOwnedLinks() noexcept;
    // The stencil (with its shape) deleted, link 19 cleared.
    void deleteStencil() noexcept;
    PERS_OBJECT* linkAt(int slot) const noexcept { return viewLinkSlot(slot).object; }
    Boolean byteAt(std::size_t offset) const noexcept { return viewBody()[offset] != 0 ? TRUE : FALSE; }
    void setByteAt(std::size_t offset, Boolean on) noexcept {
        const std::uint8_t value = on ? 1 : 0;
        if (std::as_const(*this).viewBody()[offset] != value) viewBody()[offset] = value;
    }

    std::uint8_t damage_flag_ = 1;
};

// TRUE for a kind area (its first length bytes) whose first 7 bytes are
// "PICTURE": the kind area of a picture file.
Boolean isPictureKindArea(const void* area, std::size_t length) noexcept;

// Registers the load constructors of the picture file's root and of the
// objects its links need that no other family registers: PICTURE_ROOT,
// LENS_REF_LIB, GRAPH_LINE_LIST, COLOR_LIST, SNAPSHOT, SNAPSHOT_LIST and
// SELECTION.
void registerPictureRootClasses();
