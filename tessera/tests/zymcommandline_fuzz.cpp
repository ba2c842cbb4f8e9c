// Splits the input at zero bytes into program arguments and runs the two-pass
// option routine of the flash tool over them, then reads every positional
// argument that is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zymoptionexchange.h"

namespace
{

class CFuzzArguments : public CZymArguments
{
public:
    void DoExchange(CZymCommandLine& oCommandLine) override
    {
        ExchangeArgument(oCommandLine, m_sProgram, "");
        ExchangeOption(oCommandLine, "internal", false, m_bInternal, false);
        ExchangeOption(oCommandLine, "file", true, m_sFile, "");
        ExchangeOption(oCommandLine, "level", true, m_bLevel, false);
        ExchangeOption(oCommandLine, "", true, m_sFile, "");
        if (!oCommandLine.IsLoaded())
            return;
        std::string sText;
        size_t nBefore = oCommandLine.GetRemainingArguments().size();
        while (oCommandLine.GetOption(nullptr, true, sText))
        {
            size_t nAfter = oCommandLine.GetRemainingArguments().size();
            if (nAfter + 1 != nBefore)
                std::abort();
            nBefore = nAfter;
        }
    }

    std::string m_sProgram;
    std::string m_sFile;
    bool m_bInternal = false;
    bool m_bLevel = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<std::string> oArguments(1);
    for (size_t i = 0; i < nSize; ++i)
    {
        if (pData[i] == 0)
            oArguments.emplace_back();
        else
            oArguments.back() += static_cast<char>(pData[i]);
    }
    std::vector<const char*> oPointers;
    for (const std::string& sArgument : oArguments)
        oPointers.push_back(sArgument.c_str());
    CFuzzArguments oStore;
    oStore.SetArguments(static_cast<int>(oPointers.size()), oPointers.data());
    oStore.Exchange(0);
    return 0;
}
