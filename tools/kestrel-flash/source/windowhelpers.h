// Small pieces the windows share: the wait cursor held for a scope, text
// appended to a read-only pane, and the error box.
#ifndef WINDOWHELPERS_H
#define WINDOWHELPERS_H

#include <fx.h>

#include <string>

// The wait cursor for as long as the object lives, when it is asked for.
class CWaitCursor
{
public:
    explicit CWaitCursor(FX::FXApp* pApp, bool bWanted = true);
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    FX::FXApp* m_pApp;
};

// Adds the text at the end of the pane, as it is.
void AppendInfo(FX::FXText* pText, const std::string& sText);

// The error box with one OK button. The text is shown as it is, never taken
// as a format: file names and device texts may hold a '%'.
void ShowError(FX::FXWindow* pOwner, const char* pszTitle, const std::string& sText);

#endif
