/*
 * Checks which addresses may be handed to the system's browser, and that the message shown when
 * this fails holds the address in full, as text the user can select.
 */
#include "core/ui/web_address.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace tallyrin {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses)
{
    const std::pair<const char*, bool> cases[] = { { "https://example.nl/a?b=c%20d", true },
        { "HTTP://example.nl", true }, { "file:///etc/passwd", false }, { "javascript:alert(1)", false },
        { "mailto:a@example.nl", false }, { "https:///pad", false }, { "ftp://example.nl", false }, { "", false } };
    for (const auto& [address, web] : cases) {
        EXPECT_EQ(isWebAddress(QUrl(QString::fromLatin1(address))), web) << address;
        // What is no web address never reaches the system.
        if (!web) {
            EXPECT_FALSE(openWebAddress(QUrl(QString::fromLatin1(address)))) << address;
        }
    }
}

TEST(WebAddress, TheFailureMessageHoldsTheAddressForTheUserToSelect)
{
    const QUrl address = QUrl::fromEncoded("https://route.example/maps/dir/?api=1&origin=Dam%201", QUrl::StrictMode);
    const QString message = browserFailedMessage(address);
    // The address must stay encoded: with "Dam 1" in place of "Dam%201" a copied address would
    // break off at the space.
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n\nhttps://route.example/maps/dir/?api=1&origin=Dam%201")))
        << message.toStdString();

    Qt::TextInteractionFlags flags;
    QString shown;
    // showSelectableMessage() blocks until its box is closed. The timer is therefore set first and
    // fires inside the box's own event loop, where it reads the label.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == message) {
                shown = label->text();
                flags = label->textInteractionFlags();
            }
        }
        // Closes the box, which lets the blocked call below return.
        box->accept();
    });
    showSelectableMessage(nullptr, QStringLiteral("Details"), message);
    EXPECT_EQ(shown, message);
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
}

} // namespace
} // namespace tallyrin
