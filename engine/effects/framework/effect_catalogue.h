// The catalogue of the effect operations: every pair of an effect operation
// (an EFFECT_OP subclass, the recordable half) and the effect it owns, with
// the menu item that uses the session's operation, the class ids, the kind
// code, the stored body and link sizes (the 4-byte in-memory header
// counted, as the class factory's schema gives them), the constructor form
// and the _perform form; and the related classes that are not such pairs.
//
// The rows are constant data, complete whether or not a pair is built yet.
// The family that builds a pair registers its two makers with
// registerEffectPair (beside its class registration); a row with makers is
// a built pair, and the tests walk every built row.
//
// One thread: the makers are registered while the session starts (the
// class families), and read afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/ops/effect_op.h"

struct EFFECT_PAIR_ROW {
    const char* menu_item;  // the "Effec&ts" menu item; null: only dialogs drive the op
    const char* getter;     // the session's getter of the op; null: none
    const char* op_name;
    Otype op_class;
    std::int16_t kind;
    std::uint32_t op_body, op_links;
    EFFECT_OP_FLAGS flags;
    EFFECT_PERFORM_FORM form;
    const char* effect_name;
    Otype effect_class;
    std::uint32_t effect_body, effect_links;
};

// A class that belongs with the effect operations without being such a pair.
struct EFFECT_RELATED_ROW {
    const char* name;
    Otype class_id;
    std::uint32_t body, links;
    std::int16_t kind;  // -1: no kind code (not an operation)
    const char* what;
};

// Every pair, in the order of their operation names.
const std::vector<EFFECT_PAIR_ROW>& effectPairRows();
// The related classes: the plug-in effect op, the stroke effect op, the
// shadow op, the build-up effect and the effects only the factory and their
// own duplicate make.
const std::vector<EFFECT_RELATED_ROW>& effectRelatedRows();

// The makers of a built pair: a new operation (which makes its effect) and a
// new effect, each in no file; null when memory runs out (1 reported by the
// class).
using EFFECT_OP_MAKER = EFFECT_OP* (*)();
using EFFECT_MAKER = EFFECT* (*)();
struct EFFECT_PAIR_MAKERS {
    EFFECT_OP_MAKER make_op = nullptr;
    EFFECT_MAKER make_effect = nullptr;
};

// Registers the makers of the pair whose op has the class id (TRUE); an id
// that has no row is refused (FALSE, nothing registered).
Boolean registerEffectPair(Otype op_class, EFFECT_OP_MAKER make_op, EFFECT_MAKER make_effect);
// The row of an op class id (null: none).
const EFFECT_PAIR_ROW* findEffectPair(Otype op_class);
// The makers registered for an op class id (both null: not built).
EFFECT_PAIR_MAKERS viewEffectPairMakers(Otype op_class);
// The rows whose pairs are built, in the catalogue's order.
std::vector<const EFFECT_PAIR_ROW*> builtEffectPairs();

// The makers of a pair of classes OP and E with default constructors.
template <class OP, class E>
Boolean registerEffectPairOf() {
    return registerEffectPair(
        OP::CLASS_ID, []() -> EFFECT_OP* { return new (std::nothrow) OP; },
        []() -> EFFECT* { return new (std::nothrow) E; });
}
