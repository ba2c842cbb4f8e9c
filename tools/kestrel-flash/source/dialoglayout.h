// The layout that the tool's small settings dialogs share: a body with a
// heading over a line, a matrix of captions and fields, and a button row
// with "&Accept" at the right edge and "&Cancel" to its left.
#ifndef DIALOGLAYOUT_H
#define DIALOGLAYOUT_H

#include <fx.h>

// The body frame with the heading and the line below it.
FX::FXVerticalFrame* CreateDialogBody(FX::FXDialogBox* pDialog, const char* pszHeading);
// A heading with a line below it, at the end of the frame.
void CreateHeading(FX::FXComposite* pBody, const char* pszHeading);
// The matrix of captions and fields; nOptions says MATRIX_BY_ROWS or _COLUMNS.
FX::FXMatrix* CreateDialogMatrix(FX::FXComposite* pBody, FX::FXint nCount, FX::FXuint nOptions);
FX::FXLabel* CreateCaption(FX::FXComposite* pParent, const char* pszText);
// A 16-column field created with the dialog's id, then bound to its data
// target, which shows the string and takes back every edit.
FX::FXTextField* CreateBoundField(FX::FXComposite* pParent, FX::FXDialogBox* pDialog, FX::FXSelector nId,
                                  FX::FXDataTarget& oTarget);
// The ridge and the button row; bCancelDefault lets "&Cancel" take the
// default frame when it has the focus.
void CreateButtonRow(FX::FXComposite* pBody, FX::FXDialogBox* pDialog, bool bCancelDefault);

#endif
