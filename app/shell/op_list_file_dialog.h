// The file dialog for operation-list (lens) files: existing files only, the
// filter "Vitrel Files(*.OPL)" with the pattern "*.OPL" first and selected,
// the default suffix "OPL", the given title, the given name (at most 259
// characters kept) and the session's lens library folder to start in.
//
// GUI thread only.
#pragma once

#include <string>

class QFileDialog;
class QString;

// Prepares dialog as above and runs it modally. True when the user chose a
// file: *file_name is then its path (unchanged otherwise). folder: where the
// dialog starts (empty: the dialog's own choice).
bool openOpListFileDialog(QFileDialog& dialog, const QString& title, std::string* file_name,
                          const std::string& folder);
