#pragma once

// Web pages open in the user's default browser through one function: only an
// http or https address with a host is handed over. When no browser takes the
// address, the caller shows browserFailedMessage, whose address the user can
// select and copy.

#include <QString>

class QUrl;
class QWidget;

namespace tallyrin {

// An http or https address with a host.
bool isWebAddress(const QUrl& address);
// Hands a web address to the user's default browser without waiting for it;
// false when it is no web address or no browser took it.
bool openWebAddress(const QUrl& address);
// What the user is told when the browser did not open `address`: the address
// follows on a line of its own.
QString browserFailedMessage(const QUrl& address);
// A message over `parent` whose text the user can select and copy.
void showSelectableMessage(QWidget* parent, const QString& title, const QString& message);

} // namespace tallyrin
