// What a running plug-in calls back into: the memory handles it allocates,
// the single callbacks (abort test, progress, pixel display, colour
// services, advance state, properties) and the suites of procedures the
// filter record points to.
//
// Handles (plug_in_abi.h): a master block (data address, 'VRZK', size) and a
// zero-filled data block on the heap; the data stays where it is until the
// handle is resized; locking changes nothing. Every handle operation first
// sets the process-wide memory error word to 0, then to -108 (a block cannot
// be made; a size of 0 or less always fails so), -109 (a null handle, or a
// block that is no handle of ours, given to the size or dispose procedures)
// or -111 (a null handle given to set size).
//
// Callbacks (all answer the convention's 16-bit result codes):
//  - testAbortProc: TRUE once after requestAbort, which clears the request.
//  - progressProc: taken and ignored.
//  - displayPixels: the pixel map's rectangle as top-down BGRA rows handed to
//    the display service with the destination and the platform context; the
//    first pixel found through the map's row and column bytes, each colour
//    byte plane-bytes further (RGB: red, green, blue; CMYK: cyan, magenta,
//    yellow, black converted to RGB; grey: one byte into all three). An
//    empty rectangle draws nothing; another mode leaves the silent code
//    10000 with "API PLUG_IN_MANAGER::displayPixels does not support modes
//    other that RGB, CMYK and Gray" and draws nothing. Answers 0.
//  - advanceState: the running effect manager's _advanceState (nothing when
//    none runs). Answers 0.
//  - colorServices: selector 0 picks a colour through the colour service
//    (starting from the components: RGB as they are, the other spaces by
//    their low bytes, / 255), the chosen RGB x 255 truncated written in the
//    result space (-1: the source space): RGB and HSB into components 0..2,
//    CMYK into 0..3 with gamut-valid set, grey into component 0; Cancel
//    changes nothing. Selector 1 converts the components' low bytes as one
//    pixel between two spaces (equal spaces: nothing); selector 2 shows that
//    it is not implemented; selector 3 writes the foreground (parameter 0)
//    or the background colour in the result space on the scales of selector
//    1 (bytes; hue x 255 / 360). An unknown space shows "This color space is
//    not supported.". Answers 0.
//  - the resource suite stores nothing (count 0, get null); the property
//    procedure answers 0 for the listed keys and shows "illegal key" for the
//    others, writing nothing back; the recover-space and resample
//    procedures show that they are not implemented.
//
// Services the program installs (not owned; null: none, the headless run):
// drawing the display callback's pixels, picking a colour, the main window
// for the record's platform data. Messages go to the session's message
// service as plain boxes with an OK button.
//
// Engine thread only: a plug-in runs inside the engine's call to it.
#pragma once

#include <cstdint>

#include "engine/effects/plug_ins/plug_in_abi.h"

class PLUG_IN_EFFECT_MANAGER;

// ----- Handles

PlugInHandle newPlugInHandle(std::int32_t size);
std::int32_t getPlugInHandleSize(PlugInHandle handle);
void setPlugInHandleSize(PlugInHandle handle, std::int32_t size);
void disposePlugInHandle(PlugInHandle handle);
// The data address (null for a null handle).
char* viewPlugInHandleData(PlugInHandle handle);
std::int16_t viewPlugInMemError() noexcept;

// ----- Process-wide state of a run

// The abort request the abort test answers once.
void requestAbort() noexcept;
bool isAbortRequested() noexcept;
void clearAbortRequest() noexcept;
// The effect manager whose plug-in run is open (null: none).
void setRunningPlugInEffectManager(PLUG_IN_EFFECT_MANAGER* manager) noexcept;
PLUG_IN_EFFECT_MANAGER* viewRunningPlugInEffectManager() noexcept;

// ----- Callbacks

PlugInBoolean testAbortProc();
void progressProc(std::int32_t done, std::int32_t total);
PlugInErr displayPixels(const PlugInPixelMap* source, const PlugInVRect* rect, std::int32_t row, std::int32_t column,
                        void* platform_context);
PlugInErr advanceState();
PlugInErr colorServices(PlugInColorServicesInfo* info);
PlugInErr allocateBuffer(std::int32_t size, PlugInBufferID* buffer);
std::int32_t bufferSpace();
std::int16_t countResources(PlugInType type);
PlugInErr addResource(PlugInType type, PlugInHandle data);
PlugInHandle getResource(PlugInType type, std::int16_t index);
void deleteResource(PlugInType type, std::int16_t index);
PlugInHandle newHandle(std::int32_t size);
void disposeHandle(PlugInHandle handle);
std::int32_t getHandleSize(PlugInHandle handle);
PlugInErr setHandleSize(PlugInHandle handle, std::int32_t size);
char* lockHandle(PlugInHandle handle, PlugInBoolean move_high);
void unlockHandle(PlugInHandle handle);
void recoverSpaceProc(std::int32_t size);
PlugInErr resampleProc(PlugInImagePlane* source, PlugInImagePlane* destination, PlugInRect* area,
                       PlugInFixed* coords, std::int16_t method);
PlugInErr setPropertyProc(PlugInType signature, PlugInType key, std::int32_t index, std::intptr_t* simple,
                          PlugInHandle* complex);
void processEventProc(void* event);
void hostProc(std::int16_t selector, std::intptr_t* data);

// ----- Suites

// The process-wide buffer, resource and handle suites, filled (again).
PlugInBufferProcs* viewPlugInBufferProcs();
PlugInResourceProcs* viewPlugInResourceProcs();
PlugInHandleProcs* viewPlugInHandleProcs();
// An effect manager's own two suites filled.
void fillImageServicesProcs(PlugInImageServicesProcs* procs);
void fillPropertyProcs(PlugInPropertyProcs* procs);

// The keys the property procedure takes without a message.
bool isKnownPlugInProperty(PlugInType key) noexcept;

// ----- Services

class PLUG_IN_HOST_SERVICES {
public:
    virtual ~PLUG_IN_HOST_SERVICES() = default;
    // Draws width x height pixels (top-down rows of width x 4 bytes: blue,
    // green, red, 255) with their top left at (column, row) of the platform
    // context the plug-in gave.
    virtual void drawPixels(const std::uint8_t* bgra, std::int32_t width, std::int32_t height, std::int32_t row,
                            std::int32_t column, void* platform_context) = 0;
    // The colour picker, modal, starting from rgb (0..1); TRUE with the
    // chosen colour in chosen when the user confirmed.
    virtual bool pickColor(const float rgb[3], float chosen[3]) = 0;
    // The main window (the record's platform data).
    virtual void* viewMainWindow() = 0;
};

PLUG_IN_HOST_SERVICES* setPlugInHostServices(PLUG_IN_HOST_SERVICES* services) noexcept;
PLUG_IN_HOST_SERVICES* viewPlugInHostServices() noexcept;

inline constexpr const char* MSG_DISPLAY_MODE =
    "API PLUG_IN_MANAGER::displayPixels does not support modes  other that RGB, CMYK and Gray";
inline constexpr const char* MSG_COLOR_SPACE = "This color space is not supported.";
inline constexpr const char* MSG_SAMPLE_POINT =
    "Not implemented. PLUG_IN_MANAGER::colorServices, case plugIncolorServicesSamplePoint";
inline constexpr const char* MSG_RECOVER_SPACE = "PLUG_IN_MANAGER::recoverSpaceProc(...) is not implemented ";
inline constexpr const char* MSG_RESAMPLE = "PLUG_IN_MANAGER::resampleProc(...) is not implemented ";
inline constexpr const char* MSG_ILLEGAL_KEY = "PLUG_IN_MANAGER::setPropertyProc, illegal key.";
