/*
 * Lets the user reorder and remove files in a modal dialog. m_files holds the truth and the list
 * widget mirrors it: row i shows m_files[i], and the commands use the selected row as an index
 * into the files. A command therefore reads the selection first, changes the files, brings the
 * list in line and then sets the selection again.
 */
#include "app/ui/window_sort_files.h"

#include "app/file_order.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/pictures.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace tallyrin::app {

namespace {

// Without a picture the tip becomes the caption, so the button remains recognisable. The parent
// owns the button.
QPushButton* pictureButton(QWidget* parent, const char* name, const QPixmap& picture, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    if (picture.isNull()) {
        button->setText(tip);
    } else {
        button->setIcon(QIcon(picture));
        button->setIconSize(QSize(48, 48));
    }
    return button;
}

} // namespace

WindowSortFiles::WindowSortFiles(std::vector<std::filesystem::path> files, QWidget* parent)
    : QDialog(parent)
    , m_files(std::move(files))
{
    setObjectName("WindowSortFiles");
    setWindowTitle("Sorteer bestanden");
    // This replaces all window flags, so each wanted one is listed, including the dialog type
    // itself.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(435, 546);

    m_LBfiles = new QListWidget(this);
    m_LBfiles->setObjectName("LBfiles");
    m_LBfiles->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LBfiles->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_LBfiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_BBup = pictureButton(this, "BBup", pictures::up64(), "Omhoog");
    m_BBdelete = pictureButton(this, "BBdelete", pictures::delete64(), "Verwijderen");
    m_BBdown = pictureButton(this, "BBdown", pictures::down64(), "Omlaag");
    m_PBoplopend = new QPushButton("Oplopend", this);
    m_PBoplopend->setObjectName("PBoplopend");
    m_PBaflopend = new QPushButton("Aflopend", this);
    m_PBaflopend->setObjectName("PBaflopend");
    m_PBok = new QPushButton("OK", this);
    m_PBok->setObjectName("PBok");

    m_LBfiles->setGeometry(20, 20, 309, 398);
    m_BBup->setGeometry(349, 71, 66, 63);
    m_BBdelete->setGeometry(349, 185, 66, 63);
    m_BBdown->setGeometry(349, 297, 66, 63);
    m_PBoplopend->setGeometry(33, 446, 157, 25);
    m_PBaflopend->setGeometry(33, 493, 157, 25);
    m_PBok->setGeometry(237, 493, 157, 25);

    connect(m_PBoplopend, &QPushButton::clicked, this, &WindowSortFiles::PBoplopend_Action);
    connect(m_PBaflopend, &QPushButton::clicked, this, &WindowSortFiles::PBaflopend_Action);
    connect(m_BBup, &QPushButton::clicked, this, &WindowSortFiles::BBup_Action);
    connect(m_BBdown, &QPushButton::clicked, this, &WindowSortFiles::BBdown_Action);
    connect(m_BBdelete, &QPushButton::clicked, this, &WindowSortFiles::BBdelete_Action);
    connect(m_PBok, &QPushButton::clicked, this, &WindowSortFiles::PBok_Action);
    withoutDefaultOrCancelButton(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The screen's own offset is added because its origin need not be 0,0. On a 1920 by 1080
        // screen at 0,0 the window lands at 742,267.
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    fillList();
}

// Rebuilds all rows, which loses the selection, so callers must read selectedRow() before. Only
// the file name is shown; files of the same name from different folders look alike.
void WindowSortFiles::fillList()
{
    m_LBfiles->clear();
    for (const auto& file : m_files)
        m_LBfiles->addItem(QString::fromStdString(file.filename().string()));
}

int WindowSortFiles::selectedRow() const
{
    // The selection, not the current row: a list that gets the focus makes
    // its first row current without selecting it.
    const QModelIndexList rows = m_LBfiles->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

// In single selection mode setCurrentRow also selects the row, which is what selectedRow() looks
// at.
void WindowSortFiles::selectRow(int row)
{
    if (row >= 0)
        m_LBfiles->setCurrentRow(row);
    else
        m_LBfiles->clearSelection();
}

// The selection keeps its position, not its file: with row 2 selected, whatever file the sort puts
// at row 2 is selected afterwards.
void WindowSortFiles::PBoplopend_Action()
{
    const int row = selectedRow();
    sortFilesAscending(m_files);
    fillList();
    selectRow(row);
}

void WindowSortFiles::PBaflopend_Action()
{
    const int row = selectedRow();
    sortFilesDescending(m_files);
    fillList();
    selectRow(row);
}

void WindowSortFiles::BBup_Action()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The row that comes back is selected, so repeated clicks keep working on the same file as it
    // moves.
    const int now = moveFileUp(m_files, row);
    fillList();
    selectRow(now);
}

void WindowSortFiles::BBdown_Action()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // As in BBup_Action, the selection follows the file to the row that comes back.
    const int now = moveFileDown(m_files, row);
    fillList();
    selectRow(now);
}

void WindowSortFiles::BBdelete_Action()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (removeFile(m_files, row)) {
        // takeItem hands the item over to the caller, hence the delete. Taking out the same row
        // keeps the remaining rows in step with m_files without a refill.
        delete m_LBfiles->takeItem(row);
        selectRow(-1); // the removed row's neighbour is not selected in its place
    }
}

void WindowSortFiles::PBok_Action()
{
    // Nothing needs copying here, since m_files already holds every change.
    accept();
}

} // namespace tallyrin::app
