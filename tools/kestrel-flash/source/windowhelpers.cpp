/*
 * Thin wrappers over FOX calls: a wait cursor begun and ended with the object's lifetime when
 * asked for, pane text appended by explicit length, and error text passed through a fixed "%s"
 * format.
 */
#include "windowhelpers.h"

// A null m_pApp marks the unwanted case, so the destructor ends only a cursor that this
// constructor began.
CWaitCursor::CWaitCursor(FX::FXApp* pApp, bool bWanted) : m_pApp(bWanted ? pApp : nullptr)
{
    if (m_pApp)
        m_pApp->beginWaitCursor();
}

CWaitCursor::~CWaitCursor()
{
    if (m_pApp)
        m_pApp->endWaitCursor();
}

void AppendInfo(FX::FXText* pText, const std::string& sText)
{
    pText->appendText(sText.c_str(), static_cast<FX::FXint>(sText.size()));
}

void ShowError(FX::FXWindow* pOwner, const char* pszTitle, const std::string& sText)
{
    FX::FXMessageBox::error(pOwner, FX::MBOX_OK, pszTitle, "%s", sText.c_str());
}
