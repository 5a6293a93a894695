#pragma once

// What the account, journal and RGS editors share: the unsaved-changes
// question, the dialogs they ask through (replaceable in tests), and the
// placement of controls that follow the window's edges.

#include "platform/result.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallyrin::reference {

inline constexpr const char* kUnsavedChangesText = "U heeft wijzigingen gemaakt. Wilt u eerst de Auditfile updaten?";
inline constexpr const char* kUnsavedChangesExplanation = "Als u niet aanpast dan raakt u wijzigingen kwijt. ";
inline constexpr const char* kSaveFailedText = "Opslaan mislukt, er is niets gewijzigd: ";

enum class UnsavedAnswer { Save, DontSave, Cancel };

// The unsaved-changes question: caution icon, "Opslaan" (default),
// "Niet opslaan" and the standard cancel button.
UnsavedAnswer askUnsavedChanges(QWidget* parent);

struct EditorServices {
    std::filesystem::path database; // "data.sqlite"
    std::filesystem::path rgsFolder; // holds "RGS<digits>.sqlite"
    std::function<UnsavedAnswer(QWidget* parent)> askUnsaved;
    // A line of text through the input dialog; "" when cancelled.
    std::function<QString(QWidget* parent, const QString& prompt, const QString& initial)> askText;
    std::function<void(QWidget* parent, const QString& text)> message;
    // The deletion question: caution icon, "Verwijderen" and "Annuleren";
    // true for "Verwijderen".
    std::function<bool(QWidget* parent, const QString& text, const QString& explanation)> confirmDeletion;
    // The mask file to read or to write; "" when cancelled.
    std::function<QString(QWidget* parent)> chooseMaskToOpen;
    std::function<QString(QWidget* parent)> chooseMaskToSave;
};

// The real dialogs on the working database of the data folder and the
// program's reference data. `setting` reads a setting of the settings
// database ("" when absent); the mask dialogs start in "OpenFolder" and
// "SaveFolder".
EditorServices defaultEditorServices(std::function<std::string(const std::string& tag)> setting);

// Design edges a control keeps its distance to when the window is resized.
enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

// Moves and stretches controls placed for a design size as their edges say.
class EdgeLayout {
public:
    explicit EdgeLayout(QSize design)
        : m_design(design)
    {
    }
    void add(QWidget* control, QRect place, int edges);
    void apply(QSize size) const;

private:
    struct Entry {
        QWidget* control;
        QRect place;
        int edges;
    };
    QSize m_design;
    std::vector<Entry> m_entries;
};

// Small builders of the editors' controls, each named for tests.
QLabel* makeLabel(QWidget* parent, const char* name, const char* text, bool bold, bool italic = false);
QPushButton* makeButton(QWidget* parent, const char* name, const char* caption);
QComboBox* makeChoice(QWidget* parent, const char* name);
// A flat list with headings and column widths; several rows selectable.
QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& headings, const std::vector<int>& widths);
// Appends a row of texts; returns it.
QTreeWidgetItem* addRow(QTreeWidget* list, const QStringList& cells);
// The row numbers (from 0) of the selected rows, top down.
std::vector<int> selectedRows(const QTreeWidget* list);
// Fills a choice with the values and selects the first; returns its index (-1
// when empty).
int fillChoice(QComboBox* choice, const std::vector<std::string>& values);

// `lead` followed by the error's message.
QString errorText(const char* lead, const Error& error);

} // namespace tallyrin::reference
