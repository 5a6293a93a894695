#pragma once

// The anonymisation window and the tax registration country window. Both are
// modal, built in code, and call the maintenance engine; the engine does the
// work in one transaction and the window tells the outcome.

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tallyrin::database {

inline constexpr const char* kAnonymiseDoneText
    = "Anoniemisering uitgevoerd! Merk op er geen enkele garantie is dat alles anoniem is. Daardoor zou met "
      "bijvoorbeeld SQLbrowser de database nog handmatig doorgelopen moeten worden!";
inline constexpr const char* kAnonymiseFailedText = "Anoniemiseren mislukt, er is niets gewijzigd: ";
inline constexpr const char* kCountFilledText = "Aantal bijgewerkt: ";
inline constexpr const char* kFillFailedText = "Bijwerken mislukt, er is niets gewijzigd: ";

// How a window shows a message; tests replace it.
using MessageShower = std::function<void(QWidget* parent, const QString& text)>;
MessageShower defaultMessageShower();

// A push button at `place` that is never the dialog's default button.
QPushButton* plainButton(QWidget* parent, const char* name, const char* caption, QRect place);

// "Anoniemiseren XAF/ADF": five groups, all ticked at start; "Uitvoeren" runs
// the anonymisation of the ticked groups and stays open.
class WindowANONIEM : public QDialog {
    Q_OBJECT
public:
    explicit WindowANONIEM(
        std::filesystem::path database, QWidget* parent = nullptr, MessageShower message = defaultMessageShower());

    // The one window, made on first use (and again after it was closed),
    // on the working database of the data folder.
    static WindowANONIEM* instance(QWidget* parent = nullptr);

    QCheckBox* CBalgemeen() const { return m_general; }
    QCheckBox* CBrelaties() const { return m_relations; }
    QCheckBox* CBtransacties() const { return m_transactions; }
    QCheckBox* CBgrootboekNummer() const { return m_ledger; }
    QCheckBox* CBdagboekBank() const { return m_journalBank; }
    QPushButton* PBuitvoeren() const { return m_run; }
    QPushButton* PBannuleren() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PBuitvoeren_Action();

    std::filesystem::path m_database;
    MessageShower m_message;
    QCheckBox* m_general = nullptr;
    QCheckBox* m_relations = nullptr;
    QCheckBox* m_transactions = nullptr;
    QCheckBox* m_ledger = nullptr;
    QCheckBox* m_journalBank = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
};

// "taxRegistrationCountry update": fills the relations' tax registration
// country from their street or postal address, reports the count and closes.
// A failure is told and the window stays open, with nothing changed.
class WindowCountryUpdate : public QDialog {
    Q_OBJECT
public:
    explicit WindowCountryUpdate(
        std::filesystem::path database, QWidget* parent = nullptr, MessageShower message = defaultMessageShower());

    static WindowCountryUpdate* instance(QWidget* parent = nullptr);

    QLabel* LBuitleg() const { return m_explanation; }
    QComboBox* PMsoortAdres() const { return m_kind; }
    QCheckBox* CBoverschrijven() const { return m_overwrite; }
    QPushButton* PBuitvoeren() const { return m_run; }
    QPushButton* PBannuleren() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PBuitvoeren_Action();

    std::filesystem::path m_database;
    MessageShower m_message;
    QLabel* m_explanation = nullptr;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_overwrite = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tallyrin::database
