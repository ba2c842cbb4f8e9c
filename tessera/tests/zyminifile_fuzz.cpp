// Feeds arbitrary bytes to the ini parser, rewrites the result and parses it
// again: every value that the first parse gave must survive the rewrite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "zyminifile.h"

namespace
{

class CFuzzContext : public CZymIniContext
{
public:
    explicit CFuzzContext(CZymIniFile* pStore) : CZymIniContext(pStore, false) {}
    void Parse(const std::string& sText)
    {
        std::istringstream oStream(sText);
        LoadLines(oStream);
    }
    std::string Text() const { return FormatFile(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string sInput(reinterpret_cast<const char*>(pData), nSize);
    CZymIniFile oStore;
    // The low bit of the first byte selects case sensitivity, so both comparison rules are
    // covered.
    oStore.SetCaseSensitive(nSize > 0 && (pData[0] & 1));
    CFuzzContext oFirst(&oStore);
    oFirst.Parse(sInput);
    // Adding a value that contains a blank makes the formatter write at least one value that needs
    // quoting.
    oFirst.Set("Fuzz", "key", "value with blank");
    // The second context shares the store and parses the text the first context would write.
    CFuzzContext oSecond(&oStore);
    oSecond.Parse(oFirst.Text());

    std::vector<std::string> oSections;
    oFirst.GetSectionNames(oSections);
    for (const std::string& sSection : oSections)
    {
        std::vector<std::string> oKeys;
        oFirst.GetKeyNames(sSection.c_str(), oKeys);
        for (const std::string& sKey : oKeys)
        {
            std::string sBefore, sAfter;
            // Only keys the first parse can read are checked. A key missing after the rewrite, or
            // a changed value, aborts the run.
            if (oFirst.Get(sSection.c_str(), sKey.c_str(), sBefore) &&
                (!oSecond.Get(sSection.c_str(), sKey.c_str(), sAfter) || sAfter != sBefore))
                std::abort();
        }
    }
    return 0;
}
