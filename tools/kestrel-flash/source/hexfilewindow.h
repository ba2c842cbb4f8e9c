// The hex listing pane: the current image as read-only hex text in the main
// window's fixed-pitch font.
#ifndef HEXFILEWINDOW_H
#define HEXFILEWINDOW_H

#include <fx.h>

class CHexfile;

class CHexfileWindow : public FX::FXPacker
{
    FXDECLARE(CHexfileWindow)

public:
    enum
    {
        ID_INFO = FX::FXPacker::ID_LAST + 8,   // 62
        ID_TEXT,                               // 63
        ID_SAVEAS,                             // 64
        ID_LAST
    };

    CHexfileWindow(FX::FXComposite* pParent, FX::FXuint nOptions);
    ~CHexfileWindow() override;

    void setFont(FX::FXFont* pFont);
    // The image's hex listing; null empties the pane.
    void SetHexfile(CHexfile* pHexfile);
    FX::FXText* GetText() const { return m_pText; }

protected:
    CHexfileWindow() {}

    FX::FXText* m_pText;
    FX::FXFont* m_pFont;
};

#endif
