/*
 * Passes only http and https addresses with a host to the desktop's browser, and supplies the text
 * and the message box for when that fails.
 */
#include "core/ui/web_address.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace tallyrin {

bool isWebAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !address.host().isEmpty();
}

bool openWebAddress(const QUrl& address)
{
    // The check comes first, so a refused address never reaches openUrl.
    return isWebAddress(address) && QDesktopServices::openUrl(address);
}

QString browserFailedMessage(const QUrl& address)
{
    return QStringLiteral("De webbrowser kon niet worden geopend. Open dit adres zelf in een browser:\n\n")
        + address.toString(QUrl::FullyEncoded);
}

void showSelectableMessage(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

} // namespace tallyrin
