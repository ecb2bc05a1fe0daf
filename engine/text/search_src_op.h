// SEARCH_SRC_OP: the source-image areas that the lens-transform ops of a
// picture, an animation library or an op-list file show, one SOURCE_INFO
// record per source number (SOURCE_INFO_LIST, engine/model/picture), and
// the edited records applied back to the ops.
//
// Collection. The examined layers (LIBRARY_FRAMES), every lens that is not
// disabled, every enabled op of kind 99 whose source number passes the
// filter (ten numbers; without one, every number of 1 or more). The float
// box of the op's source shape (LENS_TRANSFORM_EFFECT_OP::readSrcShape: an
// op without one gives its lens's outline; collecting builds no shape and
// opens, names or tags no slot) is merged into the list, kept sorted by
// source number with one record per number: on the record of the same
// number the new box takes the union (an empty new box, 0 0 -1 -1, takes
// the op's box), the last frame the frame index when it is 0 or more, and
// the old box a copy of the new; otherwise a record is inserted before the
// first greater number (or at the end), in the frame form with both frames
// the index when the index is 0 or more, else the short form, its slot tag
// then set (SRC_PICTURE::viewSlotTag of number - 1; 1 below number 1). A
// list the call made is deleted again when it fails. The frame walk is
// LIBRARY_FRAMES's.
//
// Application. Eleven SRC_TRANSFORM records, indexed by source number 0 to
// 10, are built from the list's records of those numbers: factors, offsets,
// the old box's left and top, shift = new - old left and top, scale = new
// over old width and height, the source number, the new source number when
// it differs, the entity id. An op with source number e (0..10) is taken
// when the transform at e has that number and either carries a new number
// (0 or more) and the op's entity id, or none and e is 1 or more. A new
// number switches the op's source picture. A record whose new box lies
// within 0.01 of its old box on every side, with factors 1 and no offsets,
// leaves the source shape and the op's matrix untouched. The source shape's transform is
// reset, then: moved by the offsets when either exceeds 0.001; scaled about
// (0, 0) by factor x scale when either differs from 1 by more than 0.00001;
// moved by old x (1 - scale) + shift when either exceeds 0.001. When any
// step ran, the shape's matrix becomes the op's source transform and the
// lens is marked for re-rendering. A record whose old or new box has no
// width or height moves the shape by its shift and offsets and never scales
// it (no division by zero, no singular transform). With re-rendering, every op taken marks its
// lens, the damage of each op layer is reported to the session's current
// picture and its current op layer made current again.
//
// Fitting. Each record of number 1..10 (unless force, not those of slots
// tagged 1) is scaled by the smaller of W / width and H / height of its new
// box, centred in the slot's picture (W x H; the current picture's size for
// a slot without one) and clamped into it; a new box without width or
// height is left as it is.
//
// Failures: 1 "The process has run out of virtual memory" at
// "SEARCH_SRC_OP::getSrcInfoFromAnimationFile()",
// "SEARCH_SRC_OP::getSrcInfoFromOpLayerList()" and
// "SEARCH_SRC_OP::getSrcInfoFromOpListFile()"; the failures of the files and
// ops pass through, the application stopping at the first.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class LENS;
class LENS_TRANSFORM_EFFECT_OP;
class OP_LAYER_LIST;
class PERS_OBJECT_FILE;
class PICTURE;
class SOURCE_INFO_LIST;
class VL_PATH;

struct SRC_TRANSFORM {
    float x_factor = 1.0f;
    float y_factor = 1.0f;
    float x_offset = 0.0f;
    float y_offset = 0.0f;
    float old_left = 0.0f;
    float old_top = 0.0f;
    float shift_x = 0.0f;
    float shift_y = 0.0f;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    std::int16_t source = -1;
    std::int16_t new_source = -1;
    std::int32_t entity_id = -1;
    bool scalable = true;   // both boxes have width and height
    bool unchanged = false; // the new box within 0.01 of the old, factors 1, no offsets
};

class SEARCH_SRC_OP {
public:
    static constexpr std::int32_t FILTER_COUNT = 10;
    static constexpr std::int32_t TRANSFORM_COUNT = 11;

    SEARCH_SRC_OP() = default;
    ~SEARCH_SRC_OP() = default;

    void getSrcInfoFromAnimationFile(VL_PATH* path, const char* start, const char* end, SOURCE_INFO_LIST** out,
                                     Boolean mark_frames);
    void getSrcInfo(PERS_OBJECT_FILE* file, std::int16_t kind, const char* start, const char* end,
                    const std::int16_t* filter, SOURCE_INFO_LIST** out, Boolean mark_frames);
    void getSrcInfoFromSnapshots(PERS_OBJECT_FILE* file, const char* start, const char* end,
                                 const std::int16_t* filter, SOURCE_INFO_LIST** out, Boolean mark_frames);
    void getSrcInfoFromCurrentVersion(PERS_OBJECT_FILE* file, const std::int16_t* filter, SOURCE_INFO_LIST** out,
                                      std::int32_t frame);
    void getSrcInfoFromOpLayerList(PERS_OBJECT_FILE* file, OP_LAYER_LIST* layers, const std::int16_t* filter,
                                   SOURCE_INFO_LIST** out, std::int32_t frame);
    void getSrcInfoFromOpListFile(VL_PATH* path, SOURCE_INFO_LIST** out);
    // Kind 1: every frame of the picture without marking, then its open
    // version with frame -1, into one list.
    void getSrcInfoFromPicture(PICTURE* picture, const std::int16_t* filter, SOURCE_INFO_LIST** out);

    // To the picture's current op-layer list without re-rendering (nothing
    // for an empty list).
    void applySrcInfo(PICTURE* picture, SOURCE_INFO_LIST* list);
    void applySrcInfoOnOpLayerList(OP_LAYER_LIST* layers, Boolean overlay, SOURCE_INFO_LIST* list,
                                   Boolean rerender);
    // Nothing for a null list or a disabled lens.
    void applySrcInfoOnLens(LENS* lens, SOURCE_INFO_LIST* list, Boolean rerender);
    // The list applied to every frame of the session's current picture
    // through its snapshot shift ("Updating source images..."); afterwards
    // the picture on its remembered version, else its latest one (with or
    // without a list). *applied TRUE when a list was applied.
    void applySrcInfoOnAllSnapshots(SOURCE_INFO_LIST* list, Boolean* applied);
    void fitSrcBoxes(SOURCE_INFO_LIST* list, Boolean force);

    // ----- Shared with SEARCH_OP

    // The filter's test (see the header).
    static bool passes(std::int16_t number, const std::int16_t* filter) noexcept;
    // The op's source box merged into *list (made when null; *made set).
    static void mergeSourceOf(LENS_TRANSFORM_EFFECT_OP* op, SOURCE_INFO_LIST** list, std::int32_t frame,
                              bool* made, const char* location);
    static void buildTransforms(SOURCE_INFO_LIST* list, SRC_TRANSFORM out[TRANSFORM_COUNT]);
    // TRUE when the op passes the test of the transforms; *changed when its
    // source shape moved.
    static Boolean applyToOp(LENS_TRANSFORM_EFFECT_OP* op, const SRC_TRANSFORM transforms[TRANSFORM_COUNT],
                             Boolean* changed);

    std::int16_t kind = 0;
};
