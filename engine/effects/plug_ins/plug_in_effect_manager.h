// PLUG_IN_EFFECT_MANAGER: the effect that runs a filter plug-in over a pixel
// store. It fills the filter record (plug_in_abi.h), asks the plug-in for
// its parameters, calls the filter selectors in order and carries pixels
// between the store and the plug-in rectangle by rectangle until the
// plug-in asks for nothing more. It holds the PLUG_IN_MANAGER of kind
// filter that finds and loads the plug-ins.
//
// The session keeps one (SessionPart::PLUG_IN_EFFECT_MANAGER, whose maker
// the program registers at start-up, registerPlugInEffectManagerPart; made
// on first request, handed the session's plug-in folder then and whenever the folder
// changed since: viewPlugInEffectManager). Every PLUG_IN_EFFECT_OP works
// through it; it is never stored (no class id of its own) and never runs
// on the tile-parallel workers (plug-ins run on the engine thread).
//
// A run: beginPlugIn (the name; the record cleared and filled; this is the
// running manager the advance-state callback reaches) -> setParamBlock
// (recorded parameters, optional) -> acquireParam (the plug-in's own
// dialog over a 512 x 512 preview, optional) -> any number of whole-area
// passes (_perform) -> endPlugIn (an owned parameter handle freed; the
// parameters no longer valid).
//
// Coordinates: store boxes (inclusive) and plug-in rectangles (bottom and
// right exclusive) map through the source store's scale factor s: below 2
// one to one; from 2 a rectangle's unit is s picture pixels (top := top /
// s, left := left / s, right := left + (width + s - 1) / s, bottom := top
// + (bottom + s - top) / s; back: (s top, s left, s right - 1, s bottom -
// 1)).
//
// An exchange step, for each rectangle that is not empty: the output (and
// the input) is one store channel when its low and high planes are equal
// (the output only when the work type has more than one colour channel),
// the plane after the last colour plane being the alpha; otherwise the
// colour bytes of every pixel interleaved (whatever planes were asked for)
// with the row bytes (high - low + 1) x width, the buffer never shorter
// than row bytes x height. The mask is the output picture's region mask, one
// byte a pixel. In CMYK image mode every byte handed over is inverted, and
// inverted back before it is stored. The pending output is written back
// (not in a preview run) before the next step's buffers are fetched and
// after finish; a one-channel output is written into that byte of each
// pixel. A failed write raises the abort request and is cleared.
//
// Selector results: prepare, start, continue or finish answering non-zero
// ends the run (endPlugIn) with the silent 10000 at
// "PLUG_IN_EFFECT_MANAGER::P_perform()", except -30100 from start or
// finish, which ends it quietly; finish is sent whenever start was. A
// result other than 0, -30100 and the user's cancel (-128), from any
// selector, is shown first through message 4065 (reportPlugInError).
// Failures: -48100 "Cannot alloc parameter handle"; -48104 "Plug in not
// found" at "PLUG_IN_EFFECT_MANAGER::_perform()" (a look-up code 1521
// becomes -48104 with its message kept); acquireParam answers -43 when the
// plug-in is missing.
//
// Engine thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/effects/plug_ins/plug_in_abi.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "engine/foundation/core/bbox.h"
#include "engine/model/effects/effect.h"

class PIX_STORE;
class PICTURE;

inline constexpr Status_Code PLUG_IN_NOT_FOUND = -48104;
inline constexpr const char* MSG_PLUG_IN_NOT_FOUND = "Plug in not found";
inline constexpr Status_Code PLUG_IN_PARAMS_ALLOC = -48100;
inline constexpr const char* MSG_PLUG_IN_PARAMS_ALLOC = "Cannot alloc parameter handle";
// The result a missing plug-in gives.
inline constexpr std::int16_t PLUG_IN_RESULT_MISSING = -43;
// The preview the parameters selector works over.
inline constexpr std::int32_t PLUG_IN_PREVIEW_SIDE = 512;
inline constexpr float PLUG_IN_PREVIEW_FACTOR = 1.5f;
inline constexpr std::int32_t PLUG_IN_MAX_SPACE = 0x400000;

// Rectangles and boxes at a scale factor (see the protocol).
PlugInRect plugInRectOfBox(const BBOX& box, std::int32_t scale);
BBOX boxOfPlugInRect(const PlugInRect& rect, std::int32_t scale);
bool isEmptyPlugInRect(const PlugInRect& rect) noexcept;

class PLUG_IN_EFFECT_MANAGER : public EFFECT {
public:
    static constexpr std::uint32_t BODY_SIZE = 4;
    static constexpr std::uint32_t LINK_SIZE = 4;

    PLUG_IN_EFFECT_MANAGER();
    ~PLUG_IN_EFFECT_MANAGER() override;

    // ----- EFFECT
    void releaseBuffers() override {}
    Boolean performsWholeArea(Otype) override { return TRUE; }
    // One run over the whole area, on the engine thread.
    Boolean performsByTiles() override { return FALSE; }
    // The area := box (the rest as the base keeps it).
    void setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha, Boolean invert_alpha) override;
    Boolean isEquivalent(const EFFECT*) override { return FALSE; }
    Boolean interpolateObjects(PERS_OBJECT_FILE*, PERS_OBJECT_FILE*, float) override { return TRUE; }
    // The whole-area pass over the area with the named plug-in.
    void _perform() override;

    // ----- A run
    virtual void beginPlugIn(const char* name);
    virtual void endPlugIn();
    // The plug-in of the open run renamed (the record kept).
    virtual void setName(const char* name);
    virtual std::string viewName() const { return name_; }
    // A recorded block as the plug-in's parameters (size 0: none).
    virtual void setParamBlock(const char* params, std::int32_t size);
    // The size of the valid parameters (0: none) and a copy of them.
    virtual std::int32_t viewParamSize();
    virtual void copyParamBlock(char* destination);
    // The plug-in's dialog over a preview of the current picture: *result
    // its answer (0: the parameters valid), -43 when it is missing.
    virtual void acquireParam(std::int16_t* result);
    // Whether the plug-in of the run is listed and its file is there (a
    // failed look-up stays on the status stack).
    virtual Boolean findPlugIn();

    // The selectors and exchanges over the area (the run's module loaded).
    void P_perform();
    // The advance-state callback: the pending output written, new buffers
    // fetched for the current rectangles (nothing when all are empty).
    void _advanceState();
    void _initFilterRecord();
    // The record's image fields from the store (null: those not taken from
    // a store only).
    void _initImageInfo(PIX_STORE* store);

    PLUG_IN_MANAGER* viewPlugInManager() noexcept { return &manager_; }
    PlugInFilterRecord* viewFilterRecord() noexcept { return &record_; }
    const BBOX& viewArea() const noexcept { return area_; }
    bool areParamsValid() const noexcept { return params_valid_; }
    bool isParamHandleOwned() const noexcept { return params_owned_; }
    bool isPreviewRun() const noexcept { return preview_run_; }
    std::int16_t viewPlugInResult() const noexcept { return result_; }

private:
    struct EXCHANGE_BUFFER {
        char* data = nullptr;
        BBOX box;
        std::int32_t channel = -1;  // -1: colour bytes of every pixel
        std::int32_t row_bytes = 0;
        std::int32_t rows = 0;
        std::size_t size = 0;  // bytes of data
    };
    void call(std::int16_t selector);
    // The buffers of the current rectangles; FALSE after a failure.
    bool fetchBuffers();
    bool fetchPixels(const PlugInRect& rect, std::int16_t lo, std::int16_t hi, bool output, EXCHANGE_BUFFER* buffer);
    // The pending output stored (not in a preview run), then every buffer
    // freed and the record's fields cleared.
    void writeBackAndFree();
    void freeBuffers();
    void invertBytes(EXCHANGE_BUFFER& buffer);
    // The end of a run whose plug-in answered result: 4065 unless it is a
    // quiet answer, then endPlugIn and, unless quiet, the silent code at
    // location.
    void failRun(std::int16_t result, const char* location, bool quiet_bad_parameters);
    PICTURE* maskPicture() const;
    bool isCmyk() const noexcept { return record_.imageMode == PLUG_IN_MODE_CMYK; }
    std::int32_t scale() const noexcept;

    BBOX area_;
    bool params_valid_ = false;
    bool params_owned_ = false;
    bool preview_run_ = false;
    std::int16_t planes_ = 0;
    PlugInFilterRecord record_{};
    PLUG_IN_MANAGER manager_;
    std::int16_t result_ = 0;
    std::string name_;
    EXCHANGE_BUFFER out_;
    EXCHANGE_BUFFER in_;
    EXCHANGE_BUFFER mask_;
    PIX_STORE* mask_store_ = nullptr;
    PlugInPlatformData platform_data_{};
    PlugInImageServicesProcs image_services_{};
    PlugInPropertyProcs property_procs_{};
};

// Registers the session's maker of the manager unless a maker is
// registered already (the program calls it at start-up, before its
// session).
void registerPlugInEffectManagerPart();
// Hands the manager the session's plug-in folder when it differs from the
// one it has.
void followSessionPlugInDir(PLUG_IN_EFFECT_MANAGER* manager);
