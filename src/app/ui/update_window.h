#pragma once

#include "app/ui/about_window.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tallyrin::app {

// "Nieuwe versie": the release notes of a newer version and a button to the
// product page. Shown without being modal.
class Updatebeschikbaar : public QWidget {
    Q_OBJECT
public:
    // The window, made on first use.
    static Updatebeschikbaar* instance(
        QWidget* parent, const QString& productPage, UrlOpener opener = defaultUrlOpener());
    // The open window, or null.
    static Updatebeschikbaar* current();

    Updatebeschikbaar(QWidget* parent, const QString& productPage, UrlOpener opener);

    QPlainTextEdit* TAupdate() const { return m_TAupdate; }
    QPushButton* Button1() const { return m_Button1; }
    QPushButton* Button2() const { return m_Button2; }

    // Puts the release notes (CR LF line ends) into the text area.
    void setNotes(const std::string& notes);

    void Button1_Action();
    void Button2_Action();

private:
    QLabel* m_Label1 = nullptr;
    QPlainTextEdit* m_TAupdate = nullptr;
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_Button2 = nullptr;
    QString m_productPage;
    UrlOpener m_opener;
    static QPointer<Updatebeschikbaar> s_instance;
};

// Fills the update window with the notes and shows it, not modal. The product
// page is the maker's site (a setting) with "/software/tallyrin".
void showUpdateWindow(QWidget* parent, const std::string& notes, const std::string& makerSite);

} // namespace tallyrin::app
