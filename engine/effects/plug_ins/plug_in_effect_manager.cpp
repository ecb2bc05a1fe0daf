// PLUG_IN_EFFECT_MANAGER: a filter plug-in run as a whole-area effect (the
// protocol is in the header).
#include "engine/effects/plug_ins/plug_in_effect_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/effects/plug_ins/plug_in_callbacks.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_parts.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/pix_store.h"

namespace {

constexpr const char* LOC_P_PERFORM = "PLUG_IN_EFFECT_MANAGER::P_perform()";
constexpr const char* LOC_ACQUIRE = "PLUG_IN_EFFECT_MANAGER::acquireParam( short**result_ptr )";
constexpr const char* LOC_SET_PARAMS =
    "PLUG_IN_EFFECT_MANAGER::setParamBlock(char* the_param_ptr, \t\t\t\t\t\t\t\tlong size)";
constexpr const char* LOC_PERFORM = "PLUG_IN_EFFECT_MANAGER::_perform()";
constexpr const char* LOC_FETCH = "PLUG_IN_EFFECT_MANAGER::_advanceState()";

// Results that end a run without a message: the plug-in's own answer to a
// bad parameter block and the user's cancel.
bool isQuietResult(std::int16_t result) {
    return result == 0 || result == PLUG_IN_FILTER_BAD_PARAMETERS || result == PLUG_IN_USER_CANCELED;
}

// Clamps instead of wrapping, so an edge at 40000 becomes 32767 and not a negative number.
std::int16_t narrow(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// Width and height of a box in plug-in units.
std::int32_t unitsAcross(const BBOX& box, std::int32_t s) {
    // Box edges are inclusive and the division rounds up: columns 0 to 9 at s = 4 give (9 + 4 - 0)
    // / 4 = 3 units, the last one partly filled. The sum is made in 64 bits so that right + s
    // cannot overflow.
    if (box.isEmpty()) return 0;
    return s < 2 ? box.viewWidth() : static_cast<std::int32_t>((std::int64_t{box.right} + s - box.left) / s);
}

std::int32_t unitsDown(const BBOX& box, std::int32_t s) {
    if (box.isEmpty()) return 0;
    return s < 2 ? box.viewHeight() : static_cast<std::int32_t>((std::int64_t{box.bottom} + s - box.top) / s);
}

// Type codes outside 1 to 13 are not looked up in the table and count as three channels.
std::int32_t colorChannelsOf(Otype type) { return type > 0 && type < 14 ? pixColorChannelCount[type] : 3; }

// Types that are neither CMYKA8 nor one of the grey group fall through to RGB, unknown codes
// included.
std::int16_t imageModeOf(Otype type) {
    if (type == CMYKA8) return PLUG_IN_MODE_CMYK;
    if ((type >= 2 && type <= 11) || type == GRAYA8) return PLUG_IN_MODE_GRAY;
    return PLUG_IN_MODE_RGB;
}

// Scales to 0..65535 with truncation, so 0.5 gives 32767. A null colour gives black.
PlugInRGBColor rgb16Of(COLOR* colour) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (colour) colour->getRGB(&r, &g, &b);
    auto c = [](float v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    return PlugInRGBColor{c(r), c(g), c(b)};
}

// An empty path stays empty, since a lone slash would name the root folder.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace

// Plug-in rectangles exclude their bottom and right edges while a BBOX includes them, hence the +
// 1 at full size. At s = 4, columns 8 to 17 become left 2 and right 2 + (10 + 3) / 4 = 5. The
// members go top, left, bottom, right.
PlugInRect plugInRectOfBox(const BBOX& box, std::int32_t s) {
    // Repeats top as bottom and left as right, so isEmptyPlugInRect recognises the result as
    // empty.
    if (box.isEmpty()) return PlugInRect{narrow(box.top), narrow(box.left), narrow(box.top), narrow(box.left)};
    if (s < 2) return PlugInRect{narrow(box.top), narrow(box.left), narrow(std::int64_t{box.bottom} + 1),
                                 narrow(std::int64_t{box.right} + 1)};
    const std::int64_t top = box.top / s;
    const std::int64_t left = box.left / s;
    const std::int64_t right = left + (std::int64_t{box.viewWidth()} + s - 1) / s;
    const std::int64_t bottom = top + (std::int64_t{box.bottom} + s - box.top) / s;
    return PlugInRect{narrow(top), narrow(left), narrow(bottom), narrow(right)};
}

// Goes back in whole units, so the box can grow: left 2 and right 5 at s = 4 give columns 8 to 19,
// although plugInRectOfBox may have started from 8 to 17. BBOX takes right before bottom, the
// reverse of PlugInRect.
BBOX boxOfPlugInRect(const PlugInRect& rect, std::int32_t s) {
    if (isEmptyPlugInRect(rect)) return BBOX();
    if (s < 2) return BBOX(rect.top, rect.left, rect.right - 1, rect.bottom - 1);
    return BBOX(s * rect.top, s * rect.left, s * rect.right - 1, s * rect.bottom - 1);
}

// Equal edges count as empty, so a record cleared to zeros asks for no pixels at all.
bool isEmptyPlugInRect(const PlugInRect& rect) noexcept { return rect.bottom <= rect.top || rect.right <= rect.left; }

PLUG_IN_EFFECT_MANAGER::PLUG_IN_EFFECT_MANAGER() : EFFECT(ImplConstr::detached(0, BODY_SIZE, LINK_SIZE)) {
    manager_.setKind(PLUG_IN_KIND_FILTER);
}

PLUG_IN_EFFECT_MANAGER::~PLUG_IN_EFFECT_MANAGER() {
    freeBuffers();
    // A run left open leaves no handle behind.
    if (params_owned_) disposePlugInHandle(record_.parameters);
    // Another manager may have begun a run since, and its registration must stay.
    if (viewRunningPlugInEffectManager() == this) setRunningPlugInEffectManager(nullptr);
}

// A factor below 1 counts as 1, so the result can be used as a divisor.
std::int32_t PLUG_IN_EFFECT_MANAGER::scale() const noexcept { return std::max(viewScaleFactor(), 1); }

void PLUG_IN_EFFECT_MANAGER::setAttributes(const BBOX& box, const BBOX& whole, Boolean use_alpha,
                                           Boolean invert_alpha) {
    EFFECT::setAttributes(box, whole, use_alpha, invert_alpha);
    // Kept because P_perform offers this area to the plug-in as the filter rectangle; during
    // acquireParam it is the preview's box.
    area_ = box;
}

// ---------------------------------------------------------------------------
// A run

void PLUG_IN_EFFECT_MANAGER::beginPlugIn(const char* name) {
    // Buffers and an owned parameter handle must go before the record is cleared below, because
    // the memset wipes the pointer needed to dispose of the handle.
    freeBuffers();
    if (params_owned_) disposePlugInHandle(record_.parameters);
    params_owned_ = false;
    params_valid_ = false;
    name_ = name ? name : "";
    std::memset(&record_, 0, sizeof record_);
    _initFilterRecord();
    PLUG_IN_HOST_SERVICES* services = viewPlugInHostServices();
    platform_data_.mainWindow = services ? services->viewMainWindow() : nullptr;
    // The record points at a member of this object, so the manager must stay at its address while
    // a plug-in uses the record.
    record_.platformData = &platform_data_;
    // A request left over from an earlier run would otherwise cancel this one at its first abort
    // test.
    clearAbortRequest();
    // From here on the advanceState callback leads to this manager.
    setRunningPlugInEffectManager(this);
}

void PLUG_IN_EFFECT_MANAGER::endPlugIn() {
    // A handle that is not marked as owned is not disposed of here; the flag alone decides who
    // frees it.
    if (params_owned_) {
        disposePlugInHandle(record_.parameters);
        record_.parameters = nullptr;
        params_owned_ = false;
    }
    params_valid_ = false;
    if (viewRunningPlugInEffectManager() == this) setRunningPlugInEffectManager(nullptr);
}

void PLUG_IN_EFFECT_MANAGER::setName(const char* name) { name_ = name ? name : ""; }

// Replaces the parameters by a handle holding a copy of the caller's bytes, so the caller keeps
// its own block. The earlier handle is disposed of first, which means a failed allocation leaves
// the run without parameters.
void PLUG_IN_EFFECT_MANAGER::setParamBlock(const char* params, std::int32_t size) {
    ENGINE_ROUTINE;
    if (params_owned_) {
        disposePlugInHandle(record_.parameters);
        record_.parameters = nullptr;
        params_owned_ = false;
    }
    if (size <= 0 || !params) {
        record_.parameters = nullptr;
        return;
    }
    record_.parameters = newPlugInHandle(size);
    if (!record_.parameters) {
        reportError(PLUG_IN_PARAMS_ALLOC, MSG_PLUG_IN_PARAMS_ALLOC, LOC_SET_PARAMS);
        return;
    }
    std::memcpy(viewPlugInHandleData(record_.parameters), params, static_cast<std::size_t>(size));
    params_valid_ = true;
    params_owned_ = true;
}

std::int32_t PLUG_IN_EFFECT_MANAGER::viewParamSize() {
    // Both tests are needed: setParamBlock with an empty block clears the handle without touching
    // the flag, and endPlugIn clears the flag.
    if (!params_valid_ || !record_.parameters) return 0;
    return std::max(getPlugInHandleSize(record_.parameters), 0);
}

void PLUG_IN_EFFECT_MANAGER::copyParamBlock(char* destination) {
    const std::int32_t size = viewParamSize();
    // The destination needs room for viewParamSize() bytes. That size is 0 when no valid
    // parameters are held, and then nothing is copied.
    const char* data = viewPlugInHandleData(record_.parameters);
    if (destination && data && size > 0) std::memcpy(destination, data, static_cast<std::size_t>(size));
}

Boolean PLUG_IN_EFFECT_MANAGER::findPlugIn() {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    manager_.findPlugIn(name_.c_str(), &found);
    return found;
}

void PLUG_IN_EFFECT_MANAGER::call(std::int16_t selector) {
    // Reset first, so a result from an earlier selector cannot be taken for this one's.
    result_ = 0;
    manager_.callPlugIn(selector, &record_, manager_.viewPlugInData(), &result_);
}

// Common end of a run the plug-in has refused: a message unless the result is a quiet one, then
// the run is closed and its buffers are freed unwritten. Callers must pass the result they want
// reported, because a later call() overwrites result_.
void PLUG_IN_EFFECT_MANAGER::failRun(std::int16_t result, const char* location, bool quiet_bad_parameters) {
    ENGINE_ROUTINE;
    if (!isQuietResult(result)) manager_.reportPlugInError(result);
    endPlugIn();
    freeBuffers();
    // With the flag set, a bad-parameters answer returns without leaving any status, so the caller
    // sees no failure.
    if (quiet_bad_parameters && result == PLUG_IN_FILTER_BAD_PARAMETERS) return;
    // Marks the run as failed without a second message, since any message was shown above.
    reportError(STATUS_SILENT, "", location);
}

// Lets the plug-in ask for its parameters, then runs it once over a small preview of the current
// picture. The preview takes the place of the source store, and preview_run_ keeps results from
// being written. Exits after the first successful initForExecute go through endExecute, directly
// or by way of finish.
void PLUG_IN_EFFECT_MANAGER::acquireParam(std::int16_t* result) {
    ENGINE_ROUTINE;
    std::int16_t answer = 0;
    Boolean found = FALSE;
    manager_.findPlugIn(name_.c_str(), &found);
    // A failed lookup and a plug-in that was not found give the caller the same answer.
    if (statusFailed() || !found) {
        if (result) *result = PLUG_IN_RESULT_MISSING;
        return;
    }
    manager_.initForExecute(name_.c_str());
    if (statusFailed()) {
        params_valid_ = false;
        return;
    }
    _initFilterRecord();
    PICTURE* picture = nullptr;
    if (theSession) theSession->viewCurrentPicture(&picture);
    if (!picture) {
        // Nothing to ask for: no parameters are taken.
        manager_.endExecute();
        if (result) *result = PLUG_IN_USER_CANCELED;
        return;
    }
    PIX_STORE* preview = nullptr;
    BBOX preview_box;
    picture->genPreviewPixStore(&preview, PLUG_IN_PREVIEW_SIDE, PLUG_IN_PREVIEW_SIDE, PLUG_IN_PREVIEW_FACTOR,
                                &preview_box, nullptr, FALSE);
    if (statusFailed() || !preview) {
        manager_.endExecute();
        return;
    }
    // Makes writeBackAndFree discard the output while the rest of the exchange runs as usual.
    preview_run_ = true;
    const auto finish = [&] {
        ENGINE_ROUTINE;
        // Cleanup must also run after a failure, so it gets a status level of its own. The
        // exchange buffers go back before the preview store they were taken from is released.
        if (statusFailed()) openLevel();
        releaseBuffers();
        freeBuffers();
        picture->releasePreviewPixStore(preview);
        preview_run_ = false;
        manager_.endExecute();
    };
    manager_.initForExecute(name_.c_str());
    if (statusFailed()) {
        params_valid_ = false;
        return finish();
    }
    // An empty box means there is no area to work on yet, so the preview's own box is used.
    if (preview_box.isEmpty()) preview->viewBBox(&preview_box);
    setAttributes(preview_box, preview_box, FALSE, FALSE);
    Otype preview_type = 0;
    preview->viewPixelType(&preview_type);
    if (!statusFailed()) initEffect(preview, preview_type);
    if (!statusFailed()) _initImageInfo(preview);
    if (statusFailed()) return finish();
    // Remembered to tell whether the plug-in swaps the handle during the call below.
    PlugInHandle before = record_.parameters;
    call(PLUG_IN_FILTER_PARAMETERS);
    // Copied because the calls inside P_perform overwrite result_.
    answer = result_;
    if (result) *result = answer;
    // A handle the plug-in put in place of the host's is the host's to
    // free from now on.
    if (record_.parameters && record_.parameters != before) params_owned_ = true;
    // A cancel counts as well: it shows no message, but the silent status keeps P_perform below
    // from running.
    if (!statusFailed() && answer != 0) {
        if (!isQuietResult(answer)) manager_.reportPlugInError(answer);
        reportError(STATUS_SILENT, "", LOC_ACQUIRE);
    }
    // The parameters count as valid only once the filter has run with them without a failure. A
    // run refused by the plug-in goes through failRun, which disposes of an owned handle.
    if (!statusFailed()) {
        P_perform();
        if (!statusFailed()) params_valid_ = true;
    }
    finish();
}

// ---------------------------------------------------------------------------
// The record

void PLUG_IN_EFFECT_MANAGER::_initFilterRecord() {
    // Sets the procedure pointers and nothing else, so parameters and rectangles survive when
    // acquireParam calls it again on a record in use.
    record_.abortProc = testAbortProc;
    record_.progressProc = progressProc;
    record_.bufferProcs = viewPlugInBufferProcs();
    record_.resourceProcs = viewPlugInResourceProcs();
    record_.handleProcs = viewPlugInHandleProcs();
    record_.processEvent = processEventProc;
    record_.displayPixels = displayPixels;
    record_.advanceState = advanceState;
    record_.getPropertyObsolete = setPropertyProc;
    record_.colorServices = colorServices;
    record_.hostProc = hostProc;
    // These two suites are members of the manager, unlike the process-wide ones above, and must be
    // filled before the plug-in follows the pointers.
    fillImageServicesProcs(&image_services_);
    fillPropertyProcs(&property_procs_);
    record_.imageServicesProcs = &image_services_;
    record_.propertyProcs = &property_procs_;
}

void PLUG_IN_EFFECT_MANAGER::_initImageInfo(PIX_STORE* store) {
    ENGINE_ROUTINE;
    const Otype work = viewPixelType();
    // The alpha byte is no plane for the plug-in, so a four-byte pixel gives 3 planes and a
    // five-byte one 4.
    planes_ = static_cast<std::int16_t>(std::max(viewBytesPerPixel() - 1, 0));
    record_.planes = planes_;
    record_.serialNumber = 0;
    record_.maxSpace = PLUG_IN_MAX_SPACE;
    record_.bufferSpace = 0;
    record_.haveMask = 0;
    record_.hostSig = 0;
    // Overrides the pointer that _initFilterRecord set, so the calls made after this see no host
    // procedure.
    record_.hostProc = nullptr;
    record_.imageMode = imageModeOf(work);
    record_.monitor.gamma = 0;
    record_.platformData = &platform_data_;
    COLOR* background = nullptr;
    COLOR* foreground = nullptr;
    if (theSession) {
        theSession->viewBackgroundColor(&background);
        if (!statusFailed()) theSession->viewForegroundColor(&foreground);
        if (statusFailed()) return;
    }
    record_.background = rgb16Of(background);
    record_.foreground = rgb16Of(foreground);
    if (statusFailed()) return;
    // The type indexes pixBytesPerPixel below, so it is checked against the table range first.
    if (work > 0 && work < PIX_CONVERTER_TYPES) {
        std::uint8_t* value = nullptr;
        const auto take = [&](COLOR* colour, PlugInFilterColor out) {
            value = nullptr;
            if (colour) colour->viewValue(work, &value);
            if (value) std::memcpy(out, value, static_cast<std::size_t>(std::min(4, pixBytesPerPixel[work])));
            // CMYK colours are complemented to match the pixel buffers, which invertBytes treats
            // the same way; an ink byte of 0 reaches the plug-in as 255.
            if (isCmyk())
                for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
        };
        take(background, record_.backColor);
        take(foreground, record_.foreColor);
        if (statusFailed()) return;
    }
    // Without a store the size and resolution already in the record are left as they are.
    if (!store) return;
    std::uint32_t width = 0, height = 0;
    store->viewSize(&width, &height);
    if (statusFailed()) return;
    // Height comes before width in a plug-in point, and both are clamped to 16 bits.
    record_.imageSize = PlugInPoint{narrow(height), narrow(width)};
    float resolution = 0.0f;
    store->viewResolution(&resolution);
    if (statusFailed()) return;
    // Fixed point with 16 fraction bits: 72 becomes 4718592. The clamp keeps the cast within the
    // type's range.
    const double fixed = static_cast<double>(resolution) * 65536.0;
    record_.imageHRes = record_.imageVRes =
        static_cast<PlugInFixed>(std::clamp(fixed, 0.0, static_cast<double>(std::numeric_limits<PlugInFixed>::max())));
}

// ---------------------------------------------------------------------------
// Exchanges

PICTURE* PLUG_IN_EFFECT_MANAGER::maskPicture() const {
    PICTURE* picture = viewOutputPicture();
    // A preview run may have no output picture, so the session's current one stands in.
    if (!picture && theSession) theSession->viewCurrentPicture(&picture);
    return picture;
}

void PLUG_IN_EFFECT_MANAGER::invertBytes(EXCHANGE_BUFFER& buffer) {
    // Covers row_bytes x rows, the part described to the plug-in, and not any further bytes of the
    // block. Inverting twice restores the bytes, which is how writeBackAndFree undoes what
    // fetchPixels did.
    if (!buffer.data || buffer.row_bytes <= 0) return;
    const std::size_t n = static_cast<std::size_t>(buffer.row_bytes) * static_cast<std::size_t>(buffer.rows);
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

// Fills one exchange buffer for a rectangle and a range of planes. A single plane is read as one
// channel, a range as the colour bytes of whole pixels; the choice is kept in buffer->channel for
// the write-back. On failure the buffer's data pointer is not set.
bool PLUG_IN_EFFECT_MANAGER::fetchPixels(const PlugInRect& rect, std::int16_t lo, std::int16_t hi, bool output,
                                         EXCHANGE_BUFFER* buffer) {
    ENGINE_ROUTINE;
    PIX_STORE* store = viewSourceStore();
    if (!store) {
        reportInvalidInvocation(LOC_FETCH);
        return false;
    }
    const std::int32_t s = scale();
    const Otype work = viewPixelType();
    const std::int32_t bpp = pixBytesPerPixel[work];
    buffer->box = boxOfPlugInRect(rect, s);
    const std::int64_t width = unitsAcross(buffer->box, s);
    const std::int64_t rows = unitsDown(buffer->box, s);
    // Output of a type with one colour channel goes the colour route even for a single plane, so
    // channel becomes -1 and it can be written back as whole colours.
    const bool one_channel = lo == hi && (!output || colorChannelsOf(work) > 1);
    std::int64_t row_bytes = 0;
    std::int64_t given = 0;
    char* data = nullptr;
    if (one_channel) {
        // Adds 1 to step over the alpha in byte 0, so plane 0 of RGB is byte 1. A plane past the
        // colours selects the alpha: with four bytes per pixel, plane 3 gives 4, which turns into
        // 0.
        buffer->channel = lo + 1 >= bpp ? 0 : lo + 1;
        row_bytes = width;
        given = width * rows;
        store->viewChanBuffer(buffer->channel, buffer->box, &data, FALSE);
    } else {
        buffer->channel = -1;
        row_bytes = (std::int64_t{hi} - lo + 1) * width;
        given = width * rows * std::max(bpp - 1, 0);
        store->viewColorBuffer(work, buffer->box, &data, FALSE);
    }
    if (statusFailed()) return false;
    // The plug-in may walk row bytes x rows whatever planes it asked for.
    const std::int64_t needed = std::max<std::int64_t>(row_bytes, 0) * rows;
    // Asking for planes 0 to 3 of an RGB area of 10 x 5 makes rows of 40 bytes, so 200 are needed
    // while the store gave 150; the larger block leaves the last 50 at zero. Rows too long for the
    // 32-bit field in the record are handled as a lack of memory.
    if (row_bytes > std::numeric_limits<std::int32_t>::max() || needed > given) {
        char* larger = row_bytes > std::numeric_limits<std::int32_t>::max()
                           ? nullptr
                           : new (std::nothrow) char[static_cast<std::size_t>(needed)]();
        if (!larger) {
            store->freeBuffer(data);
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FETCH);
            return false;
        }
        if (given > 0) std::memcpy(larger, data, static_cast<std::size_t>(given));
        store->freeBuffer(data);
        data = larger;
    }
    // Ownership passes to the exchange buffer here, and freeBuffers releases it.
    buffer->data = data;
    buffer->size = static_cast<std::size_t>(std::max(given, needed));
    buffer->row_bytes = static_cast<std::int32_t>(row_bytes);
    buffer->rows = static_cast<std::int32_t>(rows);
    // Done before anything copies the bytes, so an output copied from this input is already
    // complemented.
    if (isCmyk()) invertBytes(*buffer);
    return true;
}

bool PLUG_IN_EFFECT_MANAGER::fetchBuffers() {
    ENGINE_ROUTINE;
    // A rectangle the plug-in left empty is not served, and the record's pointer for it is not set
    // here.
    if (!isEmptyPlugInRect(record_.inRect)) {
        if (!fetchPixels(record_.inRect, record_.inLoPlane, record_.inHiPlane, false, &in_)) return false;
        record_.inData = in_.data;
        record_.inRowBytes = in_.row_bytes;
    }
    if (!isEmptyPlugInRect(record_.outRect)) {
        const PlugInRect& o = record_.outRect;
        const PlugInRect& i = record_.inRect;
        // The shortcut needs an input read as whole colours. Single-plane output is left out
        // because fetchPixels reads it as a channel, with another layout.
        const bool same_as_input = in_.data && in_.channel < 0 && o.top == i.top && o.left == i.left &&
                                   o.bottom == i.bottom && o.right == i.right &&
                                   record_.outLoPlane == record_.inLoPlane && record_.outHiPlane == record_.inHiPlane &&
                                   record_.outLoPlane != record_.outHiPlane;
        if (same_as_input) {
            // The same pixels as the input: a copy of its bytes (the colour
            // bytes are gathered from the store once).
            const std::size_t n = in_.size;
            char* copy = new (std::nothrow) char[std::max<std::size_t>(n, 1)];
            if (!copy) {
                reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_FETCH);
                return false;
            }
            std::memcpy(copy, in_.data, n);
            // Takes over the box, channel and sizes. The pointer must be replaced right after, or
            // both buffers would free the same block.
            out_ = in_;
            out_.data = copy;
        } else if (!fetchPixels(record_.outRect, record_.outLoPlane, record_.outHiPlane, true, &out_)) {
            return false;
        }
        record_.outData = out_.data;
        record_.outRowBytes = out_.row_bytes;
    }
    if (!isEmptyPlugInRect(record_.maskRect)) {
        PICTURE* picture = maskPicture();
        // Without a picture there is no mask to give; the exchange still succeeds and maskData is
        // not set.
        if (!picture) return true;
        picture->viewRegionMaskStore(&mask_store_);
        // A picture without a mask store is no error either; only a failed status stops the
        // exchange.
        if (statusFailed() || !mask_store_) return !statusFailed();
        const std::int32_t s = scale();
        mask_.box = boxOfPlugInRect(record_.maskRect, s);
        mask_.channel = 0;
        mask_.row_bytes = unitsAcross(mask_.box, s);
        mask_.rows = unitsDown(mask_.box, s);
        mask_store_->createPixelBuffer(GRAY8, mask_.box, &mask_.data);
        if (!statusFailed() && mask_.data) mask_store_->copyToPixelBuffer(GRAY8, mask_.box, mask_.data, TRUE);
        // A mask block already created stays in mask_, where freeBuffers finds it.
        if (statusFailed()) return false;
        record_.maskData = mask_.data;
        record_.maskRowBytes = mask_.row_bytes;
    }
    return true;
}

void PLUG_IN_EFFECT_MANAGER::freeBuffers() {
    PIX_STORE* store = viewSourceStore();
    for (EXCHANGE_BUFFER* buffer : {&out_, &in_}) {
        // A block goes back through the source store while there is one, and is deleted directly
        // otherwise. Empty buffers are skipped, so calling this twice does no harm.
        if (buffer->data) {
            if (store) {
                store->freeBuffer(buffer->data);
            } else {
                delete[] buffer->data;
            }
        }
        *buffer = EXCHANGE_BUFFER{};
    }
    if (mask_.data) {
        // The mask came from its own store and must go back there, so mask_store_ is reset only
        // afterwards.
        if (mask_store_) {
            mask_store_->freeBuffer(mask_.data);
        } else {
            delete[] mask_.data;
        }
    }
    mask_ = EXCHANGE_BUFFER{};
    mask_store_ = nullptr;
    // Clears the plug-in's view too, so that no record pointer is left on a freed block.
    record_.outData = record_.inData = record_.maskData = nullptr;
    record_.outRowBytes = record_.inRowBytes = record_.maskRowBytes = 0;
}

// Stores what the plug-in wrote, then frees the input, output and mask buffers. It goes by
// out_.box and out_.channel, not by the record, because the plug-in may already have set the
// rectangles of its next step.
void PLUG_IN_EFFECT_MANAGER::writeBackAndFree() {
    ENGINE_ROUTINE;
    if (out_.data && !preview_run_) {
        // The store keeps ink values uninverted, so the complement made on fetching is undone
        // first.
        if (isCmyk()) invertBytes(out_);
        PIX_STORE* store = viewSourceStore();
        const Otype work = viewPixelType();
        const Otype type = store ? store->pixelType() : 0;
        // Whole colours in the store's own type need no merging and go straight to writeResult.
        if (out_.channel < 0 && work == type) {
            writeResult(out_.data, out_.box, -1);
        } else if (store && type > 0) {
            // One channel (or colours of another type): whole pixels of the
            // store's type as they are now, with the plug-in's bytes in.
            const std::int32_t bpp = pixBytesPerPixel[type];
            // For one channel a row has one byte per pixel, so row_bytes is the width; for colours
            // the width comes from the box. Ten columns by five rows give 50 pixels either way.
            const std::int64_t count = std::int64_t{out_.rows} * (out_.row_bytes > 0 && out_.channel >= 0
                                                                      ? out_.row_bytes
                                                                      : unitsAcross(out_.box, scale()));
            char* whole = nullptr;
            if (out_.channel >= 0) {
                store->viewPixelBuffer(type, out_.box, &whole, TRUE, FALSE);
                if (!statusFailed() && whole) {
                    auto* bytes = reinterpret_cast<std::uint8_t*>(whole);
                    const auto* values = reinterpret_cast<const std::uint8_t*>(out_.data);
                    // Replaces one byte in each pixel and keeps the others: with 4 bytes per pixel
                    // and channel 2, bytes 2, 6, 10 and so on change.
                    for (std::int64_t i = 0; i < count; ++i) bytes[i * bpp + out_.channel] = values[i];
                }
            } else {
                // The work type's pixels, their colour bytes replaced, then
                // converted into the store's type.
                const std::int32_t wb = pixBytesPerPixel[work];
                char* in_work = nullptr;
                // The present pixels are read first so that their alpha is kept when the colour
                // bytes are replaced.
                store->viewPixelBuffer(work, out_.box, &in_work, TRUE, FALSE);
                const RunConvertFn convert =
                    work > 0 && work < PIX_CONVERTER_TYPES && type < PIX_CONVERTER_TYPES
                        ? runConvertAlphaTable[static_cast<std::size_t>(work) * 15 + static_cast<std::size_t>(type)]
                        : nullptr;
                if (!statusFailed() && in_work && convert) {
                    auto* pixels = reinterpret_cast<std::uint8_t*>(in_work);
                    const auto* colours = reinterpret_cast<const std::uint8_t*>(out_.data);
                    // Skips byte 0 of each pixel, the alpha, and copies the wb - 1 colour bytes;
                    // the plug-in's data has no alpha between pixels.
                    for (std::int64_t i = 0; i < count; ++i)
                        std::memcpy(pixels + i * wb + 1, colours + i * (wb - 1), static_cast<std::size_t>(wb - 1));
                    whole = new (std::nothrow) char[static_cast<std::size_t>(count * bpp)];
                    if (whole)
                        convert(pixels, reinterpret_cast<std::uint8_t*>(whole), static_cast<std::int32_t>(count));
                }
                delete[] in_work;
            }
            if (!statusFailed() && whole) writeResult(whole, out_.box, EFFECT_WRITE_COPY);
            delete[] whole;
        }
        // A failed write is turned into an abort request and its status cleared, so the plug-in
        // learns of it at its next abort test and the loop in P_perform goes on until then.
        if (statusFailed()) {
            requestAbort();
            clearError();
        }
    }
    freeBuffers();
}

void PLUG_IN_EFFECT_MANAGER::_advanceState() {
    ENGINE_ROUTINE;
    // With no area requested the current buffers stay in place and can still be written later.
    if (isEmptyPlugInRect(record_.outRect) && isEmptyPlugInRect(record_.inRect) &&
        isEmptyPlugInRect(record_.maskRect))
        return;
    // Must come before the fetch, which overwrites the buffer records and would lose the finished
    // output.
    writeBackAndFree();
    fetchBuffers();
}

// Drives the plug-in through prepare, start, a series of continue steps and finish. The plug-in
// steers the loop through the three rectangles it leaves in the record. Refusals go through
// failRun, while failures of the engine keep their own status.
void PLUG_IN_EFFECT_MANAGER::P_perform() {
    ENGINE_ROUTINE;
    record_.filterRect = plugInRectOfBox(area_, scale());
    call(PLUG_IN_FILTER_PREPARE);
    // Finish is not sent here, because start has not been called yet.
    if (!statusFailed() && result_ != 0) return failRun(result_, LOC_P_PERFORM, false);
    if (statusFailed()) {
        endPlugIn();
        return;
    }
    // From start on, finish is sent on every way out.
    const auto finishAfterFailure = [&] {
        ENGINE_ROUTINE;
        // Finish must reach the plug-in even after an engine failure, so it runs on a status level
        // of its own.
        if (statusFailed()) openLevel();
        freeBuffers();
        call(PLUG_IN_FILTER_FINISH);
    };
    call(PLUG_IN_FILTER_START);
    if (statusFailed()) return finishAfterFailure();
    if (result_ != 0) {
        // Saved because sending finish resets result_.
        const std::int16_t failed = result_;
        finishAfterFailure();
        return failRun(failed, LOC_P_PERFORM, true);
    }
    std::int16_t continue_result = 0;
    // Ends when the plug-in leaves all three rectangles empty. If start already left them so, no
    // continue step is made.
    while (!isEmptyPlugInRect(record_.outRect) || !isEmptyPlugInRect(record_.inRect) ||
           !isEmptyPlugInRect(record_.maskRect)) {
        if (!fetchBuffers()) return finishAfterFailure();
        call(PLUG_IN_FILTER_CONTINUE);
        if (statusFailed()) return finishAfterFailure();
        if (result_ != 0) {
            continue_result = result_;
            break;
        }
        // Output is stored only after the plug-in has accepted the step with result 0.
        writeBackAndFree();
        if (statusFailed()) return finishAfterFailure();
    }
    if (continue_result != 0) {
        // Nothing of the failing step is written.
        freeBuffers();
        call(PLUG_IN_FILTER_FINISH);
        // Bad parameters reported at this stage still leave the silent status, unlike at start and
        // finish, where failRun returns without one.
        return failRun(continue_result, LOC_P_PERFORM, false);
    }
    call(PLUG_IN_FILTER_FINISH);
    if (statusFailed()) {
        freeBuffers();
        return;
    }
    // A refusal at finish discards buffers still held, but steps already written stay written.
    if (result_ != 0) return failRun(result_, LOC_P_PERFORM, true);
    // The buffers the plug-in took through advance-state during start.
    writeBackAndFree();
}

void PLUG_IN_EFFECT_MANAGER::_perform() {
    ENGINE_ROUTINE;
    Boolean found = FALSE;
    manager_.findPlugIn(name_.c_str(), &found);
    if (statusFailed()) {
        // A failed lookup is reported under the same code as a missing plug-in, with its own text
        // and place kept. Both are copied into strings before clearError, because the status they
        // are read from is cleared there.
        if (statusCode() == PLUG_IN_LOOKUP_FAILED) {
            const std::string message = statusMessage();
            const std::string location = statusLocation();
            clearError();
            reportError(PLUG_IN_NOT_FOUND, message.c_str(), location.c_str());
        }
        return;
    }
    if (!found) {
        reportError(PLUG_IN_NOT_FOUND, MSG_PLUG_IN_NOT_FOUND, LOC_PERFORM);
        return;
    }
    manager_.initForExecute(name_.c_str());
    if (statusFailed()) return;
    // Depends on the type and store of the current effect, so it is done for each run before the
    // first selector.
    _initImageInfo(viewSourceStore());
    if (!statusFailed()) P_perform();
    // Reached after a failure too, so a successful initForExecute is matched on both ways out.
    manager_.endExecute();
}

// ---------------------------------------------------------------------------
// The session's part

void registerPlugInEffectManagerPart() {
    // A maker already registered is kept, so calling this more than once changes nothing.
    if (viewSessionPartMaker(SessionPart::PLUG_IN_EFFECT_MANAGER).make) return;
    registerSessionPart(SessionPart::PLUG_IN_EFFECT_MANAGER,
                        SESSION_PART_MAKER{[]() -> void* {
                                               auto* made = new (std::nothrow) PLUG_IN_EFFECT_MANAGER;
                                               // The deleter casts the void pointer back to this
                                               // exact type, so it must be stored as that type and
                                               // not as a base. A failed allocation gives null.
                                               return static_cast<PLUG_IN_EFFECT_MANAGER*>(made);
                                           },
                                           [](void* part) noexcept {
                                               delete static_cast<PLUG_IN_EFFECT_MANAGER*>(part);
                                           },
                                           nullptr});
}

// The folder handed over on the first request and whenever the session's
// changed since.
void followSessionPlugInDir(PLUG_IN_EFFECT_MANAGER* manager) {
    if (!manager || !theSession) return;
    PLUG_IN_MANAGER* plug_ins = manager->viewPlugInManager();
    // The slash is added before comparing, so a session folder given with or without its final
    // slash counts as the same folder.
    const std::string folder = withSlash(theSession->plug_in_dir);
    if (plug_ins->viewPlugInDir() == folder) return;
    const VL_PATH path(folder.c_str());
    // An empty folder is passed on as a null path.
    plug_ins->setPlugInDir(folder.empty() ? nullptr : &path);
}
