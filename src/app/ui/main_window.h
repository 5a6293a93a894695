#pragma once

#include "app/banner.h"
#include "app/update_check.h"
#include "platform/result.h"

#include <QMainWindow>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace tallyrin::app {

class MainMenuBar;
class MainWindow;

// What the main window calls in other parts of the program. Every member may
// be empty: the step or command then does nothing. defaultMainWindowServices()
// wires the program's own implementations; tests replace members.
struct MainWindowServices {
    // Start-up.
    std::function<Result<std::filesystem::path>()> dataFolder; // the data folder
    std::function<Result<std::string>()> settingsKey; // key of "main.sqlite"
    std::function<void(const std::string& fromVersion)> upgradeVersion; // version-upgrade steps
    std::function<Status()> loadIsoLists; // ISO countries, then currencies
    std::function<Status()> syncSearchTermGroups; // built-in search-term groups
    std::function<Status()> importBuiltInMapping; // built-in account mapping
    std::function<std::string()> makerSite; // address the update check asks
    std::function<void(MainWindow&, const std::string& notes)> showUpdateWindow;

    // Buttons and drops.
    // The open flow, with the file handed over or dropped, or an empty path to ask for one.
    std::function<void(MainWindow&, const std::filesystem::path& handedOver)> openAuditfile;
    std::function<void(MainWindow&)> saveAuditfile; // the save flow
    std::function<Status(const std::filesystem::path&)> deleteWorkingDatabase;
    // The parked-databases window; the code of a restored copy of unknown kind.
    std::function<std::string(MainWindow&)> swapDatabases;
    std::function<void(MainWindow&)> chooseEntityYearFilter; // entity and year filter dialog
    std::function<void()> upgradeWorkingDatabase; // columns of older working databases

    // Commands of menu items by item name (the item's "_" + name + "_Action");
    // a command receives the item's set index, or -1 outside a numbered set.
    std::map<std::string, std::function<void(MainWindow&, int setIndex)>, std::less<>> menuCommands;

    // Messages; the defaults are message boxes.
    std::function<void(MainWindow&, const QString& text)> showMessage;
    std::function<bool(MainWindow&, const QString& question)> confirm; // OK true, Cancel false
};

MainWindowServices defaultMainWindowServices();

// The main window "Hoofdscherm": the banner of the loaded auditfile, the open,
// export, delete and swap buttons, the import options, the export choice, the
// file drop and the menu bar. Its start-up work runs when it is first shown.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindowServices& services() { return m_services; }

    // The start-up: data folder, settings database, version record, settings
    // and drops. Runs once; the first show runs it. The rest of the start-up
    // (finishStartup) follows the first paint.
    void Open();
    // The start-up after the first paint: reference lists, update check,
    // banner and built-in lists. Runs once, after Open(); the first paint
    // schedules it, and it waits while a command (an import) runs. An opened
    // menu and the command of a menu item or button run it first when it has
    // not run yet.
    void finishStartup();
    // True once finishStartup() has run.
    bool startupFinished() const { return m_startupFinished; }

    // Refreshes the banner from the working database, then fits the export
    // choice and the menus to its family.
    // Refreshes the banner; returns why the working database could not be
    // opened, empty when it could (or is not there).
    std::string updateFileOpen();
    // Fits the export choice, the filter button and the menus to the family.
    void updateOnOff();
    // The enabling pass: every menu item enabled, then the family table applied.
    void EnableMenuItems();

    // Imports a file (dropped, or handed over by the system) through the open
    // flow, then refreshes the banner. A file that does not exist is ignored.
    void openFile(const std::filesystem::path& file);
    // The same once the window is shown and placed, so that the status window
    // can centre on it: right after the first paint, or when a try (one each
    // 20 ms) finds it shown; a window never shown opens it after `triesLeft`
    // tries.
    void openFileWhenShown(const std::filesystem::path& file, int triesLeft = 100);
    // Files handed over by a second start: queued, and opened one after the
    // other, each once no command and no modal window runs (never inside a
    // running import).
    void openHandedOverFiles(const std::vector<std::filesystem::path>& files);

    // Runs an action that may change or replace the working database, then
    // refreshes the banner. When the working database changed (or is gone) the
    // entity and year filter and its banner line are cleared first.
    void changeWorkingDatabase(const std::function<void()>& action);

    // The output type code of the selected export radio button.
    std::string selectedExportCode() const;

    // Menu items by name (and set index for a numbered set).
    MainMenuBar* mainMenuBar() const { return m_menuBar; }
    QAction* menuItem(std::string_view name) const;
    QAction* menuItem(std::string_view name, std::int64_t setIndex) const;
    // Binds the command of a menu item ("_" + name + "_Action"); it receives the
    // set index, or -1 for an item outside a numbered set.
    void setMenuCommand(const std::string& name, std::function<void(int setIndex)> command);

    // The controls, named as on the form.
    QWidget* RRecHuidigeADF() const { return m_RRecHuidigeADF; }
    QLabel* LBcurrentSoort() const { return m_LBcurrentSoort; }
    QLabel* LBcurrentFile() const { return m_LBcurrentFile; }
    QLabel* LBfilteractief() const { return m_LBfilteractief; }
    QToolButton* BevelBfilter() const { return m_BevelBfilter; }
    QPushButton* PBopen() const { return m_PBopen; }
    QPushButton* PBexport() const { return m_PBexport; }
    QPushButton* PBdeleteDB() const { return m_PBdeleteDB; }
    QPushButton* PBswap() const { return m_PBswap; }
    QLabel* LBimp() const { return m_LBimp; }
    QCheckBox* RBmultiple() const { return m_RBmultiple; }
    QCheckBox* RBrelatie() const { return m_RBrelatie; }
    QCheckBox* RBspecial() const { return m_RBspecial; }
    QLabel* LBimp1() const { return m_LBimp1; }
    QRadioButton* RB1adf() const { return m_RB1adf; }
    QRadioButton* RBxaf2() const { return m_RBxaf2; }
    QRadioButton* RBods() const { return m_RBods; }
    QRadioButton* RBxaf31() const { return m_RBxaf31; }
    QRadioButton* RBcsv() const { return m_RBcsv; }
    QRadioButton* RBxaf32() const { return m_RBxaf32; }
    QRadioButton* RBdatabase() const { return m_RBdatabase; }
    QRadioButton* RBxaf40() const { return m_RBxaf40; }
    QWidget* RectangleBodem() const { return m_RectangleBodem; }
    QLabel* LBbodem() const { return m_LBbodem; }
    QTimer* TimerUpdate() const { return m_TimerUpdate; }
    const UpdateCheck& updateCheck() const { return m_updateCheck; }

    // Handlers of the controls.
    void PBopen_Action();
    void PBexport_Action();
    void PBdeleteDB_Action();
    void PBswap_Action();
    void BevelBfilter_Action();
    void RBspecial_Action();
    void TimerUpdate_Action();

signals:
    // The window's first paint.
    void firstPainted();
    // The end of finishStartup().
    void startupCompleted();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Layout();
    void CreateControls();
    bool prepareSettings();
    // finishStartup() once no command runs.
    void finishStartupWhenFree();
    void bindMenuCommands();
    void runMenuCommand(const QString& name, int setIndex);
    void showMessage(const QString& text);
    // Clears the entity and year filter and its banner line.
    void clearFilter();
    // Resumes the index build of the working database once no command or
    // modal window runs any more.
    void resumeIndexBuild();
    // Opens the next handed-over file once the window is free.
    void openNextHandedOverFile();
    // Opens the files waiting for the window to be shown that are due.
    void openFilesWhenShown();
    QRadioButton* exportButton(std::string_view name) const;

    MainWindowServices m_services;
    MainMenuBar* m_menuBar = nullptr;
    std::map<std::string, std::function<void(int)>, std::less<>> m_commands;
    bool m_started = false;
    bool m_painted = false;
    bool m_startupFinished = false;
    QTimer* m_startupTimer = nullptr;
    int m_commandsRunning = 0;
    QTimer* m_indexResume = nullptr;
    std::deque<std::filesystem::path> m_handedOver;
    QTimer* m_handOverTimer = nullptr;
    struct WaitingFile {
        std::filesystem::path file;
        int triesLeft = 0;
    };
    std::vector<WaitingFile> m_waitingForShow;
    QTimer* m_showWait = nullptr;
    UpdateCheck m_updateCheck;

    QWidget* m_RRecHuidigeADF = nullptr;
    QLabel* m_LBcurrentSoort = nullptr;
    QLabel* m_LBcurrentFile = nullptr;
    QLabel* m_LBfilteractief = nullptr;
    QToolButton* m_BevelBfilter = nullptr;
    QPushButton* m_PBopen = nullptr;
    QPushButton* m_PBexport = nullptr;
    QPushButton* m_PBdeleteDB = nullptr;
    QPushButton* m_PBswap = nullptr;
    QLabel* m_LBimp = nullptr;
    QCheckBox* m_RBmultiple = nullptr;
    QCheckBox* m_RBrelatie = nullptr;
    QCheckBox* m_RBspecial = nullptr;
    QLabel* m_LBimp1 = nullptr;
    QRadioButton* m_RB1adf = nullptr;
    QRadioButton* m_RBxaf2 = nullptr;
    QRadioButton* m_RBods = nullptr;
    QRadioButton* m_RBxaf31 = nullptr;
    QRadioButton* m_RBcsv = nullptr;
    QRadioButton* m_RBxaf32 = nullptr;
    QRadioButton* m_RBdatabase = nullptr;
    QRadioButton* m_RBxaf40 = nullptr;
    QButtonGroup* m_exportGroup = nullptr;
    QWidget* m_RectangleBodem = nullptr;
    QLabel* m_LBbodem = nullptr;
    QTimer* m_TimerUpdate = nullptr;
};

// The main window of this run, or null before it exists.
MainWindow* Hoofdscherm();

} // namespace tallyrin::app
