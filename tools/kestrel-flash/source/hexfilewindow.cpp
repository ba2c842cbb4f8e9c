/*
 * A read-only text pane that shows an image's hex dump, together with handlers for an info box and
 * a save dialog. SetHexfile renders the dump into the text widget without keeping the pointer,
 * while the info and save handlers work on m_pHexfile, which the window deletes when it is
 * destroyed. Update queries for the mapped IDs always answer "enable", and commands on the two
 * unnamed IDs are swallowed.
 */
#include "hexfilewindow.h"

#include <libintl.h>

#include <string>

#include "hexfile.h"
#include "windowhelpers.h"

namespace
{
// The two selectors just below ID_INFO. The map routes their commands to a handler that does
// nothing, and their update queries to onUpdEnable.
const FX::FXSelector ID_FIRST = CHexfileWindow::ID_INFO - 2;   // 60
const FX::FXSelector ID_SECOND = CHexfileWindow::ID_INFO - 1;  // 61
}

// All four update entries go to onUpdEnable, so any widget bound to these IDs stays enabled even
// while m_pHexfile is null. Info and save then return without acting. ID_TEXT has no entry.
FXDEFMAP(CHexfileWindow) CHexfileWindowMap[] = {
    FXMAPFUNC(FX::SEL_COMMAND, ID_FIRST, CHexfileWindow::onCmdNothing),
    FXMAPFUNC(FX::SEL_COMMAND, ID_SECOND, CHexfileWindow::onCmdNothing),
    FXMAPFUNC(FX::SEL_UPDATE, ID_FIRST, CHexfileWindow::onUpdEnable),
    FXMAPFUNC(FX::SEL_UPDATE, ID_SECOND, CHexfileWindow::onUpdEnable),
    FXMAPFUNC(FX::SEL_UPDATE, CHexfileWindow::ID_INFO, CHexfileWindow::onUpdEnable),
    FXMAPFUNC(FX::SEL_UPDATE, CHexfileWindow::ID_SAVEAS, CHexfileWindow::onUpdEnable),
    FXMAPFUNC(FX::SEL_COMMAND, CHexfileWindow::ID_INFO, CHexfileWindow::onCmdInfo),
    FXMAPFUNC(FX::SEL_COMMAND, CHexfileWindow::ID_SAVEAS, CHexfileWindow::onCmdSaveAs),
};

FXIMPLEMENT(CHexfileWindow, FX::FXPacker, CHexfileWindowMap, ARRAYNUMBER(CHexfileWindowMap))

CHexfileWindow::CHexfileWindow(FX::FXComposite* pParent, FX::FXuint nOptions)
    : FX::FXPacker(pParent, nOptions, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4)
{
    FX::FXHorizontalFrame* pBorder = new FX::FXHorizontalFrame(
        this, FX::FRAME_SUNKEN | FX::FRAME_THICK | FX::LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    m_pText = new FX::FXText(pBorder, this, ID_TEXT, FX::TEXT_READONLY | FX::LAYOUT_FILL, 0, 0, 0, 0, 3, 3, 2, 2);
    // Zero visible columns means the text asks for no width of its own; LAYOUT_FILL sizes it from
    // the border frame instead.
    m_pText->setVisibleColumns(0);
}

CHexfileWindow::~CHexfileWindow() { delete m_pHexfile; }

void CHexfileWindow::setFont(FX::FXFont* pFont)
{
    m_pFont = pFont;
    m_pText->setFont(pFont);
}

void CHexfileWindow::SetHexfile(CHexfile* pHexfile)
{
    // With a null image the string stays empty, so setText clears the pane.
    std::string sText;
    if (pHexfile)
        pHexfile->GetHexDump(sText);
    m_pText->setText(sText.c_str(), static_cast<FX::FXint>(sText.size()));
}

long CHexfileWindow::onCmdNothing(FX::FXObject*, FX::FXSelector, void*) { return 1; }

long CHexfileWindow::onUpdEnable(FX::FXObject* pSender, FX::FXSelector, void*)
{
    // Answers the sender's update query by telling it to enable itself, whatever state the image
    // is in.
    pSender->handle(this, FXSEL(FX::SEL_COMMAND, FX::FXWindow::ID_ENABLE), nullptr);
    return 1;
}

long CHexfileWindow::onCmdInfo(FX::FXObject*, FX::FXSelector, void*)
{
    if (m_pHexfile)
        FX::FXMessageBox::information(this, FX::MBOX_OK, gettext("Hex data info"), "%s",
                                      m_pHexfile->GetInfo().c_str());
    return 1;
}

long CHexfileWindow::onCmdSaveAs(FX::FXObject*, FX::FXSelector, void*)
{
    if (!m_pHexfile)
        return 1;
    FX::FXFileDialog oDialog(this, gettext("Save hex data as"));
    oDialog.setPatternList("Intel format(*.hex,*.*)\nMotorola format(*.s19,*.*)");
    // m_nSavePattern preselects the pattern picked last time, starting at index 0, the Intel
    // entry. It is stored only after the dialog is accepted, so a cancel keeps the earlier choice.
    // Save receives only the file name, never the pattern.
    oDialog.setCurrentPattern(m_nSavePattern);
    if (!oDialog.execute())
        return 1;
    m_nSavePattern = oDialog.getCurrentPattern();
    // When Save returns false, the image's own error text is shown in a file-error box.
    if (!m_pHexfile->Save(oDialog.getFilename().text()))
        ShowError(this, gettext("File-Error"), m_pHexfile->GetErrorText());
    return 1;
}
