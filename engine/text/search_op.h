// SEARCH_OP: the replaceable items of a picture's op-layer list, of every
// frame of an animation library and of an op-list file, collected into a
// REPLACE_INFO the caller owns; and edited values put back into fills and
// into one lens.
//
// REPLACE_INFO holds six lists (made by a search the first time it has an
// item for one, the caller's from then on), the text counter, an optional
// filter of ten source numbers and the flags below. Items by op kind, in
// the examined layers (LIBRARY_FRAMES), every lens (disabled ones too) in
// order:
//   texts (0x1): a text lens read as SEARCH_TEXT_OP::readTextLens does;
//   for the other bits, every enabled op of the lens's op list:
//   99 lens transform: sources (0x2, SEARCH_SRC_OP's merge, the filter
//      applied), source shapes (0x10, number 1 or more: number, 0, entity
//      id, the shape's element counts and copies of its element arrays),
//      lens infos (0x20, number above 0: the lens's float box, group -1,
//      frame -1, the number);
//   108 bevel fill (0x4): its light angle, replace 0;
//   109 column fill (0x8): light and column angle (0..359), distance,
//      replace 0.
// The filter limits source records only. The frame walk (kind 2) gives
// every lens info added in frame j the frame number j + 1, and passes j to
// the sources only when marking; after an animation or an op-list file the
// lens infos are grouped by source (LENS_INFO_LIST::numberBySource).
//
// Replacing fills (0x200 bevels, 0x400 columns): the first record of each
// list applies to every enabled fill of enabled lenses when its replace
// flag is set. Replacing into one lens: the text record at the counter (the
// counter then advances; none once it reaches the list's end, the lens
// keeping its text): a blank text (empty or white space only) disables the
// lens, else with its replace byte 1 the lens's text shape takes the text;
// then the lens-transform ops take their source record through the op's own
// source application and the fills the first bevel and column records.
//
// Failures: every step returns at the first; 1 "The process has run out of
// virtual memory" at "SEARCH_OP::getInfoFromOpLayerList()",
// "SEARCH_OP::getInfoFromAnimationFile()" or
// "SEARCH_OP::getInfoFromOpListFile()". getInfoFromOpLayerList deletes on
// failure only the lists it made in the same call; getInfoFromAnimationFile
// deletes all six lists; a frame name the file does not hold reports the
// checkpoint store's -307.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"

class BEVEL_INFO_LIST;
class COLUMN_INFO_LIST;
class LENS;
class LENS_INFO_LIST;
class OP_LAYER_LIST;
class PERS_OBJECT_FILE;
class SOURCE_INFO_LIST;
class SOURCE_SHAPE_INFO_LIST;
class TEXTINFO_LIST;
class VL_PATH;

struct REPLACE_INFO {
    static constexpr std::uint32_t TEXTS = 0x1;
    static constexpr std::uint32_t SOURCES = 0x2;
    static constexpr std::uint32_t BEVELS = 0x4;
    static constexpr std::uint32_t COLUMNS = 0x8;
    static constexpr std::uint32_t SOURCE_SHAPES = 0x10;
    static constexpr std::uint32_t LENS_INFOS = 0x20;
    static constexpr std::uint32_t REPLACE_BEVELS = 0x200;
    static constexpr std::uint32_t REPLACE_COLUMNS = 0x400;

    TEXTINFO_LIST* texts = nullptr;
    SOURCE_INFO_LIST* sources = nullptr;
    BEVEL_INFO_LIST* bevels = nullptr;
    COLUMN_INFO_LIST* columns = nullptr;
    SOURCE_SHAPE_INFO_LIST* source_shapes = nullptr;
    LENS_INFO_LIST* lens_infos = nullptr;
    std::int32_t text_counter = 0;
    const std::int16_t* source_filter = nullptr;  // ten numbers, or null
    std::uint32_t flags = 0;

    // The six lists deleted and their pointers null.
    void deleteLists() noexcept;
};

class SEARCH_OP {
public:
    SEARCH_OP() = default;
    ~SEARCH_OP() = default;

    void getInfoFromAnimationFile(VL_PATH* path, const char* start, const char* end, REPLACE_INFO* info,
                                  Boolean mark_frames);
    void getInfoFromSnapshots(PERS_OBJECT_FILE* file, const char* start, const char* end, REPLACE_INFO* info,
                              std::int16_t walk_kind, Boolean mark_frames);
    void getInfoFromCurrentVersion(PERS_OBJECT_FILE* file, REPLACE_INFO* info, std::int32_t frame);
    void getInfoFromOpLayerList(PERS_OBJECT_FILE* file, OP_LAYER_LIST* layers, REPLACE_INFO* info,
                                std::int32_t frame);
    void getInfoFromOpListFile(VL_PATH* path, REPLACE_INFO* info);
    // With re-rendering, the session's current picture re-renders the lenses
    // visited, op layer by op layer.
    void replaceFillInfo(OP_LAYER_LIST* layers, Boolean overlay, REPLACE_INFO* info, Boolean rerender);
    void replaceInfoOfLens(LENS* lens, REPLACE_INFO* info);

    std::int16_t kind = 0;
};
