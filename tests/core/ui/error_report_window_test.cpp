/*
 * Checks the error report window: its captions per language, its place, and what its copy, mail
 * and close actions do. The report text and the error flag are static state of ErrorModule, so the
 * tests that depend on the text reset it with facts() before they build a window. The window fills
 * its text field from that report, but copying and mailing take the field as edited. Tests that
 * press or read the mail link pass a callback that receives it.
 */
#include "core/ui/error_report_window.h"

#include "core/error_report.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tallyrin {
namespace {

// Fixed facts make the header the same on each machine, so the first test can compare the whole
// text.
ErrorModule::HeaderFacts facts()
{
    ErrorModule::HeaderFacts f;
    f.programName = "Tallyrin";
    f.programVersion = "2.15";
    f.osVersion = "Linux 6.1 (6.1.0)";
    return f;
}

std::string text(const QString& s)
{
    return s.toStdString();
}

// Restores the caption language when a test ends.
struct LanguageGuard {
    // Runs on an early return from a failed ASSERT too; the language is shared, and the first test
    // expects English without setting it.
    ~LanguageGuard() { ErrorModule::setErrorLanguage("EN"); }
};

TEST(ErrorReportWindow, ShowsTheHeaderRowsWithEnglishCaptions)
{
    ErrorModule::ResetERROR(facts());
    WindowSHOWerror window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const std::string indent(32, ' ');
    EXPECT_EQ(text(window.TAerrorMessage()->toPlainText()),
        indent + "--- FOUTMELDING(EN) / ERROR(S) ---\n" + indent + "Tallyrin 2.15\n" + indent + "Linux 6.1 (6.1.0)\n"
            + indent + "Darkmode uit\n\n" + std::string(78, '-') + "\n");
    EXPECT_EQ(text(window.windowTitle()), "Error details");
    EXPECT_EQ(text(window.LBerror()->text()),
        "An error has occurred. Below you will find the details of the error message(s):");
    EXPECT_EQ(text(window.PBemail()->text()), "e-mail to Velmora");
    EXPECT_EQ(text(window.PBklembord()->text()), "to clipboard");
    EXPECT_EQ(text(window.PBok()->text()), "OK");
    EXPECT_EQ(window.size(), QSize(680, 558));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.PBok()->isDefault());

    QTest::mouseClick(window.PBok(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST(ErrorReportWindow, CaptionsFollowTheLanguage)
{
    LanguageGuard guard;
    struct CaptionCase {
        const char* language;
        const char* title;
        const char* email;
        const char* clipboard;
        const char* ok;
    };
    // Codes match in either case, and an empty code gives the Dutch captions.
    const CaptionCase cases[] = {
        { "en", "Error details", "e-mail to Velmora", "to clipboard", "OK" },
        { "DE", "Fehlerdetails", "E-Mail an Velmora", "Zur Zwischenablage", "OK" },
        { "fr", "Détails de l'erreur", "e-mail à Velmora", "presse-papiers", "d'accord" },
        { "NL", "Foutmelding details", "e-mail naar Velmora", "naar klembord", "OK" },
        { "", "Foutmelding details", "e-mail naar Velmora", "naar klembord", "OK" },
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.language);
        ErrorModule::setErrorLanguage(c.language);
        WindowSHOWerror window;
        EXPECT_EQ(text(window.windowTitle()), c.title);
        EXPECT_EQ(text(window.PBemail()->text()), c.email);
        EXPECT_EQ(text(window.PBklembord()->text()), c.clipboard);
        EXPECT_EQ(text(window.PBok()->text()), c.ok);
    }
    ErrorModule::setErrorLanguage("DE");
    // The unnamed window lives until the end of the full expression, long enough for its label to
    // be read.
    EXPECT_EQ(text(WindowSHOWerror().LBerror()->text()),
        "Ein Fehler ist aufgetreten. Nachfolgend finden Sie die Details der Fehlermeldung(en):");
    ErrorModule::setErrorLanguage("FR");
    EXPECT_EQ(text(WindowSHOWerror().LBerror()->text()),
        "Une erreur est survenue. Vous trouverez ci-dessous les détails du ou des messages d'erreur :");
    // An unknown code falls back to Dutch, as the empty one does.
    ErrorModule::setErrorLanguage("XX");
    EXPECT_EQ(text(WindowSHOWerror().LBerror()->text()),
        "Er is een fout opgetreden. Hieronder treft u de details van foutmelding(en) aan:");
}

TEST(ErrorReportWindow, CentresOnTheMainWindowButNotOffScreen)
{
    const QSize size(680, 558);
    // x = 100 + (740 - 680) / 2 = 130 and y = 200 + (460 - 558) / 2 = 151: a window taller than
    // its main window starts above it.
    EXPECT_EQ(centredOn(QRect(100, 200, 740, 460), size), QPoint(130, 151));
    // y would be 5 - 49 = -44 and is raised to 0.
    EXPECT_EQ(centredOn(QRect(10, 5, 740, 460), size), QPoint(40, 0));
    EXPECT_EQ(centredOn(QRect(0, 0, 600, 400), size), QPoint(0, 0));
    // Halves are dropped after the sum: 200 - 48.5 = 151.5 gives 151, while halving in whole
    // numbers first would give 200 - 48 = 152.
    EXPECT_EQ(centredOn(QRect(101, 200, 741, 461), size), QPoint(131, 151));

    QWidget mainWindow;
    mainWindow.setGeometry(100, 200, 740, 460);
    WindowSHOWerror window(&mainWindow);
    EXPECT_EQ(window.pos(), centredOn(mainWindow.frameGeometry(), size));
}

TEST(ErrorReportWindow, CopiesAndMailsTheEditedText)
{
    ErrorModule::ResetERROR(facts());
    ErrorModule::AddERRORrow("Foutcode / naam        : 4  --->  not well-formed");
    ErrorModule::bIsError = true;

    std::vector<QUrl> opened;
    WindowSHOWerror window(nullptr, "support@velmora.nl", [&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Removes the report rows, so the copied and mailed text can come from the typing alone.
    window.TAerrorMessage()->setPlainText(QString());
    QTest::keyClicks(window.TAerrorMessage(), "Caf");
    window.TAerrorMessage()->insertPlainText(QString::fromUtf8("\xc3\xa9")); // typed with a dead key
    QTest::keyClicks(window.TAerrorMessage(), " 100% a&b");
    QTest::keyClick(window.TAerrorMessage(), Qt::Key_Return);
    QTest::keyClicks(window.TAerrorMessage(), "x=1?");

    QGuiApplication::clipboard()->setText("old");
    QTest::mouseClick(window.PBklembord(), Qt::LeftButton);
    EXPECT_EQ(text(QGuiApplication::clipboard()->text()), "Caf\xc3\xa9 100% a&b\nx=1?");
    EXPECT_TRUE(window.isVisible());

    QTest::mouseClick(window.PBemail(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme().toStdString(), "mailto");
    // In a mailto link & and = separate fields and % starts an escape, so these must be encoded
    // within the body; the line break becomes %0A.
    EXPECT_EQ(opened[0].toEncoded().toStdString(),
        "mailto:support@velmora.nl?SUBJECT=Error%3A%20Tallyrin&BODY=Caf%20100%25%20a%26b%0Ax%3D1%3F");
    EXPECT_TRUE(window.isVisible());
}

TEST(ErrorReportWindow, MailsTheSupportMailboxOfTheSettings)
{
    testing::TempDir dir;
    // The settings database is found and opened through these shared values, so they are set
    // before it is prepared and cleared at the end for the tests that follow.
    DECLenFUNCTIES::DBfolderALG = dir.path() / "main.sqlite";
    DECLenFUNCTIES::sALGkey = "report-test-key";
    ASSERT_TRUE(core::prepareSettingsDatabase(core::settingsLocation()).ok());
    // Each call builds a new window with an empty address, so the mailbox is taken from the
    // settings as they are at that moment.
    const auto mailedTo = [] {
        WindowSHOWerror window(nullptr, {}, [](const QUrl&) { return true; });
        return window.mailLink().path().toStdString();
    };
    EXPECT_EQ(mailedTo(), "support@velmora.nl"); // not set: the built-in mailbox
    DECLenFUNCTIES::SetALGEMEEN("SupportMail", "hulp@kantoor.example");
    EXPECT_EQ(mailedTo(), "hulp@kantoor.example");
    DECLenFUNCTIES::DBfolderALG.clear();
    DECLenFUNCTIES::sALGkey.clear();
}

TEST(ErrorReportWindow, NeitherReturnNorEscapeClosesIt)
{
    ErrorModule::ResetERROR(facts());
    WindowSHOWerror window(nullptr, "support@velmora.nl", [](const QUrl&) {
        ADD_FAILURE() << "no mail expected";
        return true;
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Qt makes push buttons in a dialog autoDefault unless told otherwise, and Return would then
    // press one of them.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->objectName().toStdString();
    for (QWidget* focus :
        std::initializer_list<QWidget*> { window.TAerrorMessage(), window.PBok(), window.PBemail() }) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible()) << focus->objectName().toStdString();
        // In the text field Return is left out, as there it just starts a new line.
        if (focus != window.TAerrorMessage())
            QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_TRUE(window.isVisible()) << focus->objectName().toStdString();
    }
    // The close box still closes it.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST(ErrorReportWindow, MailLinkKeepsEveryEncodedCharacter)
{
    WindowSHOWerror window(nullptr, "support@velmora.nl", [](const QUrl&) { return true; });
    // The typed % becomes %25, so n%o comes back as typed when the link is decoded.
    window.TAerrorMessage()->setPlainText("a b;c/d?e:f@g=h&i\"j#k|l\\m~n%o\tp+q,r<s>[t]");
    // QUrl writes the unreserved "~" as itself (same meaning as %7E) and
    // encodes the tab and angle brackets that the link leaves raw.
    EXPECT_EQ(window.mailLink().toEncoded().toStdString(),
        "mailto:support@velmora.nl?SUBJECT=Error%3A%20Tallyrin&BODY="
        "a%20b%3Bc%2Fd%3Fe%3Af%40g%3Dh%26i%22j%23k%7Cl%5Cm~n%25o%09p+q,r%3Cs%3E[t]");
    EXPECT_EQ(window.mailLink().query(QUrl::FullyDecoded).toStdString(),
        "SUBJECT=Error: Tallyrin&BODY=a b;c/d?e:f@g=h&i\"j#k|l\\m~n%o\tp+q,r<s>[t]");
}

TEST(ErrorReportWindow, ShownAfterAJobOnlyWhenTheFlagIsSet)
{
    ErrorModule::ResetERROR(facts());
    EXPECT_FALSE(showErrorReportIfFlagged(nullptr));

    ErrorModule::AddERRORrow("WRITE, ADFTYPE : 40");
    ErrorModule::bIsError = true;
    std::string shownText;
    // Must be armed before the call below, which blocks in the modal window; the timer fires
    // inside that event loop and the click on PBok lets the call return.
    QTimer::singleShot(0, [&shownText] {
        auto* window = qobject_cast<WindowSHOWerror*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        shownText = text(window->TAerrorMessage()->toPlainText());
        window->PBok()->click();
    });
    EXPECT_TRUE(showErrorReportIfFlagged(nullptr));
    EXPECT_NE(shownText.find("WRITE, ADFTYPE : 40\n"), std::string::npos) << shownText;

    resetErrorReport();
    EXPECT_FALSE(ErrorModule::bIsError);
    // Six rows are the header alone: title, program, system, dark mode, an empty row and the
    // dashes. The job's row is gone.
    EXPECT_EQ(ErrorModule::rowCount(), 6u);
}

} // namespace
} // namespace tallyrin
