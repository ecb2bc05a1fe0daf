// Lens properties: loading a lens into the Lens Setup dialog and applying
// what OK changed.
#include "app/lenses/lens_props_dlg.h"

#include <QGroupBox>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/controls/pix_store_static.h"
#include "app/lenses/lens_editor_lists.h"
#include "app/shell/message_dlg.h"
#include "app/shell/message_services.h"
#include "engine/effects/area/shadow_op.h"
#include "engine/foundation/core/bbox.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/masks/attenuator.h"
#include "engine/geometry/masks/lens_mask.h"
#include "engine/geometry/masks/mask.h"
#include "engine/geometry/masks/pix_map.h"
#include "engine/geometry/shapes/region.h"
#include "engine/geometry/shapes/region_list.h"
#include "engine/geometry/spreads/opacity_spread.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/layers/region_layer.h"
#include "engine/model/ops/delete_ops.h"
#include "engine/model/ops/history_op.h"
#include "engine/model/ops/refresh_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/paint/opacity_spread_op.h"
#include "engine/paint/remove_spread_op.h"
#include "engine/pixels/color/color.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

// The first line of each text is the box's heading, the lines after it the message, and the last
// holds the button captions, each ended by a tab. ApplyShadow picks the entry by the number of
// regions shown.
constexpr platform::ui::StringEntry LENS_PROPS_STRINGS[] = {
    {CLensPropsDlg::STR_SHADOW_NO_REGION,
     "Shadow\nShadow cannot be applied for the entire picture.\nSelect a single lens at a time.\nOK\t"},
    {CLensPropsDlg::STR_SHADOW_MANY_REGIONS,
     "Shadow\nShadow cannot be applied on multiple objects.\nSelect a single lens at a time.\nOK\t"},
};

constexpr Ordinal MASK_RBAND_KIND = 1;
constexpr double PI_DOUBLE = 3.141592653589793;
// Degrees times PI_DOUBLE times this factor give radians: ok() turns 135 into about 2.35619, the
// unit in which the shadow operation holds its angle.
constexpr double ONE_180TH = 0.005555555555555556;

// The factor 101 makes up for the truncation. A whole percent p held as p / 100 becomes p + p /
// 100, which truncates back to p: 0.29 gives 29.29 and so 29, where a factor of 100 could land
// just under 29 and show 28. Full opacity gives 101, hence the cap at 100.
int percentOf(float fraction) { return std::min(100, static_cast<int>(fraction * 101.0f)); }

// Rounded half away from zero, at least 1 when above 0.
int roundedAtLeastOne(float value) {
    // 2.5 gives 3 and 0.3 gives 0, which the next step lifts to 1 so that a small but present
    // distance or softness does not show as none. Exactly 0 stays 0.
    int out = static_cast<int>(std::lround(value));
    if (value > 0.0f && out < 1) out = 1;
    return out;
}

// Fractions are dropped toward zero, so an edge at 12.9 becomes 12 and one at -3.5 becomes -3. An
// empty box is answered first, so its coordinates are never converted and the result is empty too.
BBOX integerBox(const FLOAT_BBOX& box) {
    if (box.isEmpty()) return BBOX();
    BBOX out;
    out.top = static_cast<std::int32_t>(box.top);
    out.left = static_cast<std::int32_t>(box.left);
    out.right = static_cast<std::int32_t>(box.right);
    out.bottom = static_cast<std::int32_t>(box.bottom);
    return out;
}

// Grows the target to cover both boxes. Empty boxes are kept out of the union on either side: an
// empty addition leaves the target alone, and an empty target simply becomes the addition, so no
// meaningless coordinates enter the result.
void joinInto(BBOX* into, const BBOX& box) {
    if (box.isEmpty()) return;
    if (into->isEmpty()) {
        *into = box;
    } else {
        into->expandToInclude(box);
    }
}

}  // namespace

// Both pointers are borrowed and not deleted here, so the lens and its region must outlive the
// dialog. A null lens gives a null region; load() then stops after its defaults and ok() applies
// nothing.
CLensPropsDlg::CLensPropsDlg(LENS* lens, QWidget* parent)
    : CLensSetupDlg(parent), lens_(lens), region_(lens ? lens->viewRegion() : nullptr) {
    platform::ui::addStrings(LENS_PROPS_STRINGS);
}

CLensPropsDlg::~CLensPropsDlg() { delete colour_object_; }

// Fills two sets of values: the members ending in an underscore keep the lens's state for ok() to
// compare against, and the m_ members feed the controls. It must run before the base initDialog,
// which reads the m_ members while it builds the controls.
void CLensPropsDlg::load() {
    // 1. Defaults before reading.
    spread_ = false;
    spread_kind_ = OPACITY_SPREAD_OP::UNIFORM;
    spread_start_ = 1.0f;
    spread_end_ = 0.0f;
    spread_depth_ = 0;
    spread_angle_ = 0;
    shadow_ = false;
    shadow_opacity_ = 0.5f;
    shadow_angle_ = shadow_distance_ = shadow_softness_ = 0.0f;
    shadow_colored_ = false;
    shadow_inside_ = false;
    colour_[0] = colour_[1] = colour_[2] = 0;
    // The old object is released first, so a repeated load does not leak it; the destructor
    // releases the last one.
    delete colour_object_;
    colour_object_ = new RGB_COLOR;
    // Without a region the m_ members keep whatever the base class gave them, but the colour
    // object already exists.
    if (!region_) return;
    // 2. Edge.
    edge_ = region_->viewSoftEdge();
    anti_aliased_ = region_->isAntiAliased() != FALSE;
    // 3. Spread.
    if (OPACITY_SPREAD* spread = region_->viewOpacitySpread()) {
        // The start and end are written straight into the members, which hold the defaults 1 and 0
        // until then. A failure on the next line leaves the handler before spread_ is set.
        spread->viewOpacities(&spread_start_, &spread_end_);
        endCommandIfEngineFailed();
        spread_kind_ = spread->viewKindWord();
        spread_angle_ = spread->viewAngle();
        // Depth is read for the contour fitted kind alone; the other kinds keep the 0 set above.
        if (spread_kind_ == OPACITY_SPREAD_OP::CONTOUR_FITTED) spread_depth_ = spread->viewDepth();
        spread_ = true;
    }
    // 4. Shadow.
    REGION_SHADOW* held = region_->viewShadowOp();
    // A missing shadow holder and a held object of another type both end as null here, so either
    // is treated as a lens without a SHADOW_OP.
    if (auto* shadow = held ? dynamic_cast<SHADOW_OP*>(held->viewShadowObject()) : nullptr) {
        COLOR* colour = nullptr;
        Boolean coloured = FALSE, inner = FALSE;
        shadow->viewParams(&shadow_opacity_, &shadow_angle_, &shadow_distance_, &shadow_softness_, &colour,
                           &coloured, &inner);
        endCommandIfEngineFailed();
        shadow_colored_ = coloured != FALSE;
        shadow_inside_ = inner != FALSE;
        shadow_ = true;
        if (shadow_colored_ && colour) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            colour->getRGB(&r, &g, &b);
            // The components are scaled and truncated to bytes: 1.0 gives 255 and 0.5 gives 127.
            // These bytes serve the dialog and its comparison, while colour_object_ takes the
            // colour itself and so keeps its full precision.
            colour_[0] = static_cast<std::uint8_t>(r * 255.0f);
            colour_[1] = static_cast<std::uint8_t>(g * 255.0f);
            colour_[2] = static_cast<std::uint8_t>(b * 255.0f);
            colour_object_->setColor(colour);
        } else {
            colour_object_->setRGB(0.0f, 0.0f, 0.0f);
        }
    } else {
        if (theSession && theSession->viewForegroundColor()) colour_object_->setColor(theSession->viewForegroundColor());
        colour_object_->setRGB(0.0f, 0.0f, 0.0f);
    }
    endCommandIfEngineFailed();
    if (LENS_MASK* mask = region_->viewLensMask()) mask_skipped_ = mask->isDisabled() != FALSE;
    // 5. The dialog's values.
    m_bSpread = spread_ ? 1 : 0;
    // The kinds run in the order of the type combo, so the difference from UNIFORM is the combo
    // index. The clamp keeps a kind outside the seven from selecting an item that does not exist.
    m_nSpreadType = std::clamp(spread_kind_ - OPACITY_SPREAD_OP::UNIFORM, 0, 6);
    m_nStart = percentOf(spread_start_);
    m_nEnd = percentOf(spread_end_);
    // The angle field takes -180 to 180, so a stored 270 is shown as -90. ok() folds the loaded
    // angle in the same way before comparing.
    m_nSpreadAngle = spread_angle_ > 180 ? spread_angle_ - 360 : spread_angle_;
    m_nDepth = spread_depth_;
    m_bShadow = shadow_ ? 1 : 0;
    if (shadow_) {
        m_nShadowOpacity = percentOf(shadow_opacity_);
        m_nShadowAngle = static_cast<int>(std::lround(shadow_angle_ * 180.0 / PI_DOUBLE));
        m_nDistance = roundedAtLeastOne(shadow_distance_);
        m_nShadowSoftness = roundedAtLeastOne(shadow_softness_);
    } else {
        // Starting values for a shadow the user may now switch on. They do not count as a change
        // by themselves, because ok() looks at them only when the shadow check is set.
        m_nShadowOpacity = 50;
        m_nShadowAngle = 135;
        m_nDistance = 10;
        m_nShadowSoftness = 0;
    }
    // Keeps the rounded degrees as displayed, so ok() can tell an untouched angle without
    // converting radians again.
    shown_shadow_angle_ = m_nShadowAngle;
    // The base class seeds the picker and the distance and angle spins from the preview pair, not
    // from m_nDistance and m_nShadowAngle, so the loaded values reach the screen through these
    // copies.
    m_nPreviewAngle = m_nShadowAngle;
    m_nPreviewDistance = m_nDistance;
    m_bInside = shadow_inside_ ? 1 : 0;
    m_bColored = shadow_colored_ ? 1 : 0;
    if (shadow_colored_) m_shadowColor = QColor(colour_[0], colour_[1], colour_[2]);
    m_nEdgeSoftness = edge_;
    m_bAntiAliased = anti_aliased_ ? 1 : 0;
    m_bHideMask = mask_skipped_ ? 1 : 0;
}

// Runs load() first, then the base set-up, and only then adjusts controls that the base has
// filled: the anti-aliasing check and the mask panel. A failed base set-up ends it before any of
// that.
bool CLensPropsDlg::initDialog() {
    load();
    if (!CLensSetupDlg::initDialog()) return false;
    // A mask shape takes no anti-aliasing.
    if (region_ && dynamic_cast<PIX_MAP*>(region_->viewShape())) {
        if (QWidget* check = control(ID_ANTI_ALIASED)) check->setEnabled(false);
    }
    // A paste mask is asked for first, so a region holding both kinds is shown as a clip region.
    // The gray mask is looked up only when there is no paste mask, and only that panel has pixels
    // to attach.
    if (region_ && region_->hasPasteMask()) {
        ShowMaskPanel(1);
    } else if (MASK* gray = region_ ? region_->viewGrayMask() : nullptr) {
        ShowMaskPanel(2);
        // The mask's current tiles: a mask made since the picture's file was
        // last committed has no previous level there to read.
        if (PIX_STORE* store = gray->viewStore()) maskPicture()->Attach(this, ID_MASK_PICTURE, store, false, true);
        endCommandIfEngineFailed();
    } else {
        ShowMaskPanel(0);
    }
    return true;
}

// Sets the caption and shows the controls that fit the kind: none for 0, the hide check and remove
// button for 1, and those plus the picture for 2. Controls that cannot be found are passed over,
// and a missing string gives an empty title.
void CLensPropsDlg::ShowMaskPanel(int kind) {
    const int caption = kind == 1 ? STR_MASK_CLIP : kind == 2 ? STR_MASK_GRAY : STR_MASK_NONE;
    if (auto* group = controlAs<QGroupBox>(ID_MASK_GROUP)) {
        const char* text = platform::ui::findString(caption);
        group->setTitle(QString::fromUtf8(text ? text : ""));
    }
    if (QWidget* w = control(ID_HIDE_MASK)) w->setVisible(kind != 0);
    if (QWidget* w = control(ID_REMOVE_MASK)) w->setVisible(kind != 0);
    if (QWidget* w = control(ID_MASK_PICTURE)) w->setVisible(kind == 2);
}

// The base handler checks the fields, copies them into the m_ members and sets m_bAccepted when
// all have passed. From there each part is compared with its loaded value, then the spread is
// applied, then the shadow, then the edge and mask, and the lens is repainted last so that one
// repaint covers everything.
void CLensPropsDlg::ok() {
    CLensSetupDlg::ok();
    if (!m_bAccepted || !lens_ || !region_) return;
    picture_ = nullptr;
    // The picture is asked for anew at each OK. Without a current one the method stops before
    // anything on the lens is touched.
    if (theSession) theSession->viewCurrentPicture(&picture_);
    if (!picture_) return;
    // The suspension this OK starts ends on every road, a shown failure
    // (which leaves the handler) included.
    struct SuspensionEnd {
        CLensPropsDlg* dialog;
        ~SuspensionEnd() {
            if (!dialog->suspended_ || !dialog->picture_) return;
            // Clearing the flag before resuming keeps the suspension from being ended twice. A
            // status left by the resume is cleared, since a destructor has no handler left in
            // which to show it.
            dialog->suspended_ = false;
            dialog->picture_->resumeUpdate(TRUE);
            if (statusFailed()) clearError();
        }
    } suspension_end{this};

    // 2. Edge and mask.
    something_changed_ = (m_bAntiAliased != 0) != anti_aliased_ || (m_bHideMask != 0) != mask_skipped_ || m_bRemoveMask;
    // 3. Spread.
    if (m_bSpread) {
        const int kind = OPACITY_SPREAD_OP::UNIFORM + m_nSpreadType;
        const float start = static_cast<float>(m_nStart * 0.01), end = static_cast<float>(m_nEnd * 0.01);
        const int loaded_angle = spread_angle_ > 180 ? spread_angle_ - 360 : spread_angle_;
        // The tolerance of 0.001 lies well under the field's step of 0.01, so a change of one
        // percent counts while float rounding does not. Depth and edge softness matter only for
        // type 6, so changing the edge alone reapplies a contour fitted spread but leaves the
        // other kinds alone.
        if (kind != spread_kind_ ||
            (m_nSpreadType == 6 && (m_nDepth != spread_depth_ || m_nEdgeSoftness != edge_)) ||
            m_nSpreadAngle != loaded_angle || std::fabs(start - spread_start_) > 0.001f ||
            std::fabs(end - spread_end_) > 0.001f || !spread_) {
            spread_kind_ = kind;
            spread_start_ = start;
            spread_end_ = end;
            spread_depth_ = m_nDepth;
            spread_angle_ = m_nSpreadAngle;
            spread_changed_ = true;
        }
        spread_ = true;
    } else if (spread_) {
        spread_ = false;
        spread_changed_ = true;
    }
    // 4. Shadow.
    if (m_bShadow) {
        // Must come before the softness comparison below. With an edge of 8 and a shadow softness
        // of 3, the softness becomes 8, differs from the loaded 3 and is applied as a change.
        if (m_nShadowSoftness < m_nEdgeSoftness && m_nEdgeSoftness > 0) m_nShadowSoftness = m_nEdgeSoftness;
        if (m_nShadowOpacity != static_cast<int>(shadow_opacity_ * 100.0f) || !shadow_) {
            shadow_opacity_ = static_cast<float>(m_nShadowOpacity * 0.01);
            shadow_changed_ = true;
        }
        // The loaded angle compared as the dialog showed it (rounded): its
        // truncation would turn 135 degrees read back from radians into 134
        // and count an untouched shadow as changed.
        if (std::lround(shadow_distance_) != m_nDistance || shown_shadow_angle_ != m_nShadowAngle || !shadow_) {
            // Angle and distance are stored together, whichever of them differed, and a new shadow
            // takes both.
            shadow_angle_ = static_cast<float>(m_nShadowAngle * PI_DOUBLE * ONE_180TH);
            shadow_distance_ = static_cast<float>(m_nDistance);
            shadow_changed_ = true;
        }
        if (std::lround(shadow_softness_) != m_nShadowSoftness || !shadow_) {
            shadow_softness_ = static_cast<float>(m_nShadowSoftness);
            shadow_changed_ = true;
        }
        if ((m_bInside != 0) != shadow_inside_) {
            shadow_inside_ = m_bInside != 0;
            shadow_changed_ = true;
        }
        const std::uint8_t chosen[3] = {static_cast<std::uint8_t>(m_shadowColor.red()),
                                        static_cast<std::uint8_t>(m_shadowColor.green()),
                                        static_cast<std::uint8_t>(m_shadowColor.blue())};
        // A colour is compared only while the colour check is set. Unsetting the check is handled
        // below, where the bytes go back to black.
        if (m_bColored && !std::equal(chosen, chosen + 3, colour_)) {
            std::copy(chosen, chosen + 3, colour_);
            colour_changed_ = true;
        }
        if ((m_bColored != 0) != shadow_colored_) {
            shadow_changed_ = true;
            if (!m_bColored) {
                colour_[0] = colour_[1] = colour_[2] = 0;
                colour_changed_ = true;
            }
            shadow_colored_ = m_bColored != 0;
        }
        // The colour reaches the lens as one of the shadow's parameters, so a new colour alone
        // must still run ApplyShadow.
        if (colour_changed_) shadow_changed_ = true;
    }
    // This is what notices a shadow being switched off, because the block above is skipped in that
    // case.
    if ((m_bShadow != 0) != shadow_) shadow_changed_ = true;
    // 5. The suspension.
    if ((spread_changed_ || shadow_changed_) && !picture_->isUpdatesSuspended()) {
        picture_->suspendUpdate();
        endCommandIfEngineFailed();
        suspended_ = true;
    }
    // 6, 7. The operations.
    if (spread_changed_) {
        ApplySpread();
        something_changed_ = true;
    }
    if (shadow_changed_) {
        // Only a changed colour is rebuilt from bytes. Otherwise the object keeps what load() put
        // in it, without the loss of going through 0 to 255.
        if (colour_changed_) colour_object_->setRGB(colour_[0] / 255.0f, colour_[1] / 255.0f, colour_[2] / 255.0f);
        ApplyShadow();
        something_changed_ = true;
    }
    // 8. Edge, mask and the re-render.
    if (m_nEdgeSoftness == edge_ && !something_changed_) return;
    region_->setAntiAliased(m_bAntiAliased ? TRUE : FALSE);
    endCommandIfEngineFailed();
    if (LENS_MASK* mask = region_->viewLensMask()) mask->setDisabled(m_bHideMask ? TRUE : FALSE);
    if (m_bRemoveMask && (region_->hasPasteMask() || region_->hasGrayMask())) {
        GEOM_COMP* shape = nullptr;
        // The shape is taken from the region while the mask is still there, because it must leave
        // the picture's layer before removeLensMask drops the mask.
        region_->viewMaskShape(&shape);
        endCommandIfEngineFailed();
        if (shape) picture_->viewRbandRendLayer()->removeShape(shape, MASK_RBAND_KIND);
        endCommandIfEngineFailed();
        region_->removeLensMask();
    }
    BBOX change;
    if (m_nEdgeSoftness != edge_) {
        // The old box has to be read before setSoftEdge, so that the repaint also covers the area
        // the lens had with its former edge.
        const BBOX old_box = integerBox(region_->viewBBox());
        region_->setSoftEdge(m_nEdgeSoftness);
        endCommandIfEngineFailed();
        // Updated before the loop, which uses the new softness. Halving drops the remainder, so an
        // edge of 9 moves each matching offset by 4 in both directions.
        edge_ = m_nEdgeSoftness;
        if (BRED_OP_LIST* ops = lens_->viewOpList()) {
            for (BRED_OP* op : membersOf<BRED_OP>(ops)) {
                ATTENUATOR* attenuator = op ? op->attenuatorPtr() : nullptr;
                if (!attenuator || attenuator->viewKind() != 2) continue;
                LONG_POINT offset;
                attenuator->viewOffset(offset);
                offset.x += edge_ / 2;
                offset.y += edge_ / 2;
                attenuator->setOffset(offset);
                endCommandIfEngineFailed();
            }
        }
        if (REGION_LAYER* layer = picture_->viewRegionLayer()) layer->updateRegion(region_, TRUE);
        endCommandIfEngineFailed();
        // The change box stays empty unless the edge was altered; the repaint below uses that to
        // tell whether the lens's boxes need updating.
        change = old_box;
        joinInto(&change, integerBox(region_->viewBBox()));
    }
    anti_aliased_ = m_bAntiAliased != 0;
    mask_skipped_ = m_bHideMask != 0;
    lens_->invalidateOps();
    endCommandIfEngineFailed();
    // A lens without operations has nothing to repaint. If updating was suspended, SuspensionEnd
    // then resumes it on leaving.
    if (lens_->viewOpCount() > 0) {
        BBOX rendered;
        lens_->viewRenderedBox(picture_, &rendered);
        endCommandIfEngineFailed();
        if (!change.isEmpty()) {
            joinInto(&rendered, change);
            lens_->updateBoxes(picture_);
            endCommandIfEngineFailed();
        }
        BBOX first, second;
        // Notes the lens's changed area and receives the two boxes that updateArea needs when
        // updating was not suspended.
        picture_->noteGraphicChange(lens_, static_cast<BRED_OP*>(nullptr), rendered, &first, &second, FALSE);
        endCommandIfEngineFailed();
        if (suspended_) {
            // Cleared before the resume, so that a failure on the way out does not make
            // SuspensionEnd resume a second time.
            suspended_ = false;
            picture_->resumeUpdate(TRUE);
        } else {
            picture_->updateArea(&first, &second);
        }
        endCommandIfEngineFailed();
    }
}

// Works from the spread_ members, which ok() has already set to the wanted state. A removal is
// performed only while the region still holds a spread.
void CLensPropsDlg::ApplySpread() {
    if (!spread_changed_) return;
    if (spread_) {
        auto op = std::make_unique<OPACITY_SPREAD_OP>();
        op->setType(spread_kind_);
        op->setOpacities(spread_start_, spread_end_);
        op->setDepth(spread_depth_);
        op->setAngle(spread_angle_);
        // Checked before the session runs the operation, so one whose settings failed is not
        // performed.
        endCommandIfEngineFailed();
        if (theSession) theSession->performOnCurrentBred(op.get());
        endCommandIfEngineFailed();
    } else if (region_->viewOpacitySpread()) {
        REMOVE_SPREAD_OP op;
        if (theSession) theSession->performOnCurrentBred(&op);
        endCommandIfEngineFailed();
    }
    lens_->invalidateOps();
    // Reached only after the operation succeeded; a failure leaves the handler earlier with the
    // flag still set.
    spread_changed_ = false;
    endCommandIfEngineFailed();
}

// Chooses between adding, modifying and removing by two facts: whether the region holds a
// SHADOW_OP now and whether the check is set. With neither there is nothing to perform.
void CLensPropsDlg::ApplyShadow() {
    if (!shadow_changed_) return;
    REGION_LAYER* layer = picture_ ? picture_->viewRegionLayer() : nullptr;
    REGION_LIST* shown = layer ? layer->viewRegionList() : nullptr;
    const std::int32_t count = shown ? shown->viewCount() : 0;
    // A missing layer or list counts as zero regions. After the box the change is dropped, shadow_
    // keeps its loaded value, and ok() still goes on with the edge, the mask and the repaint.
    if (count != 1) {
        CMessageDlg box(count == 0 ? STR_SHADOW_NO_REGION : STR_SHADOW_MANY_REGIONS, nullptr, this);
        box.DoModal();
        shadow_changed_ = false;
        return;
    }
    REGION_SHADOW* held = region_->viewShadowOp();
    auto* existing = held ? dynamic_cast<SHADOW_OP*>(held->viewShadowObject()) : nullptr;
    GEOM_COMP* shape = region_->viewShape();
    if (!existing && m_bShadow) {
        // The shadow is owned by this block, and the add operation receives a plain pointer to it,
        // so it must stay alive until the session has performed the operation.
        auto shadow = std::make_unique<SHADOW_OP>();
        shadow->setParams(shadow_opacity_, shadow_angle_, shadow_distance_, shadow_softness_, colour_object_,
                          shadow_colored_ ? TRUE : FALSE, shape, shadow_inside_ ? TRUE : FALSE);
        endCommandIfEngineFailed();
        ADD_OP_OP add;
        add.setTarget(lens_, shadow.get());
        if (theSession) theSession->performOnCurrentBred(&add);
        endCommandIfEngineFailed();
    } else if (existing && m_bShadow) {
        MODIFY_SHADOW_OP modify;
        // The operation is given its lens while the existing shadow still has its old parameters;
        // the new ones are written straight into that shadow on the next line, before the session
        // performs the operation.
        modify.setTarget(lens_);
        existing->setParams(shadow_opacity_, shadow_angle_, shadow_distance_, shadow_softness_, colour_object_,
                            shadow_colored_ ? TRUE : FALSE, shape, shadow_inside_ ? TRUE : FALSE);
        endCommandIfEngineFailed();
        if (theSession) theSession->performOnCurrentBred(&modify);
        endCommandIfEngineFailed();
    } else if (existing) {
        REMOVE_SHADOW_OP remove;
        remove.setTarget(lens_);
        if (theSession) theSession->performOnCurrentBred(&remove);
        endCommandIfEngineFailed();
    }
    // Records the applied state, so that a later comparison starts from it.
    shadow_ = m_bShadow != 0;
    shadow_changed_ = false;
}

}  // namespace app::lenses
