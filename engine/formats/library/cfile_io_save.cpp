// CFileIO::saveFile: a store written as JPEG or BMP through the image layer.
#include "engine/formats/library/cfile_io.h"

void CFileIO::saveFile(PIX_STORE*, const char*, std::int32_t, std::int32_t, std::int32_t, Boolean,
                       EXPORT_SETTINGS*) {
    statusEnter();
    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, "CFileIO::saveFile( )");
    statusExit();
}
