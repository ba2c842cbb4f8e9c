/*
 * Shows a device's current MAC address and serial number in disabled fields beside editable
 * copies. Each field is bound to an FXString through a data target, so edits land in the strings
 * directly. onCmdAccept keeps the dialog open while either new text fails ParseHexBytes. Apply
 * turns the accepted texts into the six- and four-byte arrays that the getters return.
 */
#include "changemacwindow.h"

#include <libintl.h>

#include <cstring>

#include "dialoglayout.h"
#include "hexfile.h"
#include "windowhelpers.h"

using namespace FX;

// Only the Accept command is routed here; every other message falls through to FXDialogBox.
FXDEFMAP(CChangeMacWindow) CChangeMacWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, CChangeMacWindow::onCmdAccept),
};

FXIMPLEMENT(CChangeMacWindow, FXDialogBox, CChangeMacWindowMap, ARRAYNUMBER(CChangeMacWindowMap))

namespace
{
// Only ASCII digits count: the C library's classes vary with the locale.
const char* const HEX_DIGITS = "0123456789abcdefABCDEF";
const char* const SEPARATORS = ":- ";

void AddRow(FXMatrix* pMatrix, const char* pszCaption, CChangeMacWindow* pDialog, FXSelector nId,
            FXDataTarget& oTarget, bool bEditable)
{
    // A caption and its field fill one row of the two-column matrix; a disabled field still shows
    // its value but takes no edits.
    CreateCaption(pMatrix, pszCaption);
    FXTextField* pField = CreateBoundField(pMatrix, pDialog, nId, oTarget);
    if (!bEditable)
        pField->disable();
}
}

CChangeMacWindow::CChangeMacWindow(FXWindow* pOwner, const std::string& sMacAddress, const std::string& sSerial)
    : FXDialogBox(pOwner, gettext("Change MAC address of Kestrel device"),
                  DECOR_TITLE | DECOR_BORDER | DECOR_SHRINKABLE | DECOR_STRETCHABLE, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4),
      m_sNewMacAddress(sMacAddress.c_str()), m_sNewSerial(sSerial.c_str()), m_sMacAddress(sMacAddress.c_str()),
      m_sSerial(sSerial.c_str())
{
    // The targets are connected before the fields exist, because CreateBoundField makes each
    // target push its string into its field straight away.
    m_oMacAddressTarget.connect(m_sMacAddress);
    m_oNewMacAddressTarget.connect(m_sNewMacAddress);
    m_oSerialTarget.connect(m_sSerial);
    m_oNewSerialTarget.connect(m_sNewSerial);

    FXVerticalFrame* pBody = CreateDialogBody(this, gettext("Factory settings"));
    FXMatrix* pMatrix = CreateDialogMatrix(pBody, 2, MATRIX_BY_COLUMNS);
    AddRow(pMatrix, gettext("Current MAC address"), this, ID_MACADDRESS, m_oMacAddressTarget, false);
    AddRow(pMatrix, gettext("New MAC address"), this, ID_NEWMACADDRESS, m_oNewMacAddressTarget, true);
    AddRow(pMatrix, gettext("Current serial"), this, ID_SERIAL, m_oSerialTarget, false);
    AddRow(pMatrix, gettext("New serial"), this, ID_NEWSERIAL, m_oNewSerialTarget, true);
    CreateButtonRow(pBody, this, false);
}

bool CChangeMacWindow::ParseHexBytes(const char* pszText, unsigned char* pBytes, size_t nCount)
{
    std::string sDigits;
    // A null text reads as empty, which fails for any nonzero nCount. Separators may appear
    // anywhere and may repeat: "12::34- 56 78" gives the digits "12345678".
    for (const char* p = pszText ? pszText : ""; *p; ++p)
    {
        if (strchr(HEX_DIGITS, *p))
            sDigits += *p;
        else if (!strchr(SEPARATORS, *p))
            return false;
    }
    if (sDigits.size() != 2 * nCount)
        return false;
    // Each pair of digits becomes one byte, in order: for nCount 4 and "12345678" the bytes are
    // 0x12, 0x34, 0x56, 0x78.
    for (size_t i = 0; i < nCount; ++i)
        pBytes[i] = static_cast<unsigned char>(HexToInt(sDigits.c_str(), static_cast<int>(2 * i), 2));
    return true;
}

// The device would otherwise get whatever bytes a mistyped text happens to
// give: dropped letters shift the digits, missing ones become zeros.
bool CChangeMacWindow::Apply()
{
    unsigned char aMacAddress[MAC_SIZE];
    unsigned char aSerial[SERIAL_SIZE];
    // The arrays are zeroed first and filled from the locals only after both texts parse, so a
    // failure never leaves one array new and the other old.
    memset(m_aMacAddress, 0, sizeof(m_aMacAddress));
    memset(m_aSerial, 0, sizeof(m_aSerial));
    if (!ParseHexBytes(m_sNewMacAddress.text(), aMacAddress, MAC_SIZE)
        || !ParseHexBytes(m_sNewSerial.text(), aSerial, SERIAL_SIZE))
        return false;
    memcpy(m_aMacAddress, aMacAddress, sizeof(m_aMacAddress));
    memcpy(m_aSerial, aSerial, sizeof(m_aSerial));
    return true;
}

long CChangeMacWindow::onCmdAccept(FXObject* pSender, FXSelector nSelector, void* pData)
{
    // Six bytes hold either result, since the serial's four fit; the parsed bytes are discarded
    // here.
    unsigned char aBytes[MAC_SIZE];
    const char* pszError = nullptr;
    // The MAC address is checked first, so only its message shows when both texts are wrong.
    if (!ParseHexBytes(m_sNewMacAddress.text(), aBytes, MAC_SIZE))
        pszError = gettext("The new MAC address must consist of exactly 12 hexadecimal digits; colons, hyphens and "
                           "blanks may separate them.");
    else if (!ParseHexBytes(m_sNewSerial.text(), aBytes, SERIAL_SIZE))
        pszError = gettext("The new serial must consist of exactly 8 hexadecimal digits; colons, hyphens and blanks "
                           "may separate them.");
    if (!pszError)
        return FXDialogBox::onCmdAccept(pSender, nSelector, pData);
    ShowError(this, gettext("Change MAC address of Kestrel device"), pszError);
    return 1;
}
