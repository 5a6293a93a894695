/*
 * Runs the real window against a local HTTP server and compares the Dutch text it shows with the
 * expected wording. A test scripts the server's reply, hands over its address in ViesSettings,
 * shows the window and lets waitForOutcome() run the event loop until the check is over. One test
 * leaves the settings out, so the address has to come from the settings database. Others hold the
 * reply back to look at the window while a request is open, until it times out, is closed or is
 * destroyed. Each test declares the server before the window, so the server outlives it.
 */
#include "core/ui/vat_check_window.h"

#include "core/settings_store.h"
#include "core/shared_state.h"
#include "support/gui_wait.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace tallyrin {
namespace {

using testing::LocalHttpServer;

std::string answer(const std::string& inner)
{
    // The inner part goes in unescaped, so cases can pass elements; markup characters inside a
    // value must arrive escaped, as in &lt;b&gt;.
    return "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
           "<ns2:checkVatResponse xmlns:ns2=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
        + inner + "</ns2:checkVatResponse></env:Body></env:Envelope>";
}

LocalHttpServer::Reply xmlReply(int status, std::string body, std::chrono::milliseconds delay = {})
{
    LocalHttpServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = "text/xml; charset=utf-8";
    reply.delay = delay;
    return reply;
}

ViesSettings settingsFor(const LocalHttpServer& server, std::chrono::milliseconds timeout)
{
    ViesSettings settings;
    settings.serviceAddress = server.url("/");
    // url("/") ends in a slash, which is taken off here.
    settings.serviceAddress.pop_back();
    settings.timeout = timeout;
    return settings;
}

std::string waitForOutcome(WindowCheckVAT& window)
{
    // The spy is attached before isChecking() is asked, so a signal after that question is caught.
    // A check that is already over is not waited for, as its signal would not come again.
    QSignalSpy finished(&window, &WindowCheckVAT::checkFinished);
    if (window.isChecking()) {
        // ASSERT_TRUE cannot be used in a function that returns a value. After a time-out the text
        // is still returned, so the caller's comparison shows where the window got stuck.
        EXPECT_TRUE(finished.wait(30000));
    }
    return window.TAoutput()->toPlainText().toStdString();
}

TEST(VatCheckWindow, ShowsEveryOutcome)
{
    struct WindowCase {
        const char* what;
        const char* number;
        LocalHttpServer::Reply reply;
        const char* shown;
    };
    // The number shown is the normalised one: "123.456.789.B01" loses its dots and gains NL, while
    // "de.123456789" loses only the dot and keeps its small letters. Markup in a name has to
    // appear literally, so <b>Fett</b> must not turn into bold text. The last two rows are refused
    // for the number itself; their empty 200 reply would give "Fout opgetreden" if it were ever
    // read.
    const WindowCase cases[] = {
        { "valid, Dutch form without prefix", "123.456.789.B01",
            xmlReply(200,
                answer("<ns2:valid>true</ns2:valid><ns2:name>Jansen BV</ns2:name>"
                       "<ns2:address>Straat 1 Plaats</ns2:address>")),
            "BTW nummer NL123456789B01\n = GELDIG\n\nNaam: Jansen BV\nAdres: Straat 1 Plaats" },
        { "valid, prefixed number keeps its case", "de.123456789",
            xmlReply(200, answer("<ns2:valid>true</ns2:valid><ns2:name>&lt;b&gt;Fett&lt;/b&gt;</ns2:name>")),
            "BTW nummer de123456789\n = GELDIG\n\nNaam: <b>Fett</b>\nAdres: " },
        { "not valid", "NL123456789B01", xmlReply(200, answer("<ns2:valid>false</ns2:valid>")),
            "BTW nummer NL123456789B01\n = !!! NIET GELDIG !!!\n" },
        { "no validity", "NL123456789B01", xmlReply(200, answer("")), "Nummer niet gevonden" },
        { "SOAP fault", "NL123456789B01", xmlReply(500, "<soap:Fault/>"), "Probleem met vebinding VIES check" },
        { "unreadable answer", "NL123456789B01", xmlReply(200, "Service down"), "Fout opgetreden" },
        { "outside the EU", "GB123456789", xmlReply(200, ""), "Is geen nummer EU land" },
        { "malformed", "A1234", xmlReply(200, ""), "Invallid format TaxRegnr" },
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.what);
        LocalHttpServer server([reply = c.reply](const LocalHttpServer::Request&) { return reply; });
        WindowCheckVAT window(c.number, nullptr, settingsFor(server, std::chrono::seconds(10)));
        window.show();
        EXPECT_EQ(waitForOutcome(window), c.shown);
    }
}

TEST(VatCheckWindow, StaysResponsiveWhileTheServiceIsAsked)
{
    // The service answers only when the test lets it, so the window is seen
    // while the request is still open.
    std::promise<void> release;
    // A std::future can only be moved; the shared one can be copied into the handler and waited on
    // more than once.
    std::shared_future<void> released = release.get_future().share();
    LocalHttpServer server([released](const LocalHttpServer::Request&) {
        // The limit matters when an ASSERT below leaves the test before set_value(): the server is
        // destroyed before the promise, so nothing else would end this wait. It also stays below
        // the window's time-out of 30 s.
        released.wait_for(std::chrono::seconds(20));
        return xmlReply(200, answer("<ns2:valid>true</ns2:valid>"));
    });
    WindowCheckVAT window("NL123456789B01", nullptr, settingsFor(server, std::chrono::seconds(30)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100); // the event loop runs while the check waits
    EXPECT_TRUE(window.isChecking());
    EXPECT_EQ(window.windowTitle().toStdString(), "BTW nummer check");
    EXPECT_EQ(window.size(), QSize(418, 232));
    EXPECT_TRUE(window.TAoutput()->isReadOnly());
    EXPECT_EQ(window.TAoutput()->toPlainText().toStdString(), "Bezig met opvragen...\n\nEven geduld a.u.b....");

    release.set_value();
    // A valid answer without name and address still shows both labels, with nothing after them.
    EXPECT_EQ(waitForOutcome(window), "BTW nummer NL123456789B01\n = GELDIG\n\nNaam: \nAdres: ");
    QTest::mouseClick(window.PBok(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(VatCheckWindow, TimeOutShowsTheReason)
{
    LocalHttpServer server([](const LocalHttpServer::Request&) {
        // The delay of 3 s is ten times the window's time-out of 300 ms, so the time-out wins even
        // on a slow machine.
        return xmlReply(200, answer("<ns2:valid>true</ns2:valid>"), std::chrono::seconds(3));
    });
    WindowCheckVAT window("NL123456789B01", nullptr, settingsFor(server, std::chrono::milliseconds(300)));
    window.show();
    const std::string shown = waitForOutcome(window);
    // rfind() with position 0 can match only at the start, so this tests for a prefix. The reason
    // after it is not fixed; the next check only asks that there is one.
    EXPECT_EQ(shown.rfind("Geen verbinding met de VIES check: ", 0), 0u) << shown;
    EXPECT_GT(shown.size(), std::string("Geen verbinding met de VIES check: ").size());
}

TEST(VatCheckWindow, OkCloseBoxOrDestructionDuringTheCheckCancelsIt)
{
    // The service would answer only after 20 s: the window goes long before,
    // because the request is cancelled, and its answer is dropped.
    enum class Way { Ok, CloseBox, Destroyed };
    for (Way way : { Way::Ok, Way::CloseBox, Way::Destroyed }) {
        SCOPED_TRACE(static_cast<int>(way));
        LocalHttpServer server([](const LocalHttpServer::Request&) {
            return xmlReply(200, answer("<ns2:valid>true</ns2:valid>"), std::chrono::seconds(20));
        });
        auto window = std::make_unique<WindowCheckVAT>(
            "NL123456789B01", nullptr, settingsFor(server, std::chrono::seconds(30)));
        window->show();
        // Waits until the request has reached the server, so that an open request is cancelled and
        // not one that has yet to start.
        ASSERT_TRUE(testing::waitFor([&] { return server.requestCount() == 1; }));
        QElapsedTimer clock;
        clock.start();
        if (way == Way::Destroyed) {
            window.reset(); // cancels and joins the worker
        } else {
            if (way == Way::CloseBox)
                window->close();
            else
                QTest::mouseClick(window->PBok(), Qt::LeftButton);
            ASSERT_TRUE(testing::waitFor([&] { return !window->isVisible(); }, 10000));
            EXPECT_FALSE(window->isChecking());
            // The waiting text has to stay: a cancelled check writes no outcome into the window.
            EXPECT_EQ(
                window->TAoutput()->toPlainText().toStdString(), "Bezig met opvragen...\n\nEven geduld a.u.b....");
        }
        // Far below the 20 s of the reply, so waiting for the answer instead of cancelling would
        // fail here. For Way::Destroyed this measures how long the destructor blocks.
        EXPECT_LT(clock.elapsed(), 5000);
        window.reset();
        // Runs the event loop once the window is gone, so that a late event still aimed at it
        // would show up within this test.
        QTest::qWait(50);
    }
}

TEST(VatCheckWindow, AsksTheServiceOfTheSettings)
{
    LocalHttpServer server([](const LocalHttpServer::Request&) {
        return xmlReply(200, answer("<ns2:valid>true</ns2:valid><ns2:name>Uit de instelling</ns2:name>"));
    });
    testing::TempDir dir;
    // These statics are shared by the whole process. They are set before the settings database is
    // located and cleared at the end, so that later tests do not inherit them.
    DECLenFUNCTIES::DBfolderALG = dir.path() / "main.sqlite";
    DECLenFUNCTIES::sALGkey = "vat-test-key";
    ASSERT_TRUE(core::prepareSettingsDatabase(core::settingsLocation()).ok());
    // Stored with its final slash, unlike in settingsFor(); the request must arrive all the same.
    DECLenFUNCTIES::SetALGEMEEN("VIESAddress", server.url("/"));
    {
        // No settings are passed, so only the stored address can lead to this server. The inner
        // block destroys the window while the statics still hold.
        WindowCheckVAT window("NL123456789B01");
        window.show();
        EXPECT_EQ(waitForOutcome(window), "BTW nummer NL123456789B01\n = GELDIG\n\nNaam: Uit de instelling\nAdres: ");
    }
    EXPECT_EQ(server.requestCount(), 1);
    DECLenFUNCTIES::DBfolderALG.clear();
    DECLenFUNCTIES::sALGkey.clear();
}

TEST(VatCheckWindow, NeitherReturnNorEscapeClosesIt)
{
    LocalHttpServer server(
        [](const LocalHttpServer::Request&) { return xmlReply(200, answer("<ns2:valid>false</ns2:valid>")); });
    WindowCheckVAT window("NL123456789B01", nullptr, settingsFor(server, std::chrono::seconds(10)));
    window.show();
    window.activateWindow();
    // setFocus() below gives a widget the keyboard focus only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    waitForOutcome(window);
    // Return presses a default or autoDefault button in a dialog, so both properties have to be
    // off.
    EXPECT_FALSE(window.PBok()->autoDefault() || window.PBok()->isDefault());
    // A key that the focused widget ignores goes on to its parent, so both widgets are tried.
    for (QWidget* focus : std::initializer_list<QWidget*> { window.PBok(), window.TAoutput() }) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_TRUE(window.isVisible()) << focus->objectName().toStdString();
    }
    QTest::mouseClick(window.PBok(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace tallyrin
