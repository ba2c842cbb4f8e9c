/*
 * A dialog for the application's device IP address. The constructor copies the current setting
 * into m_sIPAddress, which an FXDataTarget binds to the text field, so the field edits that string
 * directly. onCmdAccept closes the dialog only when the text is a dotted IPv4 address, and
 * otherwise shows an error and stays open. Apply checks the text again before writing it into the
 * application.
 */
#include "selectipwindow.h"

#include <arpa/inet.h>
#include <libintl.h>

#include <string>

#include "dialoglayout.h"
#include "flashtoolapplication.h"
#include "textdomain.h"
#include "windowhelpers.h"

using namespace FX;

FXDEFMAP(CSelectIPWindow) CSelectIPWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, CSelectIPWindow::onCmdAccept),
};

FXIMPLEMENT(CSelectIPWindow, FXDialogBox, CSelectIPWindowMap, ARRAYNUMBER(CSelectIPWindowMap))

CSelectIPWindow::CSelectIPWindow(FXWindow* pOwner)
    : FXDialogBox(pOwner, gettext("Change Kestrel device"),
                  DECOR_TITLE | DECOR_BORDER | DECOR_SHRINKABLE | DECOR_STRETCHABLE, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4),
      m_pApplication(CFlashToolApplication::FromApp(getApp()))
{
    // FromApp can yield null. In that case the field starts without the setting and Apply refuses
    // to store anything.
    if (m_pApplication)
        m_sIPAddress = m_pApplication->GetIPAddress().c_str();
    // The target is connected before the field is created, so the field shows and edits
    // m_sIPAddress from the start.
    m_oIPAddressTarget.connect(m_sIPAddress);

    FXVerticalFrame* pBody = CreateDialogBody(this, gettext("Network settings"));
    FXMatrix* pMatrix = CreateDialogMatrix(pBody, 1, MATRIX_BY_ROWS);
    CreateCaption(pMatrix, gettext("IP address"));
    // An empty frame that pads the matrix between the caption and the field.
    new FXFrame(pMatrix, LAYOUT_FILL_COLUMN | LAYOUT_FILL_ROW, 0, 0, 0, 0, 2, 2, 2, 2);
    CreateBoundField(pMatrix, this, ID_IPADDRESS, m_oIPAddressTarget);
    CreateButtonRow(pBody, this, false);
}

bool CSelectIPWindow::IsDottedAddress(const char* pszText)
{
    // inet_pton takes exactly the dotted-decimal form: no host names, no
    // shortened forms such as "127.1", no octal or hex parts.
    in_addr oAddress;
    // inet_pton returns 1 only when the text parses completely. Any other result, and a null
    // pointer, gives false.
    return pszText && inet_pton(AF_INET, pszText, &oAddress) == 1;
}

bool CSelectIPWindow::Apply()
{
    // The address is checked again here because Apply can be called without onCmdAccept having
    // run.
    if (!m_pApplication || !IsDottedAddress(m_sIPAddress.text()))
        return false;
    m_pApplication->SetIPAddress(m_sIPAddress.text());
    return true;
}

// An empty or malformed address would otherwise be stored and later taken
// for this host's own address by the connection.
long CSelectIPWindow::onCmdAccept(FXObject* pSender, FXSelector nSelector, void* pData)
{
    if (IsDottedAddress(m_sIPAddress.text()))
        return FXDialogBox::onCmdAccept(pSender, nSelector, pData);
    const std::string sText =
        Compose(gettext("\"%s\" is not an IP address.\nPlease enter four numbers from 0 to 255 separated "
                        "by dots, such as 192.168.2.254."),
                m_sIPAddress.text());
    ShowError(this, gettext("Change Kestrel device"), sText);
    // Returning 1 marks the command as handled without the base accept, so the dialog stays open
    // for a correction.
    return 1;
}
