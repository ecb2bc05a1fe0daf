// OP_LIST_FILE: the object file of kind "OP_LIST_FILE" that holds the lenses,
// graphics and groups of a picture without its pixels (a lens file, exported
// from one picture and applied to others).
//
// Layout (absolute offsets, little-endian): the object file's headers
// (container, entity store, object file), then at 162 the kind header of 20
// bytes: "OP_LIST_FILE" and four NULs, then the int32 version 1. The root is
// a PICTURE_ROOT, as in a picture file: link 2 the list of op-layer lists
// (its last entry the current op-layer list), link 4 the current op layer,
// link 8 the group list, link 18 the thumbnail. The file's box is written
// twice in the root body, at body offsets 40-55 and 56-71 (top, left, right,
// bottom); viewBBox reads the first.
//
// Protocol:
//  1. Export: construct on the path, create, setGroupList (the counterpart
//     groups first, so that copied lenses find them), setOpLayerList, commit,
//     close and delete.
//  2. Import: open for browsing and walk the current op-layer list and the
//     group list (viewRootList).
//  3. The first source layer's graphics go into the one layer that
//     flushOpLayerList leaves; every further layer is duplicated whole.
//  4. The box is the union of the rendered boxes of the copied lenses and of
//     the other graphics whose region shadow is not drawn; empty boxes add
//     nothing. Rendered boxes are taken from the source graphics, asked of the
//     picture given by setBoxPicture (the stored boxes without one).
//
// Failures: 1 "The process has run out of virtual memory" at
// "OP_LIST_FILE::OP_LIST_FILE( )", "OP_LIST_FILE::flushOpLayerList(  )" and
// "OP_LIST_FILE::copyAndAddGroup( GROUP* group_ptr )"; -27130 "The
// operation-list file is damaged" when a file opened for reading lacks a
// member of its layout or holds a member of the wrong class; the failures of
// the object file, the lists and the duplicates pass through. Every routine
// returns at once after undoing the list entries it made.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/core/bbox.h"
#include "engine/foundation/objects/pers_object_file.h"

class GRAPHIC;
class GRAPHIC_LIST;
class GROUP;
class GROUP_LIST;
class LENS;
class LENS_LIST;
class OP_LAYER;
class OP_LAYER_LIST;
class OP_RASTER_MGR;
class PICTURE;
class PICTURE_ROOT;
class PIX_STORE;
class VL_PATH;

inline constexpr Status_Code OP_LIST_FILE_DAMAGED = -27130;
inline constexpr const char* MSG_OP_LIST_FILE_DAMAGED = "The operation-list file is damaged";
inline constexpr Status_Code OP_LIST_RECORDS_BAD = -27131;
inline constexpr const char* MSG_OP_LIST_RECORDS_BAD = "The text or source records are not valid";

inline constexpr char OP_LIST_KIND_NAME[16] = "OP_LIST_FILE";
inline constexpr std::int32_t OP_LIST_KIND_VERSION = 1;
inline constexpr std::int32_t OP_LIST_KIND_HEADER_SIZE = 20;
inline constexpr std::int64_t OP_LIST_KIND_HEADER_OFFSET = 162;

class OP_LIST_FILE : public PERS_OBJECT_FILE {
public:
    static constexpr std::int32_t RECORD_ID_COUNT = 500;
    static constexpr std::size_t BOX_OFFSET = 40;
    static constexpr std::size_t BOX_COPY_OFFSET = 56;

    explicit OP_LIST_FILE(VL_PATH* path);
    ~OP_LIST_FILE() override;

    // A new file with its kind header and a new root, committed. Any failure
    // discards the file (destroy) and stays reported.
    void create();
    using PERS_OBJECT_FILE::commit;

    // Opened for reading: the kind header and the root checked (-27130 and
    // the file closed again when they are not an operation-list file's).
    void openChecked(Boolean for_browsing_only);

    void viewOpRasterMgr(OP_RASTER_MGR** mgr_ptr) override;
    void viewThumbNail(PIX_STORE** store_ptr) override;

    // The root (null when the file has none or it is no PICTURE_ROOT).
    PICTURE_ROOT* viewPictureRoot();

    void viewBBox(BBOX* box);
    void setBBox(const BBOX& box);

    void viewRootList(GROUP_LIST** groups);
    void setCurrentOpLayer(OP_LAYER* layer);
    void viewCurrentOpLayer(OP_LAYER** layer);
    void viewCurrentLayers(OP_LAYER_LIST** layers);
    void viewGraphicList(GRAPHIC_LIST** list);
    void viewLensList(LENS_LIST** list);

    void flushOpLayerList();
    void setOpLayerList(OP_LAYER_LIST* layers);
    void copyOpLayers(OP_LAYER_LIST* layers);
    void copyGraphicList(GRAPHIC_LIST* list);
    void copyLens(LENS* lens);
    void copyGraphic(GRAPHIC* graphic);
    void clearGraphics();

    void setGroupList(GROUP_LIST* groups);
    void clearGroups();
    void copyGroups(GROUP_LIST* groups);
    void copyAndAddGroup(GROUP* group_ptr);

    // The picture whose graphics are copied, asked for their rendered boxes
    // (null: the stored boxes).
    void setBoxPicture(PICTURE* picture) noexcept { box_picture_ = picture; }

    // Adds b to a: an empty a takes b; an empty b leaves a.
    static void addBox(BBOX& a, const BBOX& b) noexcept;

private:
    void renderedBoxOf(GRAPHIC* graphic, BBOX* out);
    Boolean countsInBox(GRAPHIC* graphic);

    std::unique_ptr<OP_RASTER_MGR> mgr_;
    std::int32_t record_ids_[RECORD_ID_COUNT] = {};
    PICTURE* box_picture_ = nullptr;
};
