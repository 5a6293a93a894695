#include "app/ui/application.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

#include <gtest/gtest.h>

using namespace tallyrin::app;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

TEST(Application, HandedOverDocumentsReachTheOpenFlowOnceItIsThere)
{
    TempDir dir;
    tallyrin::testing::writeFile(dir.file("adm.xaf"), "x");
    DocumentHandOver handOver;
    QCoreApplication::instance()->installEventFilter(&handOver);

    // Before the main window exists the document waits; a missing one is ignored.
    QFileOpenEvent early(QString::fromStdString(dir.file("adm.xaf")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &early);
    QFileOpenEvent missing(QString::fromStdString(dir.file("gone.xaf")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &missing);
    std::vector<fs::path> opened;
    handOver.setHandler([&](const fs::path& file) { opened.push_back(file); });
    EXPECT_EQ(opened, std::vector<fs::path> { dir.file("adm.xaf") });

    QCoreApplication::sendEvent(QCoreApplication::instance(), &early);
    EXPECT_EQ(opened.size(), 2u);
    QCoreApplication::instance()->removeEventFilter(&handOver);
}

TEST(Application, DocumentArgument)
{
    TempDir dir;
    tallyrin::testing::writeFile(dir.file("adm.xaf"), "x");
    const QString file = QString::fromStdString(dir.file("adm.xaf"));
    EXPECT_EQ(documentArgument({ "tallyrin" }), std::nullopt);
    EXPECT_EQ(documentArgument({ "tallyrin", file }), std::optional<fs::path>(dir.file("adm.xaf")));
    EXPECT_EQ(documentArgument({ "tallyrin", "--unknown", QString::fromStdString(dir.path().string()), file }),
        std::optional<fs::path>(dir.file("adm.xaf")));
    EXPECT_EQ(documentArgument({ "tallyrin", QString::fromStdString(dir.file("gone.xaf")) }), std::nullopt);
    EXPECT_EQ(documentArgument({ file }), std::nullopt); // the program itself
}

TEST(Application, RelativeDocumentsAreTakenAsFullPaths)
{
    // Started as "tallyrin adm.xaf" from the file's folder.
    TempDir dir;
    fs::create_directories(dir.path() / "sub");
    tallyrin::testing::writeFile(dir.file("adm.xaf"), "x");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const fs::path full = fs::current_path() / "adm.xaf";

    for (const char* argument : { "adm.xaf", "./adm.xaf", "sub/../adm.xaf" })
        EXPECT_EQ(documentArgument({ "tallyrin", argument }), std::optional<fs::path>(full)) << argument;

    DocumentHandOver handOver;
    std::vector<fs::path> opened;
    handOver.setHandler([&](const fs::path& file) { opened.push_back(file); });
    handOver.Event_OpenDocument("adm.xaf");
    fs::current_path(before);
    EXPECT_EQ(opened, std::vector<fs::path> { full });
}
