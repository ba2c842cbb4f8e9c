// The flash tool's main window: menus, tool bar, status bar, the device
// address field, the information pane and (internal mode) the hex listing
// pane. It owns the current image and carries out every user command.
#ifndef MAINFRAME_H
#define MAINFRAME_H

#include <fx.h>

#include <string>

class CUpdateInfo;
class CHexfileWindow;
class CFlashToolApplication;
struct SMainFrameTexts;

class CMainFrame : public FX::FXMainWindow
{
    FXDECLARE(CMainFrame)

public:
    enum
    {
        ID_ABOUT = FX::FXMainWindow::ID_LAST,   // 60
        ID_HELP,                                // 61
        ID_OPEN,                                // 62
        ID_RECENTFILE,                          // 63
        ID_SAVEAS = ID_RECENTFILE + 2,          // 65 (64 is unused)
        ID_DIAGNOSIS,                           // 66
        ID_UPDATE,                              // 67
        ID_OPTIONS,                             // 68
        ID_CHANGEIP,                            // 69
        ID_CHANGEMAC,                           // 70
        ID_READEEPROM,                          // 71
        ID_READFLASH,                           // 72
        ID_IPADDRESS,                           // 73
        ID_INFOTEXT = ID_IPADDRESS + 2,         // 75 (74 is unused)
        ID_GUISIGNAL,                           // 76
        ID_STARTERROR,                          // 77: a load error met before the window was up
        ID_LAST
    };

    explicit CMainFrame(FX::FXApp* pApp);
    ~CMainFrame() override;
    void create() override;

    // Loads an update file and makes it the current image; false (after an
    // error box) leaves everything as it was.
    bool LoadHexfile(const FX::FXString& sFileName, bool bWaitCursor);
    // Title and information pane for the current image.
    void ShowHexfileInfo(CUpdateInfo* pHexfile);

    long onCmdAbout(FX::FXObject*, FX::FXSelector, void*);
    long onCmdHelp(FX::FXObject*, FX::FXSelector, void*);
    long onCmdOpen(FX::FXObject*, FX::FXSelector, void*);
    long onCmdRecentFile(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSaveAs(FX::FXObject*, FX::FXSelector, void*);
    long onUpdSaveAs(FX::FXObject*, FX::FXSelector, void*);
    long onCmdDiagnosis(FX::FXObject*, FX::FXSelector, void*);
    long onCmdUpdate(FX::FXObject*, FX::FXSelector, void*);
    long onUpdUpdate(FX::FXObject*, FX::FXSelector, void*);
    long onCmdOptions(FX::FXObject*, FX::FXSelector, void*);
    long onCmdChangeIP(FX::FXObject*, FX::FXSelector, void*);
    long onCmdChangeMAC(FX::FXObject*, FX::FXSelector, void*);
    long onCmdReadEEPROM(FX::FXObject*, FX::FXSelector, void*);
    long onCmdReadFlash(FX::FXObject*, FX::FXSelector, void*);
    long onGUISignal(FX::FXObject*, FX::FXSelector, void*);
    long onChoreStartError(FX::FXObject*, FX::FXSelector, void*);

    // For the tests: what the window shows.
    CUpdateInfo* GetHexfile() const { return m_pHexfile; }
    FX::FXText* GetInfoText() const { return m_pInfoText; }
    FX::FXTextField* GetIPAddressField() const { return m_pIPAddressField; }
    CHexfileWindow* GetHexfileWindow() const { return m_pHexfileWindow; }
    FX::FXMenuBar* GetMenuBar() const { return m_pMenuBar; }
    FX::FXToolBar* GetToolBar() const { return m_pToolBar; }
    FX::FXRecentFiles& GetRecentFiles() { return m_oRecentFiles; }
    bool IsInternal() const { return m_bInternal; }

protected:
    CMainFrame() {}
    CFlashToolApplication* GetApplication() const;

    FX::FXMenuBar* m_pMenuBar = nullptr;
    FX::FXMenuPane* m_pFileMenu = nullptr;
    FX::FXMenuPane* m_pFirmwareMenu = nullptr;
    FX::FXMenuPane* m_pInternMenu = nullptr;
    FX::FXMenuPane* m_pExtrasMenu = nullptr;
    FX::FXMenuPane* m_pHelpMenu = nullptr;
    FX::FXFont* m_pFont = nullptr;
    FX::FXToolBarShell* m_pToolBarShell = nullptr;
    FX::FXToolBar* m_pToolBar = nullptr;
    FX::FXStatusBar* m_pStatusBar = nullptr;
    FX::FXRecentFiles m_oRecentFiles;
    FX::FXTextField* m_pIPAddressField = nullptr;
    FX::FXText* m_pInfoText = nullptr;
    CUpdateInfo* m_pHexfile = nullptr;
    CHexfileWindow* m_pHexfileWindow = nullptr;
    bool m_bInternal = false;
    FX::FXGUISignal* m_pGUISignal = nullptr;

private:
    void CreateStatusBar(const SMainFrameTexts& oTexts);
    void CreateMenus(const SMainFrameTexts& oTexts);
    void CreateToolBar(const SMainFrameTexts& oTexts);
    // The address row and the two panes; returns their frames.
    void CreateBody(FX::FXWindow*& pInfoFrame, FX::FXWindow*& pHexFrame);
    void CreatePaneToggles(FX::FXWindow* pInfoFrame, FX::FXWindow* pHexFrame);
    // Makes the image the current one, owned by the window from now on, and
    // shows it in the title and both panes.
    void TakeImage(CUpdateInfo* pImage);
    // The "File-Error" box; before the window exists the toolkit cannot show
    // one, so the text waits for the event loop (onChoreStartError).
    void ShowFileError(const std::string& sText);

    FX::FXString m_sStartError;
};

#endif
