#include "hexfilewindow.h"

#include "hexfile.h"

FXIMPLEMENT(CHexfileWindow, FX::FXPacker, nullptr, 0)

CHexfileWindow::CHexfileWindow(FX::FXComposite* pParent, FX::FXuint nOptions)
    : FX::FXPacker(pParent, nOptions), m_pText(nullptr), m_pFont(nullptr)
{
}

CHexfileWindow::~CHexfileWindow() {}

void CHexfileWindow::setFont(FX::FXFont* pFont) { m_pFont = pFont; }

void CHexfileWindow::SetHexfile(CHexfile*) {}
