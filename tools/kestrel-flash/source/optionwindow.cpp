/*
 * Builds the options dialog: a list box with one entry per language code, preselected from the
 * application's current locale. Apply writes the code of the chosen entry back to the application.
 * The list position is the index into LANGUAGE_CODES, so the order of the appendItem calls must
 * match the array.
 */
#include "optionwindow.h"

#include <libintl.h>

#include <string>

#include "dialoglayout.h"
#include "flashtoolapplication.h"

using namespace FX;

namespace
{
// Language codes by list position: the system's default, English, German.
const char* const LANGUAGE_CODES[] = {"", "en", "de"};
// Three here; it sizes the visible list and bounds the index in Apply.
const FXint LANGUAGE_COUNT = static_cast<FXint>(sizeof(LANGUAGE_CODES) / sizeof(LANGUAGE_CODES[0]));

// "de_DE" and "de" both choose German; anything unknown the system default.
FXint PositionOfLocale(const std::string& sLocale)
{
    // "de_DE" gives "de"; a string shorter than two characters is kept whole, so "" gives "".
    const std::string sLanguage = sLocale.substr(0, 2);
    // Starts at 1: the system default's empty code is never compared and is reached only as the
    // fallback.
    for (FXint i = 1; i < LANGUAGE_COUNT; ++i)
        if (sLanguage == LANGUAGE_CODES[i])
            return i;
    // For example, "fr_FR" gives "fr", which matches no entry, so the list shows "System default".
    return 0;
}
}

FXIMPLEMENT(COptionWindow, FXDialogBox, nullptr, 0)

COptionWindow::COptionWindow(FXWindow* pOwner)
    : FXDialogBox(pOwner, gettext("Program options"), DECOR_TITLE | DECOR_BORDER | DECOR_SHRINKABLE | DECOR_STRETCHABLE,
                  0, 0, 0, 0, 0, 0, 0, 0, 4, 4)
{
    FXVerticalFrame* pBody = CreateDialogBody(this, gettext("Language settings"));
    FXMatrix* pMatrix = CreateDialogMatrix(pBody, 1, MATRIX_BY_ROWS);
    CreateCaption(pMatrix, gettext("Language"));
    new FXFrame(pMatrix, LAYOUT_FILL_COLUMN | LAYOUT_FILL_ROW, 0, 0, 0, 0, 2, 2, 2, 2);
    m_pLanguageList = new FXListBox(pMatrix, this, ID_LANGUAGE, FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X, 0, 0, 0, 0,
                                    2, 2, 2, 2);
    // All three entries show without scrolling.
    m_pLanguageList->setNumVisible(LANGUAGE_COUNT);
    m_pLanguageList->appendItem(gettext("System default"));
    m_pLanguageList->appendItem(gettext("English"));
    m_pLanguageList->appendItem(gettext("German"));
    CreateButtonRow(pBody, this, true);

    // Without an application object the preselection is skipped.
    if (CFlashToolApplication* pApplication = CFlashToolApplication::FromApp(getApp()))
        m_pLanguageList->setCurrentItem(PositionOfLocale(pApplication->GetLocale()));
}

void COptionWindow::Apply()
{
    const FXint nPosition = m_pLanguageList->getCurrentItem();
    if (CFlashToolApplication* pApplication = CFlashToolApplication::FromApp(getApp()))
        pApplication->SetLocale(nPosition > 0 && nPosition < LANGUAGE_COUNT ? LANGUAGE_CODES[nPosition] : "");
}
