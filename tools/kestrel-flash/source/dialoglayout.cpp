/*
 * Builders for the widgets that the settings dialogs share. A dialog calls CreateDialogBody, fills
 * a CreateDialogMatrix with CreateCaption and CreateBoundField pairs, and ends with
 * CreateButtonRow; each piece is appended below the last in the body frame.
 */
#include "dialoglayout.h"

#include <libintl.h>

using namespace FX;

FXVerticalFrame* CreateDialogBody(FXDialogBox* pDialog, const char* pszHeading)
{
    FXVerticalFrame* pBody =
        new FXVerticalFrame(pDialog, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    CreateHeading(pBody, pszHeading);
    return pBody;
}

void CreateHeading(FXComposite* pBody, const char* pszHeading)
{
    new FXLabel(pBody, pszHeading, nullptr, 0, 0, 0, 0, 0, 2, 2, 2, 2);
    new FXHorizontalSeparator(pBody, SEPARATOR_LINE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);
}

FXMatrix* CreateDialogMatrix(FXComposite* pBody, FXint nCount, FXuint nOptions)
{
    // A uniform row height keeps each caption level with its field.
    return new FXMatrix(pBody, nCount, nOptions | PACK_UNIFORM_HEIGHT | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4,
                        4, 4, 4, 4, 2);
}

FXLabel* CreateCaption(FXComposite* pParent, const char* pszText)
{
    return new FXLabel(pParent, pszText, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y, 0, 0, 0, 0, 2, 2, 2, 2);
}

FXTextField* CreateBoundField(FXComposite* pParent, FXDialogBox* pDialog, FXSelector nId, FXDataTarget& oTarget)
{
    FXTextField* pField =
        new FXTextField(pParent, 16, pDialog, nId, FRAME_SUNKEN | FRAME_THICK, 0, 0, 0, 0, 2, 2, 2, 2);
    // From here on, the field's messages go to the data target with ID_VALUE, which writes each
    // edit back into the connected string.
    pField->setTarget(&oTarget);
    pField->setSelector(FXDataTarget::ID_VALUE);
    // The value shows from the first paint on, not only after the first
    // update cycle.
    oTarget.handle(pField, FXSEL(SEL_UPDATE, FXDataTarget::ID_VALUE), nullptr);
    return pField;
}

void CreateButtonRow(FXComposite* pBody, FXDialogBox* pDialog, bool bCancelDefault)
{
    new FXHorizontalSeparator(pBody, SEPARATOR_RIDGE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);
    // A uniform width gives both buttons the size of the wider one.
    FXHorizontalFrame* pButtons = new FXHorizontalFrame(pBody, PACK_UNIFORM_WIDTH | LAYOUT_FILL_X | LAYOUT_BOTTOM, 0,
                                                        0, 0, 0, 4, 4, 4, 4, 4, 4);
    const FXuint nButton = FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT;
    // BUTTON_INITIAL makes Accept the default button when the dialog opens, so Enter accepts.
    new FXButton(pButtons, gettext("&Accept"), nullptr, pDialog, FXDialogBox::ID_ACCEPT,
                 BUTTON_INITIAL | BUTTON_DEFAULT | nButton, 0, 0, 0, 0, 20, 20, 2, 2);
    new FXButton(pButtons, gettext("&Cancel"), nullptr, pDialog, FXDialogBox::ID_CANCEL,
                 (bCancelDefault ? BUTTON_DEFAULT : 0) | nButton, 0, 0, 0, 0, 20, 20, 2, 2);
}
