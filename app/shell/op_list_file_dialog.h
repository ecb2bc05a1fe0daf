// The file dialogs for operation-list (lens) files. Opening: existing files
// only, the filter "Vitrel Files(*.OPL)" with the pattern "*.OPL" first and selected,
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
// Saving: the same filter, default suffix and name, any file name, and the
// question before a file is replaced. True only when the user chose a file
// and its name is not empty (*file_name is then its path); a dialog ended
// without a name answers false and leaves *file_name as it was.
bool saveOpListFileDialog(QFileDialog& dialog, const QString& title, std::string* file_name,
                          const std::string& folder);
