/*
 * Converts text between code pages and UTF-8 or Unicode, and turns font outlines into binary curve
 * records. A family name goes through fontconfig to a FACE_MATCH, FONT::open makes a sized
 * FreeType face from that match, and FONT::glyph decomposes one outline at a time into bytes
 * through RECORD_WRITER. Results are kept at each stage: code lookups, face matches, up to sixteen
 * recent fonts, and the glyphs of each font. These caches and the library handles are statics
 * shared by callers and used without a lock, so calls must not overlap.
 */
#include "platform/fonts/font_outlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <tuple>
#include <unordered_map>

namespace platform::fonts {

// ---------------------------------------------------------------------------
// Code pages

namespace {

// CP932 is Shift_JIS with the Windows extensions. A page other than SHIFT_JIS is taken as
// WINDOWS-1252.
const char* iconvName(CodePage page) noexcept { return page == CodePage::SHIFT_JIS ? "CP932" : "WINDOWS-1252"; }

// One conversion through iconv; false when the converter cannot be had.
// Input that is no character of the source is skipped a byte at a time;
// characters the target lacks are replaced by `replacement`.
bool convert(const char* to, const char* from, std::string_view in, std::string* out, const char* replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    // Room for four output bytes per input byte, which is what one single-byte character takes in
    // UTF-32, so one pass is usually enough. When it is not, E2BIG brings the loop round with the
    // same buffer after its contents were appended.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    while (in_left > 0) {
        char* out_at = buffer.data();
        std::size_t out_left = buffer.size();
        const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
        // Appended before the result is looked at, because iconv also leaves converted output
        // behind when it stops at an error.
        out->append(buffer.data(), static_cast<std::size_t>(out_at - buffer.data()));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ && replacement) {
            // A character the target lacks: skip the source character
            // (one UTF-8 sequence) and put the replacement.
            const auto lead = static_cast<unsigned char>(*in_at);
            // The lead byte gives the sequence length: a kana starting with 0xE3 counts 3, so it
            // becomes one replacement in WINDOWS-1252 and not three. A stray continuation byte
            // (0x80 to 0xBF) counts 1.
            std::size_t skip = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // A sequence cut off at the end may announce more bytes than remain; without the limit
            // the unsigned in_left would wrap.
            skip = std::min(skip, in_left);
            in_at += skip;
            in_left -= skip;
            out->append(replacement);
            continue;
        }
        // A byte that is no character, or an incomplete one at the end.
        ++in_at;
        --in_left;
    }
    iconv_close(cd);
    return true;
}

}  // namespace

bool isLeadByte(std::uint8_t byte, CodePage page) noexcept {
    // The gap from 0xA0 to 0xDF holds the single-byte katakana, so 0x82 opens a pair while 0xB1
    // stands alone.
    return page == CodePage::SHIFT_JIS && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}

// Lays the code out as one or two bytes, high byte first, and converts them. In SHIFT_JIS, 0x82A0
// becomes the bytes 82 A0, then 42 30 00 00, which reads as U+3042. The result is 0 when the
// conversion fails.
char32_t unicodeOf(std::uint32_t code, CodePage page) {
    static std::map<std::pair<int, std::uint32_t>, char32_t> known;
    const auto key = std::make_pair(static_cast<int>(page), code);
    if (auto it = known.find(key); it != known.end()) return it->second;
    std::string bytes;
    if (code > 0xFF) {
        bytes.push_back(static_cast<char>(code >> 8));
        bytes.push_back(static_cast<char>(code & 0xFF));
    } else {
        bytes.push_back(static_cast<char>(code));
    }
    std::string utf32;
    char32_t unicode = 0;
    // Exactly four bytes means exactly one character; a two-byte code in WINDOWS-1252 gives eight
    // and so ends as 0. Naming the byte order in UTF-32LE also keeps a byte order mark out of the
    // output.
    if (code <= 0xFFFF && convert("UTF-32LE", iconvName(page), bytes, &utf32, nullptr) && utf32.size() == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(utf32.data());
        unicode = static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    }
    // Failures are stored too, so a bad code is converted only once.
    known.emplace(key, unicode);
    return unicode;
}

std::string toUtf8(std::string_view text, CodePage page) {
    std::string out;
    // Without a replacement, bytes that are no character are dropped. If no converter can be had,
    // the text comes back unconverted.
    if (!convert("UTF-8", iconvName(page), text, &out, nullptr)) return std::string(text);
    return out;
}

std::string fromUtf8(std::string_view utf8, CodePage page) {
    std::string out;
    if (!convert(iconvName(page), "UTF-8", utf8, &out, "?")) return std::string(utf8);
    return out;
}

// ---------------------------------------------------------------------------
// Faces

namespace {

bool sameFamily(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

bool isGeneric(const std::string& family) {
    for (const char* generic : {"serif", "sans-serif", "sans", "monospace", "mono", "cursive", "fantasy", "emoji",
                                "math", "system-ui"})
        if (sameFamily(family, generic)) return true;
    return false;
}

// The layer's own fontconfig configuration, loaded on first use and let go
// at exit (the process-wide default one is never released).
FcConfig* configuration() {
    struct OWNED {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~OWNED() {
            if (config) FcConfigDestroy(config);
        }
    };
    // A failed load is remembered as null, and later calls do not try again.
    static OWNED owned;
    return owned.config;
}

}  // namespace

namespace {

// fontconfig's answer to one request (the configuration is loaded once, so
// its answers hold for the process).
bool askFontconfig(const std::string& family, bool bold, bool italic, FACE_MATCH* out) {
    FcConfig* config = configuration();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(bold ? 700 : 400));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, and the twins can only be read after
    // them, since it is the configuration that adds the aliases.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The families fontconfig bound strongly in the request's place: the
    // request and its configured twins (the metric aliases); the weak ones
    // after them are the defaults of any family.
    std::vector<std::string> twins;
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        // The list is ordered by preference, so the first weak or generic family ends the search.
        // A request for "serif" itself therefore has no twins and is reported as not installed.
        if (value.type != FcTypeString || binding == FcValueBindingWeak) break;
        const std::string family_name(reinterpret_cast<const char*>(value.u.s));
        if (isGeneric(family_name)) break;
        twins.push_back(family_name);
    }
    FcResult result = FcResultNoMatch;
    // fontconfig answers with the nearest font it has, even for an unknown family, so a match
    // alone does not show that the family exists.
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    FcChar8* matched = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                    FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
                    (FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable);
    if (ok) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // These strings belong to the match and must be copied before it is destroyed.
        out->file = reinterpret_cast<const char*>(file);
        out->index = index;
        out->family = reinterpret_cast<const char*>(matched);
        // True only if the font found bears the requested name or one of its twins; a mere
        // fallback leaves it false.
        out->installed = false;
        for (const std::string& twin : twins)
            if (sameFamily(twin, out->family)) out->installed = true;
    }
    FcPatternDestroy(match);
    return ok;
}

}  // namespace

// Caches successful answers only: a failed request is asked again next time and leaves *out
// untouched.
bool matchFace(const std::string& family, bool bold, bool italic, FACE_MATCH* out) {
    using KEY = std::tuple<std::string, bool, bool>;
    static std::map<KEY, FACE_MATCH> answers;
    KEY key(family, bold, italic);
    if (auto it = answers.find(key); it != answers.end()) {
        *out = it->second;
        return true;
    }
    FACE_MATCH match;
    if (!askFontconfig(family, bold, italic, &match)) return false;
    *out = match;
    answers.emplace(std::move(key), std::move(match));
    return true;
}

std::vector<std::string> listFamilies() {
    std::vector<std::string> families;
    FcConfig* config = configuration();
    if (!config) return families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (pattern && objects) {
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (FcFontSet* set = FcFontList(config, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* family = nullptr;
                // Index 0 takes just the first name of a family that has several.
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                    families.emplace_back(reinterpret_cast<const char*>(family));
            }
            FcFontSetDestroy(set);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    // std::unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

// ---------------------------------------------------------------------------
// Fonts

namespace {

// Made on first use; a failure stays null and makes FONT::open return null for new fonts. It is
// not torn down here, so faces still in the font cache at exit can be released.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return lib;
}

// Writes the records of one outline.
class RECORD_WRITER {
public:
    // The vector is borrowed and must outlive the writer. Places in it are kept as offsets,
    // because it may reallocate while it grows.
    explicit RECORD_WRITER(std::vector<std::uint8_t>* out) : out_(out) {}

    // Static, as FreeType takes plain function pointers; user carries the writer. A nonzero return
    // stops the decomposition.
    static int moveTo(const FT_Vector* to, void* user) { return self(user)->startPolygon(*to); }
    static int lineTo(const FT_Vector* to, void* user) { return self(user)->piece(CURVE_LINE, {to}); }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        return self(user)->piece(CURVE_QSPLINE, {control, to});
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        return self(user)->piece(CURVE_CSPLINE, {c1, c2, to});
    }
    // Closes the last polygon; false when a coordinate left the range.
    bool finish() {
        // No further move comes after the last contour, so its size would stay 0 without this
        // call.
        closePolygon();
        return !out_of_range_;
    }

private:
    static RECORD_WRITER* self(void* user) { return static_cast<RECORD_WRITER*>(user); }

    // 26.6 to 16.16; false beyond the 16.16 range.
    bool fixed(FT_Pos v, std::int32_t* out) {
        // Scaling multiplies by 1024. The largest value, 0x1FFFFF, becomes 0x7FFFFC00 and the
        // smallest, -0x200000, becomes exactly -0x80000000, so both ends still fit 32 bits.
        if (v > 0x1FFFFF || v < -0x200000) {
            out_of_range_ = true;
            return false;
        }
        *out = static_cast<std::int32_t>(v * 1024);
        return true;
    }
    void put32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        // Lowest byte first whatever the host: 0x10000 is written as 00 00 01 00.
        for (int i = 0; i < 4; ++i) out_->push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void put16(std::uint16_t v) {
        out_->push_back(static_cast<std::uint8_t>(v));
        out_->push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) (*out_)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void patch16(std::size_t at, std::uint16_t v) {
        (*out_)[at] = static_cast<std::uint8_t>(v);
        (*out_)[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void closePolygon() {
        if (polygon_ == NONE) return;
        // The size includes the 16-byte header. With one line record of 12 bytes (type, count and
        // one point) it is 28.
        patch32(polygon_, static_cast<std::uint32_t>(out_->size() - polygon_));
        polygon_ = NONE;
        curve_ = NONE;
    }
    int startPolygon(const FT_Vector& to) {
        closePolygon();
        std::int32_t x = 0, y = 0;
        if (!fixed(to.x, &x) || !fixed(to.y, &y)) return 1;
        polygon_ = out_->size();
        // Holds the place of the size, which closePolygon fills in.
        put32(0);
        put32(static_cast<std::int32_t>(POLYGON_TYPE));
        put32(x);
        put32(y);
        return 0;
    }
    int piece(std::uint16_t type, std::initializer_list<const FT_Vector*> points) {
        if (polygon_ == NONE) return 1;
        // Six values are enough for a cubic's three points. All are converted before anything is
        // written, so a point out of range leaves no half record.
        std::array<std::int32_t, 6> values{};
        std::size_t n = 0;
        for (const FT_Vector* p : points) {
            if (!fixed(p->x, &values[n]) || !fixed(p->y, &values[n + 1])) return 1;
            n += 2;
        }
        // Lines and cubics join the record before them; each conic piece is
        // a record of its own.
        if (curve_ == NONE || curve_type_ != type || type == CURVE_QSPLINE || curve_count_ + points.size() > 0xFFFF) {
            curve_ = out_->size();
            curve_type_ = type;
            curve_count_ = 0;
            put16(type);
            put16(0);
        }
        for (std::size_t i = 0; i < n; ++i) put32(values[i]);
        curve_count_ += static_cast<std::uint32_t>(points.size());
        // Updated after each piece, so the record is complete whenever the next one starts. The
        // offset of 2 skips the type.
        patch16(curve_ + 2, static_cast<std::uint16_t>(curve_count_));
        return 0;
    }

    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<std::uint8_t>* out_;
    std::size_t polygon_ = NONE;
    std::size_t curve_ = NONE;
    std::uint16_t curve_type_ = 0;
    std::uint32_t curve_count_ = 0;
    bool out_of_range_ = false;
};

// The rotation of an angle in degrees as a FreeType matrix (exact for the
// quarter turns).
FT_Matrix rotation(int angle) {
    FT_Matrix m{0x10000, 0, 0, 0x10000};
    // Brings negative angles into 0 to 359, as % keeps the sign: -90 becomes 270.
    const int a = ((angle % 360) + 360) % 360;
    FT_Fixed c = 0, s = 0;
    switch (a) {
        case 0: c = 0x10000; s = 0; break;
        case 90: c = 0; s = 0x10000; break;
        case 180: c = -0x10000; s = 0; break;
        case 270: c = 0; s = -0x10000; break;
        default: {
            const double r = a * 3.14159265358979323846 / 180.0;
            c = static_cast<FT_Fixed>(std::lround(std::cos(r) * 65536.0));
            s = static_cast<FT_Fixed>(std::lround(std::sin(r) * 65536.0));
        }
    }
    m.xx = c;
    // A positive angle turns counterclockwise with y upwards: at 90 the point (1, 0) goes to (0,
    // 1).
    m.xy = -s;
    m.yx = s;
    m.yy = c;
    return m;
}

}  // namespace

// Owns the face and the glyphs made from it. The destructor also runs on the early returns of
// open, which is how a rejected face is released.
struct FONT::IMPL {
    FT_Face face = nullptr;
    int angle = 0;
    std::unordered_map<char32_t, GLYPH> glyphs;
    ~IMPL() {
        if (face) FT_Done_Face(face);
    }
};

FONT::FONT(std::unique_ptr<IMPL> impl, int height, double average_width)
    : impl_(std::move(impl)), height_(height), average_width_(average_width) {}

// Defined here because unique_ptr needs the complete IMPL to delete it.
FONT::~FONT() = default;

// Looks in the cache first, then loads the face and sets its size. The height is the em size in
// pixels; a width of 0 keeps the font's own proportions, and another width stretches it until the
// average character is that wide.
std::shared_ptr<FONT> FONT::open(const FACE_MATCH& face, int height, int width, int angle) {
    using KEY = std::tuple<std::string, int, int, int, int>;
    static std::list<std::pair<KEY, std::shared_ptr<FONT>>> cache;  // most recent first
    constexpr std::size_t CACHE_SIZE = 16;
    const KEY key(face.file, face.index, height, width, angle);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first == key) {
            // Relinks the entry at the front without copying it, which keeps the list in order of
            // use.
            cache.splice(cache.begin(), cache, it);
            return cache.front().second;
        }
    }
    FT_Library lib = library();
    if (!lib || height < 1 || width < 0) return nullptr;
    auto impl = std::make_unique<IMPL>();
    if (FT_New_Face(lib, face.file.c_str(), face.index, &impl->face) != 0) {
        // Keeps the destructor from releasing a face that was not opened.
        impl->face = nullptr;
        return nullptr;
    }
    FT_Face f = impl->face;
    if (!FT_IS_SCALABLE(f)) return nullptr;
    const double units = f->units_per_EM > 0 ? f->units_per_EM : 1000.0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // Half an em stands in when the font has no OS/2 table or no average width in it.
    const double average_units = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : units / 2.0;
    const double average = average_units * height / units;
    double x_size = height;
    // With 2048 units, an average of 1024 and height 20, the average is 10 pixels; width 5 then
    // gives an x size of 10 against a y size of 20.
    if (width > 0 && average > 0.0) x_size = height * (width / average);
    const auto x26 = static_cast<FT_F26Dot6>(std::lround(x_size * 64.0));
    const auto y26 = static_cast<FT_F26Dot6>(height) * 64;
    // At 72 dpi a point is a pixel, so the 26.6 sizes are pixels. An x size that rounds to 0 is
    // refused, because FreeType would take it to mean the same as the height.
    if (x26 < 1 || FT_Set_Char_Size(f, x26, y26, 72, 72) != 0) return nullptr;
    impl->angle = ((angle % 360) + 360) % 360;
    auto font = std::shared_ptr<FONT>(new FONT(std::move(impl), height, average));
    cache.emplace_front(key, font);
    // Drops the font used longest ago; callers that still hold it keep it alive.
    if (cache.size() > CACHE_SIZE) cache.pop_back();
    return font;
}

// The reference stays valid as long as the font lives, since unordered_map does not move its
// elements when it grows.
const GLYPH& FONT::glyph(char32_t unicode) {
    if (auto it = impl_->glyphs.find(unicode); it != impl_->glyphs.end()) return it->second;
    // Entered before loading, so a character the font lacks is remembered as well.
    GLYPH& out = impl_->glyphs[unicode];
    FT_Face f = impl_->face;
    const FT_UInt index = FT_Get_Char_Index(f, unicode);
    // Index 0 is the missing-glyph shape and counts as not found. Hinting is off to keep the
    // scaled outline unaltered, and embedded bitmaps are refused because they have no outline.
    if (index == 0 || FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return out;
    out.found = true;
    // Rounds 26.6 to whole pixels: 672 (10.5) gives 11. Rotation is applied to the outline only,
    // so this stays the advance along the baseline.
    out.advance = static_cast<std::int32_t>((f->glyph->advance.x + 32) >> 6);
    FT_Outline* outline = &f->glyph->outline;
    if (impl_->angle != 0) {
        FT_Matrix m = rotation(impl_->angle);
        FT_Outline_Transform(outline, &m);
    }
    RECORD_WRITER writer(&out.records);
    FT_Outline_Funcs funcs{};
    funcs.move_to = &RECORD_WRITER::moveTo;
    funcs.line_to = &RECORD_WRITER::lineTo;
    funcs.conic_to = &RECORD_WRITER::conicTo;
    funcs.cubic_to = &RECORD_WRITER::cubicTo;
    // A failed outline leaves no partial records, but found and the advance stay set, so the text
    // still moves on. A blank such as a space ends the same way, without failing.
    if (FT_Outline_Decompose(outline, &funcs, &writer) != 0 || !writer.finish()) out.records.clear();
    return out;
}

}  // namespace platform::fonts
