// The host's render of a picture's animation, as the session serves it.
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"

Status_Code SESSION::renderPictureAnimation(PICTURE* picture, IRenderCallback* callback, Boolean fast) {
    if (!picture) return 0;
    IRenderCallback* before = render_callback_;
    render_callback_ = callback;
    const Status_Code code = picture->renderAnimation(fast);
    render_callback_ = before;
    return code;
}
