/*
 * Hands a picture to the session's new_bred_service_, or does nothing without both.
 */
#include "engine/model/session/new_bred_service.h"
#include "engine/model/session/session.h"

void SESSION::openNewBred(PICTURE* picture) {
    if (new_bred_service_ && picture) new_bred_service_->openNewBred(picture);
}
