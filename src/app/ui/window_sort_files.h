#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace tallyrin::app {

// "Sorteer bestanden": orders and thins out the input files of a multiple
// import. Every command changes DeclaratiesADF::fADFfile and the list at once;
// there is no cancel, closing keeps every change.
class WindowSortFiles : public QDialog {
    Q_OBJECT
public:
    explicit WindowSortFiles(QWidget* parent = nullptr);

    QListWidget* LBfiles() const { return m_LBfiles; }

    void PBoplopend_Action();
    void PBaflopend_Action();
    void BBup_Action();
    void BBdown_Action();
    void BBdelete_Action();
    void PBok_Action();

private:
    void fillList();
    int selectedRow() const; // -1 without a selection
    void selectRow(int row); // -1 leaves no row selected

    QListWidget* m_LBfiles = nullptr;
    QPushButton* m_BBup = nullptr;
    QPushButton* m_BBdelete = nullptr;
    QPushButton* m_BBdown = nullptr;
    QPushButton* m_PBoplopend = nullptr;
    QPushButton* m_PBaflopend = nullptr;
    QPushButton* m_PBok = nullptr;
};

} // namespace tallyrin::app
