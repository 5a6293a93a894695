#pragma once

// The result window `ADFWindowDetails`: the one modal window in which every
// result table is read. Openers pass the table and its texts in a
// ResultWindowInput to openResultWindow(), which shows a new window on them.

#include "platform/result.h"
#include "views/drill_down.h"
#include "views/result_commands.h"
#include "views/result_rules.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QFrame;
class QMenu;
class QUrl;
class QItemSelection;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace tallyrin {

class Dataset;

namespace jobs {
struct JobRequest;
struct JobRunOutcome;
} // namespace jobs

namespace views {

class ResultTableModel;
struct ResultTargets;

// The company-register hosts are settings: their tags and the values used
// while they are empty.
// Told when the lines a table of lines refers to left the working database
// while its window was open; the window then closes.
inline constexpr const char* kLinesChangedMessage
    = "De database is gewijzigd nadat dit overzicht is gemaakt. Het overzicht wordt gesloten.";
inline constexpr const char* kDutchRegisterSetting = "KvKAddress";
inline constexpr const char* kDefaultDutchRegister = "https://www.kvk.nl";
inline constexpr const char* kBelgianRegisterSetting = "KBOAddress";
inline constexpr const char* kDefaultBelgianRegister = "https://kbopub.economie.fgov.be";

// What an opener hands a result window.
struct ResultWindowInput {
    std::shared_ptr<const Dataset> table; // the table shown
    std::string instruct; // "1" show, "2" show and keep `source` for the drill-down
    std::string windowName; // the view's name
    std::string extraInfo; // explanation shown above the buttons, or empty
    std::string value; // the opener's value (a subledger choice), kept for the drill-down
    std::string filterNote; // behind the title, see filterNote()
    std::shared_ptr<const Dataset> source; // the input table kept for the drill-down ("2")
    std::string family; // family of the loaded working database
};

// The input of a window showing `table` under `name`: the family of the loaded
// working database and the note of the entity and year filter as they are now;
// no explanation, no value and no source.
ResultWindowInput resultWindowInput(std::shared_ptr<const Dataset> table, std::string name, std::string instruct = "1");

// What the save dialog of an export offers.
struct ExportDialogSetup {
    bool ods = false;
    QString typeName; // "ODS/Excel" or "XLSX/Excel"
    QString extension; // "ods" or "xlsx"
    QString title; // also the prompt
    QString suggestedName;
    std::filesystem::path startFolder;
};
ExportDialogSetup exportDialogSetup(
    bool ods, const std::string& saveFolderSetting, const std::filesystem::path& documents);

// What the window calls outside itself. Every member has a default
// (defaultResultWindowServices); tests replace members.
struct ResultWindowServices {
    std::function<std::string(const std::string& tag)> readSetting; // empty when unset or unreadable
    std::function<void(const std::string& tag, const std::string& value)> writeSetting;
    // The tooltips' look-ups, one decoder per window.
    std::function<std::unique_ptr<CodeDecoder>()> makeDecoder;
    // The question of a table too wide to show: true for "Opslaan".
    std::function<bool(QWidget* parent)> askExportTooWide;
    // The save dialog; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const ExportDialogSetup& setup)>
        chooseExportFile;
    // Writes the whole table to the chosen file behind the job runner.
    std::function<void(
        QWidget* parent, std::shared_ptr<const Dataset> table, const std::filesystem::path& file, bool ods)>
        exportTable;
    std::function<bool()> odsFormat; // the program-wide format switch
    std::function<std::filesystem::path()> documentsFolder;

    // The commands' and drill-downs' targets outside the window.
    const ResultTargets* targets = nullptr;
    // Dialogs: the one-line input ("" when cancelled), the top/bottom and
    // range choices (their answers), a yes/no question, a message.
    std::function<std::string(QWidget* parent, const std::string& prompt)> askText;
    std::function<std::string(QWidget* parent)> askTopBottom;
    std::function<std::string(QWidget* parent)> askRange;
    std::function<bool(QWidget* parent, const QString& message, const QString& explanation)> askYesNo;
    std::function<void(QWidget* parent, const QString& message)> showMessage;
    std::function<void(const QString& text)> setClipboard;
    // Opens a web page in the browser (only http(s) addresses are passed);
    // false when no browser took it.
    std::function<bool(const QUrl& address)> openWebPage;
    // The https host of a company register (settings).
    std::function<std::string(CompanyRegister which)> registerHost;
    // The EU VAT-number check window for a number.
    std::function<void(QWidget* parent, const std::string& number)> checkVat;
    // Runs a job of the runner (JobCode::RelationColumn).
    std::function<jobs::JobRunOutcome(QWidget* parent, jobs::JobRequest request)> runJob;
    // Opens a further result window.
    std::function<void(QWidget* parent, ResultWindowInput input)> openResultWindow;
};
ResultWindowServices defaultResultWindowServices();

class ADFWindowDetails : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 754;
    static constexpr int kHeight = 400;

    explicit ADFWindowDetails(ResultWindowInput input, ResultWindowServices services = defaultResultWindowServices(),
        QWidget* parent = nullptr);
    ~ADFWindowDetails() override;

    // The controls, named as in the design.
    QTableView* LBdetails() const { return m_list; }
    QPushButton* PBok() const { return m_ok; }
    QPushButton* PBopslaanODS() const { return m_save; }
    QFrame* RoundRectangleShow() const { return m_showPanel; }
    QLabel* LBshowed() const { return m_showed; }
    QLabel* LBnrShows() const { return m_nrShows; }
    QFrame* RoundRecEXTRA() const { return m_extraPanel; }
    QLabel* LBextra() const { return m_extra; }
    QTimer* TimerMelding() const { return m_timerMelding; }
    QTimer* TimerLines() const { return m_linesCheck; }
    ResultTableModel* model() const { return m_model; }

    // What the window took at opening.
    const std::shared_ptr<const Dataset>& DataSetAdd() const { return m_table; }
    const std::string& sTitle() const { return m_title; }
    bool bRowtag() const { return m_rowTags; }
    bool bDSbron() const { return m_hasSource; }
    const std::shared_ptr<const Dataset>& DSbron() const { return m_source; }
    const std::string& sShareStore() const { return m_shareStore; }
    const std::string& family() const { return m_family; }
    std::int64_t iRowClick() const { return m_rowClick; }
    std::int64_t iColClick() const { return m_colClick; }
    const std::vector<std::int64_t>& iHead() const;
    bool isDrillDownColumn(int column) const;
    bool darkAppearance() const;

    // The list's row and column under a point of its viewport; -1 for none.
    int rowAt(const QPoint& point) const;
    int columnAt(const QPoint& point) const;
    // Records the pressed cell (also done by a press on a cell).
    void LBdetails_CellClick(int row, int column);
    void LBdetails_Change();

    // Writes the whole table to a spreadsheet file chosen in the save dialog.
    void ExportToExcel();

    // The context menu for a point of the list's viewport (empty when the
    // point is on no column); items whose target is missing are disabled.
    std::unique_ptr<QMenu> LBdetails_ConstructContextualMenu(const QPoint& point);
    // Whether the command of an item can run here.
    bool commandAvailable(const std::string& itemText) const;
    // Whether the window has a command for a menu item.
    static bool runs(ResultCommand command);
    // Opens a table in a further result window, which it also makes the
    // current result table; the window keeps this window's value.
    void openTable(std::shared_ptr<Dataset> table, const std::string& instruct, const std::string& name);
    // Tells the user something over this window.
    void showMessage(const std::string& message);

    // Runs the command of a menu item by its text.
    void LBdetails_ContextualMenuAction(const std::string& itemText);
    // The double-click on a list cell; -1 for none.
    void LBdetails_DoubleClick(int row, int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The steps of the constructor, in their order.
    void setUpFrame();
    void buildList();
    void buildButtons();
    void buildPanels();
    void buildTimers();
    void connectControls();
    void showExtraInfo(const std::string& extraInfo);
    // The remembered size, centred on the primary screen.
    void placeOnScreen();
    void applyDarkAppearance();
    // The table, its texts and the source of the drill-down; makes the model.
    void takeInput(const ResultWindowInput& input);
    // The view's family, title and headings, and its drill-down columns.
    void describeView();
    void showModel();
    // Column widths by type; amount columns widen as rows arrive.
    void fitColumns();
    void connectModel();

    void placeControls();
    void showTotalRow();
    void TimerMelding_Action();
    void checkLines();
    void storeSize();
    QString toolTipOf(int row, int column);
    std::string shownCell(std::int64_t row, std::int64_t column) const;
    std::string heading(std::int64_t column) const;
    // The selected rows as ranges of list rows, merged and in order.
    std::vector<std::pair<std::int64_t, std::int64_t>> selectedRowRanges() const;
    void openReturned(const Result<std::shared_ptr<Dataset>>& table);
    // `input` with `table` as its table.
    void openTable(std::shared_ptr<Dataset> table, ResultWindowInput input);
    void addRelationColumn(const std::string& field);
    void benfordOfShownTable();
    void transactionChart();
    void removeMatches();
    void copyAllRows();

    // The cell a context-menu command acts on.
    struct CommandPlace {
        const ResultTargets& targets;
        std::int64_t row = 0;
        std::int64_t column = 0;
        bool onCell = false;
    };
    // A context-menu command: which it is, whether it can run (null: always)
    // and what it does with the chosen item's text.
    struct Command {
        ResultCommand id;
        bool (*available)(const ResultTargets&) = nullptr;
        void (*run)(ADFWindowDetails&, const CommandPlace&, const std::string& text) = nullptr;
    };
    static std::span<const Command> commands();
    const ResultTargets& targets() const;
    static const Command* commandOf(const std::string& itemText);

    std::shared_ptr<const Dataset> m_table;
    std::shared_ptr<const Dataset> m_source;
    ResultWindowServices m_services;
    std::string m_title;
    std::string m_shareStore;
    std::string m_family;
    bool m_rowTags = false;
    bool m_hasSource = false;
    bool m_hasExtra = false;
    bool m_tooWide = false;
    std::int64_t m_rowClick = 0;
    std::int64_t m_colClick = 0;
    ViewContext m_view;
    std::vector<bool> m_drillDown;
    std::unique_ptr<CodeDecoder> m_decoder;
    // The selection sum: its column, text and the selected rows it covers.
    int m_sumColumn = -1;
    QString m_sumText;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_sumRows;

    QTableView* m_list = nullptr;
    ResultTableModel* m_model = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_save = nullptr;
    QFrame* m_showPanel = nullptr;
    QLabel* m_showed = nullptr;
    QLabel* m_nrShows = nullptr;
    QFrame* m_extraPanel = nullptr;
    QLabel* m_extra = nullptr;
    QTimer* m_timerMelding = nullptr;
    QTimer* m_linesCheck = nullptr; // whether the lines of a table of lines are still there
    QTimer* m_resizeDone = nullptr;
    bool m_trackSize = false;
    QSize m_storedSize;
};

// The https address of a company-register page for a number, with the number
// percent-encoded in its query; empty when the host is no https address.
QUrl companyRegisterUrl(CompanyRegister which, const std::string& host, const std::string& number);
// A web address from data as the browser may open it: a missing scheme (also
// before "host:port") becomes "http://"; anything but an http(s) address with a
// host, or a text with a control character, gives an empty URL.
QUrl webPageUrl(const std::string& address);

// Opens a result window over `parent` on `input` and returns when it has
// closed.
void openResultWindow(
    QWidget* parent, ResultWindowInput input, const ResultWindowServices& services = defaultResultWindowServices());

} // namespace views
} // namespace tallyrin
