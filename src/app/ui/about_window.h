#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string_view>

class QLabel;
class QPushButton;

namespace tallyrin::app {

// The maker's notice line of the about window.
inline constexpr std::string_view kMakerNotice = "\xc2\xa9 Velmora Software";

// Opens an address in the user's browser; tests put their own in.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener defaultUrlOpener();

// The about window "info": product name and version, the two logos, the
// maker's notice and a link to the maker's site. Floating, not modal, closed
// by its OK button only.
class info : public QWidget {
    Q_OBJECT
public:
    // The one open window, made and centred on mainWindow when there is none.
    static info* instance(QWidget* mainWindow, const QString& makerSite, UrlOpener opener = defaultUrlOpener());
    static info* current();

    info(QWidget* mainWindow, const QString& makerSite, UrlOpener opener);

    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    QLabel* Label3() const { return m_Label3; }
    QWidget* Canvas1() const { return m_Canvas1; }
    QWidget* Canvas2() const { return m_Canvas2; }
    QPushButton* OKknop() const { return m_OKknop; }

    void OKknop_Action();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_Rectangle1 = nullptr;
    QLabel* m_Label1 = nullptr;
    QWidget* m_Canvas1 = nullptr;
    QPushButton* m_OKknop = nullptr;
    QLabel* m_Label2 = nullptr;
    QWidget* m_Canvas2 = nullptr;
    QLabel* m_Label3 = nullptr;
    QString m_makerSite;
    UrlOpener m_opener;
    static QPointer<info> s_instance;
};

} // namespace tallyrin::app
