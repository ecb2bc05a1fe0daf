/*
 * Writes 32-bit frames into a new or existing AVI file and keeps the compressor options between
 * runs in the session's profile. Open only checks and records the request; the first WriteFrame
 * creates or reopens the file through makeStream, so an Open followed directly by Close touches no
 * video file. Close adds the hold frames, saves the options and finishes the file. The options in
 * vars_ are shared by all these steps and outlive a Close, while reset clears the per-file state.
 */
#include "engine/formats/avi/avi_writer.h"

#include <unistd.h>

#include <filesystem>

#include "engine/model/session/avi_compressor_chooser.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"

namespace {

// The style of a framework message box with the error icon.
constexpr std::uint32_t MESSAGE_STYLE_ERROR = 0x0010;

// Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
void put32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

// Each byte is widened to unsigned before its shift, since shifting a promoted int left by 24
// could reach the sign bit.
std::uint32_t get32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The ten stored values: name, field, default, and whether a stored 0 means
// the default.
struct OptionValue {
    const char* name;
    // Exactly one of the two member pointers is set in a row; the load and save loops test
    // signed_field to pick the one to use.
    std::int32_t COMPVARS::*signed_field;
    std::uint32_t COMPVARS::*unsigned_field;
    std::int32_t fallback;
    // Set where 0 is no usable value, so that a stored 0 is treated like a missing entry.
    bool zero_is_default;
};

const OptionValue OPTION_VALUES[] = {
    {"cbSize", &COMPVARS::cbSize, nullptr, 64, true},
    {"dwFlags", nullptr, &COMPVARS::dwFlags, 0, false},
    {"fccType", nullptr, &COMPVARS::fccType, 0, false},
    {"fccHandler", nullptr, &COMPVARS::fccHandler, static_cast<std::int32_t>(platform::media::HANDLER_MSVC), true},
    {"lFrame", &COMPVARS::lFrame, nullptr, 0, false},
    {"lKey", &COMPVARS::lKey, nullptr, 0, false},
    {"lDataRate", &COMPVARS::lDataRate, nullptr, 0, false},
    {"lQ", &COMPVARS::lQ, nullptr, -1, true},
    {"lKeyCount", &COMPVARS::lKeyCount, nullptr, 0, false},
    {"cbState", &COMPVARS::cbState, nullptr, 4, true},
};

platform::Profile* sessionProfile() { return theSession ? theSession->viewProfile() : nullptr; }

}  // namespace

// Fills 64 bytes, which the caller must provide. The slots at offsets 8, 20 to 32 and 56 have no
// field in COMPVARS and are written as 0, so the positions of the others stay fixed. Negative
// values keep their bit pattern: an lQ of -1 becomes four FF bytes.
void writeCompVars(const COMPVARS& vars, std::uint8_t* bytes) {
    const std::uint32_t fields[16] = {static_cast<std::uint32_t>(vars.cbSize),
                                      vars.dwFlags,
                                      0,
                                      vars.fccType,
                                      vars.fccHandler,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<std::uint32_t>(vars.lFrame),
                                      static_cast<std::uint32_t>(vars.lKey),
                                      static_cast<std::uint32_t>(vars.lDataRate),
                                      static_cast<std::uint32_t>(vars.lQ),
                                      static_cast<std::uint32_t>(vars.lKeyCount),
                                      0,
                                      static_cast<std::uint32_t>(vars.cbState)};
    for (int i = 0; i < 16; ++i) put32(bytes + 4 * i, fields[i]);
}

// The inverse of writeCompVars, with byte offsets equal to four times the index there: lQ is entry
// 12, hence offset 48. The slots written as 0 are skipped, and a change to one layout must be made
// in both.
void readCompVars(const std::uint8_t* bytes, COMPVARS* vars) {
    *vars = COMPVARS{};
    vars->cbSize = static_cast<std::int32_t>(get32(bytes + 0));
    vars->dwFlags = get32(bytes + 4);
    vars->fccType = get32(bytes + 12);
    vars->fccHandler = get32(bytes + 16);
    vars->lFrame = static_cast<std::int32_t>(get32(bytes + 36));
    vars->lKey = static_cast<std::int32_t>(get32(bytes + 40));
    vars->lDataRate = static_cast<std::int32_t>(get32(bytes + 44));
    vars->lQ = static_cast<std::int32_t>(get32(bytes + 48));
    vars->lKeyCount = static_cast<std::int32_t>(get32(bytes + 52));
    vars->cbState = static_cast<std::int32_t>(get32(bytes + 60));
}

// Destruction without Close abandons the file: no hold frames are added and the options are not
// saved.
CAviWriter::~CAviWriter() { file_.abandon(); }

void CAviWriter::LoadOptions() {
    platform::Profile* profile = sessionProfile();
    if (!profile) return;
    // Values are gathered in a local record and assigned at the end; without a profile vars_ stays
    // as it was.
    COMPVARS vars;
    for (const OptionValue& value : OPTION_VALUES) {
        std::int32_t read = profile->readInt(PROFILE_SECTION, value.name, value.fallback);
        // For lQ a stored 0 turns into -1, while for lKey a stored 0 is kept.
        if (read == 0 && value.zero_is_default) read = value.fallback;
        if (value.signed_field) {
            vars.*value.signed_field = read;
        } else {
            vars.*value.unsigned_field = static_cast<std::uint32_t>(read);
        }
    }
    vars_ = vars;
}

void CAviWriter::SaveOptions() {
    platform::Profile* profile = sessionProfile();
    if (!profile) return;
    for (const OptionValue& value : OPTION_VALUES) {
        // Unsigned fields pass through the profile as signed integers with the same bits, and
        // LoadOptions casts them back.
        const std::int32_t stored = value.signed_field ? vars_.*value.signed_field
                                                       : static_cast<std::int32_t>(vars_.*value.unsigned_field);
        (void)profile->writeInt(PROFILE_SECTION, value.name, stored);
    }
}

COMPVARS* CAviWriter::GetOptions() {
    // A cbSize other than COMPVARS_SIZE marks the options as not loaded yet; once it matches,
    // later calls return the values in memory without reading the profile.
    if (vars_.cbSize != static_cast<std::int32_t>(COMPVARS_SIZE)) LoadOptions();
    return &vars_;
}

Boolean CAviWriter::Open(const char* path, const COMPVARS* options, std::int32_t width, std::int32_t height, float fps,
                         float hold, Boolean append) {
    if (open_) (void)Close();
    if (!path || !*path) return FALSE;
    append_ = FALSE;
    position_ = 0;
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; it then counts as
    // no file to append to.
    if (append && std::filesystem::is_regular_file(path, error)) {
        platform::media::AviStreamInfo info;
        const platform::media::AviProbe probe = platform::media::probeAviFile(path, &info);
        if (probe == platform::media::AviProbe::NO_VIDEO_STREAM) return FALSE;
        // Any probe result besides these two leaves append_ FALSE, so the path is treated as a new
        // file.
        if (probe == platform::media::AviProbe::OK) {
            if (info.width != width || info.height != height) {
                if (theSession) (void)theSession->viewMessageService()->showSystemBox("", APPEND_SIZE_MESSAGE,
                                                                                      MESSAGE_STYLE_ERROR);
                return FALSE;
            }
            append_ = TRUE;
            position_ = static_cast<std::int32_t>(info.frames);
        }
    }
    if (!append_) {
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // A bare name such as "clip.avi" has an empty parent path, which stands for the current
        // folder.
        if (folder.empty()) folder = ".";
        if (::access(folder.c_str(), W_OK) != 0) return FALSE;
    }
    path_ = path;
    fps_ = fps;
    hold_ = hold;
    open_ = TRUE;
    (void)GetOptions();
    // The caller's options replace the loaded ones only when their size field is right; cbSize
    // itself stays the loaded one.
    if (options && options->cbSize == static_cast<std::int32_t>(COMPVARS_SIZE)) {
        const std::int32_t size = vars_.cbSize;
        vars_ = *options;
        vars_.cbSize = size;
    }
    // Both sides are cut down to multiples of 4: 322 x 242 becomes 320 x 240 with a remainder of
    // 2. The width remainder is kept because WriteFrame needs the full source row length.
    width_remainder_ = width % 4;
    width_ = width - width_remainder_;
    height_ = height - height % 4;
    return TRUE;
}

Boolean CAviWriter::makeStream() {
    if (append_) {
        if (file_.append(path_) != platform::media::AviOpen::OK) return FALSE;
        // Taken again from the file now opened, replacing the count Open got from its probe.
        position_ = static_cast<std::int32_t>(file_.viewFrameCount());
        return TRUE;
    }
    // The frame rate is passed as a fraction over 1000, so 12.5 fps becomes 12500 / 1000; rates
    // under 0.001 truncate to 0 and are refused below.
    const std::int32_t rate = static_cast<std::int32_t>(fps_ * 1000.0f);
    if (width_ <= 0 || height_ <= 0 || rate <= 0) return FALSE;
    // Only a missing encoder leads to another round, each with a newly chosen compressor. Success,
    // another failure, a missing session or chooser, or a declined choice ends the loop.
    for (;;) {
        const platform::media::AviOpen made =
            file_.create(path_, vars_.fccHandler, vars_.lQ, width_, height_, rate, 1000);
        if (made == platform::media::AviOpen::OK) return TRUE;
        if (made != platform::media::AviOpen::NO_ENCODER) return FALSE;
        if (!theSession) return FALSE;
        theSession->showMessageBox(STR_AVI_ERROR, 0, 0);
        AviCompressorChooser* chooser = theSession->viewAviCompressorChooser();
        std::uint32_t handler = vars_.fccHandler;
        std::int32_t quality = vars_.lQ;
        if (!chooser || !chooser->chooseCompressor(SESSION::viewString(STR_SAVE_AS_AVI), &handler, &quality)) {
            return FALSE;
        }
        // Stored in vars_, the choice serves the next attempt and is what Close saves to the
        // profile.
        vars_.fccHandler = handler;
        vars_.lQ = quality;
    }
}

Boolean CAviWriter::WriteFrame(const std::uint8_t* pixels) {
    if (!open_) return TRUE;
    if (!pixels) return FALSE;
    // After a failed makeStream the writer stays open, so the next frame tries again.
    if (!file_.isOpen() && !makeStream()) return FALSE;
    // The first rounded-width pixels of the first rounded-height rows, read
    // in place: the source rows are as long as the width given to Open.
    const std::size_t source_row = static_cast<std::size_t>(width_ + width_remainder_) * 4;
    // For a given width of 322 the stride is (320 + 2) * 4 = 1288 bytes, of which the first 1280
    // are used.
    const bool written = file_.writeFrame(pixels, static_cast<std::ptrdiff_t>(source_row));
    ++position_;
    return written ? TRUE : FALSE;
}

Boolean CAviWriter::Close() {
    if (!open_) return TRUE;
    // With no stream opened there is no last frame to repeat, so the hold is skipped.
    if (hold_ > 0.0f && file_.isOpen()) {
        // Adding 0.51 before truncation rounds to the nearest count with halves going up: 0.5 s at
        // 15 fps gives 7.5 + 0.51 = 8.01, so 8 frames.
        const std::int32_t count = static_cast<std::int32_t>(static_cast<double>(hold_) * fps_ + 0.51);
        for (std::int32_t i = 0; i < count; ++i) {
            if (!file_.repeatLastFrame()) {
                // A failed repeat gives up the whole file and returns before the options are
                // saved.
                file_.abandon();
                reset();
                return FALSE;
            }
            ++position_;
        }
    }
    // Saved before finishing, so a compressor choice is kept even if finish fails.
    SaveOptions();
    // A writer that never got a stream has nothing to finish and closes successfully.
    const bool finished = file_.isOpen() ? file_.finish() : true;
    reset();
    return finished ? TRUE : FALSE;
}

// Leaves vars_ alone, so the next Open starts from the options last used.
void CAviWriter::reset() noexcept {
    open_ = FALSE;
    position_ = 0;
    append_ = FALSE;
}
