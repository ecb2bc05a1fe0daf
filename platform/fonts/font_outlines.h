// Glyph outlines of installed fonts, for the text layer: fontconfig finds a
// face, FreeType gives each character's unhinted outline. Toolkit-free and
// engine-free; nothing of FreeType or fontconfig shows through this header.
//
// Faces. matchFace asks fontconfig for a family with a weight (700 bold,
// else 400) and a slant (italic or roman), scalable faces only, and answers
// the file, the face index in it and the family matched. A face counts as
// installed when the family matched is the one asked for or one that
// fontconfig's configuration binds strongly in its place (the metric twins:
// "Times New Roman" is "Liberation Serif" here); otherwise it is the best
// match of another family. Answers are kept for the process (the layer
// loads fontconfig's configuration once).
//
// Fonts. A FONT is a face at an em height in pixels (the height of the
// character, GDI's negative height) and, when a width is given, stretched
// horizontally by width / the face's average character width at that height
// (the OS/2 table's xAvgCharWidth, GDI's meaning of a width). Each glyph can
// be turned by an angle in degrees, counter-clockwise about its origin, as
// a font's orientation turns each character; the advance stays horizontal.
// Outlines and advances are cached per character; opened fonts are kept in
// a small cache by face, height, width and angle. One thread at a time.
//
// The outline record form (little-endian; coordinates 16.16 fixed, y up,
// relative to the character's origin on the baseline):
//   polygon header (16 bytes): u32 byte count of the polygon (header and
//     curves), u32 type 24, i32 x, i32 y of its start point;
//   curve: u16 type, u16 point count, then the points (i32 x, i32 y):
//     1 straight lines to each point in turn;
//     2 a quadratic spline: the first point is a control point, every
//       further point ends a piece at the midpoint of the control point and
//       itself, except the last, which ends there itself;
//     3 cubic Bezier pieces, three points each (two controls and the end).
// FreeType's contours are written piece by piece as its decomposition gives
// them: one line record for each run of straight pieces, one two-point
// quadratic record for each conic piece, one cubic record for each run of
// cubic pieces (the PostScript-flavoured faces).
//
// Code pages. The program keeps texts as bytes of its code page: Windows
// 1252, or Shift-JIS (code page 932) for a Japanese client. A character
// code is one byte, or for Shift-JIS a lead byte times 256 plus the trail
// byte; the conversions go through iconv.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fonts {

enum class CodePage : int { WINDOWS_1252 = 1252, SHIFT_JIS = 932 };

// A Shift-JIS lead byte (0x81-0x9F, 0xE0-0xFC); never for Windows 1252.
bool isLeadByte(std::uint8_t byte, CodePage page) noexcept;
// The Unicode scalar of a character code; 0 when the code page has none.
char32_t unicodeOf(std::uint32_t code, CodePage page);
// A text of the code page as UTF-8 and back (characters the code page
// lacks become '?'; bytes that are no character are dropped).
std::string toUtf8(std::string_view text, CodePage page);
std::string fromUtf8(std::string_view utf8, CodePage page);

struct FACE_MATCH {
    std::string file;
    int index = 0;
    std::string family;      // the family fontconfig matched
    bool installed = false;  // the family asked for, or its configured twin
};
// FALSE when fontconfig finds no scalable face at all.
bool matchFace(const std::string& family, bool bold, bool italic, FACE_MATCH* out);
// The families of the installed scalable faces, sorted, each once.
std::vector<std::string> listFamilies();

// The outline record types.
inline constexpr std::uint32_t POLYGON_TYPE = 24;
inline constexpr std::uint16_t CURVE_LINE = 1;
inline constexpr std::uint16_t CURVE_QSPLINE = 2;
inline constexpr std::uint16_t CURVE_CSPLINE = 3;
inline constexpr std::size_t POLYGON_HEADER_SIZE = 16;
inline constexpr std::size_t CURVE_HEADER_SIZE = 4;

struct GLYPH {
    bool found = false;                 // the face has a glyph for the character
    std::vector<std::uint8_t> records;  // empty for a glyph without contours
    std::int32_t advance = 0;           // horizontal advance, whole pixels
    // What the layer's user makes of the records, kept with the glyph and
    // let go with its font (plain data only: it may outlive its maker's
    // other state at exit).
    mutable std::shared_ptr<const void> made;
};

class FONT {
public:
    // The face of a match at an em height (pixels, 1 or more), a width (0:
    // the face's proportions) and an angle; null when the face cannot be
    // opened or sized. Fonts of the same face, height, width and angle are
    // shared.
    static std::shared_ptr<FONT> open(const FACE_MATCH& face, int height, int width, int angle);
    ~FONT();
    FONT(const FONT&) = delete;
    FONT& operator=(const FONT&) = delete;

    // The glyph of a Unicode scalar (cached; the reference lives as long as
    // the font). A character the face lacks is not found; a glyph whose
    // coordinates leave the 16.16 range gives no records.
    const GLYPH& glyph(char32_t unicode);
    // The face's average character width at this font's height, in pixels.
    double averageWidth() const noexcept { return average_width_; }
    int height() const noexcept { return height_; }

    struct IMPL;

private:
    FONT(std::unique_ptr<IMPL> impl, int height, double average_width);
    std::unique_ptr<IMPL> impl_;
    int height_;
    double average_width_;
};

}  // namespace platform::fonts
