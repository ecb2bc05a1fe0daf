// The operation that records one filter plug-in's application.
//
// It works through the session's PLUG_IN_EFFECT_MANAGER
// (plug_in_effect_manager.h), the effect it hands the picture.
//
// PLUG_IN_EFFECT_OP (class id 200, body 208, links 32, kind 48): an effect
// operation (the two-flag form: it always takes the program-wide fill
// interpreter) that names a filter and records its parameter block, so that
// a saved picture replays without the filter's dialog.
//   body 204   int32  size of the recorded parameter block (0: none)
//   link 5     the effect link, always empty
//   link 6     the name: a PERSD_ARRAY of bytes, the name and its zero
//   link 7     the parameter block: a PERSD_ARRAY of as many bytes, or none
// A recorded copy (links-owned) and a live op alike own both arrays and
// delete them with themselves; an op its file unloads leaves them to it.
//
// A run: setName, beginPlugIn (the session's manager opens a run on the
// name), acquireParams (the filter's own dialog; 0: confirmed, the
// parameters recorded and live), the session performs the op (a live op's
// replay runs the filter once in the open run), endPlugIn. A recorded op
// replayed later opens and closes a run of its own around the replay, with
// its recorded parameters.
//
// Failures: 1 "The process has run out of virtual memory" at
// "PLUG_IN_EFFECT_OP::setName( char* the_name )",
// "PLUG_IN_EFFECT_OP::updateParams()",
// "PLUG_IN_EFFECT_OP::_copyTo(PLUG_IN_EFFECT_OP*)" and
// "PLUG_IN_EFFECT_OP::duplicate( OP_RASTER_MGR *, BRED_OP ** )". Without a
// manager (no session, or no maker registered): -48104 "Plug in not found"
// at "PLUG_IN_EFFECT_OP::beginPlugIn( )". A filter that cannot be found while
// parameters are asked for (look-up code 1521) or performed (-48104)
// becomes the silent 10000 with the "not found" message shown.
#pragma once

#include <cstdint>
#include <string>

#include "engine/effects/plug_ins/plug_in_effect_manager.h"
#include "engine/model/effects/effect.h"
#include "engine/model/ops/effect_op.h"

class PERSD_ARRAY;

// Message 4082, shown when a filter or the filter folder cannot be found.
inline constexpr std::int32_t STR_PLUG_IN_NOT_FOUND = 4082;
inline constexpr const char* TEXT_PLUG_IN_NOT_FOUND =
    "Plug-In\n%1 not found.\nThe Plug-In, or the Plug-In folder, cannot be located. Please use the \"General "
    "Preferences\", located in the \"File Menu\" to specify its location.\nOK\t";

// The session's manager (made on first request and handed the session's
// plug-in folder; null without a session, or when no maker is registered).
PLUG_IN_EFFECT_MANAGER* viewPlugInEffectManager();

class PLUG_IN_EFFECT_OP : public EFFECT_OP {
public:
    static constexpr Otype CLASS_ID = 200;
    static constexpr std::uint32_t BODY_SIZE = 208;
    static constexpr std::uint32_t LINK_SIZE = 32;
    static constexpr std::int16_t KIND = 48;
    static constexpr std::size_t PARAM_SIZE_OFFSET = 204;
    static constexpr int NAME_LINK = 6;
    static constexpr int PARAMS_LINK = 7;
    static constexpr std::int32_t MARGIN = 64;

    explicit PLUG_IN_EFFECT_OP(const ImplConstr& ic = ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE));
    ~PLUG_IN_EFFECT_OP() override;

    // ----- BRED_OP slots
    std::int16_t viewKind() const override { return KIND; }
    Boolean needsWholeArea() override { return TRUE; }
    Boolean dependsOnWholeRegion() override { return TRUE; }
    // A live op runs the filter in the caller's open run; a recorded op
    // opens a run of its own with its recorded parameters.
    void replayOn(PICTURE* picture) override;
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override;
    // Never: two applications of one filter are not merged.
    Boolean isEquivalent(const BRED_OP*) override { return FALSE; }
    // Another plug-in op: _copyTo; anything else is left alone.
    void copyTo(BRED_OP* other) override;
    // The brush-driven interpolation only (no effect to interpolate).
    Boolean interpolateObjects(PERS_OBJECT_FILE* from, PERS_OBJECT_FILE* to, float t) override;
    void viewRenderedBBox(BBOX& box, std::int16_t* border, std::int32_t* margin, std::int32_t* extra) override;
    // Whether the named filter is installed (a run opened first when the op
    // has no manager yet). A look-up that failed because the plug-in's file
    // or folder is gone answers FALSE and leaves no failure.
    Boolean isPlugInAvailable() override;
    std::string viewPlugInName() const override;
    // The picture applies the manager over the area without a shape.
    void _perform() override;
    // The manager (null before beginPlugIn or isPlugInAvailable).
    EFFECT* viewEffect() const noexcept override;
    // Carried along a stroke: the filter runs in a run of its own, opened
    // with the recorded parameters before the stroke and ended after it
    // (the manager holds no earlier filter's run then).
    void beginStrokeEffect() override;
    void endStrokeEffect() override;

    // ----- Its own
    void setName(const char* the_name);
    std::int32_t viewParamSize() const noexcept { return viewBodyInt32(PARAM_SIZE_OFFSET); }
    // The recorded block (null: none).
    const std::uint8_t* viewParams() const noexcept;
    void beginPlugIn();
    void endPlugIn();
    // The recorded block handed to the manager.
    void restoreParams();
    // The filter's dialog from the recorded parameters; *result 0 when the
    // user confirmed (the parameters recorded, the op live).
    void acquireParams(std::int16_t* result);
    // The manager's current block recorded.
    void updateParams();
    void _copyTo(PLUG_IN_EFFECT_OP* target);

private:
    PERSD_ARRAY* nameArray() const noexcept;
    PERSD_ARRAY* paramArray() const noexcept;
    // The array in the link replaced by a new one of the bytes (size 0 and
    // a parameter link: none); FALSE when none could be made.
    bool replaceArray(int link, const void* bytes, std::int32_t size, const char* location);
    // The missing-filter failure turned into the silent code with the
    // "not found" message shown.
    void showNotFound();

    PLUG_IN_EFFECT_MANAGER* manager_ = nullptr;
    Boolean live_params_ = FALSE;
};

// Registers PLUG_IN_EFFECT_OP's load constructor.
void registerPlugInEffectOpClass();
