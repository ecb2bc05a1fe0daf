// CLensPropsDlg: the Lens Setup dialog bound to one lens. initDialog loads
// the lens's edge, opacity spread, drop shadow and lens mask into the
// dialog's values; OK compares the dialog with what was loaded and applies
// only what changed: the spread and the shadow through engine operations
// performed by the session, the edge and the mask on the lens's region, then
// the lens re-rendered once.
//
// Loading:
//  1. Edge: the region's soft edge and anti-aliasing (the check disabled for
//     a mask shape, which takes none).
//  2. Spread: start, end (percent = fraction x 101, truncated, at most 100),
//     kind - 700, angle (above 180 less 360), depth for kind 706.
//  3. Shadow (SHADOW_OP): opacity as a percent, angle in degrees and the
//     distance and softness rounded half away from zero (at least 1 above
//     0), inside, coloured and the colour bytes. Without one: 135 degrees,
//     distance 10, opacity 50 and a black colour object.
//  4. Mask panel: ShowMaskPanel(0 none, 1 clip region, 2 gray mask, whose
//     pixels the mask picture shows); the hide check is the mask's skip flag.
//
// OK (after the dialog's own checks):
//  1. The spread changed: another kind, another angle, start or end more
//     than 0.001 away, for kind 706 another depth or edge, none before; or
//     turned off. The shadow changed: opacity, angle, distance, softness
//     (raised to the edge softness), inside or colour differing, or turned
//     on or off.
//  2. Either change suspends the picture's updating (unless suspended
//     already); the suspension is ended on every road, a failure shown on
//     the way included.
//  3. ApplySpread: OPACITY_SPREAD_OP with the values, or REMOVE_SPREAD_OP.
//     ApplyShadow, only while the picture shows exactly one region (else box
//     4037 for none, 4038 for several, the shadow left): a new SHADOW_OP
//     through ADD_OP_OP, MODIFY_SHADOW_OP with the new values, or
//     REMOVE_SHADOW_OP.
//  4. The edge or anything else changed: anti-aliasing, the mask's skip
//     flag, the mask removed; a new soft edge moves the offsets of the
//     lens's mask attenuators by half of it; the lens invalidated and its
//     area noted and repainted (or the suspension ended with the replay).
//  OK without a change performs nothing and does not suspend.
//
// Engine failures are shown in the user-interface way and end the handler.
// GUI thread only.
#pragma once

#include <cstdint>

#include "app/lenses/lens_setup_dlg.h"

class LENS;
class PICTURE;
class REGION;
class RGB_COLOR;

namespace app::lenses {

class CLensPropsDlg : public CLensSetupDlg {
public:
    static constexpr int STR_SHADOW_NO_REGION = 4037;
    static constexpr int STR_SHADOW_MANY_REGIONS = 4038;

    CLensPropsDlg(LENS* lens, QWidget* parent);
    ~CLensPropsDlg() override;

    // Runs the dialog modally (1 OK, 2 Cancel).
    int DoModal() { return runModal(); }
    LENS* lens() const { return lens_; }

    // 0 none, 1 clip region, 2 gray mask.
    void ShowMaskPanel(int kind);
    void ok() override;

    // The steps of OK (only when their change flags are set).
    void ApplySpread();
    void ApplyShadow();

    // What OK did, for the callers that follow it.
    bool suspendedPicture() const { return suspended_; }

protected:
    bool initDialog() override;

private:
    void load();

    LENS* lens_;
    REGION* region_;
    PICTURE* picture_ = nullptr;
    // As loaded (and updated by OK).
    std::int32_t edge_ = 0;
    bool anti_aliased_ = false;
    bool spread_ = false;
    std::int32_t spread_kind_ = 700;
    float spread_start_ = 1.0f;
    float spread_end_ = 0.0f;
    std::int32_t spread_depth_ = 0;
    std::int32_t spread_angle_ = 0;
    bool shadow_ = false;
    float shadow_opacity_ = 0.5f;
    float shadow_angle_ = 0.0f;
    float shadow_distance_ = 0.0f;
    float shadow_softness_ = 0.0f;
    int shown_shadow_angle_ = 135;
    bool shadow_inside_ = false;
    bool shadow_colored_ = false;
    std::uint8_t colour_[3] = {0, 0, 0};
    RGB_COLOR* colour_object_ = nullptr;  // owned
    bool mask_skipped_ = false;
    bool spread_changed_ = false;
    bool shadow_changed_ = false;
    bool colour_changed_ = false;
    bool something_changed_ = false;
    bool suspended_ = false;
};

}  // namespace app::lenses
