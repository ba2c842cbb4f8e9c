/*
 * Binds the "FX" gettext domain to the program directory with UTF-8 output at construction, then
 * answers every toolkit text from that domain through dgettext.
 */
#include "fxgettexttranslator.h"

#include <libintl.h>

#include "zymprocess.h"

namespace
{
const char* const FX_DOMAIN = "FX";
}

FXIMPLEMENT(FXGetTextTranslator, FX::FXTranslator, nullptr, 0)

FXGetTextTranslator::FXGetTextTranslator(FX::FXApp* pApp) : FX::FXTranslator(pApp)
{
    const std::string sDirectory = GetProgramDirectory();
    // gettext looks up the domain's catalog in the locale subfolders of this directory.
    bindtextdomain(FX_DOMAIN, sDirectory.c_str());
    bind_textdomain_codeset(FX_DOMAIN, "utf-8");
}

FXGetTextTranslator::~FXGetTextTranslator() {}

const FX::FXchar* FXGetTextTranslator::tr(const FX::FXchar*, const FX::FXchar* pszMessage, const FX::FXchar*) const
{
    return dgettext(FX_DOMAIN, pszMessage);
}
