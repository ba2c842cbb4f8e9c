// The toolkit's own texts (message box buttons, file dialog labels, ...)
// answered from the gettext domain "FX" in the program directory, so they
// follow the same language as the program's texts.
#ifndef FXGETTEXTTRANSLATOR_H
#define FXGETTEXTTRANSLATOR_H

#include <fx.h>
#include <FXTranslator.h>

class FXGetTextTranslator : public FX::FXTranslator
{
    FXDECLARE(FXGetTextTranslator)

public:
    explicit FXGetTextTranslator(FX::FXApp* pApp);
    ~FXGetTextTranslator() override;

    // Context and hint are ignored: one message, one translation.
    const FX::FXchar* tr(const FX::FXchar* pszContext, const FX::FXchar* pszMessage,
                         const FX::FXchar* pszHint = nullptr) const override;

protected:
    // For the toolkit's object factory only; binds nothing.
    FXGetTextTranslator() {}
};

#endif
