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
// 1133..1135 (Original), swatch 1140, replace what 1124, combine 1123 and
// condition 1125 (the owner's; it forwards their changes), previews 1141
// (Original), 1151 (Source) and 1142 (Result), connector static 1163.
//
// Previews (AttachPreviews): the Original store is the picture's preview
// sized to its static; the Source store the source picture's preview sized
// to its static, or a source store shown whole when it has the Source
// static's size, else its thumbnail; the Result store a copy of the Source
// (of the Original without one, and in the effect dialogs' form). The preview rectangle is the overlap of the
// Original and Source stores (both from (0, 0)), the Original's box without
// a source; (0, 0, -1, -1) before. While previews are active every change
// of a choice recomputes the Result over that rectangle through
// TILE::compositeFillPreview (hue, saturation, brightness from the source
// where their row is Source, from the colour where it is Color; in two-row
// mode no source). Result pixels outside the rectangle stay as copied.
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

#include <cstdint>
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

// CFillPanelBase: the preview half (the three stores and statics, the
// swatch and the colour). CFillConditionPanel adds the six choices, the
// connector and the operation's bytes; it recomputes the Result whenever a
// refresh here asks (recompute).
class CFillPanelBase {
public:
    static constexpr int ID_SWATCH = 1140;
    static constexpr int ID_SOURCE_PREVIEW = 1151;
    static constexpr int ID_ORIGINAL_PREVIEW = 1141;
    static constexpr int ID_RESULT_PREVIEW = 1142;

    CFillPanelBase();
    virtual ~CFillPanelBase();
    CFillPanelBase(const CFillPanelBase&) = delete;
    CFillPanelBase& operator=(const CFillPanelBase&) = delete;

    // The swatch's two flags, read when it is bound: background (0 the
    // foreground paint colour, else the background one) and publish (a
    // picked colour goes to the application's palettes; 1 at construction,
    // cleared by owners in edit mode).
    void SetSwatchBackground(std::uint32_t background) { swatch_background_ = background; }
    void SetSwatchPublish(bool publish) { swatch_publish_ = publish ? 1 : 0; }
    std::uint32_t swatchBackground() const { return swatch_background_; }
    bool swatchPublish() const { return swatch_publish_ != 0; }

    // Null picture: the controls disabled, previews inactive, false.
    // Otherwise the controls enabled, the swatch bound on swatch_id with the
    // two flags and the panel's colour a copy of the session's foreground
    // (background) paint colour; the Original store the picture's preview
    // sized to original_id; with source_id not 0 the Source store the
    // preview of source_picture (the picture when null) sized to source_id
    // and the Result a copy of it, else the Result a copy of the Original;
    // each shown, the preview rectangle computed, the Result computed.
    // Engine failures are shown and end the command.
    bool AttachPreviews(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id,
                        int source_id, PICTURE* source_picture);
    // The fixed form: 1141, 1142, 1140 and 1151, always with a source.
    bool AttachPreviews(PICTURE* picture, QWidget* dialog, PICTURE* source_picture);
    // The fixed form with the source from a store (copied whole when it has
    // the Source static's size, else its thumbnail); the Result a copy of
    // the Source.
    bool AttachPreviews(PICTURE* picture, QWidget* dialog, PIX_STORE* source);
    // The owner-built form of the effect dialogs: as the first, the source a
    // store (null: none), the Result a copy of the Original, and the
    // panel's colour kept as the owner set it.
    bool AttachPreviews(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id,
                        int source_id, PIX_STORE* source);
    // The Original store rebuilt from the picture (sized to id) or from a
    // store, the Result recomputed; nothing before previews are attached.
    void RefreshOriginal(PICTURE* picture, int id = ID_ORIGINAL_PREVIEW);
    void RefreshOriginalFromStore(PIX_STORE* store);
    // The Source store rebuilt from a picture's preview sized to id, or
    // from a store (copied whole at the Source static's size, else its
    // thumbnail); the Result recomputed. A failed copy is shown and the
    // refresh goes on.
    void RefreshSource(PICTURE* picture, int id = ID_SOURCE_PREVIEW);
    void RefreshSource(PIX_STORE* store);
    // Both rebuilt from store: the Source as RefreshSource, the Result a
    // copy of it; the Result recomputed.
    void RefreshSourceAndResult(PIX_STORE* store);
    // The Result store from the Original, the Source (three-row only) and
    // the colour under the choices; nothing unless previews are active.
    void ComputeResult(int h, int s, int b, int combine, int condition);

    // The swatch on the owner's 1140 with the panel's flags (linked: the
    // session's colours follow a pick); false without the control.
    bool AttachSwatch(QWidget* dialog, bool linked);
    bool AttachSwatch(QWidget* dialog, int id);
    CColorSwatch* swatch() const;
    // The swatch's colour picker on the panel's colour; the colour chosen
    // (null: cancelled).
    COLOR* PickColor();
    // The colour stored (a copy), shown when the swatch exists, and the
    // Result recomputed.
    void SetColor(COLOR* colour);
    COLOR* color() const { return colour_.get(); }
    // The swatch, the replace-what combo and the nine radios of the owner
    // enabled or disabled (missing controls skipped).
    void EnableControls(bool enable);
    void EnableControls(QWidget* dialog, bool enable);

    bool previewsActive() const { return previews_active_; }
    const BBOX& previewRect() const { return preview_rect_; }
    PIX_STORE* originalStore() const { return original_store_; }
    PIX_STORE* sourceStore() const { return source_store_; }
    PIX_STORE* resultStore() const { return result_store_; }
    const app::controls::CPixStoreStatic& resultPreview() const { return result_; }
    const app::controls::CPixStoreStatic& sourcePreview() const { return source_; }
    QWidget* owner() const { return dialog_.data(); }

protected:
    // The Result computed again from the owner's choices.
    virtual void recompute() {}
    void releaseStores();
    void computePreviewRect();
    // The Source store made from store (null: none).
    void buildSource(PIX_STORE* store);
    // The picture's preview sized to the control id as a scratch store
    // (null after a failure, reported).
    PIX_STORE* previewOf(PICTURE* picture, int id);
    bool attach(PICTURE* picture, QWidget* dialog, int original_id, int result_id, int swatch_id, int source_id,
                PICTURE* source_picture, PIX_STORE* source_store, bool take_colour, bool result_from_source);
    void showSourceStore();

    std::unique_ptr<COLOR> colour_;
    QPointer<CColorSwatch> swatch_;
    app::controls::CPixStoreStatic source_;
    app::controls::CPixStoreStatic original_;
    app::controls::CPixStoreStatic result_;
    QPointer<QWidget> dialog_;
    PIX_STORE* original_store_ = nullptr;  // scratch stores of the session
    PIX_STORE* source_store_ = nullptr;
    PIX_STORE* result_store_ = nullptr;
    BBOX preview_rect_{0, 0, -1, -1};
    int original_id_ = ID_ORIGINAL_PREVIEW;
    int source_id_ = ID_SOURCE_PREVIEW;
    std::uint32_t swatch_background_ = 0;
    std::uint8_t swatch_publish_ = 1;
    bool previews_active_ = false;
    bool three_row_ = false;
};

class CFillConditionPanel : public CFillPanelBase {
public:
    static constexpr int ID_REPLACE_WHAT = 1124;
    static constexpr int ID_COMBINE = 1123;
    static constexpr int ID_CONDITION = 1125;
    static constexpr int ID_COLOR_ROW = 1130;     // H, S, B: 1130, 1131, 1132
    static constexpr int ID_SOURCE_ROW = 1152;    // 1152, 1153, 1154
    static constexpr int ID_ORIGINAL_ROW = 1133;  // 1133, 1134, 1135
    static constexpr int ID_CONNECTOR = 1163;
    enum { ALL, COLOR_ONLY, HUE_ONLY, BRIGHTNESS_ONLY, CUSTOM };

    CFillConditionPanel() = default;
    ~CFillConditionPanel() override = default;

    // ----- Choices (op may be null; preview_only: nothing written)
    // Replace what derived from the triple, the Result recomputed, the
    // four bytes written, the connector told, the triple stored.
    void SetSources(int h, int s, int b, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    // The triple of the item's preset, then SetSources; index 4 keeps the
    // triple (replace what derived from it again).
    void SetReplaceWhat(int index, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    void SetCombine(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    void SetCondition(int value, GRAPHIST_GI_OP* op, bool preview_only, bool three_row);
    void GetSettings(int* h, int* s, int* b, int* replace_what, int* combine, int* condition) const;
    // The six stored; nothing recomputed.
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
    // The source preview (1151) shows store (kept alive by the caller);
    // with previews attached the Source store is rebuilt from it and the
    // Result recomputed.
    void ShowSource(QWidget* dialog, PIX_STORE* store);

    // The radios' rectangles handed to the connector static (false without
    // 1163); absent Source radios give empty rectangles.
    bool LayoutConnectors(QWidget* dialog);
    // The same over the owner's own ids: the connector, then H, S, B of
    // the Original, Color and Source rows (0: absent).
    struct ConnectorIds {
        int connector;
        int original[3];
        int colour[3];
        int source[3];
    };
    bool LayoutConnectors(QWidget* dialog, const ConnectorIds& ids);

    const CConnectorStatic& connector() const { return connector_; }

protected:
    void recompute() override { ComputeResult(hue_, saturation_, brightness_, combine_, condition_); }

private:
    int hue_ = 0, saturation_ = 0, brightness_ = 0;
    int replace_what_ = 0, combine_ = 0, condition_ = 0;
    CConnectorStatic connector_;
};
