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
    // The pane's numbering starts at 60; 60 and 61 have no names.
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
    // The image's hex listing; null empties the pane. No reference is kept.
    void SetHexfile(CHexfile* pHexfile);
    FX::FXText* GetText() const { return m_pText; }

    long onCmdNothing(FX::FXObject*, FX::FXSelector, void*);
    long onUpdEnable(FX::FXObject*, FX::FXSelector, void*);
    long onCmdInfo(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSaveAs(FX::FXObject*, FX::FXSelector, void*);

protected:
    CHexfileWindow() {}

    FX::FXText* m_pText = nullptr;
    FX::FXFont* m_pFont = nullptr;
    // An image of the pane's own; nothing sets it, so info and save have
    // nothing to work on unless it is there.
    CHexfile* m_pHexfile = nullptr;
    FX::FXint m_nSavePattern = 0;
};

#endif
