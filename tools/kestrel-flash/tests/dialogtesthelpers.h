// Helpers of the dialog and command tests: answering a message box while
// keeping what it said, and reaching a dialog's editable fields.
#ifndef DIALOGTESTHELPERS_H
#define DIALOGTESTHELPERS_H

#include <fx.h>

#include <string>
#include <vector>

#include "guitestharness.h"

struct SBox
{
    std::string sTitle;
    std::string sText;
    bool bHasYes = false;
};

// Queues: a message box is expected; it is answered, its title, text and
// whether it offered Yes kept.
inline void ExpectBox(SBox& oBox, FX::FXuint nAnswer = FX::FXMessageBox::ID_CLICKED_OK)
{
    ExpectModal("message box", [&oBox, nAnswer](FX::FXTopWindow* pBox) {
        if (!dynamic_cast<FX::FXMessageBox*>(pBox))
            return false;
        oBox.sTitle = pBox->getTitle().text();
        oBox.sText = MessageBoxText(pBox);
        oBox.bHasYes = FindChild<FX::FXButton>(pBox, "Yes") != nullptr;
        AnswerMessageBox(pBox, nAnswer);
        return true;
    });
}

inline void CollectEditableFields(FX::FXWindow* pWindow, std::vector<FX::FXTextField*>& oFields)
{
    for (FX::FXWindow* pChild = pWindow->getFirst(); pChild; pChild = pChild->getNext())
    {
        FX::FXTextField* pField = dynamic_cast<FX::FXTextField*>(pChild);
        if (pField && pField->isEnabled())
            oFields.push_back(pField);
        CollectEditableFields(pChild, oFields);
    }
}

// The enabled text fields below a window, in creation order.
inline std::vector<FX::FXTextField*> EditableFields(FX::FXWindow* pWindow)
{
    std::vector<FX::FXTextField*> oFields;
    CollectEditableFields(pWindow, oFields);
    return oFields;
}

// Queues: types into the dialog's nField-th editable field (as a user
// does, so the field's data target takes it) and presses a button.
inline void ExpectTypeAndPress(const std::string& sText, const char* pszButton, size_t nField = 0)
{
    ExpectModal(pszButton, [=](FX::FXTopWindow* pDialog) {
        std::vector<FX::FXTextField*> oFields = EditableFields(pDialog);
        if (oFields.size() <= nField)
            return false;
        oFields[nField]->setText(sText.c_str(), TRUE);
        return PressButton(pDialog, pszButton);
    });
}

#endif
