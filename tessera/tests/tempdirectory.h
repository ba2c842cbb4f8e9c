// A temporary directory for the length of a test, with whole-file reads and
// writes inside it.
#ifndef TEMPDIRECTORY_H
#define TEMPDIRECTORY_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh temporary directory, removed with everything in it at the end.
// Path() ends with '/'; it is empty when no directory could be made.
class CTempDirectory
{
public:
    // The directory is named "/tmp/<sPrefix>XXXXXX".
    explicit CTempDirectory(const std::string& sPrefix = "zymtrace")
    {
        std::string sTemplate = "/tmp/" + sPrefix + "XXXXXX";
        if (mkdtemp(&sTemplate[0]))
            m_sPath = sTemplate + "/";
    }
    // Only a directory of its own is removed (never /tmp or the working
    // directory when none could be made).
    ~CTempDirectory()
    {
        std::error_code oError;
        if (!m_sPath.empty())
            std::filesystem::remove_all(m_sPath, oError);
    }
    const std::string& Path() const { return m_sPath; }
    void Write(const std::string& sName, const std::string& sText) const
    {
        std::ofstream oFile(m_sPath + sName, std::ios::binary);
        oFile << sText;
    }
    // The file's whole text; empty when it does not exist.
    std::string Read(const std::string& sName) const
    {
        std::ifstream oFile(m_sPath + sName, std::ios::binary);
        std::ostringstream oText;
        oText << oFile.rdbuf();
        return oText.str();
    }

private:
    std::string m_sPath;
};

#endif
