// TEXT_OP_LIST_SERVICES: what an op-list or animation import asks of the
// text and content search, over SEARCH_TEXT_OP, SEARCH_SRC_OP and
// SEARCH_OP. registerTextSearchPart installs one instance as the services
// of every picture made afterwards (PICTURE::setDefaultOpListServices).
//
//   viewTextLens: the lens read as SEARCH_TEXT_OP::readTextLens reads it;
//   applyText: SEARCH_TEXT_OP::applyTextRecord into the lens copy;
//   replaceSources: a lens copy's lens-transform ops through
//     SEARCH_SRC_OP::applySrcInfoOnLens without re-rendering;
//   replaceSettings: the bevel value and the three column values as the
//     first records of a bevel and a column list, replaced into every fill
//     through SEARCH_OP::replaceFillInfo without re-rendering.
#pragma once

#include "engine/model/picture/op_list_services.h"

class TEXT_OP_LIST_SERVICES : public OP_LIST_SERVICES {
public:
    Boolean viewTextLens(LENS* lens, TEXT_RECORD* out) override;
    void applyText(PICTURE* picture, LENS* copy, const std::uint8_t* record) override;
    void replaceSources(PICTURE* picture, GRAPHIC* copy, SOURCE_INFO_LIST* sources) override;
    void replaceSettings(PICTURE* picture, OP_LAYER_LIST* layers, const OP_LIST_REPLACEMENTS& set,
                         Boolean has_overlay) override;

    // The one instance.
    static TEXT_OP_LIST_SERVICES* instance() noexcept;
};
