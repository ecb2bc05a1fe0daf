/*
 * Turns a stored class id into a new object in memory. Two constant lists are spread at compile
 * time into arrays indexed by class id, which answer body size, link count and name without any
 * set-up. The load constructors sit in a separate run-time array that the families fill on the
 * first registration or constructor look-up. constructPersObject goes through these in turn: the
 * name tells whether the id is a concrete class, the constructor whether it can be loaded, and the
 * built-in sizes go into the constructor call. Failures are reported through the status, and an
 * object that was built before the failure is taken down again.
 */
#include "engine/foundation/objects/class_factory.h"

#include <cstdio>
#include <new>

#include "engine/foundation/objects/pers_list.h"

namespace {

// These texts go out as the location of a reported failure, so they are kept exactly as written.
// locationOf picks one by class id range; an unknown or unregistered class is reported under the
// third whatever its id.
constexpr const char* LOC_CONSTRUCT = "PERS_OBJECT_FILE::constructPersObject(  )";
constexpr const char* LOC_CONSTRUCT1 = "PERS_OBJECT_FILE::_constructPersObject1(  )";
constexpr const char* LOC_CONSTRUCT2 = "PERS_OBJECT_FILE::_constructPersObject2(  )";
constexpr const char* LOC_CONSTRUCT3 = "PERS_OBJECT_FILE::_constructPersObject3(  )";

// The class id whose entity carries the data reference of a data block.
constexpr Otype DATA_BLOCK_CLASS_ID = 255;

// One row of the stored layout. The largest body listed is 4232 bytes (class 125), which needs the
// 16-bit field, while the largest link count is 19 (class 2) and fits in 8 bits.
struct BUILTIN_ENTRY {
    Otype id;
    std::uint16_t body_size;
    std::uint8_t link_count;
};
// A row here is what makes an id concrete, independently of the layout list. Class 102 has a
// layout row but no name, so it cannot be registered or built; class 24 has a name but no layout
// row, so it can be registered and takes the default 4/0.
struct CLASS_NAME_ENTRY {
    Otype id;
    const char* name;
};

// The built-in schema: every class id not listed here is 4/0 (a header and
// no stored field, no link).
// Class 176 (the crystallize effect) stores 16 bytes: its last four hold
// the generator state its pass started from (older 12-byte bodies widen).
// Class 179 (the pointillize effect) stores 24 bytes alike (older 20-byte
// bodies widen).
constexpr BUILTIN_ENTRY BUILTIN_LAYOUTS[] = {
    {1, 4, 2}, {2, 116, 19}, {4, 40, 5}, {5, 260, 8}, {6, 204, 5}, {7, 220, 7}, {8, 8, 2}, {9, 8, 2},
    {10, 8, 2}, {11, 72, 1}, {12, 76, 4}, {13, 72, 3}, {14, 72, 3}, {15, 68, 1}, {16, 80, 8}, {17, 80, 8},
    {19, 208, 5}, {20, 204, 6}, {21, 24, 0}, {22, 24, 0}, {25, 28, 0}, {26, 68, 1}, {27, 88, 2}, {30, 92, 5},
    {32, 108, 0}, {33, 68, 1}, {34, 84, 2}, {35, 4, 1}, {36, 4, 1}, {37, 4, 1}, {38, 8, 1}, {39, 8, 1},
    {40, 8, 1}, {41, 88, 2}, {42, 8, 2}, {43, 28, 1}, {44, 4148, 2}, {45, 204, 5}, {46, 64, 1}, {47, 72, 3},
    {48, 8, 0}, {49, 4, 1}, {50, 20, 1}, {51, 108, 2}, {52, 8, 0}, {54, 284, 8}, {55, 260, 8}, {56, 28, 0},
    {57, 96, 5}, {58, 12, 5}, {59, 92, 6}, {60, 8, 2}, {61, 8, 2}, {62, 12, 0}, {63, 96, 1}, {64, 72, 3},
    {65, 4, 1}, {66, 4, 1}, {68, 20, 2}, {70, 8, 2}, {72, 8, 2}, {74, 4, 1}, {75, 4, 1}, {76, 8, 2},
    {77, 8, 2}, {78, 64, 1}, {79, 12, 0}, {80, 12, 0}, {81, 208, 5}, {82, 208, 5}, {83, 204, 5}, {84, 204, 5},
    {85, 204, 5}, {86, 204, 5}, {87, 4132, 0}, {88, 204, 5}, {90, 36, 0}, {91, 8, 0}, {92, 8, 0}, {93, 8, 0},
    {95, 4, 1}, {96, 204, 5}, {97, 8, 0}, {98, 204, 5}, {99, 204, 5}, {100, 16, 0}, {101, 8, 1}, {102, 8, 0},
    {103, 204, 5}, {104, 204, 5}, {106, 8, 0}, {107, 204, 5}, {108, 204, 5}, {109, 12, 0}, {110, 204, 5},
    {112, 204, 5}, {113, 12, 0}, {114, 204, 5}, {115, 12, 0}, {116, 204, 5}, {117, 12, 0}, {118, 12, 0},
    {119, 204, 5}, {120, 208, 5}, {123, 12, 0}, {124, 204, 5}, {125, 4232, 0}, {126, 204, 5}, {127, 204, 5},
    {129, 68, 2}, {130, 8, 2}, {131, 4, 2}, {132, 212, 7}, {133, 12, 0}, {134, 204, 5}, {135, 12, 0},
    {136, 204, 5}, {137, 28, 0}, {138, 204, 5}, {139, 12, 0}, {140, 204, 5}, {141, 204, 5}, {142, 244, 1},
    {143, 16, 0}, {144, 204, 5}, {145, 240, 6}, {146, 8, 2}, {147, 8, 0}, {151, 8, 0}, {154, 276, 12},
    {155, 276, 12}, {156, 276, 13}, {157, 280, 13}, {158, 20, 0}, {159, 16, 0}, {160, 20, 0}, {161, 204, 5},
    {162, 16, 0}, {167, 36, 0}, {168, 204, 5}, {170, 12, 0}, {172, 16, 0}, {173, 20, 0}, {174, 204, 5},
    {176, 16, 0}, {177, 204, 5}, {178, 204, 5}, {179, 24, 1}, {183, 16, 2}, {184, 8, 2}, {185, 4, 1},
    {186, 136, 2}, {188, 168, 2}, {189, 4, 1}, {190, 8, 2}, {191, 8, 2}, {192, 132, 1}, {193, 12, 0},
    {194, 8, 2}, {195, 12, 1}, {196, 84, 1}, {197, 8, 2}, {198, 68, 1}, {199, 8, 2}, {200, 208, 7},
    {203, 208, 4}, {204, 8, 0}, {205, 80, 8}, {206, 96, 2}, {207, 204, 5}, {208, 8, 0}, {209, 204, 5},
    {210, 12, 0}, {211, 208, 5}, {212, 80, 1}, {213, 204, 5}, {214, 28, 0}, {216, 8, 2}, {217, 212, 8},
    {218, 68, 4}, {219, 84, 1}, {220, 228, 6}, {221, 216, 4}, {222, 204, 5}, {224, 96, 2}, {230, 4, 1},
    {231, 8, 2}, {232, 216, 8}, {233, 148, 9}, {234, 8, 2}, {235, 148, 10}, {236, 16, 0}, {237, 8, 2},
    {238, 1296, 0}, {239, 4120, 0}, {240, 56, 0}, {241, 696, 0}, {242, 24, 0}, {243, 204, 5}, {244, 204, 5},
    {245, 204, 5}, {246, 204, 5}, {247, 204, 5}, {249, 220, 7}, {250, 204, 6}, {251, 12, 0}, {252, 8, 0},
    {253, 68, 0}, {254, 40, 3}, {256, 32, 1}, {257, 204, 5}, {258, 16, 1}, {259, 204, 5}, {260, 36, 1},
    {261, 204, 5}, {262, 24, 1}, {263, 204, 5}, {264, 24, 1}, {265, 204, 5}, {266, 76, 1}, {267, 204, 5},
    {269, 320, 8}, {270, 8, 2}, {271, 8, 0}, {272, 12, 0}, {273, 12, 0}, {274, 8, 0}, {275, 84, 0},
    {276, 8, 1}, {277, 60, 0}, {278, 992, 0}, {279, 40, 1}, {280, 44, 1}, {281, 44, 1}, {282, 204, 4},
    {283, 72, 3}, {284, 20, 1}, {290, 4, 1}, {292, 204, 5}, {293, 12, 0}, {294, 64, 1}, {296, 92, 5},
    {297, 48, 3}, {298, 276, 12}, {299, 8, 0}, {300, 8, 0}, {301, 8, 2}, {304, 12, 0}, {305, 80, 8},
    {306, 72, 3}, {307, 260, 8}, {308, 16, 0}, {310, 8, 1}, {311, 60, 0}, {315, 60, 1}, {316, 8, 1},
    {317, 80, 8}, {318, 60, 1}, {319, 60, 1}, {320, 68, 1}, {321, 208, 6}, {322, 304, 0}, {323, 204, 5},
    {324, 152, 0}, {325, 204, 5}, {326, 232, 7}, {327, 224, 8},
};

// The concrete classes the factory builds (every one but 205, which has no
// class).
constexpr CLASS_NAME_ENTRY CLASS_NAMES[] = {
    {1, "PERS_LINK"}, {2, "PICTURE_ROOT"}, {4, "REGION"}, {5, "CLIP_OP"}, {6, "MAGNIFY_OP"},
    {7, "COLOR_SPREAD_OP"}, {8, "GRAPHIC_LIST"}, {9, "REGION_LIST"}, {10, "BRED_OP_LIST"}, {11, "MOVE_OP"},
    {12, "FREEHAND_STR"}, {13, "CONSTRAINED_STR"}, {14, "CONTROLLED_STR"}, {15, "SCALE_OP"},
    {16, "CONSTRAINED_CUR"}, {17, "CONTROLLED_CUR"}, {19, "ERASE_OP"}, {20, "PAINT_OP"}, {21, "POINT_ARRAY"},
    {22, "FLOAT_POINT_ARRAY"}, {24, "CONVOLUTION"}, {25, "BRIGHTEN_EFFECT"}, {26, "SHEAR_OP"},
    {27, "AIR_BRUSH"}, {30, "RTOP"}, {31, "FILL_INTERP"}, {32, "POINT_SPREAD"}, {33, "LINE_SPREAD"},
    {34, "SHAPE_SPREAD"}, {35, "COLOR_POINT_SPREAD"}, {36, "COLOR_LINE_SPREAD"}, {37, "COLOR_SHAPE_SPREAD"},
    {38, "OPACITY_POINT_SPREAD"}, {39, "OPACITY_LINE_SPREAD"}, {40, "OPACITY_SHAPE_SPREAD"}, {41, "BRUSH"},
    {42, "GRAPH_LINE_LIST"}, {43, "GRAPH_LINE"}, {44, "COLOR_CORR_EFFECT"}, {45, "COLOR_CORR_OP"},
    {46, "ROTATE_OP"}, {47, "POLYPOINT"}, {48, "PERSD_ARRAY"}, {49, "PERS_LINK_ARRAY"}, {50, "BIT_ROW_ARRAY"},
    {51, "PIX_MAP"}, {52, "PERS_BIT_ARRAY"}, {54, "REVEAL_OP"}, {55, "CLONE_OP"}, {56, "POSTERIZE_EFFECT"},
    {57, "LENS"}, {58, "SELECTION"}, {59, "GROUP"}, {60, "LENS_LIST"}, {61, "GROUP_LIST"},
    {62, "BORDER_INTERP"}, {63, "PERSPECTIVE_OP"}, {64, "RECTANGLE"}, {65, "LENS_LIBRARY_ROOT"},
    {66, "COLOR_LIBRARY_ROOT"}, {68, "LENS_LIB_ELMT"}, {70, "LENS_LIB_ELMT_LIST"}, {72, "COLOR_LIST"},
    {74, "BRUSH_LIBRARY_ROOT"}, {75, "TEMPLATE_LIBRARY_ROOT"}, {76, "BRUSH_LIST"}, {77, "SHAPE_LIST"},
    {78, "FLIP_OP"}, {79, "MAGNIFY_EFFECT"}, {80, "REDUCE_EFFECT"}, {81, "BLUR_OP"}, {82, "SHARPEN_OP"},
    {83, "POSTERIZE_OP"}, {84, "BRIGHTEN_OP"}, {85, "DARKEN_OP"}, {86, "CONVERT_TO_BW_OP"},
    {87, "CONVERT_TO_BW_EFFECT"}, {88, "REDUCE_OP"}, {90, "EMBOSS_EFFECT"}, {91, "MAXIMUM_EFFECT"},
    {92, "MINIMUM_EFFECT"}, {93, "AVERAGE_EFFECT"}, {95, "LENS_REF_LIB"}, {96, "MOTION_BLUR_OP"},
    {97, "MOSAIC_EFFECT"}, {98, "MOSAIC_OP"}, {99, "ADD_NOISE_OP"}, {100, "ADD_NOISE_EFFECT"},
    {101, "PASTE_MASK"}, {103, "MAXIMUM_OP"}, {104, "MINIMUM_OP"}, {106, "MEDIAN_EFFECT"},
    {107, "AVERAGE_OP"}, {108, "MEDIAN_OP"}, {109, "NEGATIVE_EFFECT"}, {110, "NEGATIVE_OP"},
    {112, "DESPECKLE_OP"}, {113, "DESPECKLE_EFFECT"}, {114, "EMBOSS_OP"}, {115, "GAUSSIAN_BLUR_EFFECT"},
    {116, "GAUSSIAN_BLUR_OP"}, {117, "EQUALIZE_EFFECT"}, {118, "CONTRAST_EFFECT"}, {119, "CONTRAST_OP"},
    {120, "EDGE_OP"}, {123, "MOTION_BLUR_EFFECT"}, {124, "CONTRAST_MAP_OP"}, {125, "CONTRAST_MAP_EFFECT"},
    {126, "EQUALIZE_OP"}, {127, "SMUDGE_OP"}, {128, "SMUDGE_EFFECT"}, {129, "PATTERN_ELMT"},
    {130, "PATTERN_ELMT_LIST"}, {131, "PATTERN_LIBRARY_ROOT"}, {132, "PATTERN_OP"}, {133, "CYLINDER_EFFECT"},
    {134, "CYLINDER_OP"}, {135, "SPHERE_EFFECT"}, {136, "SPHERE_OP"}, {137, "RIPPLE_EFFECT"},
    {138, "RIPPLE_OP"}, {139, "CONVERT_TO_GRAY_EFFECT"}, {140, "CONVERT_TO_GRAY_OP"},
    {141, "ENHANCE_EDGE_OP"}, {142, "VL_TEXT"}, {143, "TRACE_CONTOURS_EFFECT"}, {144, "TRACE_CONTOURS_OP"},
    {145, "SHADOW_OP"}, {146, "RTOP_LIST"}, {147, "BLUR_3X3_EFFECT"}, {148, "BLUR_5X5_EFFECT"},
    {149, "EDGE_EFFECT"}, {150, "ENHANCE_EDGE_EFFECT"}, {151, "SHARP_3X3_EFFECT"}, {152, "SHARP_5X5_EFFECT"},
    {154, "LOW_RES_CLIP_OP"}, {155, "LOW_RES_CLONE_OP"}, {156, "LOW_RES_PATTERN_OP"},
    {157, "LOW_RES_REVEAL_OP"}, {158, "TWIRL_EFFECT"}, {159, "RGB_COLOR"}, {160, "CMYK_COLOR"},
    {161, "TWIRL_OP"}, {167, "QD_EDGE_EFFECT"}, {168, "PHOTOGRAIN_OP"}, {170, "BUILD_UP_EFFECT"},
    {172, "PHOTOGRAIN_EFFECT"}, {173, "DIFFUSE_EFFECT"}, {174, "DIFFUSE_OP"}, {176, "CRYSTALIZE_EFFECT"},
    {177, "CRYSTALIZE_OP"}, {178, "POINTILLIZE_OP"}, {179, "POINTILLIZE_EFFECT"}, {183, "MASK"},
    {184, "TEXTURE_LIST"}, {185, "TEXTURE_LIB_ROOT"}, {186, "TEXTURE"}, {188, "MEDIUM"},
    {189, "MEDIA_LIB_ROOT"}, {190, "MEDIA_ELMT_LIST"}, {191, "MEDIA_LIST"}, {192, "MEDIA"},
    {193, "LINE_BRUSH"}, {194, "PAGES"}, {195, "PAGE"}, {196, "RASTER_FILE"}, {197, "PIX_STORE_LIST"},
    {198, "SNAPSHOT"}, {199, "SNAPSHOT_LIST"}, {200, "PLUG_IN_EFFECT_OP"}, {203, "ROTATE_PIC_OP"},
    {204, "PAGE_BODY"}, {206, "ELLIPSE_BRUSH"}, {207, "DE_INTERLACE_OP"}, {208, "DE_INTERLACE_EFFECT"},
    {209, "VIDEO_COLOR_OP"}, {210, "VIDEO_COLOR_EFFECT"}, {211, "WATER_OP"}, {212, "RASTER"},
    {213, "COLOR_BRUSH_OP"}, {214, "COLOR_BRUSH_EFFECT"}, {216, "PLAIN_PERS_LIST"}, {217, "NEON_BRUSH_OP"},
    {218, "POLY_GC"}, {219, "IMAGE_CLIP"}, {220, "BUCKET_OP"}, {221, "RESIZE_PIC_OP"},
    {222, "STROKE_EFFECT_OP"}, {223, "WATER_EFFECT"}, {224, "PIX_ARRAY_GC"}, {230, "IMAGE_CLIP_LIB_ROOT"},
    {231, "IMAGE_CLIP_LIST"}, {232, "TEXTURE_PAPER_OP"}, {233, "OP_LAYER"}, {234, "OP_LAYER_LIST"},
    {235, "SPOT_COLOR_LAYER"}, {236, "PERS_SHORT_ARRAY"}, {237, "LIST_OF_OP_LAYER_LIST"}, {238, "SCC_EFFECT"},
    {239, "HISTOGRAM_EFFECT"}, {240, "END_POINTS_EFFECT"}, {241, "TONE_CAST_EFFECT"}, {242, "USM_EFFECT"},
    {243, "SCC_OP"}, {244, "HISTOGRAM_OP"}, {245, "END_POINTS_OP"}, {246, "TONE_CAST_OP"}, {247, "USM_OP"},
    {249, "BORDER_FILL_OP"}, {250, "LINE_TOOL_OP"}, {251, "GRADIENT_EFFECT"}, {252, "GRAY_COLOR"},
    {253, "SPOT_COLOR"}, {254, "LENS_MASK"}, {255, "PERS_DATA_BLOCK"}, {256, "SHEAR_EFFECT"},
    {257, "SHEAR_EFFECT_OP"}, {258, "SHIFT_EFFECT"}, {259, "SHIFT_EFFECT_OP"}, {260, "SCALE_EFFECT"},
    {261, "SCALE_EFFECT_OP"}, {262, "ROTATE_EFFECT"}, {263, "ROTATE_EFFECT_OP"}, {264, "FLIP_EFFECT"},
    {265, "FLIP_EFFECT_OP"}, {266, "PERSPECTIVE_EFFECT"}, {267, "PERSPECTIVE_EFFECT_OP"},
    {269, "LENS_TRANSFORM_EFFECT_OP"}, {270, "TRANSFORM_OBJECT_LIST"}, {271, "ROTATE_OBJECT"},
    {272, "SCALE_OBJECT"}, {273, "SHEAR_OBJECT"}, {274, "FLIP_OBJECT"}, {275, "PERSPECTIVE_OBJECT"},
    {276, "OPACITY_UNIFORM_SPREAD"}, {277, "UNIFORM_SPREAD"}, {278, "PERS_OBJECT_TABLE"}, {305, "POLYCUR"},
    {306, "POLYSTR"},
    {317, "CONTROLLED_BEZIER_CUR"}, {318, "DRAG_OP"}, {319, "MASK_MOVE_OP"}, {320, "COMPRESSED_RASTER"},
    {321, "PAINT_SOURCE_OP"}, {322, "WAVE_EFFECT"}, {323, "WAVE_OP"}, {324, "WAVE_C_EFFECT"},
    {325, "WAVE_C_OP"}, {326, "BEVEL_FILL_OP"}, {327, "COLUMN_FILL_OP"},
};

// Arrays indexed directly by class id. The extra element makes 327 a valid index; slot 0 belongs
// to no class.
struct TABLES {
    std::uint16_t body_size[PERS_CLASS_ID_COUNT + 1];
    std::uint8_t link_count[PERS_CLASS_ID_COUNT + 1];
    const char* name[PERS_CLASS_ID_COUNT + 1];
};

constexpr TABLES makeTables() {
    // The braces clear all slots, including slot 0, which the loop below never reaches.
    TABLES t{};
    for (Otype id = 1; id <= PERS_CLASS_ID_COUNT; ++id) {
        // The default layout must be in place before the rows are applied, since a row only
        // overwrites its own id: class 3 has no row and stays at 4/0, while class 2 becomes
        // 116/19.
        t.body_size[id] = 4;
        t.link_count[id] = 0;
        t.name[id] = nullptr;
    }
    // A row replaces the default, and of two rows with the same id the later one would win.
    // Because the table is evaluated at compile time, a row with an id above 327 would index past
    // the arrays and stop the build.
    for (const BUILTIN_ENTRY& e : BUILTIN_LAYOUTS) {
        t.body_size[e.id] = e.body_size;
        t.link_count[e.id] = e.link_count;
    }
    for (const CLASS_NAME_ENTRY& e : CLASS_NAMES) t.name[e.id] = e.name;
    return t;
}

// Being a compile-time constant, the table can be read during static initialisation and before any
// class is registered.
constexpr TABLES TABLE = makeTables();

// Must hold before a class id is used as an index. Slot 0 exists in the arrays but is refused
// here, as it is not a class id.
bool inRange(Otype class_id) { return class_id >= 1 && class_id <= PERS_CLASS_ID_COUNT; }

// Static storage starts out as null pointers before any initialiser code runs, so an early
// registration is not wiped later. A null entry for a named class means that the class cannot be
// loaded.
PERS_LOAD_CONSTRUCTOR constructors[PERS_CLASS_ID_COUNT + 1] = {};

// Every family's registration, once, before the first look-up.
void registerAllClasses() {
    // The order of these calls matters only if two families register the same id: registerClass
    // replaces, so the later family would win.
    registerPersListClasses();
    registerPageClasses();
    registerPersObjectTable();
}

// Fills the constructor array on first use and returns at once afterwards. The call comes back
// here through registerAllClasses, the family functions and registerClass; those inner calls must
// find the flag already set, or they would recurse without end.
void ensureRegistered() {
    static bool registered = false;
    if (registered) return;
    registered = true;  // set first: the registrations call registerClass
    registerAllClasses();
}

// The part of the factory that handles an id, as the failure locations name it.
const char* locationOf(Otype class_id) {
    // The ranges are 1 to 40, 41 to 85 and 86 to 128, and all other ids fall through to the last
    // location. So 85 answers LOC_CONSTRUCT1, 86 answers LOC_CONSTRUCT2 and 327 answers
    // LOC_CONSTRUCT3.
    if (class_id >= 1 && class_id <= 40) return LOC_CONSTRUCT;
    if (class_id >= 41 && class_id <= 85) return LOC_CONSTRUCT1;
    if (class_id >= 86 && class_id <= 128) return LOC_CONSTRUCT2;
    return LOC_CONSTRUCT3;
}

}  // namespace

// ---------------------------------------------------------------------------
// PERS_CLASS_FACTORY

PERS_LOAD_CONSTRUCTOR PERS_CLASS_FACTORY::registerClass(Otype class_id, PERS_LOAD_CONSTRUCTOR constructor) {
    // The families register first, even when the caller comes from outside them. A caller that
    // replaces a constructor thus gets the family's one back, and its own is not overwritten by a
    // family registering later.
    ensureRegistered();
    // A concrete id is also in range, so the index below needs no check of its own. Null is
    // answered both for a refused id and for a first registration; a caller that must tell them
    // apart asks isConcreteClass.
    if (!isConcreteClass(class_id)) return nullptr;
    PERS_LOAD_CONSTRUCTOR previous = constructors[class_id];
    // Registering null empties the entry, after which constructPersObject reports the class as one
    // that cannot be loaded.
    constructors[class_id] = constructor;
    return previous;
}

PERS_LOAD_CONSTRUCTOR PERS_CLASS_FACTORY::viewLoadConstructor(Otype class_id) {
    // Without this, a look-up made before any registration would find the array empty and take
    // every class for one that cannot be loaded.
    ensureRegistered();
    return inRange(class_id) ? constructors[class_id] : nullptr;
}

const char* PERS_CLASS_FACTORY::viewClassName(Otype class_id) {
    // Null stands for two cases, an id outside 1 to 327 and an id in range without a name row, and
    // callers treat both alike.
    return inRange(class_id) ? TABLE.name[class_id] : nullptr;
}

Boolean PERS_CLASS_FACTORY::isConcreteClass(Otype class_id) {
    // The name table doubles as the list of concrete classes, so adding a name row is enough to
    // open an id for registration.
    return viewClassName(class_id) != nullptr ? TRUE : FALSE;
}

std::uint16_t PERS_CLASS_FACTORY::builtinBodySize(Otype class_id) {
    // 0 can only mean an id out of range, since each id in range has at least the 4-byte header.
    return inRange(class_id) ? TABLE.body_size[class_id] : 0;
}

std::uint8_t PERS_CLASS_FACTORY::builtinLinkCount(Otype class_id) {
    // Here 0 is ambiguous: it is also the count of a class without links, so the range cannot be
    // judged from it.
    return inRange(class_id) ? TABLE.link_count[class_id] : 0;
}

ImplConstr PERS_CLASS_FACTORY::builtinConstr(PERS_OBJECT_FILE* file, std::int32_t id, Otype class_id) {
    // The link size holds one 4-byte place more than the class has links. Class 4, with layout
    // 40/5, gets body size 40 and (5 + 1) x 4 = 24; a class with the default layout gets 4 and 4.
    // The count is widened to 32 bits before the sum.
    return ImplConstr{file, id, class_id, builtinBodySize(class_id),
                      (static_cast<std::uint32_t>(builtinLinkCount(class_id)) + 1) * 4, -1, -1};
}

// ---------------------------------------------------------------------------
// PERS_OBJECT_FILE::constructPersObject

void PERS_OBJECT_FILE::constructPersObject(Otype class_id, PERS_OBJECT** object_ptr, std::int32_t id,
                                           std::int32_t element_count, std::int16_t element_size) {
    // *object_ptr is written only on success, or set to null for PERS_NO_CLASS_ID. Every failing
    // return leaves it as it was, so a caller must look at the status and not at the pointer.
    ENGINE_ROUTINE;
    // This test has to come before the name look-up: 205 has no name row and would otherwise be
    // reported as an unknown class.
    if (class_id == PERS_NO_CLASS_ID) {
        *object_ptr = nullptr;
        return;
    }
    // Catches ids out of range as well as ids without a concrete class, such as 3.
    const char* class_name = PERS_CLASS_FACTORY::viewClassName(class_id);
    if (!class_name) {
        reportError(PERS_UNKNOWN_CLASS, MSG_PERS_UNKNOWN_CLASS, LOC_CONSTRUCT3);
        return;
    }
    // The first call here also runs the families' registrations, through ensureRegistered.
    PERS_LOAD_CONSTRUCTOR constructor = PERS_CLASS_FACTORY::viewLoadConstructor(class_id);
    if (!constructor) {
        // A class of the file's format that this program cannot load yet:
        // said plainly, never loaded as something else.
        char message[STATUS_MESSAGE_SIZE];
        // snprintf cuts the text to the buffer and always ends it with a NUL. The cast gives %d
        // the int it expects whatever integer type Otype is.
        std::snprintf(message, sizeof message, "%s: class id %d (%s) cannot be loaded by this program",
                      MSG_PERS_UNKNOWN_CLASS, static_cast<int>(class_id), class_name);
        reportError(PERS_UNKNOWN_CLASS, message, LOC_CONSTRUCT3);
        return;
    }
    // The sizes passed are those of the built-in schema. The two element values are handed on
    // unchanged, and constructors registered through registerLoadOf ignore them.
    PERS_OBJECT* object = constructor(PERS_CLASS_FACTORY::builtinConstr(this, id, class_id), element_count,
                                      element_size);
    if (!object) {
        // A null object means that the allocation failed. If a failure is already on the status it
        // is kept, so that the first cause is not covered by an out-of-memory report.
        if (!statusFailed()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, locationOf(class_id));
        return;
    }
    // The constructor answered an object but left a failure. The caller never receives the
    // pointer, so the object has to be deleted here.
    if (statusFailed()) {
        // The object goes and the failure stays; its entity is kept. A failed
        // construction normally detached the object already.
        openLevel();
        // An object still attached must leave the loaded set before it is deleted, or the set's
        // chains and index would keep pointing at it. removeObject reads the object's id to clear
        // the index, so it runs before the detaching.
        if (object->isAttached()) {
            viewLoadedObjects()->removeObject(object);
            object->detachFromFile();
        }
        delete object;
        return;
    }
    // A data block needs one more step: its data reference is held by the entity and is read only
    // once the object stands.
    if (class_id == DATA_BLOCK_CLASS_ID) {
        ENTITY_DATA_REF data_ref;
        viewEntityDataRef(id, &data_ref);
        // The construction itself went well this time, so the object is given up through
        // unloadObject instead of the steps used above. *object_ptr stays unset.
        if (statusFailed()) {
            openLevel();
            unloadObject(object);
            return;
        }
        // Reached only with a reference that was read without failure.
        object->noteEntityCreated(data_ref);
    }
    *object_ptr = object;
}
