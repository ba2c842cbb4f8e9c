// The About box: the tool with its version and the components it is built
// from, each with its version and copyright.
#include <libintl.h>

#include <memory>

#include "flashtoolapplication.h"
#include "flashtoolicons.h"
#include "mainframe.h"
#include "textdomain.h"
#include "zymapplication.h"

using namespace FX;

namespace
{
const char* const CAPTION = "K . e . s . t . r . e . l      F . l . a . s . h      T . o . o . l";

std::string Entry(const CZymProgramInfo& oInfo) { return oInfo.GetFullName() + "\n" + oInfo.GetCopyrightText(); }

CZymProgramInfo ApiInfo()
{
    return CZymProgramInfo("Kestrel API", "1.3", CFlashToolApplication::COMPANY, "Quillmark Kestrel API",
                           CFlashToolApplication::WEB_ADDRESS, CFlashToolApplication::COPYRIGHT);
}

// Without a main window (as in the window tests) the box has no owner.
FXDialogBox* NewAboutDialog(FXApp* pApp, FXWindow* pOwner, const std::string& sTitle)
{
    // Title and border only: the frame offers no close button and no resizing.
    const FXuint nOptions = DECOR_TITLE | DECOR_BORDER;
    if (pOwner)
        return new FXDialogBox(pOwner, sTitle.c_str(), nOptions, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return new FXDialogBox(pApp, sTitle.c_str(), nOptions, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
}

// The version the program was compiled against, not a number kept by hand.
void CFlashToolApplication::GetToolkitInfo(CZymProgramInfo& oInfo) const
{
    oInfo = CZymProgramInfo("FOX Toolkit", FOX_MAJOR, FOX_MINOR, FOX_LEVEL, "Jeroen van der Zijp", nullptr,
                            "jeroen@fox-toolkit.com", "Copyright (C) 1997-2006");
}

std::string CFlashToolApplication::GetAboutText() const
{
    const CZymProgramInfo& oTool = GetProgramInfo();
    // An empty entry that GetToolkitInfo overwrites as a whole.
    CZymProgramInfo oToolkit("", 0, 0, 0);
    GetToolkitInfo(oToolkit);
    // The heading names the tool by its display name and is fetched through gettext, so it follows
    // the interface language.
    const std::string sHeading =
        Compose(gettext("%s use following components: \n\n"), oTool.GetDisplayName().c_str());
    // The tool comes first, then the heading, then the library, the device API and the toolkit,
    // with a blank line between entries.
    return "\n" + Entry(oTool) + "\n\n" + sHeading + Entry(GetLibraryInfo()) + "\n\n" + Entry(ApiInfo()) + "\n\n"
           + Entry(oToolkit);
}

void CFlashToolApplication::ShowAbout()
{
    const std::string sText = GetAboutText();
    const std::string sTitle = Compose(gettext("About %s"), GetProgramInfo().GetDisplayName().c_str());
    // The icon outlives the dialog that shows it.
    FXGIFIcon oBanner(this, icon_banner, 0, IMAGE_OPAQUE);
    // The dialog lives only for this call. Deleting it at the end also deletes the labels, frame
    // and button made inside it, which the toolkit owns through their parents.
    std::unique_ptr<FXDialogBox> pDialog(NewAboutDialog(this, m_pMainFrame, sTitle));
    new FXLabel(pDialog.get(), "", &oBanner, FRAME_GROOVE | LAYOUT_SIDE_LEFT | LAYOUT_CENTER_Y, 0, 0, 0, 0, 0, 0, 0,
                0);
    FXVerticalFrame* pSide = new FXVerticalFrame(pDialog.get(), LAYOUT_SIDE_RIGHT | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0,
                                                 0, 0, 0, 10, 10, 10, 10, 0, 0);
    new FXLabel(pSide, CAPTION, nullptr, JUSTIFY_LEFT | ICON_BEFORE_TEXT | LAYOUT_FILL_X, 0, 0, 0, 0, 2, 2, 2, 2);
    new FXHorizontalSeparator(pSide, SEPARATOR_LINE | LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);
    new FXLabel(pSide, sText.c_str(), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 2, 2, 2, 2);
    FXButton* pOK = new FXButton(pSide, gettext("&OK"), nullptr, pDialog.get(), FXDialogBox::ID_ACCEPT,
                                 BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0,
                                 0, 32, 32, 2, 2);
    // The focus starts on OK, so Enter closes the box at once.
    pOK->setFocus();
    // Runs a modal loop until OK sends ID_ACCEPT, with the box placed over its owner.
    pDialog->execute(PLACEMENT_OWNER);
}
