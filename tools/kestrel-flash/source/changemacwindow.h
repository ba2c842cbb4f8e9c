// "Change MAC address of Kestrel device" (internal mode): the device's
// current MAC address and serial number beside editable copies, turned into
// six and four bytes when accepted.
#ifndef CHANGEMACWINDOW_H
#define CHANGEMACWINDOW_H

#include <fx.h>

#include <cstddef>
#include <string>

class CChangeMacWindow : public FX::FXDialogBox
{
    FXDECLARE(CChangeMacWindow)

public:
    enum
    {
        ID_MACADDRESS = FX::FXDialogBox::ID_LAST,   // 62
        ID_NEWMACADDRESS,                           // 63
        ID_SERIAL,                                  // 64
        ID_NEWSERIAL,                               // 65
        ID_LAST
    };
    static const size_t MAC_SIZE = 6;
    static const size_t SERIAL_SIZE = 4;

    // The texts are hex byte texts as SerialText and MacText give them.
    CChangeMacWindow(FX::FXWindow* pOwner, const std::string& sMacAddress, const std::string& sSerial);
    // Fills both byte arrays from the new texts; false, leaving them zero,
    // when either text is not exactly its number of hex digits.
    bool Apply();
    const unsigned char* GetMacAddress() const { return m_aMacAddress; }
    const unsigned char* GetSerial() const { return m_aSerial; }

    // Accepts only well-formed texts; otherwise says which is wrong and stays open.
    long onCmdAccept(FX::FXObject*, FX::FXSelector, void*);

    // Exactly 2 * nCount hex digits, optionally separated by colons, hyphens
    // and blanks, into nCount bytes; false for anything else.
    static bool ParseHexBytes(const char* pszText, unsigned char* pBytes, size_t nCount);

protected:
    CChangeMacWindow() {}

    unsigned char m_aMacAddress[MAC_SIZE] = {};
    unsigned char m_aSerial[SERIAL_SIZE] = {};
    FX::FXString m_sNewMacAddress;
    FX::FXString m_sNewSerial;
    FX::FXString m_sMacAddress;
    FX::FXString m_sSerial;
    FX::FXDataTarget m_oMacAddressTarget;
    FX::FXDataTarget m_oNewMacAddressTarget;
    FX::FXDataTarget m_oSerialTarget;
    FX::FXDataTarget m_oNewSerialTarget;
};

#endif
