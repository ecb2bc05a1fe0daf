// The option dialogs of single export formats: CBmpOptionDlg (BMP, 6436),
// CBitDepthDlg (bits per pixel, PNG, 6435), CTargaOptionsDlg (Targa, 6319)
// and CTiffOptionsDlg (TIFF, 6354). The document's save and the save-options
// dispatcher make one for a save, run it and read its results into
// EXPORT_OPTIONS; the animation save dialog keeps one of each as the option
// pane of its file type and sets itself as the dialog's host.
//
// Protocol shared by the four (and by the Save As GIF and JPEG dialogs):
//  1. "&Apply" (2192) is enabled at initDialog only when a host is set and
//     the host says its preview's playback runs (CExportOptionHost::
//     isAnimPlaying); otherwise it is disabled.
//  2. Apply does what each dialog's rule below says and then tells the host
//     (optionsApplied), which has no effect in this program yet.
//  3. Cancel puts back the values the dialog opened with.
//
// BMP: the format radio of the code is checked and its depth rule applied:
// 6 allows 1, 4, 8, 16, 24, 32; 84 (RLE) 4 and 8 (below 4 -> 4, else 8);
// 14 and 74 (OS/2) 1, 4, 8, 24 (24 or more -> 24, else 8). Depth radios
// only set the bits.
// Bit depth: 1, 4, 8 check their radios, anything else "&24".
// Targa: without an overlay both overlay radios are disabled; "&Overlay
// Only" forces 32 bits and disables 16 and 24; "With &Background" enables
// them again with 32 checked.
// TIFF: without lenses the three lens radios are disabled.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/dialog.h"

// What the animation save dialog is to the option dialogs it keeps.
class CExportOptionHost {
public:
    virtual ~CExportOptionHost() = default;
    // Whether the animation preview's playback runs.
    virtual bool isAnimPlaying() const = 0;
    // The options were applied (no effect yet).
    virtual void optionsApplied() {}
};

inline constexpr int ID_OPTION_APPLY = 2192;

// The Apply rule of the option dialogs.
class CExportOptionDlg : public platform::ui::Dialog {
public:
    using platform::ui::Dialog::Dialog;
    int DoModal() { return runModal(); }
    void SetHost(CExportOptionHost* host) { host_ = host; }
    CExportOptionHost* GetHost() const { return host_; }
    bool hostPlaying() const { return host_ && host_->isAnimPlaying(); }
    // Apply (2192).
    virtual void Apply() {}

protected:
    // Enables or disables 2192 by the host and wires it to Apply.
    void initApply();
    void notifyHost() {
        if (host_) host_->optionsApplied();
    }
    void check(int id, bool on);
    bool checked(int id) const;
    void enable(int id, bool on);

private:
    CExportOptionHost* host_ = nullptr;
};

class CBmpOptionDlg : public CExportOptionDlg {
public:
    static constexpr int TEMPLATE_ID = 6436;
    static constexpr int ID_WINDOWS = 2303, ID_WINDOWS_RLE = 2311, ID_OS2_1 = 2304, ID_OS2_2 = 2312;
    static constexpr int ID_BITS_1 = 2305, ID_BITS_4 = 2306, ID_BITS_8 = 2307, ID_BITS_16 = 2308,
                         ID_BITS_24 = 2309, ID_BITS_32 = 2310;

    explicit CBmpOptionDlg(QWidget* parent = nullptr);
    void GetOptions(std::int16_t* bits, std::int16_t* format) const {
        *bits = m_nBits;
        *format = m_nFormat;
    }
    void Apply() override;
    void cancel() override;

    std::int16_t m_nBits = 24;
    std::int16_t m_nFormat = 6;

protected:
    bool initDialog() override;

private:
    void applyDepthRule();
    std::int16_t saved_bits_ = 24, saved_format_ = 6;
};

class CBitDepthDlg : public CExportOptionDlg {
public:
    static constexpr int TEMPLATE_ID = 6435;
    static constexpr int ID_BITS_1 = 2299, ID_BITS_4 = 1205, ID_BITS_8 = 1206, ID_BITS_24 = 2298;

    explicit CBitDepthDlg(QWidget* parent = nullptr);
    void Apply() override;
    void ok() override;
    void cancel() override;

    std::int16_t m_nBits = 24;

protected:
    bool initDialog() override;

private:
    void showBits();
    std::int16_t saved_bits_ = 24, applied_bits_ = 24;
};

class CTargaOptionsDlg : public CExportOptionDlg {
public:
    static constexpr int TEMPLATE_ID = 6319;
    static constexpr int ID_BITS_16 = 2127, ID_BITS_24 = 2128, ID_BITS_32 = 2129;
    static constexpr int ID_OVERLAY_ONLY = 2288, ID_WITH_BACKGROUND = 2289;

    explicit CTargaOptionsDlg(QWidget* parent = nullptr);
    void SetOverlayPresent(int flag) { m_bOverlayPresent = flag != 0 ? 1 : 0; }
    void GetOptions(std::int16_t* bits, std::uint8_t* with_background = nullptr) const {
        *bits = m_nBits;
        if (with_background) *with_background = m_bWithBackground;
    }
    void Apply() override;
    void ok() override;
    void cancel() override;

    std::int16_t m_nBits = 32;
    std::uint8_t m_bWithBackground = 1;
    std::uint8_t m_bOverlayPresent = 0;

protected:
    bool initDialog() override;

private:
    void showValues();
    void readControls();
    std::int16_t saved_bits_ = 32, applied_bits_ = 32;
    std::uint8_t saved_background_ = 1, applied_background_ = 1;
    std::uint8_t saved_overlay_ = 0, applied_overlay_ = 0;
};

class CTiffOptionsDlg : public CExportOptionDlg {
public:
    static constexpr int TEMPLATE_ID = 6354;
    static constexpr int ID_MACINTOSH = 2191, ID_PC = 2189, ID_LZW = 2190;
    static constexpr int ID_LENS_SELECTED = 2294, ID_LENS_ALL = 2295, ID_LENS_NONE = 2296;

    explicit CTiffOptionsDlg(QWidget* parent = nullptr);
    void SetLensesAvailable(int flag) { m_bLensesAvailable = flag; }
    // PC byte order = not Macintosh.
    void GetOptions(std::uint8_t* pc_order, std::uint8_t* lzw, std::int16_t* lens_saving) const {
        *pc_order = m_bMacintosh ? 0 : 1;
        *lzw = m_bLZW ? 1 : 0;
        *lens_saving = m_nLensSaving;
    }
    void Apply() override;

    int m_bMacintosh = 0;
    int m_bLensesAvailable = 0;
    std::int16_t m_nLensSaving = -1;
    int m_bLZW = 0;

protected:
    bool initDialog() override;

private:
    void showValues();
};
