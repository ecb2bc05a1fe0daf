// The procedures a running plug-in calls back into (the protocol is in the
// header).
#include "engine/effects/plug_ins/plug_in_callbacks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/effects/plug_ins/plug_in_effect_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/color_convert.h"

namespace {

constexpr const char* LOC_DISPLAY =
    "PLUG_IN_MANAGER::displayPixels( const PSPixelMap *, const VRect *, int32, int32, void * )";

// Creating, sizing, resizing and disposing overwrite this word, while locking and reading the data
// address leave it alone. A caller must therefore read it before the next operation that sets it.
std::int16_t mem_error = 0;
// Stays set until testAbortProc answers it or clearAbortRequest drops it, so a request made
// between two polls is not lost.
bool abort_requested = false;
// Borrowed, not owned. A manager's destructor resets it when it still points at that manager, so
// advanceState cannot reach a destroyed one.
PLUG_IN_EFFECT_MANAGER* running_manager = nullptr;
PLUG_IN_HOST_SERVICES* host_services = nullptr;

// The suites live as long as the process because the filter record stores their addresses, not
// copies. They hold no procedures until the view functions at the end fill them.
PlugInBufferProcs buffer_procs;
PlugInResourceProcs resource_procs;
PlugInHandleProcs handle_procs;

// A plain message box with an OK button; the status stack is not touched.
void showPlainMessage(const char* text) {
    // Without a session there is nowhere to show the box, so the text is dropped. A failed
    // allocation is swallowed too, because the exception would otherwise travel out through the
    // plug-in's own frames.
    if (!theSession) return;
    try {
        (void)theSession->viewMessageService()->showSystemBox("", text, 0);
    } catch (const std::bad_alloc&) {
    }
}

// The master block of a handle of ours, or null.
PlugInMasterBlock* masterOf(PlugInHandle handle) {
    // Null is ruled out first because the signature is read through the pointer. A block with
    // another signature gives null as well, so callers handle both cases with one test.
    if (!handle) return nullptr;
    auto* master = reinterpret_cast<PlugInMasterBlock*>(handle);
    return master->signature == PLUG_IN_HANDLE_SIGNATURE ? master : nullptr;
}

// Keeps the lower eight bits instead of clamping: 300 becomes 44 and -1 becomes 255.
std::uint8_t lowByte(std::int16_t component) { return static_cast<std::uint8_t>(component & 0xFF); }

std::uint8_t byteOf(float fraction) {
    // Truncates, so 0.5 gives 127.5 and then 127. The limits are tested before the cast because
    // converting an out-of-range float to an integer type is undefined.
    const float scaled = fraction * 255.0f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

// The spaces colour services convert between, as opaque pixels of the
// engine's types.
bool pixelTypeOfSpace(std::int16_t space, Otype* type) {
    // An unknown space leaves *type as it was, so callers must test the answer before using the
    // type.
    switch (space) {
        case PLUG_IN_SPACE_RGB: *type = RGBA8; return true;
        case PLUG_IN_SPACE_HSB: *type = HSVA8; return true;
        case PLUG_IN_SPACE_CMYK: *type = CMYKA8; return true;
        case PLUG_IN_SPACE_GRAY: *type = GRAYA8; return true;
        default: return false;
    }
}

// One opaque pixel of a space from the components' low bytes.
void pixelOfComponents(Otype type, const std::int16_t* components, std::uint8_t* pixel) {
    // Alpha sits in byte 0 and colour starts at byte 1, so component i lands in byte 1 + i. A CMYK
    // pixel needs five bytes, which is why the callers use arrays of five.
    pixel[0] = 255;
    const int n = type == CMYKA8 ? 4 : type == GRAYA8 ? 1 : 3;
    for (int i = 0; i < n; ++i) pixel[1 + i] = lowByte(components[i]);
}

// One opaque pixel converted between two of the spaces (the engine's
// conversions); the alpha stays 255.
void convertPixel(Otype from, Otype to, const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t rgb[4] = {255, 0, 0, 0};
    out[0] = 255;
    // Equal types are copied whole, alpha included; the cases below have no branch for them.
    if (from == to) {
        std::memcpy(out, in, static_cast<std::size_t>(pixBytesPerPixel[from]));
        return;
    }
    switch (from) {
        case RGBA8:
            if (to == HSVA8) rgba8ToHsva8(in, out);
            if (to == CMYKA8) rgbaToCmyka(in, out);
            // For grey results the converter is pointed at the grey byte, out + 1, so the alpha
            // already set in out[0] survives.
            if (to == GRAYA8) rgbaToGray(in, out + 1);
            return;
        case HSVA8:
            if (to == RGBA8) hsva8ToRgba8(in, out);
            if (to == CMYKA8) hsva8ToCmyka(in, out);
            if (to == GRAYA8) hsva8ToGray(in, out + 1);
            return;
        case CMYKA8:
            if (to == RGBA8) cmykaToRgba(in, out);
            if (to == HSVA8) cmykaToHsva8(in, out);
            if (to == GRAYA8) out[1] = cmykaGrayOf(in);
            return;
        case GRAYA8:
            rgb[1] = rgb[2] = rgb[3] = in[1];
            if (to == RGBA8) std::memcpy(out, rgb, 4);
            if (to == HSVA8) grayaToHsva8(in, out);
            if (to == CMYKA8) grayToCmyka(in, out);
            return;
        default:
            return;
    }
}

// The pixel's colour bytes into the components of its space (CMYK: the
// gamut flag set).
void writeComponents(PlugInColorServicesInfo* info, Otype type, const std::uint8_t* pixel) {
    // Components past the space's own count keep their old values: a grey result changes component
    // 0 and leaves the rest.
    const int n = type == CMYKA8 ? 4 : type == GRAYA8 ? 1 : 3;
    for (int i = 0; i < n; ++i) info->colorComponents[i] = pixel[1 + i];
    if (type == CMYKA8) {
        info->resultGamutInfoValid = 1;
        info->resultInGamut = 1;
    }
}

// Works in RGB around the picker: the source components become an RGB start colour, the user
// picks, and the choice is converted to the result space. Nothing in info is written until the
// user has confirmed and the result space is known, so a cancel leaves the plug-in's values
// intact.
void chooseColor(PlugInColorServicesInfo* info) {
    Otype source = 0;
    if (!pixelTypeOfSpace(info->sourceSpace, &source)) {
        showPlainMessage(MSG_COLOR_SPACE);
        return;
    }
    float start[3] = {};
    if (source == RGBA8) {
        // RGB components are used at full width and clamped, so 300 starts the picker at 1.0. The
        // other spaces go through pixelOfComponents, where 300 counts as 44.
        for (int i = 0; i < 3; ++i) start[i] = std::clamp(info->colorComponents[i] / 255.0f, 0.0f, 1.0f);
    } else {
        std::uint8_t pixel[5] = {};
        std::uint8_t rgb[5] = {};
        pixelOfComponents(source, info->colorComponents, pixel);
        convertPixel(source, RGBA8, pixel, rgb);
        for (int i = 0; i < 3; ++i) start[i] = rgb[1 + i] / 255.0f;
    }
    // Held in a local for now, since storing it in info here would still show after a cancel.
    const std::int16_t result_space = info->resultSpace == PLUG_IN_SPACE_CHOSEN ? info->sourceSpace : info->resultSpace;
    Otype result = 0;
    PLUG_IN_HOST_SERVICES* services = viewPlugInHostServices();
    float chosen[3] = {};
    if (!services || !services->pickColor(start, chosen)) return;
    if (!pixelTypeOfSpace(result_space, &result)) {
        showPlainMessage(MSG_COLOR_SPACE);
        return;
    }
    // Tells the plug-in which space the components are really in, replacing a request for "the
    // source space" by that space's own number.
    info->resultSpace = result_space;
    const std::uint8_t rgb[4] = {255, byteOf(chosen[0]), byteOf(chosen[1]), byteOf(chosen[2])};
    std::uint8_t pixel[5] = {};
    convertPixel(RGBA8, result, rgb, pixel);
    writeComponents(info, result, pixel);
}

void convertColor(PlugInColorServicesInfo* info) {
    // Stored at once, unlike in chooseColor, so the plug-in sees the actual space even when no
    // conversion follows.
    if (info->resultSpace == PLUG_IN_SPACE_CHOSEN) info->resultSpace = info->sourceSpace;
    // Returns before the space check and before the components are cut to their low bytes, so a
    // component of 300 stays 300 here.
    if (info->resultSpace == info->sourceSpace) return;
    Otype source = 0;
    Otype result = 0;
    if (!pixelTypeOfSpace(info->sourceSpace, &source) || !pixelTypeOfSpace(info->resultSpace, &result)) {
        showPlainMessage(MSG_COLOR_SPACE);
        return;
    }
    std::uint8_t in[5] = {};
    std::uint8_t out[5] = {};
    pixelOfComponents(source, info->colorComponents, in);
    convertPixel(source, result, in, out);
    writeComponents(info, result, out);
}

void specialColor(PlugInColorServicesInfo* info) {
    ENGINE_ROUTINE;
    COLOR* colour = nullptr;
    if (theSession) {
        // Any parameter other than the foreground one selects the background.
        if (info->selectorParameter.specialColorID == PLUG_IN_SPECIAL_FOREGROUND) {
            theSession->viewForegroundColor(&colour);
        } else {
            theSession->viewBackgroundColor(&colour);
        }
        // A failed colour lookup is dropped here instead of following the plug-in back into the
        // engine. The cases below write zeros when colour is null.
        if (statusFailed()) clearError();
    }
    switch (info->resultSpace) {
        case PLUG_IN_SPACE_RGB: {
            float c[3] = {};
            if (colour) colour->getRGB(&c[0], &c[1], &c[2]);
            for (int i = 0; i < 3; ++i) info->colorComponents[i] = byteOf(c[i]);
            break;
        }
        case PLUG_IN_SPACE_HSB: {
            int hue = 0;
            float s = 0.0f, v = 0.0f;
            if (colour) colour->getHSV(&hue, &s, &v);
            // Multiplies before dividing because this is integer arithmetic: a hue of 180 gives
            // 45900 / 360 = 127, while dividing first would give 0.
            info->colorComponents[0] = static_cast<std::int16_t>(hue * 255 / 360);
            info->colorComponents[1] = byteOf(s);
            info->colorComponents[2] = byteOf(v);
            break;
        }
        case PLUG_IN_SPACE_CMYK: {
            float c[4] = {};
            if (colour) colour->getCMYK(&c[0], &c[1], &c[2], &c[3]);
            for (int i = 0; i < 4; ++i) info->colorComponents[i] = byteOf(c[i]);
            info->resultGamutInfoValid = 1;
            info->resultInGamut = 1;
            break;
        }
        case PLUG_IN_SPACE_GRAY: {
            float g = 0.0f;
            if (colour) colour->getGray(&g);
            info->colorComponents[0] = byteOf(g);
            break;
        }
        default:
            showPlainMessage(MSG_COLOR_SPACE);
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Handles

PlugInHandle newPlugInHandle(std::int32_t size) {
    mem_error = 0;
    // An empty request fails with the same code as exhausted memory, so a live handle has at least
    // one byte.
    if (size <= 0) {
        mem_error = PLUG_IN_MEM_FULL_ERR;
        return nullptr;
    }
    auto* master = new (std::nothrow) PlugInMasterBlock;
    char* data = master ? new (std::nothrow) char[static_cast<std::size_t>(size)]() : nullptr;
    // The data is tried only once the master exists, so the master is the one possible leftover;
    // deleting it does nothing when it is null.
    if (!master || !data) {
        delete master;
        mem_error = PLUG_IN_MEM_FULL_ERR;
        return nullptr;
    }
    master->data = data;
    master->signature = PLUG_IN_HANDLE_SIGNATURE;
    master->reserved = 0;
    master->size = static_cast<std::size_t>(size);
    // The handle is the master block's own address, which lets masterOf cast it back. The data
    // block can then be replaced on a resize while the plug-in's handle stays the same.
    return reinterpret_cast<PlugInHandle>(master);
}

std::int32_t getPlugInHandleSize(PlugInHandle handle) {
    mem_error = 0;
    PlugInMasterBlock* master = masterOf(handle);
    if (!master) {
        mem_error = PLUG_IN_NIL_HANDLE_ERR;
        // No live handle has size 0, so this answer marks a failure even before the error word is
        // read.
        return 0;
    }
    return static_cast<std::int32_t>(master->size);
}

void setPlugInHandleSize(PlugInHandle handle, std::int32_t size) {
    mem_error = 0;
    PlugInMasterBlock* master = masterOf(handle);
    if (!master) {
        mem_error = PLUG_IN_NIL_SIZE_HANDLE_ERR;
        return;
    }
    if (!master->data || size <= 0) {
        mem_error = PLUG_IN_MEM_FULL_ERR;
        return;
    }
    // A new zero-filled block with the old bytes: the old one stays when it
    // cannot be made.
    char* data = new (std::nothrow) char[static_cast<std::size_t>(size)]();
    if (!data) {
        mem_error = PLUG_IN_MEM_FULL_ERR;
        return;
    }
    // Copies the smaller of the two sizes: growing 10 bytes to 16 leaves six zero bytes at the
    // end, and shrinking 16 to 10 drops the last six. Addresses obtained earlier through
    // lockHandle stop being valid once the old block is deleted.
    std::memcpy(data, master->data, std::min(master->size, static_cast<std::size_t>(size)));
    delete[] master->data;
    master->data = data;
    master->size = static_cast<std::size_t>(size);
}

void disposePlugInHandle(PlugInHandle handle) {
    mem_error = 0;
    PlugInMasterBlock* master = masterOf(handle);
    if (!master) {
        mem_error = PLUG_IN_NIL_HANDLE_ERR;
        return;
    }
    delete[] master->data;
    master->data = nullptr;
    master->signature = 0;
    delete master;
}

char* viewPlugInHandleData(PlugInHandle handle) {
    PlugInMasterBlock* master = masterOf(handle);
    return master ? master->data : nullptr;
}

std::int16_t viewPlugInMemError() noexcept { return mem_error; }

// ---------------------------------------------------------------------------
// State of a run

void requestAbort() noexcept { abort_requested = true; }
bool isAbortRequested() noexcept { return abort_requested; }
void clearAbortRequest() noexcept { abort_requested = false; }

void setRunningPlugInEffectManager(PLUG_IN_EFFECT_MANAGER* manager) noexcept { running_manager = manager; }
PLUG_IN_EFFECT_MANAGER* viewRunningPlugInEffectManager() noexcept { return running_manager; }

// Answers the services installed before, so a caller can put them back afterwards.
PLUG_IN_HOST_SERVICES* setPlugInHostServices(PLUG_IN_HOST_SERVICES* services) noexcept {
    PLUG_IN_HOST_SERVICES* before = host_services;
    host_services = services;
    return before;
}

PLUG_IN_HOST_SERVICES* viewPlugInHostServices() noexcept { return host_services; }

// ---------------------------------------------------------------------------
// Callbacks

PlugInBoolean testAbortProc() {
    if (!abort_requested) return 0;
    abort_requested = false;
    return 1;
}

void progressProc(std::int32_t, std::int32_t) {}

// Converts the rectangle into a temporary BGRA block and hands that to the host services. A null
// argument, an empty rectangle or a missing base address answers 0 without drawing; a failed
// allocation is the one case here that answers an error.
PlugInErr displayPixels(const PlugInPixelMap* source, const PlugInVRect* rect, std::int32_t row, std::int32_t column,
                        void* platform_context) {
    ENGINE_ROUTINE;
    if (!source || !rect) return 0;
    // Taken in 64 bits, so the difference of two far-apart 32-bit edges cannot overflow.
    const std::int64_t width = static_cast<std::int64_t>(rect->right) - rect->left;
    const std::int64_t height = static_cast<std::int64_t>(rect->bottom) - rect->top;
    if (width < 1 || height < 1) return 0;
    const std::int32_t mode = source->imageMode;
    if (mode != PLUG_IN_MODE_GRAY && mode != PLUG_IN_MODE_RGB && mode != PLUG_IN_MODE_CMYK) {
        reportError(STATUS_SILENT, MSG_DISPLAY_MODE, LOC_DISPLAY);
        return 0;
    }
    if (!source->baseAddr) return 0;
    std::unique_ptr<std::uint8_t[]> bgra(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width * height * 4)]);
    if (!bgra) return PLUG_IN_MEM_FULL_ERR;
    // Separate steps let one loop read both layouts: interleaved RGB has a column step of 3 and a
    // plane step of 1, planar data a column step of 1 and a plane step of one whole plane. With
    // bounds.top 10 and rect.top 12 the walk starts two rows into the map.
    const std::ptrdiff_t row_bytes = source->rowBytes;
    const std::ptrdiff_t column_bytes = source->colBytes;
    const std::ptrdiff_t plane_bytes = source->planeBytes;
    // The first pixel by the map's own steps (rows, columns, planes).
    const auto* first = static_cast<const std::uint8_t*>(source->baseAddr) +
                        (static_cast<std::ptrdiff_t>(rect->top) - source->bounds.top) * row_bytes +
                        (static_cast<std::ptrdiff_t>(rect->left) - source->bounds.left) * column_bytes;
    std::uint8_t* out = bgra.get();
    for (std::int64_t y = 0; y < height; ++y) {
        // Each row starts again from first, so padding at the row ends is skipped, while out
        // simply runs on because the result rows are packed.
        const std::uint8_t* p = first + y * row_bytes;
        for (std::int64_t x = 0; x < width; ++x, p += column_bytes, out += 4) {
            std::uint8_t r = 0, g = 0, b = 0;
            if (mode == PLUG_IN_MODE_RGB) {
                r = p[0];
                g = p[plane_bytes];
                b = p[2 * plane_bytes];
            } else if (mode == PLUG_IN_MODE_CMYK) {
                std::uint8_t rgb[3];
                cmykToRgbStraight(p[0], p[plane_bytes], p[2 * plane_bytes], p[3 * plane_bytes], rgb);
                r = rgb[0];
                g = rgb[1];
                b = rgb[2];
            } else {
                r = g = b = p[0];
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = 255;
        }
    }
    // The block is freed on return, so drawPixels must be done with the pixels before it returns.
    if (PLUG_IN_HOST_SERVICES* services = viewPlugInHostServices())
        services->drawPixels(bgra.get(), static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), row,
                             column, platform_context);
    return 0;
}

PlugInErr advanceState() {
    // Runs while the plug-in is still inside a call, so the buffer addresses in its record may
    // change before it gets control back.
    if (running_manager) running_manager->_advanceState();
    return 0;
}

PlugInErr colorServices(PlugInColorServicesInfo* info) {
    if (!info) return 0;
    switch (info->selector) {
        case PLUG_IN_COLOR_CHOOSE: chooseColor(info); break;
        case PLUG_IN_COLOR_CONVERT: convertColor(info); break;
        case PLUG_IN_COLOR_SAMPLE_POINT: showPlainMessage(MSG_SAMPLE_POINT); break;
        case PLUG_IN_COLOR_GET_SPECIAL: specialColor(info); break;
        default: break;
    }
    return 0;
}

PlugInErr allocateBuffer(std::int32_t size, PlugInBufferID* buffer) {
    PlugInHandle made = newPlugInHandle(size);
    // Written on failure too, as null, so the plug-in is not left with an old value.
    if (buffer) *buffer = made;
    return made ? 0 : PLUG_IN_MEM_FULL_ERR;
}

std::int32_t bufferSpace() { return 0; }
std::int16_t countResources(PlugInType) { return 0; }
PlugInErr addResource(PlugInType, PlugInHandle) { return 0; }
PlugInHandle getResource(PlugInType, std::int16_t) { return nullptr; }
void deleteResource(PlugInType, std::int16_t) {}
PlugInHandle newHandle(std::int32_t size) { return newPlugInHandle(size); }
void disposeHandle(PlugInHandle handle) { disposePlugInHandle(handle); }
std::int32_t getHandleSize(PlugInHandle handle) { return getPlugInHandleSize(handle); }

PlugInErr setHandleSize(PlugInHandle handle, std::int32_t size) {
    setPlugInHandleSize(handle, size);
    // Reads the word that the call above has just set: 0 on success, otherwise the reason.
    return mem_error;
}

// Nothing is pinned or counted, so unlockHandle has nothing to undo. The address holds until the
// handle is resized or disposed of.
char* lockHandle(PlugInHandle handle, PlugInBoolean) { return viewPlugInHandleData(handle); }
void unlockHandle(PlugInHandle) {}
void recoverSpaceProc(std::int32_t) { showPlainMessage(MSG_RECOVER_SPACE); }

PlugInErr resampleProc(PlugInImagePlane*, PlugInImagePlane*, PlugInRect*, PlugInFixed*, std::int16_t) {
    showPlainMessage(MSG_RESAMPLE);
    return 0;
}

bool isKnownPlugInProperty(PlugInType key) noexcept {
    static constexpr PlugInType KEYS[] = {
        PLUG_IN_FOURCC('b', 'n', 'd', 'H'), PLUG_IN_FOURCC('b', 'n', 'd', 'V'), PLUG_IN_FOURCC('c', 'a', 'p', 't'),
        PLUG_IN_FOURCC('c', 'l', 'p', 'a'), PLUG_IN_FOURCC('c', 'p', 'y', 'r'), PLUG_IN_FOURCC('g', 'r', 'm', 'j'),
        PLUG_IN_FOURCC('g', 'r', 'm', 'n'), PLUG_IN_FOURCC('h', 'g', 'a', 'm'), PLUG_IN_FOURCC('i', 'c', 'l', 'r'),
        PLUG_IN_FOURCC('i', 'n', 't', 'p'), PLUG_IN_FOURCC('m', 'o', 'd', 'e'), PLUG_IN_FOURCC('n', 'm', 'c', 'h'),
        PLUG_IN_FOURCC('n', 'm', 'p', 'a'), PLUG_IN_FOURCC('n', 'u', 'c', 'h'), PLUG_IN_FOURCC('n', 'u', 'p', 'a'),
        PLUG_IN_FOURCC('p', 'a', 't', 'h'), PLUG_IN_FOURCC('r', 'o', 'r', 'H'), PLUG_IN_FOURCC('r', 'o', 'r', 'V'),
        PLUG_IN_FOURCC('r', 'u', 'l', 'r'), PLUG_IN_FOURCC('s', 's', 't', 'r'), PLUG_IN_FOURCC('t', 'g', 'p', 'a'),
        PLUG_IN_FOURCC('t', 'i', 't', 'l'), PLUG_IN_FOURCC('w', 'k', 'p', 'a'), PLUG_IN_FOURCC('w', 't', 'c', 'h'),
        0x0055524Cu,
    };
    return std::find(std::begin(KEYS), std::end(KEYS), key) != std::end(KEYS);
}

// Both slots of the property suite and the record's getPropertyObsolete lead here, so a plug-in
// reading a listed key gets 0 with its output arguments unchanged.
PlugInErr setPropertyProc(PlugInType, PlugInType key, std::int32_t, std::intptr_t*, PlugInHandle*) {
    if (!isKnownPlugInProperty(key)) showPlainMessage(MSG_ILLEGAL_KEY);
    return 0;
}

void processEventProc(void*) {}
void hostProc(std::int16_t, std::intptr_t*) {}

// ---------------------------------------------------------------------------
// Suites

PlugInBufferProcs* viewPlugInBufferProcs() {
    // Initialised by position, so the order must follow the struct's members. The second number
    // equals the count of procedures after it, here 5. Buffers are ordinary handles, hence the
    // shared lock, unlock and dispose procedures.
    buffer_procs = PlugInBufferProcs{2, 5, allocateBuffer, lockHandle, unlockHandle, disposeHandle, bufferSpace};
    return &buffer_procs;
}

PlugInResourceProcs* viewPlugInResourceProcs() {
    resource_procs = PlugInResourceProcs{3, 4, countResources, getResource, deleteResource, addResource};
    return &resource_procs;
}

PlugInHandleProcs* viewPlugInHandleProcs() {
    // As with the buffer suite, the second number matches the list: seven procedures follow.
    handle_procs = PlugInHandleProcs{1, 7, newHandle, disposeHandle, getHandleSize, setHandleSize,
                                     lockHandle, unlockHandle, recoverSpaceProc};
    return &handle_procs;
}

void fillImageServicesProcs(PlugInImageServicesProcs* procs) {
    if (procs) *procs = PlugInImageServicesProcs{1, 2, resampleProc, resampleProc};
}

void fillPropertyProcs(PlugInPropertyProcs* procs) {
    if (procs) *procs = PlugInPropertyProcs{1, 2, setPropertyProc, setPropertyProc};
}
