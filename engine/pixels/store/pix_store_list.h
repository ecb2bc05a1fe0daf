// PIX_STORE_LIST: a persistent singly linked list of pixel stores (class id
// 197, body 8, links 12: the sizes of its base). The picture root keeps one,
// the scratch manager keeps its temporary stores in two, and the animation
// export builds a transient one to hand frames on. Members are never deleted
// by the list.
#pragma once

#include "engine/foundation/objects/pers_list.h"

class PIX_STORE;

class PIX_STORE_LIST : public PERS_LINKED_LIST {
public:
    static constexpr Otype CLASS_ID = 197;

    explicit PIX_STORE_LIST(const ImplConstr& ic);
    // A transient list: no file, entity id -1.
    static ImplConstr transient() { return ImplConstr::detached(CLASS_ID, BODY_SIZE, LINK_SIZE); }

    // TRUE when the list holds the store.
    Boolean holds(PIX_STORE* store);
    // Takes the store off when listed (the store itself stays).
    void removeStore(PIX_STORE* store);
};
