/*
 * Checks how the application gets its documents and its language: files handed over by the system,
 * files on the command line, and the Dutch texts of Qt's own buttons. A handed-over file passes
 * through DocumentHandOver, which holds it until a handler is set and from then on passes it on at
 * once. The tests use real files in temporary folders, since a path counts only when a file is
 * there, and they undo what they change in the shared application object or the working folder.
 */
#include "app/ui/application.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileOpenEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace tallyrin::app;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

TEST(Application, HandedOverDocumentsReachTheOpenFlowOnceItIsThere)
{
    TempDir dir;
    tallyrin::testing::writeFile(dir.file("adm.xaf"), "x");
    DocumentHandOver handOver;
    // As a filter on the application object, the hand-over sees the file-open events that the
    // system sends there.
    QCoreApplication::instance()->installEventFilter(&handOver);

    // Before the main window exists the document waits; a missing one is ignored.
    QFileOpenEvent early(QString::fromStdString(dir.file("adm.xaf")));
    // sendEvent delivers at once and leaves the event with the caller, so no event loop is needed
    // and the same event can be sent again below.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &early);
    QFileOpenEvent missing(QString::fromStdString(dir.file("gone.xaf")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &missing);
    std::vector<fs::path> opened;
    // Setting the handler delivers what was waiting, within this call; the next line already finds
    // the one existing file.
    handOver.setHandler([&](const fs::path& file) { opened.push_back(file); });
    EXPECT_EQ(opened, std::vector<fs::path> { dir.file("adm.xaf") });

    QCoreApplication::sendEvent(QCoreApplication::instance(), &early);
    EXPECT_EQ(opened.size(), 2u);
    QCoreApplication::instance()->removeEventFilter(&handOver);
}

// The first argument is the program and is skipped, even when it names an existing file. Of the
// others the first existing file counts: in the longest case an unknown option and a folder are
// passed over before adm.xaf is taken.
TEST(Application, DocumentArgument)
{
    TempDir dir;
    tallyrin::testing::writeFile(dir.file("adm.xaf"), "x");
    const std::string file = dir.file("adm.xaf");
    EXPECT_EQ(documentArgument({ "tallyrin" }), std::nullopt);
    EXPECT_EQ(documentArgument({ "tallyrin", file }), std::optional<fs::path>(dir.file("adm.xaf")));
    EXPECT_EQ(documentArgument({ "tallyrin", "--unknown", dir.path().string(), file }),
        std::optional<fs::path>(dir.file("adm.xaf")));
    EXPECT_EQ(documentArgument({ "tallyrin", dir.file("gone.xaf") }), std::nullopt);
    EXPECT_EQ(documentArgument({ file }), std::nullopt); // the program itself
}

TEST(Application, NamesThatAreNoTextStillOpenAndUnopenedNamesAreTold)
{
    // A name in Latin-1 on a system that writes UTF-8: its bytes name the file.
    TempDir dir;
    // The single byte E9 is not valid UTF-8, so a detour through text would change the name and
    // the file would not be found.
    const std::string latin1 = dir.file("caf\xE9.xaf");
    tallyrin::testing::writeFile(latin1, "x");
    EXPECT_EQ(documentArgument({ "tallyrin", latin1 }), std::optional<fs::path>(latin1));
    // Neither a file that opens nor an option is reported, so the message is empty.
    EXPECT_EQ(unopenedArgumentsMessage({ "tallyrin", latin1, "--optie" }), "");

    const std::string message
        = unopenedArgumentsMessage({ "tallyrin", dir.file("weg\xE9.xaf"), dir.path().string(), latin1 });
    // Only the readable start of the name is looked for, as the byte after it is no valid text.
    EXPECT_NE(message.find("weg"), std::string::npos) << message;
    EXPECT_NE(message.find("kan niet worden geopend: het bestaat niet"), std::string::npos) << message;
    EXPECT_NE(message.find("\"" + dir.path().string() + "\" kan niet worden geopend: het is geen bestand."),
        std::string::npos)
        << message;
}

TEST(Application, RelativeDocumentsAreTakenAsFullPaths)
{
    // Started as "tallyrin adm.xaf" from the file's folder.
    TempDir dir;
    fs::create_directories(dir.path() / "sub");
    tallyrin::testing::writeFile(dir.file("adm.xaf"), "x");
    // The working folder belongs to the whole process, so it is kept here and put back before the
    // test ends.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // Built from the folder as the system reports it; that path can differ from dir.path() when a
    // symbolic link is involved.
    const fs::path full = fs::current_path() / "adm.xaf";

    for (const char* argument : { "adm.xaf", "./adm.xaf", "sub/../adm.xaf" })
        EXPECT_EQ(documentArgument({ "tallyrin", argument }), std::optional<fs::path>(full)) << argument;

    DocumentHandOver handOver;
    std::vector<fs::path> opened;
    handOver.setHandler([&](const fs::path& file) { opened.push_back(file); });
    // Made a full path while the working folder is still the temporary one; after the change back
    // the bare name would point elsewhere.
    handOver.Event_OpenDocument("adm.xaf");
    fs::current_path(before);
    EXPECT_EQ(opened, std::vector<fs::path> { full });
}

TEST(Application, FrameworkButtonsSpeakDutchWhenTheTranslationsAreThere)
{
    // A folder without them changes nothing and fails quietly.
    TempDir empty;
    EXPECT_EQ(
        installQtTranslations(*QCoreApplication::instance(), QString::fromStdString(empty.path().string())), nullptr);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The translations belong to the Qt installation, so their absence skips the rest instead of
    // failing it.
    if (!QFile::exists(folder + QStringLiteral("/qtbase_nl.qm")))
        GTEST_SKIP() << "no Dutch translations of the framework installed";
    QTranslator* dutch = installQtTranslations(*QCoreApplication::instance(), folder);
    ASSERT_NE(dutch, nullptr);
    // Made after the translator is installed, because the buttons take their texts when they are
    // created.
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    // The "&" that marks a shortcut key is removed, so only the word is compared.
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Annuleren"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nee"));
    // Later tests in this process would otherwise still get Dutch buttons. It is removed from the
    // application first and deleted after that.
    QCoreApplication::removeTranslator(dutch);
    delete dutch;
}
