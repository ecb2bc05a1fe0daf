// The picture document as the engine's edit windows see it: its picture,
// the window's controller and the title that follows the picture.
#include "app/document/picture_doc.h"

namespace app::document {

PICTURE* CVitrelDoc::viewPicture() { return m_pPicture; }

void CVitrelDoc::setBred(BRED* bred) { m_pBred = bred; }

void CVitrelDoc::refreshTitle() { UpdateTitle(); }

}  // namespace app::document
