// "Program options": the language of the user interface, active from the
// next program start.
#ifndef OPTIONWINDOW_H
#define OPTIONWINDOW_H

#include <fx.h>

class COptionWindow : public FX::FXDialogBox
{
    FXDECLARE(COptionWindow)

public:
    enum
    {
        ID_LANGUAGE = FX::FXDialogBox::ID_LAST,   // 62
        ID_LAST
    };

    // The list shows the application's language setting.
    explicit COptionWindow(FX::FXWindow* pOwner);
    // Stores the chosen language in the application's settings.
    void Apply();

protected:
    COptionWindow() : m_pLanguageList(nullptr) {}

    FX::FXListBox* m_pLanguageList;
};

#endif
