// CFillConditionPanel: the group of controls of the fill and paint dialogs
// that says how a colour (or a source image) is combined with the pixels
// already there. It is no window: its owner dialog holds it and it works on
// the owner's controls by id.
//
// Six choices, 0 at construction: the hue, saturation and brightness rows,
// replace what (0 "All", 1 "Color Only", 2 "Hue Only", 3 "Brightness Only",
// 4 custom), combine (0 Replace, 1 Subtract, 2 Add) and condition (0
// Always, 1 If Lighter, 2 If Darker; 3 is kept from an operation).
//
// Rows: two-row mode Color 0, Original 1; three-row mode Color 0, Source
// 1, Original 2. The main source is Color in two-row mode, Source in
// three-row mode. Presets (h, s, b): two-row All (0,0,0), Color Only
// (0,0,1), Hue Only (0,1,1), Brightness Only (1,1,0); three-row All (1,1,1),
// Color Only (1,1,2), Hue Only (1,2,2), Brightness Only (2,2,1). Any other
// triple is custom (in three-row mode every triple using the Color row).
//
// The operation's bytes (mode bytes 0..3 of GRAPHIST_GI_OP): plain fill;
// mode (0 replace everything, 1 subtract, 2 add, 3 the chosen components);
// condition; flags: the main source's mask, plus the Color row's mask
// shifted left by 3.
//
// Controls: radios 1130..1132 (Color row H, S, B), 1152..1154 (Source),
// 1133..1135 (Original), swatch 1140, replace what 1124, previews 1141
// (Original), 1151 (Source) and 1142 (Result), connector static 1163.
//
// Previews (AttachPreviews): the Original store is the picture's preview
// sized to its static; the Source store the source store shown whole when
// it has the Source static's size, else its thumbnail; the Result store a
// copy of the Original. The preview rectangle is the overlap of the
// Original and Source stores (both from (0, 0)), the Original's box without
// a source; (0, 0, -1, -1) before. While previews are active every change
// of a choice recomputes the Result over that rectangle through
// TILE::compositeFillPreview (hue, saturation, brightness from the source
// where their row is Source, from the colour where it is Color; in two-row
// mode no source). Result pixels outside the rectangle stay the Original's.
// The three stores are scratch stores of the session, let go before each
// rebuild and with the panel.
//
// Connector (LayoutConnectors): the nine radios' rectangles in the
// connector static's coordinates; the static draws a line from each
// component's chosen row to the Result, and follows every SetSources.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <memory>

#include "app/controls/connector_static.h"
#include "app/controls/pix_store_static.h"
#include "engine/foundation/core/bbox.h"

class COLOR;
class CColorSwatch;
class GRAPHIST_GI_OP;
class PICTURE;
class PIX_STORE;
class QWidget;

class CFillConditionPanel {
public:
    static constexpr int ID_REPLACE_WHAT = 1124;
    static constexpr int ID_COLOR_ROW = 1130;     // H, S, B: 1130, 1131, 1132
    static constexpr int ID_SOURCE_ROW = 1152;    // 1152, 1153, 1154
    static constexpr int ID_ORIGINAL_ROW = 1133;  // 1133, 1134, 1135
    static constexpr int ID_SWATCH = 1140;
    static constexpr int ID_SOURCE_PREVIEW = 1151;
    static constexpr int ID_ORIGINAL_PREVIEW = 1141;
    static constexpr int ID_RESULT_PREVIEW = 1142;
    static constexpr int ID_CONNECTOR = 1163;
    enum { ALL, COLOR_ONLY, HUE_ONLY, BRIGHTNESS_ONLY, CUSTOM };

    CFillConditionPanel();
    ~CFillConditionPanel();
    CFillConditionPanel(const CFillConditionPanel&) = delete;
    CFillConditionPanel& operator=(const CFillConditionPanel&) = delete;

    // ----- Choices (op may be null; preview_only: nothing written)
    void SetSources(int h, int s, int b, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    // Index 4 keeps the triple (replace what derived from it again).
    void SetReplaceWhat(int index, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    void SetCombine(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    void SetCondition(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    void GetSettings(int* h, int* s, int* b, int* replace_what, int* combine, int* condition) const;
    void SetSettings(int h, int s, int b, int replace_what, int combine, int condition);
    void LoadFromOp(GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    static void WriteToOp(GRAPHIST_GI_OP* op, int combine, int replace_what, int condition, int h, int s, int b,
                          bool three_row);
    // The preset a triple matches (4: none).
    static int DeriveReplaceWhat(int h, int s, int b, bool three_row);

    // ----- The owner's controls
    // The replace-what combo, the nine radios (missing ones skipped) and
    // the swatch enabled or disabled.
    void EnableReplaceControls(QWidget* dialog, bool enable);
    // The radios checked from the triple; the triple read from them.
    void ShowRows(QWidget* dialog) const;
    void ReadRows(QWidget* dialog, int* h, int* s, int* b) const;
    // The swatch on the owner's 1140 (linked: the session's colours follow
    // a pick); false without the control.
    bool AttachSwatch(QWidget* dialog, bool linked);
    CColorSwatch* swatch() const { return swatch_.data(); }
    // The swatch's colour picker on the panel's colour; the colour chosen
    // (null: cancelled).
    COLOR* PickColor();
    void SetColor(COLOR* colour);
    COLOR* color() const { return colour_.get(); }
    // The source preview (1151) shows store (kept alive by the caller);
    // with previews attached the Source store is rebuilt from it and the
    // Result recomputed.
    void ShowSource(QWidget* dialog, PIX_STORE* store);

    // ----- Previews
    // Null picture: the replace controls disabled, previews inactive, false.
    // Otherwise the swatch on swatch_id, the Original store from the
    // picture, the Source from source (sourceId 0 or null source: none),
    // the Result a copy of the Original; each shown in its static, the
    // Result computed. Engine failures are shown and end the command.
    bool AttachPreviews(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id,
                        int source_id, PIX_STORE* source);
    // The Source store rebuilt from store, the Result recomputed.
    void RefreshSource(PIX_STORE* store);
    // The Result store from the Original, the Source and the colour under
    // the choices; nothing unless previews are active.
    void ComputeResult(int h, int s, int b, int combine, int condition);
    // The radios' rectangles handed to the connector static (false without
    // 1163); absent Source radios give empty rectangles.
    bool LayoutConnectors(QWidget* dialog);

    bool previewsActive() const { return previews_active_; }
    const BBOX& previewRect() const { return preview_rect_; }
    PIX_STORE* originalStore() const { return original_store_; }
    PIX_STORE* sourceStore() const { return source_store_; }
    PIX_STORE* resultStore() const { return result_store_; }
    const app::controls::CPixStoreStatic& resultPreview() const { return result_; }
    const CConnectorStatic& connector() const { return connector_; }

private:
    void releaseStores();
    void computePreviewRect();
    // The Source store made from store (null: none).
    void buildSource(PIX_STORE* store);

    int hue_ = 0, saturation_ = 0, brightness_ = 0;
    int replace_what_ = 0, combine_ = 0, condition_ = 0;
    std::unique_ptr<COLOR> colour_;
    QPointer<CColorSwatch> swatch_;
    app::controls::CPixStoreStatic source_;
    app::controls::CPixStoreStatic original_;
    app::controls::CPixStoreStatic result_;
    CConnectorStatic connector_;
    QPointer<QWidget> dialog_;
    PIX_STORE* original_store_ = nullptr;  // scratch stores of the session
    PIX_STORE* source_store_ = nullptr;
    PIX_STORE* result_store_ = nullptr;
    BBOX preview_rect_{0, 0, -1, -1};
    bool previews_active_ = false;
    bool three_row_ = false;
};
