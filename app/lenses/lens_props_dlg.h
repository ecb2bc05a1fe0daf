// CLensPropsDlg: the lens properties dialog, run modally for one lens.
//
// The recording form the shell works against until the lens editor proper
// arrives: it shows nothing, answers Cancel (2) and counts its runs and the
// lens it was given.
//
// GUI thread only.
#pragma once

class INT_OBJECT;
class QWidget;

namespace app::lenses {

class CLensPropsDlg {
public:
    CLensPropsDlg(INT_OBJECT* lens, QWidget* parent) : lens_(lens), parent_(parent) {}

    // Cancel (2), shown nothing.
    int DoModal() {
        ++runs;
        last_lens = lens_;
        return 2;
    }
    QWidget* parent() const { return parent_; }

    static inline int runs = 0;
    static inline INT_OBJECT* last_lens = nullptr;

private:
    INT_OBJECT* lens_;
    QWidget* parent_;
};

}  // namespace app::lenses
