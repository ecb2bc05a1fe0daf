// The Save As GIF (5083) and Save As JPEG (5084) dialogs with their
// previews: the picture reduced to fit the "Original:" field (1116) beside
// its colour-reduced (GIF) or compressed (JPEG) form (1115).
//
// CSaveAsGifDlg:
//  1. The first opening sets the colours (and the most colours) to the
//     count of palette entries the reduced preview uses (at least 1); larger
//     numbers typed later are cut back to it.
//  2. The size estimate (1215) is string 1220 with "%8.2f" of
//     (h x ceil(w x b / 8) x 0.618 + 13) / 1024 kilobytes, b the least bits
//     with 2^b >= colours, w x h the picture's store box (whole picture) or
//     the selection's box (the Web Saver), times the frame count with
//     frames. With frames interlacing is disabled.
//  3. The transparent colour is the session's background colour, mapped to
//     its nearest palette entry (the transparent index, and the GIF writer's
//     transparent colour); the swatch (2040) shows it while transparency is
//     on, the label 2229 reads "\nTransparency\nColor" for a whole-picture
//     save and "Web Page \nBackground\nColor" for the Web Saver.
//  4. Cancel puts back the values the dialog opened with and the writer's
//     transparent colour, and drops the shared colour table when the state
//     differs from the last applied one.
//  The constructor sets the writer's transparent colour from the RGBA
//  bytes given (with transparency) and clears the writer's shared table;
//  the destructor clears it again.
//
// CSaveAsJpegDlg: four levels 4 "&Low", 64 "&Medium", 128 "&High", 256
// "&Best" with the factors 128, 64, 10, 2; a caller's quality of 4 or less,
// or above 256, starts at "&Best". The compression preview shows the reduced
// original compressed at the chosen factor (through the same libjpeg
// quality the writer uses) and decoded again.
//
// Both run on the session's current picture; frames (set by the animation
// export) enable the frame edit 2318 and its spin 2319, disabled without.
//
// GUI thread only.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/dialogs/format_option_dlgs.h"

class PICTURE;
class PIX_STORE;
class CNotifySpinButton;
class CColorSwatch;
class COLOR;
class RGB_COLOR;

namespace app::controls {
class CPalettePreview;
class CPixStoreStatic;
}  // namespace app::controls

// A scratch store holding a reduced copy of a picture's pixels; freed with
// the object.
class CReducedCopy {
public:
    CReducedCopy() = default;
    ~CReducedCopy();
    CReducedCopy(const CReducedCopy&) = delete;
    CReducedCopy& operator=(const CReducedCopy&) = delete;
    // The store's box (or area) reduced by the least whole factor that fits
    // width x height; false (failure on the stack) when it could not be made.
    bool makeFrom(PIX_STORE* source, int width, int height, const struct BBOX* area = nullptr);
    // A blank store of the size and type (contents set with put).
    bool makeBlank(int width, int height, std::int32_t pixel_type);
    PIX_STORE* store() const { return store_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixels as A, R, G, B bytes (empty after a failure).
    std::vector<std::uint8_t> argb() const;
    void put(const std::vector<std::uint8_t>& argb);
    void release();

private:
    PIX_STORE* store_ = nullptr;
    void* manager_ = nullptr;
    int width_ = 0, height_ = 0;
};

// The store a picture shows (its display store, else its current store).
PIX_STORE* shownStoreOf(PICTURE* picture);

class CGifPreview {
public:
    CGifPreview();
    ~CGifPreview();
    CReducedCopy reduced;
    std::vector<std::uint8_t> argb;
    std::unique_ptr<app::controls::CPixStoreStatic> original;
    std::unique_ptr<app::controls::CPalettePreview> palette;
    int used = 256;
};

class CSaveAsGifDlg : public CExportOptionDlg {
public:
    static constexpr int TEMPLATE_ID = 5083;
    static constexpr int ID_COLORS = 1213, ID_COLORS_SPIN = 1214, ID_SIZE = 1215, ID_INTERLACED = 1250;
    static constexpr int ID_TRANSPARENCY = 2217, ID_SWATCH = 2040, ID_SWATCH_LABEL = 2229;
    static constexpr int ID_ORIGINAL = 1116, ID_REDUCED = 1115, ID_FRAME = 2318, ID_FRAME_SPIN = 2319;
    static constexpr int STR_TRANSPARENCY_COLOR = 1160, STR_SIZE_ABOUT = 1220;

    CSaveAsGifDlg(int whole_picture, QWidget* parent = nullptr, int colours = 256, int transparency = 0,
                  int interlaced = 0, const std::uint8_t* rgba = nullptr);
    ~CSaveAsGifDlg() override;

    void CopySettings(const CSaveAsGifDlg& other);
    // The animation frames (not owned; empty: none).
    void SetFrames(std::vector<PIX_STORE*> frames) { frames_ = std::move(frames); }
    // The picture saved (null: the session's current picture).
    void SetPicture(PICTURE* picture) { picture_ = picture; }
    void Apply() override;
    void cancel() override;
    void ok() override;

    // The estimate in kilobytes of a w x h image of colours (times frames).
    static double EstimateKBytes(std::int64_t width, std::int64_t height, int colours, int frames);
    static int BitsForColours(int colours);
    // The text of 1215 for kilobytes.
    static std::string SizeText(double kbytes);
    CGifPreview* preview() const { return preview_.get(); }

    int m_bInitialised = 0;
    int m_bWholePicture = 1;
    int m_nTransparentIndex = 0;
    int m_nLastColors = 256;
    int m_nMaxColors = 256;
    int m_nColors = 256;
    int m_bInterlaced = 0;
    int m_bTransparency = 0;
    int m_nFrame = 1;

protected:
    bool initDialog() override;
    // A press on the swatch picks the colour.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State {
        int whole = 1, index = 0, colours = 256, interlaced = 0, transparency = 0;
        bool operator==(const State&) const = default;
    };
    State state() const { return {m_bWholePicture, m_nTransparentIndex, m_nColors, m_bInterlaced, m_bTransparency}; }
    void setState(const State& s);
    bool buildPreview();
    // With frames: the common colour table of every frame at the colours,
    // made the GIF writer's shared table.
    void buildFramesTable();
    void refreshPreview();
    void showEstimate();
    void resolveTransparentColour();
    void showTransparency();
    void readControls();
    void writeControls();
    void colorsChanged();
    void pickColour();
    // The picture's area the estimate and the Web Saver's preview use.
    bool estimateArea(std::int64_t* width, std::int64_t* height) const;

    PICTURE* picture() const;
    PICTURE* picture_ = nullptr;
    std::unique_ptr<CGifPreview> preview_;
    std::unique_ptr<CColorSwatch> swatch_;
    std::unique_ptr<CNotifySpinButton> colours_spin_, frame_spin_;
    std::unique_ptr<RGB_COLOR> colour_;
    std::vector<PIX_STORE*> frames_;
    State at_open_, applied_;
    std::uint8_t writer_colour_at_open_[4] = {0, 0, 0, 0};
    std::vector<std::uint8_t> swatch_table_;
    bool writing_ = false;
};

class CJpegPreview {
public:
    CJpegPreview();
    ~CJpegPreview();
    CReducedCopy reduced;
    CReducedCopy compressed;
    std::unique_ptr<app::controls::CPixStoreStatic> original;
    std::unique_ptr<app::controls::CPixStoreStatic> compression;
};

class CSaveAsJpegDlg : public CExportOptionDlg {
public:
    static constexpr int TEMPLATE_ID = 5084;
    static constexpr int ID_LOW = 1216, ID_MEDIUM = 1217, ID_HIGH = 1218, ID_BEST = 1219;
    static constexpr int ID_ORIGINAL = 1116, ID_COMPRESSED = 1115, ID_FRAME = 2318, ID_FRAME_SPIN = 2319;

    CSaveAsJpegDlg(int whole_picture, QWidget* parent = nullptr, int quality = 256);
    ~CSaveAsJpegDlg() override;

    // Normalises the level and answers its factor (128, 64, 10, 2).
    int GetQualityFactor();
    void SetFrames(std::vector<PICTURE*> frames) { frames_ = std::move(frames); }
    // The picture saved (null: the session's current picture).
    void SetPicture(PICTURE* picture) { given_picture_ = picture; }
    void Apply() override;
    void cancel() override;
    CJpegPreview* preview() const { return preview_.get(); }

    int m_nQuality = 256;
    int m_bWholePicture = 1;
    int m_nFrame = 1;

protected:
    bool initDialog() override;

private:
    bool buildPreview();
    void compressPreview();
    void checkLevel();

    PICTURE* given_picture_ = nullptr;
    PICTURE* picture_ = nullptr;
    PICTURE* frame_picture_ = nullptr;
    std::unique_ptr<CJpegPreview> preview_;
    std::unique_ptr<CNotifySpinButton> frame_spin_;
    std::vector<PICTURE*> frames_;
    int quality_at_open_ = 256;
};
