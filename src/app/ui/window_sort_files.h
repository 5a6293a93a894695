#pragma once

#include <QDialog>

#include <filesystem>
#include <vector>

class QListWidget;
class QPushButton;

namespace tallyrin::app {

// "Sorteer bestanden": orders and thins out the input files of a multiple
// import. Every command changes the files and the list at once; there is no
// cancel, closing keeps every change, and files() is the answer.
class WindowSortFiles : public QDialog {
    Q_OBJECT
public:
    explicit WindowSortFiles(std::vector<std::filesystem::path> files, QWidget* parent = nullptr);

    // The files in the order the window left them.
    const std::vector<std::filesystem::path>& files() const { return m_files; }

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

    std::vector<std::filesystem::path> m_files;
    QListWidget* m_LBfiles = nullptr;
    QPushButton* m_BBup = nullptr;
    QPushButton* m_BBdelete = nullptr;
    QPushButton* m_BBdown = nullptr;
    QPushButton* m_PBoplopend = nullptr;
    QPushButton* m_PBaflopend = nullptr;
    QPushButton* m_PBok = nullptr;
};

} // namespace tallyrin::app
