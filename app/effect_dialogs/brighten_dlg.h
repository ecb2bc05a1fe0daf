// The Brighten and Darken dialogs: the effect dialog (effect_dlg.h) with one
// amount of its own, a whole percentage 1..100 typed into edit 1005 beside
// its slider 1006.
//
//  - CBrightenDlg (template 6217, "Brighten") over the session's
//    BRIGHTEN_OP: it starts from the op's brightness (the effect's level
//    less 100) and writes every amount with setBrightness;
//  - CDarkenDlg (template 20500, "Darken") over DARKEN_OP: it starts from
//    the magnitude of the op's darkness (100 less the level) and writes with
//    setDarkness.
// Darken 30 and Brighten 30 drive the same effect with levels 70 and 130.
//
// SetAmount is what the window does with a typed amount (already held to
// 1..100 by the window): the op's setter, the change noted (so that Cancel
// puts the op's parameters back), then the error display rule. OK, Apply
// and Cancel are the effect dialog's. A dialog over an op of another class
// (or none) shows the amount and writes nothing.
//
// GUI thread only.
#pragma once

#include "app/effect_dialogs/effect_dlg.h"

class BRIGHTEN_OP;
class DARKEN_OP;

namespace app::effect_dialogs {

class CAmountEffectDlg : public CEffectDlg {
public:
    static constexpr int MIN_AMOUNT = 1;
    static constexpr int MAX_AMOUNT = 100;
    static constexpr int ID_AMOUNT_EDIT = 1005;
    static constexpr int ID_AMOUNT_SLIDER = 1006;

    CAmountEffectDlg(BRED_OP* op, int template_id, QWidget* parent, int preview, BRED_OP* edited, const char* caption,
                     int amount);

    int GetAmount() const noexcept { return m_nAmount; }
    // The amount into the op (see the top).
    void SetAmount(int amount);
    // The amount's label in the window ("&Brightness:", "&Darkness:").
    virtual const char* GetAmountLabel() const = 0;

protected:
    // The op's setter (nothing without an op of the dialog's class).
    virtual void WriteAmount(int amount) = 0;

private:
    int m_nAmount;
};

class CBrightenDlg : public CAmountEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 6217;
    CBrightenDlg(BRED_OP* op, QWidget* parent, int preview, BRED_OP* edited);
    const char* GetClassName() const override { return "CBrightenDlg"; }
    const char* GetAmountLabel() const override { return "&Brightness:"; }

protected:
    void WriteAmount(int amount) override;

private:
    BRIGHTEN_OP* m_pBrightenOp;
};

class CDarkenDlg : public CAmountEffectDlg {
public:
    static constexpr int TEMPLATE_ID = 20500;
    CDarkenDlg(BRED_OP* op, QWidget* parent, int preview, BRED_OP* edited);
    const char* GetClassName() const override { return "CDarkenDlg"; }
    const char* GetAmountLabel() const override { return "&Darkness:"; }

protected:
    void WriteAmount(int amount) override;

private:
    DARKEN_OP* m_pDarkenOp;
};

}  // namespace app::effect_dialogs
