/*
 * Supplies the editors with their standard dialogs, bundled as replaceable functions, and with
 * helpers that build, fill and place controls. An editor takes the bundle at construction and
 * calls the dialogs through it, so nothing here keeps state between calls. The layout part
 * remembers each control's design place and recomputes the geometry from that for a given window
 * size.
 */
#include "reference/ui/editor_support.h"

#include "core/shared_state.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"
#include "platform/folders.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

namespace tallyrin::reference {

namespace {

// The folder a mask dialog starts in: the setting's folder when it exists,
// else the documents folder.
QString startFolder(const std::function<std::string(const std::string&)>& setting, const char* tag)
{
    // An empty function counts as an absent setting, so the documents folder is used.
    const std::string remembered = setting ? setting(tag) : std::string();
    // With an error code, is_directory gives false for a path it cannot examine instead of
    // throwing, and the fallback applies.
    std::error_code ec;
    if (!remembered.empty() && std::filesystem::is_directory(std::filesystem::path(remembered), ec))
        return QString::fromStdString(remembered);
    return QString::fromStdString(folders::documentsFolder().string());
}

} // namespace

UnsavedAnswer askUnsavedChanges(QWidget* parent)
{
    QMessageBox box(
        QMessageBox::Warning, QString(), QString::fromUtf8(kUnsavedChangesText), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("unsavedChangesQuestion"));
    box.setInformativeText(QString::fromUtf8(kUnsavedChangesExplanation));
    QPushButton* save = box.addButton(QStringLiteral("Opslaan"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Niet opslaan"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    // The clicked button is compared by pointer, and every outcome other than these two ends as
    // Cancel, so closing the question can neither save nor discard.
    if (box.clickedButton() == save)
        return UnsavedAnswer::Save;
    if (box.clickedButton() == discard)
        return UnsavedAnswer::DontSave;
    return UnsavedAnswer::Cancel;
}

EditorServices defaultEditorServices(std::function<std::string(const std::string& tag)> setting)
{
    EditorServices services;
    // The path is fetched when the bundle is made; a bundle does not follow a later change of the
    // working database path.
    services.database = workingDatabasePath();
    services.rgsFolder = folders::resourcesFolder();
    services.askUnsaved = askUnsavedChanges;
    services.askText = [](QWidget* parent, const QString& prompt, const QString& initial) {
        ADFtextInputWindow dialog(prompt, initial, false, parent);
        dialog.exec();
        return QString::fromStdString(dialog.answer());
    };
    services.message = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    services.confirmDeletion = [](QWidget* parent, const QString& text, const QString& explanation) {
        QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::NoButton, parent);
        box.setInformativeText(explanation);
        QPushButton* remove = box.addButton(QStringLiteral("Verwijderen"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Annuleren"), QMessageBox::RejectRole);
        box.setDefaultButton(remove);
        box.exec();
        // Only a click on the remove button gives true; leaving the box in another way counts as
        // no.
        return box.clickedButton() == remove;
    };
    // Both mask functions hold a copy of the reader and call it each time they open, so a start
    // folder changed in the meantime is picked up.
    services.chooseMaskToOpen = [setting](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Selecteer een RGS masker"),
            startFolder(setting, "OpenFolder"), QStringLiteral("RGS masker (*.rgs)"));
    };
    services.chooseMaskToSave = [setting](QWidget* parent) {
        const QString folder = startFolder(setting, "SaveFolder");
        // The third argument is a folder plus a proposed file name, so the dialog opens in that
        // folder with "masker.rgs" filled in.
        return QFileDialog::getSaveFileName(parent, QStringLiteral("RGS masker opslaan als"),
            folder + QStringLiteral("/masker.rgs"), QStringLiteral("RGS masker (*.rgs)"));
    };
    return services;
}

// Stores the pointer without owning the control, which must therefore still exist at each later
// apply(). The place is in the coordinates of the control's parent, for the design size.
void EdgeLayout::add(QWidget* control, QRect place, int edges)
{
    control->setGeometry(place);
    m_entries.push_back({ control, place, edges });
}

void EdgeLayout::apply(QSize size) const
{
    // Differences are taken against the design size, not the previous size, so repeated resizing
    // does not add up. With a design width of 600 and a window of 700, dx is 100.
    const int dx = size.width() - m_design.width();
    const int dy = size.height() - m_design.height();
    for (const Entry& entry : m_entries) {
        QRect place = entry.place;
        // With dx 100, a control at left 20 and width 200 becomes 300 wide when tied to both
        // sides, and moves to left 120 when tied to the right only. Without Right it stays put.
        // The width stops at 0: 50 wide with dx -80 gives 0, not -30.
        if (entry.edges & Right) {
            if (entry.edges & Left)
                place.setWidth(std::max(0, place.width() + dx));
            else
                place.moveLeft(place.left() + dx);
        }
        // The same rule vertically: Top and Bottom together stretch, Bottom alone moves, and the
        // height does not go below 0.
        if (entry.edges & Bottom) {
            if (entry.edges & Top)
                place.setHeight(std::max(0, place.height() + dy));
            else
                place.moveTop(place.top() + dy);
        }
        entry.control->setGeometry(place);
    }
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, bool bold, bool italic)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons inside a QDialog are auto-default unless told otherwise, and Return would then press
    // one of them.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QComboBox* makeChoice(QWidget* parent, const char* name)
{
    auto* choice = new QComboBox(parent);
    choice->setObjectName(QString::fromLatin1(name));
    return choice;
}

QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& headings, const std::vector<int>& widths)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The columns must exist before their widths can be set in the loop below.
    list->setColumnCount(static_cast<int>(headings.size()));
    list->setHeaderLabels(headings);
    // Otherwise the last column would fill the remaining space and ignore its given width.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (std::size_t column = 0; column < widths.size(); ++column)
        list->header()->resizeSection(static_cast<int>(column), widths[column]);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

QTreeWidgetItem* addRow(QTreeWidget* list, const QStringList& cells)
{
    auto* item = new QTreeWidgetItem(cells);
    // The list takes ownership, so the returned pointer is valid only until the row is removed or
    // the list is cleared.
    list->addTopLevelItem(item);
    return item;
}

std::vector<int> selectedRows(const QTreeWidget* list)
{
    std::vector<int> rows;
    // Walking by index gives ascending numbers whatever the order in which the rows were selected.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->isSelected())
            rows.push_back(row);
    }
    return rows;
}

int fillChoice(QComboBox* choice, const std::vector<std::string>& values)
{
    // Clearing and adding the first item can both change the current index and so emit
    // currentIndexChanged. A caller that reacts to that signal has to hold its handler back during
    // the fill.
    choice->clear();
    for (const std::string& value : values)
        choice->addItem(QString::fromStdString(value));
    if (choice->count() > 0)
        choice->setCurrentIndex(0);
    return choice->currentIndex();
}

QString errorText(const char* lead, const Error& error)
{
    return QString::fromUtf8(lead) + qs(error.message);
}

} // namespace tallyrin::reference
