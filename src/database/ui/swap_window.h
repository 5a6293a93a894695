#pragma once

// The parked databases window: parks the working database, lists, filters,
// restores and deletes parked copies. The store does the work; the window
// shows the outcome and hands a restored copy's code back in answer().

#include "database/parked_store.h"
#include "database/ui/maintenance_windows.h"

#include <QDialog>
#include <QRect>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tallyrin::database {

inline constexpr const char* kParkedFileMissingText = "Bestand is niet meer aanwezig!";

struct SwapWindowServices {
    std::function<Result<sqlite::Database>()> openSettings; // "main.sqlite" with its key
    ParkedFiles files;
    std::string family; // family of the loaded working database
    QRect mainWindow; // the main window's frame, to centre over
    MessageShower message = defaultMessageShower();
};

class SWAPwindow : public QDialog {
    Q_OBJECT
public:
    explicit SWAPwindow(SwapWindowServices services, QWidget* parent = nullptr);

    // The code of the restored copy whose kind was unknown; empty otherwise.
    const std::string& answer() const { return m_answer; }

    QTableWidget* LBswapFiles() const { return m_list; }
    QPushButton* PBchooseSWAP() const { return m_choose; }
    QPushButton* PBaddSWAP() const { return m_add; }
    QPushButton* PBdeleteSWAP() const { return m_delete; }
    QPushButton* PBannuleren() const { return m_cancel; }
    QLineEdit* TFnaam() const { return m_naam; }
    QLineEdit* TFjaar() const { return m_jaar; }
    QLineEdit* TFsoort() const { return m_soort; }

    void UpdateLBswapFiles();
    void LBswapFiles_CellLostFocus(int row, int column);
    void PBaddSWAP_Action();
    void PBchooseSWAP_Action();
    void PBdeleteSWAP_Action();
    void PBannuleren_Action();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Event_Open();
    void fitColumns();
    void showError(const Error& error);

    SwapWindowServices m_services;
    std::string m_answer;
    SqlFilter m_filter;
    QTableWidget* m_list = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_naam = nullptr;
    QLineEdit* m_jaar = nullptr;
    QLineEdit* m_soort = nullptr;
    bool m_filling = false;
};

} // namespace tallyrin::database
