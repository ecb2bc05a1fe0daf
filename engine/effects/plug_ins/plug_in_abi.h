/*
 * The interface between Glimmora and its filter plug-ins, for plug-in authors.
 *
 * A filter plug-in is a Linux shared object placed in one of the plug-in
 * folders (the "PlugInDir" preference, then $XDG_DATA_HOME/Tallowin/PlugIns).
 * The host learns what a module offers from its resource table, an ELF
 * section named PLUG_IN_RESOURCE_SECTION that the host reads from the file
 * without loading the module; the module is loaded only when one of its
 * filters runs. Before the first call the host compares the table's ABI word
 * with PLUG_IN_ABI_VERSION and refuses a module built against another
 * version of this header.
 *
 * Resource table (every number little-endian):
 *   0   4 bytes  "PRES"
 *   4   uint32   table format, PLUG_IN_TABLE_FORMAT
 *   8   uint32   ABI word, PLUG_IN_ABI_VERSION
 *   12  uint32   number of resources
 *   16  the resources, each:
 *       0   8 bytes  type, zero-padded text: "PiPL" (property list) or
 *                    "_8BFM" (the older filter resource)
 *       8   uint32   resource number
 *       12  uint32   data length n
 *       16  n bytes of data, then zero bytes up to a multiple of 4
 * Resources are visited in table order.
 *
 * "PiPL" data, a property list: int16 version, int32 list version, int32
 * property count at byte 6, the properties from byte 10. A property is a
 * vendor code, a key, an identifier and a data length (4 bytes each), then
 * the data; the next property starts 16 + length bytes after this one. Keys
 * and four-character values are 32-bit numbers (PLUG_IN_FOURCC). The host
 * reads 'kind' (four bytes: PLUG_IN_KIND_FILTER for a filter), 'name' (a
 * length byte, then the characters) and 'wx86' (the zero-terminated name of
 * the exported entry point). A module whose first property list is of
 * another kind offers nothing.
 * "_8BFM" data: an int16 version word, then the filter's name,
 * zero-terminated; resource number k runs the exported ENTRYPOINTk.
 *
 * The entry point (PlugInEntryProc) is called with a selector, the filter
 * record, the address of a pointer-sized value the plug-in keeps between its
 * calls and the address of its result. The plug-in runs inside the program:
 * a plug-in that crashes ends the program; every failure it reports is
 * survived.
 *
 * Every layout here is the host's in-memory layout with natural alignment
 * (nothing of it is stored in files); the sizes below are asserted.
 */
#ifndef GLIMMORA_PLUG_IN_ABI_H
#define GLIMMORA_PLUG_IN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PLUG_IN_STATIC_ASSERT(condition, text) static_assert(condition, text)
extern "C" {
#else
#define PLUG_IN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* ----- Versions, the resource table */

#define PLUG_IN_ABI_VERSION ((uint32_t)0x504C0001u)
#define PLUG_IN_TABLE_FORMAT ((uint32_t)1u)
#define PLUG_IN_RESOURCE_SECTION ".plugin_resources"
#define PLUG_IN_TABLE_MAGIC "PRES"

/* A four-character code as a 32-bit number: PLUG_IN_FOURCC('k','i','n','d'). */
#define PLUG_IN_FOURCC(a, b, c, d) \
    ((uint32_t)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
                ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))
/* Bytes of a number, low byte first, for resource data written as bytes. */
#define PLUG_IN_LE16(v) (uint8_t)((v) & 0xFF), (uint8_t)(((v) >> 8) & 0xFF)
#define PLUG_IN_LE32(v) \
    (uint8_t)((v) & 0xFF), (uint8_t)(((v) >> 8) & 0xFF), (uint8_t)(((v) >> 16) & 0xFF), \
        (uint8_t)(((uint32_t)(v) >> 24) & 0xFF)

/* Puts a constant object into the resource table's section. */
#define PLUG_IN_RESOURCES __attribute__((section(PLUG_IN_RESOURCE_SECTION), used, aligned(4)))
/* Exports an entry point from the shared object. */
#define PLUG_IN_EXPORT __attribute__((visibility("default")))

typedef struct PlugInTableHeader {
    char magic[4];
    uint32_t format;
    uint32_t abiVersion;
    uint32_t count;
} PlugInTableHeader;

typedef struct PlugInResourceHeader {
    char type[8];
    uint32_t number;
    uint32_t length;
} PlugInResourceHeader;

#define PLUG_IN_KEY_KIND PLUG_IN_FOURCC('k', 'i', 'n', 'd')
#define PLUG_IN_KEY_NAME PLUG_IN_FOURCC('n', 'a', 'm', 'e')
#define PLUG_IN_KEY_ENTRY PLUG_IN_FOURCC('w', 'x', '8', '6')
#define PLUG_IN_KIND_FILTER PLUG_IN_FOURCC('8', 'B', 'F', 'M')
#define PLUG_IN_KIND_EXPORT PLUG_IN_FOURCC('8', 'B', 'E', 'M')
#define PLUG_IN_VENDOR PLUG_IN_FOURCC('8', 'B', 'I', 'M')

/* ----- Basic types */

typedef int16_t PlugInErr;
typedef int32_t PlugInFixed; /* 16.16 fixed point */
typedef uint32_t PlugInType; /* a four-character code */
typedef uint8_t PlugInBoolean;

typedef struct PlugInPoint {
    int16_t v;
    int16_t h;
} PlugInPoint;

/* Rectangles: bottom and right exclusive; empty when bottom <= top or
   right <= left. */
typedef struct PlugInRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} PlugInRect;

typedef struct PlugInVRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} PlugInVRect;

typedef struct PlugInRGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} PlugInRGBColor;

typedef uint8_t PlugInFilterColor[4];

/* A memory handle: the address of its master block, whose first member is
   the address of the data. The data stays where it is until the handle is
   resized; locking changes nothing. */
typedef char** PlugInHandle;

typedef struct PlugInMasterBlock {
    char* data;
    uint32_t signature; /* PLUG_IN_HANDLE_SIGNATURE */
    uint32_t reserved;
    size_t size;
} PlugInMasterBlock;

#define PLUG_IN_HANDLE_SIGNATURE PLUG_IN_FOURCC('V', 'R', 'Z', 'K')

typedef PlugInHandle PlugInBufferID;

/* ----- Result codes */

#define PLUG_IN_NO_ERR 0
#define PLUG_IN_USER_CANCELED (-128)
#define PLUG_IN_MEM_FULL_ERR (-108)
#define PLUG_IN_NIL_HANDLE_ERR (-109)
#define PLUG_IN_NIL_SIZE_HANDLE_ERR (-111)
#define PLUG_IN_FILTER_BAD_PARAMETERS (-30100)

/* ----- Selectors of a filter's entry point */

#define PLUG_IN_FILTER_ABOUT 0
#define PLUG_IN_FILTER_PARAMETERS 1
#define PLUG_IN_FILTER_PREPARE 2
#define PLUG_IN_FILTER_START 3
#define PLUG_IN_FILTER_CONTINUE 4
#define PLUG_IN_FILTER_FINISH 5

typedef void (*PlugInEntryProc)(int16_t selector, void* parameterBlock, intptr_t* data, int16_t* result);

/* ----- Image modes */

#define PLUG_IN_MODE_GRAY 1
#define PLUG_IN_MODE_RGB 3
#define PLUG_IN_MODE_CMYK 4

/* ----- Pixel display */

typedef struct PlugInPixelMap {
    int32_t version;
    PlugInVRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    /* version 1 */
    void* mat;
    void* masks;
    int32_t maskPhaseRow;
    int32_t maskPhaseCol;
} PlugInPixelMap;

/* ----- The record's platform data: the program's main window (a QWidget *
   of the Qt 6 toolkit the program is built on). */

typedef struct PlugInPlatformData {
    void* mainWindow;
} PlugInPlatformData;

/* ----- Colour services */

#define PLUG_IN_COLOR_CHOOSE 0
#define PLUG_IN_COLOR_CONVERT 1
#define PLUG_IN_COLOR_SAMPLE_POINT 2
#define PLUG_IN_COLOR_GET_SPECIAL 3

#define PLUG_IN_SPACE_CHOSEN (-1)
#define PLUG_IN_SPACE_RGB 0
#define PLUG_IN_SPACE_HSB 1
#define PLUG_IN_SPACE_CMYK 2
#define PLUG_IN_SPACE_LAB 3
#define PLUG_IN_SPACE_GRAY 4

#define PLUG_IN_SPECIAL_FOREGROUND 0
#define PLUG_IN_SPECIAL_BACKGROUND 1

typedef struct PlugInColorServicesInfo {
    int32_t infoSize;
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    PlugInBoolean resultGamutInfoValid;
    PlugInBoolean resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void* reserved;
    union {
        const char* pickerPrompt;
        PlugInPoint* globalSamplePoint;
        int32_t specialColorID;
    } selectorParameter;
} PlugInColorServicesInfo;

/* ----- Single callbacks */

typedef PlugInBoolean (*PlugInTestAbortProc)(void);
typedef void (*PlugInProgressProc)(int32_t done, int32_t total);
typedef void (*PlugInHostProc)(int16_t selector, intptr_t* data);
typedef void (*PlugInProcessEventProc)(void* event);
typedef PlugInErr (*PlugInDisplayPixelsProc)(const PlugInPixelMap* source, const PlugInVRect* srcRect,
                                             int32_t dstRow, int32_t dstCol, void* platformContext);
typedef PlugInErr (*PlugInAdvanceStateProc)(void);
typedef PlugInErr (*PlugInColorServicesProc)(PlugInColorServicesInfo* info);
typedef PlugInErr (*PlugInPropertyProc)(PlugInType signature, PlugInType key, int32_t index,
                                        intptr_t* simpleProperty, PlugInHandle* complexProperty);

/* ----- Suites */

typedef struct PlugInBufferProcs {
    int16_t bufferProcsVersion; /* 2 */
    int16_t numBufferProcs;     /* 5 */
    PlugInErr (*allocateProc)(int32_t size, PlugInBufferID* bufferID);
    char* (*lockProc)(PlugInBufferID bufferID, PlugInBoolean moveHigh);
    void (*unlockProc)(PlugInBufferID bufferID);
    void (*freeProc)(PlugInBufferID bufferID);
    int32_t (*spaceProc)(void);
} PlugInBufferProcs;

typedef struct PlugInResourceProcs {
    int16_t resourceProcsVersion; /* 3 */
    int16_t numResourceProcs;     /* 4 */
    int16_t (*countProc)(PlugInType type);
    PlugInHandle (*getProc)(PlugInType type, int16_t index);
    void (*deleteProc)(PlugInType type, int16_t index);
    PlugInErr (*addProc)(PlugInType type, PlugInHandle data);
} PlugInResourceProcs;

typedef struct PlugInHandleProcs {
    int16_t handleProcsVersion; /* 1 */
    int16_t numHandleProcs;     /* 7 */
    PlugInHandle (*newProc)(int32_t size);
    void (*disposeProc)(PlugInHandle h);
    int32_t (*getSizeProc)(PlugInHandle h);
    PlugInErr (*setSizeProc)(PlugInHandle h, int32_t newSize);
    char* (*lockProc)(PlugInHandle h, PlugInBoolean moveHigh);
    void (*unlockProc)(PlugInHandle h);
    void (*recoverSpaceProc)(int32_t size);
} PlugInHandleProcs;

typedef struct PlugInImagePlane {
    void* data;
    PlugInRect bounds;
    int32_t rowBytes;
    int32_t colBytes;
} PlugInImagePlane;

typedef PlugInErr (*PlugInInterpolateProc)(PlugInImagePlane* source, PlugInImagePlane* destination,
                                           PlugInRect* area, PlugInFixed* coords, int16_t method);

typedef struct PlugInImageServicesProcs {
    int16_t imageServicesProcsVersion; /* 1 */
    int16_t numImageServicesProcs;     /* 2 */
    PlugInInterpolateProc interpolate1DProc;
    PlugInInterpolateProc interpolate2DProc;
} PlugInImageServicesProcs;

typedef struct PlugInPropertyProcs {
    int16_t propertyProcsVersion; /* 1 */
    int16_t numPropertyProcs;     /* 2 */
    PlugInPropertyProc getPropertyProc;
    PlugInPropertyProc setPropertyProc;
} PlugInPropertyProcs;

typedef struct PlugInMonitor {
    PlugInFixed gamma;
    PlugInFixed redX, redY;
    PlugInFixed greenX, greenY;
    PlugInFixed blueX, blueY;
    PlugInFixed whiteX, whiteY;
    PlugInFixed ambient;
} PlugInMonitor;

/* ----- The filter record, handed to every call of a filter */

typedef struct PlugInFilterRecord {
    int32_t serialNumber;
    PlugInTestAbortProc abortProc;
    PlugInProgressProc progressProc;
    PlugInHandle parameters;

    PlugInPoint imageSize; /* v: rows, h: columns */
    int16_t planes;
    PlugInRect filterRect;

    PlugInRGBColor background;
    PlugInRGBColor foreground;

    int32_t maxSpace;
    int32_t bufferSpace;

    PlugInRect inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;

    PlugInRect outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;

    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;

    PlugInBoolean isFloating;
    PlugInBoolean haveMask;
    PlugInBoolean autoMask;

    PlugInRect maskRect;
    void* maskData;
    int32_t maskRowBytes;

    PlugInFilterColor backColor;
    PlugInFilterColor foreColor;

    PlugInType hostSig;
    PlugInHostProc hostProc;

    int16_t imageMode;
    PlugInFixed imageHRes;
    PlugInFixed imageVRes;

    PlugInPoint floatCoord;
    PlugInPoint wholeSize;

    PlugInMonitor monitor;

    void* platformData;

    PlugInBufferProcs* bufferProcs;
    PlugInResourceProcs* resourceProcs;
    PlugInProcessEventProc processEvent;
    PlugInDisplayPixelsProc displayPixels;
    PlugInHandleProcs* handleProcs;

    PlugInBoolean supportsDummyChannels;
    PlugInBoolean supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    PlugInAdvanceStateProc advanceState;

    PlugInBoolean supportsAbsolute;
    PlugInBoolean wantsAbsolute;
    PlugInPropertyProc getPropertyObsolete;
    PlugInBoolean cannotUndo;
    PlugInBoolean supportsPadding;
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    char samplingSupport;
    char reservedByte;
    PlugInFixed inputRate;
    PlugInFixed maskRate;
    PlugInColorServicesProc colorServices;

    int16_t inLayerPlanes;
    int16_t inTransparencyMask;
    int16_t inLayerMasks;
    int16_t inInvertedLayerMasks;
    int16_t inNonLayerPlanes;
    int16_t outLayerPlanes;
    int16_t outTransparencyMask;
    int16_t outLayerMasks;
    int16_t outInvertedLayerMasks;
    int16_t outNonLayerPlanes;
    int16_t absLayerPlanes;
    int16_t absTransparencyMask;
    int16_t absLayerMasks;
    int16_t absInvertedLayerMasks;
    int16_t absNonLayerPlanes;
    int16_t inPreDummyPlanes;
    int16_t inPostDummyPlanes;
    int16_t outPreDummyPlanes;
    int16_t outPostDummyPlanes;
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;

    PlugInImageServicesProcs* imageServicesProcs;
    PlugInPropertyProcs* propertyProcs;

    int16_t inTileHeight;
    int16_t inTileWidth;
    PlugInPoint inTileOrigin;
    int16_t absTileHeight;
    int16_t absTileWidth;
    PlugInPoint absTileOrigin;
    int16_t outTileHeight;
    int16_t outTileWidth;
    PlugInPoint outTileOrigin;
    int16_t maskTileHeight;
    int16_t maskTileWidth;
    PlugInPoint maskTileOrigin;

    char reserved[64];
} PlugInFilterRecord;

/* The about record of selector PLUG_IN_FILTER_ABOUT. */
typedef struct PlugInAboutRecord {
    void* platformData;
    void* basicSuite;
    void* plugInRef;
    char reserved[256 - 3 * sizeof(void*)];
} PlugInAboutRecord;

/* ----- Export modules

   An export module ('kind' PLUG_IN_KIND_EXPORT) receives the pixels of the
   current picture through the export record. The host calls about, then
   prepare (only for a module whose property list's version word is above 2;
   a result of 1 ends the export), then start; while the module names a
   rectangle (theRect, bottom and right exclusive) and answers 0, the host
   hands it the rectangle's pixels in data (rowBytes apart) and calls
   continue; finish ends every export that started. The planes asked
   (loPlane..hiPlane) decide the form of data: all colour planes
   interleaved (rowBytes = width x planes); one plane (rowBytes = width);
   otherwise every channel of the pixel, alpha first (rowBytes = width x
   (planes + 1)). The data is the host's, valid until the call returns. */

#define PLUG_IN_EXPORT_ABOUT 0
#define PLUG_IN_EXPORT_START 1
#define PLUG_IN_EXPORT_CONTINUE 2
#define PLUG_IN_EXPORT_FINISH 3
#define PLUG_IN_EXPORT_PREPARE 4

#define PLUG_IN_HOST_SIGNATURE PLUG_IN_FOURCC('8', 'B', 'I', 'M')

typedef struct PlugInExportRecord {
    int32_t serialNumber;
    PlugInTestAbortProc abortProc;
    PlugInProgressProc progressProc;
    int32_t maxData;

    int16_t imageMode;
    PlugInPoint imageSize; /* v: rows, h: columns */
    int16_t depth;
    int16_t planes;

    PlugInFixed imageHRes;
    PlugInFixed imageVRes;

    uint8_t redLUT[256];
    uint8_t greenLUT[256];
    uint8_t blueLUT[256];

    PlugInRect theRect;
    int16_t loPlane;
    int16_t hiPlane;

    void* data;
    int32_t rowBytes;

    uint8_t filename[256]; /* a Pascal string: a length byte, then the characters */
    int16_t vRefNum;
    PlugInBoolean dirty;

    PlugInRect selectBBox;

    PlugInType hostSig;
    PlugInHostProc hostProc;

    PlugInHandle duotoneInfo;
    int16_t thePlane;
    PlugInMonitor monitor;

    void* platformData;
    PlugInBufferProcs* bufferProcs;
    PlugInResourceProcs* resourceProcs;
    PlugInProcessEventProc processEvent;
    PlugInDisplayPixelsProc displayPixels;
    PlugInHandleProcs* handleProcs;

    PlugInColorServicesProc colorServices;
    PlugInPropertyProc getPropertyObsolete;
    PlugInAdvanceStateProc advanceState;

    int16_t layerPlanes;
    int16_t transparencyMask;
    int16_t layerMasks;
    int16_t invertedLayerMasks;
    int16_t nonLayerPlanes;

    PlugInImageServicesProcs* imageServicesProcs;
    PlugInPropertyProcs* propertyProcs;

    char reserved[128];
} PlugInExportRecord;

/* ----- Sizes and places the host relies on (64-bit, natural alignment) */

PLUG_IN_STATIC_ASSERT(sizeof(void*) == 8, "the host is a 64-bit program");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInTableHeader) == 16, "resource table header");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInResourceHeader) == 16, "resource header");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInRect) == 8, "rectangle");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInVRect) == 16, "32-bit rectangle");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInMasterBlock) == 24, "handle master block");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInPixelMap) == 72, "pixel map");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInColorServicesInfo) == 56, "colour services record");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInBufferProcs) == 48, "buffer suite");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInResourceProcs) == 40, "resource suite");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInHandleProcs) == 64, "handle suite");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInImageServicesProcs) == 24, "image services suite");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInPropertyProcs) == 24, "property suite");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInAboutRecord) == 256, "about record");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, parameters) == 24, "filter record: parameters");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, inRect) == 68, "filter record: inRect");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, inData) == 96, "filter record: inData");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, imageMode) == 168, "filter record: imageMode");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, advanceState) == 296, "filter record: advanceState");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, colorServices) == 344, "filter record: colorServices");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInFilterRecord, propertyProcs) == 416, "filter record: propertyProcs");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInFilterRecord) == 520, "filter record");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, maxData) == 24, "export record: maxData");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, imageHRes) == 40, "export record: imageHRes");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, theRect) == 816, "export record: theRect");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, data) == 832, "export record: data");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, filename) == 844, "export record: filename");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, hostSig) == 1112, "export record: hostSig");
PLUG_IN_STATIC_ASSERT(offsetof(PlugInExportRecord, platformData) == 1184, "export record: platformData");
PLUG_IN_STATIC_ASSERT(sizeof(PlugInExportRecord) == 1416, "export record");

#ifdef __cplusplus
}
#endif

#endif /* GLIMMORA_PLUG_IN_ABI_H */
