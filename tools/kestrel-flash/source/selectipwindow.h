// "Change Kestrel device": the IP address that every later connection uses.
#ifndef SELECTIPWINDOW_H
#define SELECTIPWINDOW_H

#include <fx.h>

class CFlashToolApplication;

class CSelectIPWindow : public FX::FXDialogBox
{
    FXDECLARE(CSelectIPWindow)

public:
    enum
    {
        ID_IPADDRESS = FX::FXDialogBox::ID_LAST,   // 62
        ID_LAST
    };

    // The field shows the application's IP address setting.
    explicit CSelectIPWindow(FX::FXWindow* pOwner);
    // Stores the address in the application's settings; false, storing
    // nothing, when it is not a dotted IPv4 address.
    bool Apply();

    // Accepts only a dotted IPv4 address; otherwise says so and stays open.
    long onCmdAccept(FX::FXObject*, FX::FXSelector, void*);

    // Four decimal numbers from 0 to 255 joined by dots, nothing else.
    static bool IsDottedAddress(const char* pszText);

protected:
    CSelectIPWindow() : m_pApplication(nullptr) {}

    CFlashToolApplication* m_pApplication;
    FX::FXString m_sIPAddress;
    FX::FXDataTarget m_oIPAddressTarget;
};

#endif
