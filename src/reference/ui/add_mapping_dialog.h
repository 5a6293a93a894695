#pragma once

// "Mapping toevoegen": asks for one mapping line. The answer comes back as its
// three fields, exactly as typed, so a "|" in a field stays in that field.

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tallyrin::reference {

struct MappingAnswer {
    QString number;
    QString kind; // "B" or "R"
    QString description;

    bool operator==(const MappingAnswer&) const = default;
};

class WindowADDmapping : public QDialog {
    Q_OBJECT
public:
    explicit WindowADDmapping(QWidget* parent = nullptr);

    QLineEdit* TFmapnr() const { return m_TFmapnr; }
    QComboBox* PMbp() const { return m_PMbp; }
    QLineEdit* TFomschrijving() const { return m_TFomschrijving; }
    QPushButton* PBtoevoegen() const { return m_PBtoevoegen; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }

    // Empty until "Toevoegen" is pressed; "Annuleren" leaves it empty.
    const std::optional<MappingAnswer>& answer() const { return m_answer; }

    void PBtoevoegen_Action();
    void PBannuleren_Action();

private:
    QLineEdit* m_TFmapnr = nullptr;
    QComboBox* m_PMbp = nullptr;
    QLineEdit* m_TFomschrijving = nullptr;
    QPushButton* m_PBtoevoegen = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    std::optional<MappingAnswer> m_answer;
};

// Shows the dialog modally and returns its answer; empty when cancelled.
std::optional<MappingAnswer> askMappingLine(QWidget* parent);

} // namespace tallyrin::reference
