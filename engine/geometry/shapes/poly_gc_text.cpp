// POLY_GC: text outline composites: the text constructor, the regeneration
// of the glyph outlines, and the changes of text, parameters and anchor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/analytic_shape.h"
#include "engine/geometry/base/matrix3x3.h"
#include "engine/geometry/shapes/poly_gc.h"
#include "engine/geometry/curves/polyline.h"
#include "engine/geometry/shapes/shape_list.h"

namespace {

constexpr const char* LOC_CTOR = "POLY_GC::POLY_GC( ImplConstr )";
constexpr const char* LOC_CHANGE = "POLY_GC::changeVLTextParams()";
constexpr const char* LOC_REPLACE = "POLY_GC::replaceText()";
constexpr const char* LOC_TEXT_PARAMS = "POLY_GC::viewTextParams()";

// A frame duplicate made while the graph copy's entity table is suspended;
// null without a frame or after a failure.
GEOM_COMP* duplicateFrame(GEOM_COMP* frame, OP_RASTER_MGR* mgr) {
    ENGINE_ROUTINE;
    if (!frame) return nullptr;
    // The current table is put back before the status is looked at, with no return in between, so
    // a failed duplicate does not leave the table suspended for the code that runs next.
    ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
    ENTITY_TABLE::setCurrent(nullptr);
    GEOM_COMP* copy = nullptr;
    frame->duplicate(&copy, mgr, nullptr);
    ENTITY_TABLE::setCurrent(table);
    return statusFailed() ? nullptr : copy;
}

// The members of a list taken out of it, in order (the list left empty).
std::vector<GEOM_COMP*> takeMembers(SHAPE_LIST* list) {
    ENGINE_ROUTINE;
    std::vector<GEOM_COMP*> members;
    if (!list) return members;
    GEOM_COMP* member = nullptr;
    Boolean found = FALSE;
    // The walk only collects pointers; the list is emptied after it has succeeded. On a failure
    // the result is empty and the list still holds its members, so a shape is never held by both
    // sides or by neither.
    for (list->viewFirst(&member, &found); found && !statusFailed(); list->viewNext(&member, &found))
        members.push_back(member);
    if (statusFailed()) return {};
    list->removeAll();
    return members;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

POLY_GC::POLY_GC(OUTLINE_TEXT* text, GEOM_COMP** frame, int frame_start_arg, int reference_width,
                 const ImplConstr& ic)
    : POLY_GC(ic) {
    // Ownership of the frame passes at once: the caller's pointer is cleared before anything is
    // checked, so a failure already pending from the delegated constructor means the frame has to
    // be deleted here. Once setLinkOwned() has it, the link holds the frame and taken is only
    // borrowed.
    ENGINE_ROUTINE;
    GEOM_COMP* taken = frame ? *frame : nullptr;
    if (frame) *frame = nullptr;
    if (statusFailed()) {
        if (taken) {
            openLevel();
            delete taken;
        }
        return;
    }
    if (taken) {
        setLinkOwned(FRAME_LINK, taken);
        copyDisplaySettings(taken);
        if (statusFailed()) return;
        // A point set serves only as a carrier of display settings. They are copied from it first,
        // then the link is deleted, and no frame polyline is made; taken must not be used after
        // that.
        if (taken->viewKind() == GEOM_KIND_POINT_SET) {
            deleteLink(FRAME_LINK);
        } else {
            makeFramePolyline(taken);
            if (statusFailed()) return;
        }
    }
    if (text) {
        FLOAT_POINT anchor;
        text->viewPoint(anchor);
        // A true result turns round the vertices of the linked frame shape, and only when that
        // shape is an ANALYTIC_SHAPE; for other kinds the result has no effect. Without a frame
        // polyline the test is skipped altogether.
        if (frame_polyline_ && frame_polyline_->findPathStart(anchor, frame_start_arg)) {
            if (auto* vertex_frame = dynamic_cast<ANALYTIC_SHAPE*>(viewFrameShape())) vertex_frame->reverseVertices();
        }
        if (statusFailed()) return;
        TEXT_OUTLINE_SERVICE* service = textOutlineService();
        if (!service) {
            reportInvalidInvocation(LOC_CTOR);
            return;
        }
        char* string = nullptr;
        VL_FONT* font = nullptr;
        int angle = 0, alignment = 0, letter_spacing = 0, line_spacing = 0;
        Boolean vertical = FALSE;
        text->viewParams(&string, &font, &angle, &alignment, &letter_spacing, &line_spacing,
                             &vertical);
        if (statusFailed()) return;
        // The composite links a text object of its own, built from the parameters read above. The
        // caller's text is neither linked nor deleted, so it stays with the caller.
        OUTLINE_TEXT* copy = service->createText(string, font, &anchor, angle, alignment, letter_spacing,
                                                 line_spacing, vertical, LOC_CTOR);
        if (!copy) return;
        setLinkOwned(TEXT_LINK, copy);
    }
    setReferenceWidth(reference_width);
}

void POLY_GC::makeFramePolyline(GEOM_COMP* frame) {
    // Works on a duplicate, so the frame itself keeps its matrix and points. The duplicate's
    // matrix is reset, its points are mapped through the inverse of the frame's matrix, and the
    // polyline is generated from the result: the polyline lies in the frame's own coordinates,
    // before its transform.
    ENGINE_ROUTINE;
    float inverse[3][3];
    // The adjoint is the inverse times the determinant, and in a perspective mapping that common
    // factor cancels in the division by the third coordinate. For a scaling by 2 (diagonal 2, 2,
    // 1) the adjoint has diagonal 2, 2, 4: the point (10, 6) gives (20, 12, 4), which is (5, 3).
    adjoint3x3(frame->viewTransformMatrix(), inverse);
    GEOM_COMP* copy = nullptr;
    frame->duplicate(&copy, nullptr, nullptr);
    if (statusFailed() || !copy) return;
    copy->resetTransformMatrix();
    if (!statusFailed()) copy->perspective(inverse, nullptr, nullptr, nullptr, nullptr, BBOX());
    GEOM_COMP* polyline = nullptr;
    if (!statusFailed()) copy->generatePolyStr(&polyline, 1.0f);
    if (statusFailed()) openLevel();
    delete copy;
    if (statusFailed()) {
        delete polyline;
        return;
    }
    // The old polyline goes only now that the new one has been generated, so the failure returns
    // above leave it in place. A generated shape that is not a POLYSTR is deleted, and the
    // composite is then without a frame polyline.
    delete frame_polyline_;
    frame_polyline_ = dynamic_cast<POLYSTR*>(polyline);
    if (!frame_polyline_) delete polyline;
}

// ---------------------------------------------------------------------------
// The working list

SHAPE_LIST* POLY_GC::viewWorkingList() {
    // Returns the list the composite works on: the glyphs when there is a text with glyphs,
    // otherwise the stored list. Glyphs are built on demand, when glyphs_ is empty, so emptying
    // that list is what makes the next call lay the text out again.
    ENGINE_ROUTINE;
    // Dropped on each call, whether or not glyphs are rebuilt; while it is null both
    // locateOnFrame() methods return FALSE.
    delete frame_polyline_;
    frame_polyline_ = nullptr;
    GEOM_COMP* frame = viewFrameShape();
    if (frame && !statusFailed()) frame->copyDisplaySettings(this);
    OUTLINE_TEXT* text = viewTextObject();
    TEXT_OUTLINE_SERVICE* service = textOutlineService();
    if (text && glyphs_ && glyphs_->viewCount() == 0 && service && !statusFailed() && !regenerating_) {
        // Guards against re-entry: a call of this method made while the glyphs are being built
        // skips this block and returns a list straight away. There is no return before the flag is
        // cleared below, and none may be added, or the glyphs would not be built again.
        regenerating_ = TRUE;
        OP_RASTER_MGR* mgr = nullptr;
        viewOpRasterMgr(&mgr);
        GEOM_COMP* frame_copy = statusFailed() ? nullptr : duplicateFrame(frame, mgr);
        POLY_GC* made = nullptr;
        // The frame copy is passed by address so that the pointer can be cleared once the frame is
        // taken over, as the constructor above does. The delete that follows then frees the copy
        // only if it was not taken.
        if (!statusFailed()) service->createTextShape(text, &made, nullptr, &frame_copy, 0, viewReferenceWidth());
        if (statusFailed()) openLevel();
        delete frame_copy;
        if (made && !statusFailed()) {
            // The glyphs take the placeholders' matrices, the composite's
            // display settings and the laid-out anchor.
            made->glyphs_->copyMatrices(viewStoredList(), 0, -1);
            if (!statusFailed()) made->copyDisplaySettings(this);
            FLOAT_POINT anchor;
            made->viewTextAnchor(anchor);
            if (!statusFailed()) text->setPoint(anchor);
            if (!statusFailed()) resetSelection();
            std::vector<GEOM_COMP*> glyphs = statusFailed() ? std::vector<GEOM_COMP*>() : takeMembers(made->glyphs_);
            std::size_t moved = 0;
            // A glyph counts as moved once it was handed to addAtEnd(), even if that call failed.
            // With 5 glyphs and a failure on the third, moved ends at 3 and the loop below deletes
            // the fourth and fifth.
            for (; moved < glyphs.size() && !statusFailed(); ++moved) glyphs_->addAtEnd(glyphs[moved]);
            if (statusFailed()) openLevel();
            for (std::size_t i = moved; i < glyphs.size(); ++i) delete glyphs[i];
            if (!statusFailed()) _updateBBox();
        }
        if (statusFailed()) openLevel();
        // Its glyphs were taken out of its list before this, so deleting the temporary composite
        // does not take them along.
        delete made;
        regenerating_ = FALSE;
    }
    if (text && glyphs_ && glyphs_->viewCount() > 0) return glyphs_;
    return viewStoredList();
}

// ---------------------------------------------------------------------------
// Text access

const char* POLY_GC::viewText() const {
    OUTLINE_TEXT* text = viewTextObject();
    return text ? text->viewString() : nullptr;
}

void POLY_GC::viewTextParams(char** text, VL_FONT** font, int* angle, int* alignment, int* letter_spacing,
                             int* line_spacing, Boolean* vertical) {
    // A composite without a text is an error here and leaves the outputs untouched, whereas
    // viewText() answers null and viewTextAnchor() answers (0, 0) without reporting anything.
    ENGINE_ROUTINE;
    OUTLINE_TEXT* own = viewTextObject();
    if (!own) {
        reportInvalidInvocation(LOC_TEXT_PARAMS);
        return;
    }
    own->viewParams(text, font, angle, alignment, letter_spacing, line_spacing, vertical);
}

void POLY_GC::viewTextAnchor(FLOAT_POINT& out) const {
    out = FLOAT_POINT(0.0f, 0.0f);
    if (OUTLINE_TEXT* text = viewTextObject()) text->viewPoint(out);
}

void POLY_GC::setText(OUTLINE_TEXT** text) {
    // Three cases: the composite's own text only resets the selection; another text is taken over
    // and the caller's pointer cleared; no text turns the composite into plain outlines, with the
    // current glyphs as its stored shapes.
    ENGINE_ROUTINE;
    if (text && *text == viewTextObject() && *text) {
        *text = nullptr;  // its own text: nothing to take over
        resetSelection();
        return;
    }
    if (text && *text) {
        // With a text already linked, the object stays and only its parameters change, so pointers
        // to it remain good; the caller's object is then deleted. If copying the parameters fails,
        // the caller still owns its text.
        if (OUTLINE_TEXT* own = viewTextObject()) {
            (*text)->copyParamsTo(own);
            if (statusFailed()) return;
            delete *text;
        } else {
            setLinkOwned(TEXT_LINK, *text);
        }
        *text = nullptr;
        resetSelection();
        if (statusFailed()) return;
        // An empty stored list or one starting with a point set holds no outlines of its own, so
        // there is nothing to convert. Only the first member's kind is examined.
        SHAPE_LIST* stored = viewStoredList();
        if (!stored || stored->viewCount() == 0 || stored->viewFirstKind() == GEOM_KIND_POINT_SET) {
            // The glyphs of the new text make the box (it kept the old
            // text's until they were asked for).
            _updateBBox();
            return;
        }
        // Plain outlines: they become the working glyphs, and the stored list
        // keeps a placeholder per glyph so that the text survives a reload.
        ENTITY_TABLE* table = ENTITY_TABLE::viewCurrent();
        // Suspended for the copy as in duplicateFrame(), and restored before the status check so
        // that a failure cannot leave it null.
        ENTITY_TABLE::setCurrent(nullptr);
        stored->duplicateInto(glyphs_, nullptr);
        ENTITY_TABLE::setCurrent(table);
        if (statusFailed()) return;
        // The outlines are deleted only after their copies are in glyphs_; the placeholders are
        // then made from those copies.
        deleteStoredShapes();
        if (statusFailed()) return;
        storePlaceholdersFor(glyphs_);
        if (!statusFailed()) _updateBBox();
        return;
    }
    // From here on the text is being removed. Without working glyphs there are no outlines to
    // keep, so the call returns with the text still linked; a caller wanting outlines must have
    // the glyphs built first.
    if (!glyphs_ || glyphs_->viewCount() == 0) return;
    // The placeholders have to go before the glyphs come in, so that the stored list ends up with
    // the real outlines alone.
    deleteStoredShapes();
    if (statusFailed()) return;
    SHAPE_LIST* stored = viewStoredList();
    std::vector<GEOM_COMP*> glyphs = takeMembers(glyphs_);
    std::size_t moved = 0;
    for (; moved < glyphs.size() && !statusFailed(); ++moved) stored->addAtEnd(glyphs[moved]);
    if (statusFailed()) {
        openLevel();
        for (std::size_t i = moved; i < glyphs.size(); ++i) delete glyphs[i];
        return;
    }
    resetSelection();
    if (statusFailed()) return;
    // The text goes last: the failure returns above leave it linked.
    deleteLink(TEXT_LINK);
    _updateBBox();
}

// ---------------------------------------------------------------------------
// Changes of the text

namespace {

// Moves every glyph of made into the composite through addShape; a failure
// deletes the glyphs not moved.
void moveGlyphsInto(POLY_GC* composite, POLY_GC* made) {
    // addShape() clears the pointer it is given when it takes the glyph. A glyph still set
    // afterwards ends the loop before moved is stepped, so it is deleted with the rest: if the
    // second of 4 is refused, moved stays 1 and the last three are deleted.
    ENGINE_ROUTINE;
    std::vector<GEOM_COMP*> glyphs = takeMembers(made->viewGlyphList());
    std::size_t moved = 0;
    for (; moved < glyphs.size() && !statusFailed(); ++moved) {
        GEOM_COMP* glyph = glyphs[moved];
        composite->addShape(&glyph);
        if (glyph) break;  // not taken over
    }
    if (statusFailed()) openLevel();
    for (std::size_t i = moved; i < glyphs.size(); ++i) delete glyphs[i];
}

}  // namespace

Boolean POLY_GC::changeVLTextParams(VL_TEXT_PARAMS params) {
    // Lays the new text out in a temporary composite, then replaces this one's glyphs with the
    // result. With keep_size the current size, alignment, spacings and direction are kept and the
    // layout is given the current text to go by. FALSE means either nothing to change or a
    // failure; the status tells them apart.
    ENGINE_ROUTINE;
    Boolean result = FALSE;
    FLOAT_BBOX old_box;
    viewBBox(old_box);
    if (statusFailed()) return FALSE;
    if (params.old_box) *params.old_box = old_box;
    // Both boxes start as the old one, so a caller that gets FALSE because nothing changed still
    // reads a valid new box.
    if (params.new_box) *params.new_box = old_box;
    OUTLINE_TEXT* text = viewTextObject();
    TEXT_OUTLINE_SERVICE* service = textOutlineService();
    if (!text || !params.font || !service) {
        reportInvalidInvocation(LOC_CHANGE);
        return FALSE;
    }
    char* current_string = nullptr;
    VL_FONT* current_font = nullptr;
    int angle = 0, alignment = 0, letter_spacing = 0, line_spacing = 0;
    Boolean vertical = FALSE;
    text->viewParams(&current_string, &current_font, &angle, &alignment, &letter_spacing, &line_spacing,
                         &vertical);
    if (statusFailed()) return FALSE;
    FLOAT_POINT anchor;
    text->viewPoint(anchor);
    const char* new_string = params.text ? params.text : "";
    if (!params.force) {
        // Fonts are compared by value and a null string counts as empty. The vertical flags are
        // compared as yes or no, so differing nonzero values are equal.
        const bool same = std::strcmp(new_string, current_string ? current_string : "") == 0 && current_font &&
                          *params.font == *current_font && params.angle == angle &&
                          params.alignment == alignment && params.letter_spacing == letter_spacing &&
                          params.line_spacing == line_spacing && (params.vertical != 0) == (vertical != 0) &&
                          params.origin.x == anchor.x && params.origin.y == anchor.y;
        if (same) return FALSE;
    }
    // The index range is cleared before the glyphs it refers to are replaced; the end of the
    // method sets it to cover the new ones.
    if (params.reselect) setGCIdx(-1, -1);
    if (statusFailed()) return FALSE;
    // The caller's font is never changed: the kept size goes into a copy.
    VL_FONT font = *params.font;
    if (params.keep_size) {
        // Without a current font the copy keeps the requested size. params was passed by value, so
        // overwriting its fields does not reach the caller; the angle is not among the kept values
        // and still comes from the request.
        font.setSize(current_font ? current_font->viewSize() : font.viewSize());
        params.alignment = alignment;
        params.letter_spacing = letter_spacing;
        params.line_spacing = line_spacing;
        params.vertical = vertical;
    }
    // The new text is laid out from a temporary object, so a failure up to the layout leaves the
    // linked text with its old string and parameters.
    OUTLINE_TEXT* temporary =
        service->createText(new_string, &font, &anchor, params.angle, params.alignment,
                            params.letter_spacing, params.line_spacing, params.vertical, LOC_CHANGE);
    if (!temporary) return FALSE;
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    GEOM_COMP* frame_copy = duplicateFrame(viewFrameShape(), mgr);
    // Must come before createTextShape(), which is given viewReferenceWidth(): a fresh layout
    // starts from width 0, while keep_size passes the present width on.
    if (!params.keep_size) setReferenceWidth(0);
    POLY_GC* made = nullptr;
    if (!statusFailed())
        service->createTextShape(temporary, &made, params.keep_size ? text : nullptr, &frame_copy, 0,
                                 viewReferenceWidth());
    if (statusFailed()) openLevel();
    delete frame_copy;
    if (made && !statusFailed()) {
        made->copyDisplaySettings(this);
        if (!params.keep_size) {
            // The matrices are read from the stored list, so this has to happen before
            // clearShapes(). Here they are copied onto the new glyphs; the keep_size branch
            // composes them with the matrices the layout gave.
            if (!statusFailed()) made->glyphs_->copyMatrices(viewStoredList(), 0, -1);
            if (!statusFailed())
                text->setParams(&font, params.angle, params.alignment, params.letter_spacing,
                                    params.line_spacing, params.vertical, new_string);
            if (!statusFailed()) clearShapes();
            if (!statusFailed()) moveGlyphsInto(this, made);
            if (!statusFailed()) _updateBBox();
        } else {
            if (!statusFailed()) made->glyphs_->composeMatrices(viewStoredList(), 0, -1);
            if (!statusFailed()) setReferenceWidth(made->viewReferenceWidth());
            if (!statusFailed()) clearShapes();
            if (!statusFailed()) moveGlyphsInto(this, made);
            if (!statusFailed())
                text->setParams(&font, params.angle, params.alignment, params.letter_spacing,
                                    params.line_spacing, params.vertical, new_string);
            if (!statusFailed()) resetSelection();
            // Called for its effect, the returned list being ignored: if glyphs_ is empty it is
            // rebuilt from the text. The parameters must therefore be set before this call.
            if (!statusFailed()) viewWorkingList();
        }
        if (!statusFailed()) {
            FLOAT_BBOX new_box;
            viewBBox(new_box);
            if (params.new_box) *params.new_box = new_box;
            result = TRUE;
        }
    }
    if (statusFailed()) openLevel();
    delete made;
    delete temporary;
    if (statusFailed()) return FALSE;
    const std::int32_t n = glyphs_ ? glyphs_->viewCount() : 0;
    // The range runs from the first glyph to the last, with the end held to what 16 bits can
    // carry: 12 glyphs give 0 to 11, 40000 give 0 to 32767.
    if (n > 0 && params.reselect) setGCIdx(0, static_cast<std::int16_t>(std::min<std::int32_t>(n - 1, INT16_MAX)));
    return statusFailed() ? FALSE : result;
}

Boolean POLY_GC::changeVLTextParams(OUTLINE_TEXT* source) {
    // Applies the parameters of another text object, which is only read and stays with the caller.
    // The change is forced, so even an identical text is laid out again, and the size is taken
    // from source rather than kept.
    ENGINE_ROUTINE;
    if (!source) return FALSE;
    VL_TEXT_PARAMS params;
    char* string = nullptr;
    source->viewParams(&string, &params.font, &params.angle, &params.alignment, &params.letter_spacing,
                           &params.line_spacing, &params.vertical);
    if (statusFailed()) return FALSE;
    params.text = string;
    source->viewPoint(params.origin);
    FLOAT_BBOX old_box, new_box;
    params.old_box = &old_box;
    params.new_box = &new_box;
    params.keep_size = FALSE;
    params.force = TRUE;
    params.reselect = TRUE;
    return changeVLTextParams(params);
}

Boolean POLY_GC::replaceText(const std::uint8_t* record) {
    // Replaces only the string, as directed by a byte record, and keeps the font and layout
    // parameters of the current text. A null record or a zero replace byte returns FALSE without
    // reporting an error. There is no test for an unchanged string.
    ENGINE_ROUTINE;
    FLOAT_BBOX old_box;
    viewBBox(old_box);
    if (statusFailed() || !record || record[TEXTINFO_LAYOUT::REPLACE_OFFSET] == 0) return FALSE;
    const bool fit = record[TEXTINFO_LAYOUT::FIT_OFFSET] == 1;
    const std::int32_t font_size = getI32(record + TEXTINFO_LAYOUT::FONT_SIZE_OFFSET);
    const std::int32_t length = getI32(record + TEXTINFO_LAYOUT::TEXT_LENGTH_OFFSET);
    // The copy gives the text a terminating zero, which the C string calls below need. A length of
    // 0 or less becomes an empty string.
    const std::string replacement =
        length > 0 ? std::string(reinterpret_cast<const char*>(record + TEXTINFO_LAYOUT::TEXT_OFFSET),
                                 static_cast<std::size_t>(length))
                   : std::string();
    OUTLINE_TEXT* text = viewTextObject();
    TEXT_OUTLINE_SERVICE* service = textOutlineService();
    if (!text || !service) {
        reportInvalidInvocation(LOC_REPLACE);
        return FALSE;
    }
    FLOAT_POINT anchor;
    text->viewPoint(anchor);
    char* string = nullptr;
    VL_FONT* font_ptr = nullptr;
    int angle = 0, alignment = 0, letter_spacing = 0, line_spacing = 0;
    Boolean vertical = FALSE;
    text->viewParams(&string, &font_ptr, &angle, &alignment, &letter_spacing, &line_spacing,
                         &vertical);
    if (statusFailed() || !font_ptr) return FALSE;
    // Copied by value because the pointer came from the text object itself, and setParams() later
    // hands the font back to that same object; the copy keeps the source apart from what is being
    // overwritten.
    const VL_FONT font = *font_ptr;
    // Points into replacement, which must stay unchanged until setParams() below has used it.
    const char* new_string = replacement.c_str();
    OUTLINE_TEXT* temporary = service->createText(new_string, &font, &anchor, angle, alignment,
                                                  letter_spacing, line_spacing, vertical, LOC_REPLACE);
    if (!temporary) return FALSE;
    OP_RASTER_MGR* mgr = nullptr;
    viewOpRasterMgr(&mgr);
    GEOM_COMP* frame_copy = duplicateFrame(viewFrameShape(), mgr);
    POLY_GC* made = nullptr;
    // The current text is handed to the layout only when fitting is asked for, so its parameters
    // must still be the old ones at this point.
    if (!statusFailed())
        service->createTextShape(temporary, &made, fit ? text : nullptr, &frame_copy, 0,
                                 viewReferenceWidth());
    if (statusFailed()) openLevel();
    delete frame_copy;
    Boolean result = FALSE;
    if (made && !statusFailed()) {
        made->copyDisplaySettings(this);
        if (!statusFailed()) made->glyphs_->composeMatrices(viewStoredList(), 0, -1);
        if (!statusFailed()) setReferenceWidth(made->viewReferenceWidth());
        if (!statusFailed()) clearShapes();
        if (!statusFailed()) moveGlyphsInto(this, made);
        if (!statusFailed())
            text->setParams(&font, angle, alignment, letter_spacing, line_spacing, vertical,
                                new_string);
        if (!statusFailed()) resetSelection();
        // Runs after setParams(), so glyphs built here follow the new string, and before the size
        // is changed, so they are laid out at the font's present size.
        if (!statusFailed()) viewWorkingList();
        // The fitted size is the text's only when the outlines were rebuilt.
        if (!statusFailed() && fit) text->setFontSize(font_size);
        if (!statusFailed()) result = TRUE;
    }
    if (statusFailed()) openLevel();
    delete made;
    delete temporary;
    return statusFailed() ? FALSE : result;
}

// ---------------------------------------------------------------------------
// The frame

Boolean POLY_GC::moveTextTo(const FLOAT_POINT& point) {
    // The point comes in transformed coordinates while the anchor is kept in the frame's own,
    // hence the mapping through the adjoint, as in makeFramePolyline(). FALSE also stands for no
    // text, no frame or an anchor already there.
    ENGINE_ROUTINE;
    OUTLINE_TEXT* text = viewTextObject();
    GEOM_COMP* frame = viewFrameShape();
    if (!text || !frame) return FALSE;
    float inverse[3][3];
    adjoint3x3(frame->viewTransformMatrix(), inverse);
    const FLOAT_POINT q = perspectiveMapPoint(inverse, point);
    FLOAT_POINT anchor;
    text->viewPoint(anchor);
    if (q.x == anchor.x && q.y == anchor.y) return FALSE;
    GEOMETRY_HOST* host = geometryState().host;
    // The redraw is asked for twice: once while the text still has its old anchor, and again after
    // the move. Changing the anchor first would lose the old position for the first call.
    if (host && viewRbandRendLayer()) host->redrawShape(viewRbandRendLayer(), this, TRUE);
    if (statusFailed()) return FALSE;
    text->setPoint(q);
    if (statusFailed()) return FALSE;
    resetSelection();
    if (statusFailed()) return FALSE;
    // The stored box describes the old position, so it is replaced by a default one before the
    // second redraw.
    setBBox(FLOAT_BBOX());
    if (host && viewRbandRendLayer()) host->redrawShape(viewRbandRendLayer(), this, TRUE);
    return statusFailed() ? FALSE : TRUE;
}

Boolean POLY_GC::locateOnFrame(FLOAT_POINT* out_point, FLOAT_POINT* out_direction, float* out_value, FLOAT_POINT at) {
    ENGINE_ROUTINE;
    if (!frame_polyline_) return FALSE;
    FLOAT_POINT start, end;
    float param = 0.0f;
    frame_polyline_->locateAlongPath(start, end, &param, at.x, at.y);
    if (statusFailed()) return FALSE;
    // The value is the fraction of the way from start to end of the piece found: from (10, 20) to
    // (30, 20) with 0.25 the point is (15, 20).
    if (out_point) *out_point = FLOAT_POINT(start.x + (end.x - start.x) * param, start.y + (end.y - start.y) * param);
    if (out_direction) {
        const float dx = end.x - start.x, dy = end.y - start.y;
        // The direction is given unit length: a piece of (3, 4) has length 5 and gives (0.6, 0.8).
        // A piece of no length would divide by zero, so it gives (1, 0).
        const float length = std::sqrt(dx * dx + dy * dy);
        *out_direction = length > 0.0f ? FLOAT_POINT(dx / length, dy / length) : FLOAT_POINT(1.0f, 0.0f);
    }
    if (out_value) *out_value = param;
    return TRUE;
}

Boolean POLY_GC::locateOnFrame(FLOAT_POINT at, FLOAT_POINT* a, FLOAT_POINT* b, float* t) {
    // Hands out the raw piece and fraction instead of the point. Unlike in the method above, the
    // three output pointers must not be null; they are left unwritten when FALSE is returned.
    ENGINE_ROUTINE;
    if (!frame_polyline_) return FALSE;
    FLOAT_POINT start, end;
    float param = 0.0f;
    frame_polyline_->locateAlongPath(start, end, &param, at.x, at.y);
    if (statusFailed()) return FALSE;
    *a = start;
    *b = end;
    *t = param;
    return TRUE;
}

void POLY_GC::trackPointer(const FLOAT_POINT& point, std::int16_t state) {
    // State 0 starts a drag, 1 continues it and other values end it; a 1 without a start before it
    // is ignored. Moves are relative to the previous point: a start at (5, 5), then (8, 5) and (8,
    // 9), moves by (3, 0) and then (0, 4).
    ENGINE_ROUTINE;
    if (state == 0) {
        pointer_tracked_ = TRUE;
        pointer_last_ = point;
        return;
    }
    if (state != 1 || !pointer_tracked_) {
        pointer_tracked_ = FALSE;
        return;
    }
    const FLOAT_POINT delta(point.x - pointer_last_.x, point.y - pointer_last_.y);
    // Stored before the move, so a step is counted once even if moveBy() fails.
    pointer_last_ = point;
    if (delta.x != 0.0f || delta.y != 0.0f) moveBy(delta);
}

// ---------------------------------------------------------------------------
// The installed text service

namespace {
// Null until a service is installed, so each use has to check: viewWorkingList() then falls back
// to the lists it has, while the methods that change the text report an invalid invocation.
TEXT_OUTLINE_SERVICE* installed_service = nullptr;
}

TEXT_OUTLINE_SERVICE* textOutlineService() noexcept { return installed_service; }
// Only the pointer is replaced: the earlier service is not deleted and there is no locking, so
// whoever installs a service keeps it alive while it is in use, and passes null before destroying
// it.
void setTextOutlineService(TEXT_OUTLINE_SERVICE* service) noexcept { installed_service = service; }
