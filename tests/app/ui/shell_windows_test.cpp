/*
 * Works the file-sorting, about and update windows with simulated clicks and keys, and checks that
 * pictures are loaded once. In the sorting window, child widgets are found by object name, and the
 * rows on screen are compared with the answer from files(), because both must follow each command.
 * The about and update windows are shared through instance() and delete themselves on closing, so
 * tests that build one on the stack switch that off. Where a test clicks a link or page button, a
 * callback collects the address and nothing is really opened.
 */
#include "app/ui/about_window.h"
#include "app/ui/update_window.h"
#include "app/ui/window_sort_files.h"
#include "app/web_addresses.h"
#include "core/shared_state.h"
#include "core/ui/pictures.h"
#include "support/gui_windows_per_test.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::app;

namespace {

// Gives the texts from top to bottom, so comparing two results also compares the order.
std::vector<std::string> listRows(QListWidget* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

// The names of the window's answer.
std::vector<std::string> answerNames(const WindowSortFiles& window)
{
    std::vector<std::string> rows;
    // Only the file name is kept, so that the answer can be compared with the rows, which show no
    // folder.
    for (const auto& file : window.files())
        rows.push_back(file.filename().string());
    return rows;
}

// A missing widget is reported by name and comes back as null. EXPECT is used because the ASSERT
// macros return without a value and cannot stand in a function that returns one.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

} // namespace

TEST(WindowSortFiles, EveryCommandChangesTheAnswerAndTheRows)
{
    WindowSortFiles window({ "/in/b.xaf", "/in/A.xaf", "/in/c.xaf" });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QListWidget* list = child<QListWidget>(&window, "LBfiles");
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "b.xaf", "A.xaf", "c.xaf" }));

    QTest::mouseClick(child<QPushButton>(&window, "PBoplopend"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "A.xaf", "b.xaf", "c.xaf" }));
    QTest::mouseClick(child<QPushButton>(&window, "PBaflopend"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "c.xaf", "b.xaf", "A.xaf" }));
    // The answer must follow the order on screen, not the order in which the files were given.
    EXPECT_EQ(answerNames(window), listRows(list));

    // Up on the second row moves it first and keeps it selected; up again does nothing.
    list->setCurrentRow(1);
    QTest::mouseClick(child<QPushButton>(&window, "BBup"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "b.xaf", "c.xaf", "A.xaf" }));
    // The selection travels with the file: "b.xaf" went from row 1 to row 0. That puts it at the
    // top, so the next press has nowhere to move it.
    EXPECT_EQ(list->currentRow(), 0);
    QTest::mouseClick(child<QPushButton>(&window, "BBup"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "b.xaf", "c.xaf", "A.xaf" }));

    // The last of three rows, so down must leave the order alone.
    list->setCurrentRow(2);
    QTest::mouseClick(child<QPushButton>(&window, "BBdown"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "b.xaf", "c.xaf", "A.xaf" }));

    // Row 1 now holds "c.xaf"; the other two keep their order.
    list->setCurrentRow(1);
    QTest::mouseClick(child<QPushButton>(&window, "BBdelete"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "b.xaf", "A.xaf" }));
    EXPECT_EQ(answerNames(window), listRows(list));
    // The rows show names only, but the answer must keep the full path.
    EXPECT_EQ(window.files()[1], std::filesystem::path("/in/A.xaf"));

    // Closing with the close box keeps the changes.
    window.close();
    EXPECT_EQ(answerNames(window), (std::vector<std::string> { "b.xaf", "A.xaf" }));
}

TEST(WindowSortFiles, ActsOnTheSelectionOnlyAndTakesNeitherReturnNorEscape)
{
    WindowSortFiles window({ "/in/a.xaf", "/in/b.xaf", "/in/c.xaf" });
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus only within an active window, so waiting for exposure would not be
    // enough for the focus check below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QListWidget* list = child<QListWidget>(&window, "LBfiles");
    const std::vector<std::string> all { "a.xaf", "b.xaf", "c.xaf" };

    // The focused list has a current row but no selection: the buttons do nothing.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // Both conditions are needed for the loop to mean anything: a button that went by the current
    // row would act on "a.xaf", while one that goes by the selection does nothing.
    ASSERT_EQ(list->currentRow(), 0);
    ASSERT_TRUE(list->selectedItems().isEmpty());
    // Delete comes first and last, so that a selection made by one of the move buttons would show
    // as a lost row.
    for (const char* button : { "BBdelete", "BBdown", "BBup", "BBdelete" }) {
        QTest::mouseClick(child<QPushButton>(&window, button), Qt::LeftButton);
        EXPECT_EQ(listRows(list), all) << button;
    }
    EXPECT_EQ(answerNames(window), all);
    QTest::mouseClick(child<QPushButton>(&window, "PBaflopend"), Qt::LeftButton);
    EXPECT_TRUE(list->selectedItems().isEmpty()); // a sort selects nothing
    // Sorting upwards again restores the a, b, c order that the later comparisons with all expect.
    QTest::mouseClick(child<QPushButton>(&window, "PBoplopend"), Qt::LeftButton);

    // No button is a default button; Return and Escape leave list and window alone.
    for (QPushButton* button : window.findChildren<QPushButton*>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->objectName().toStdString();
    // Unlike taking the focus, setting the current row here also selects it, which is why the
    // delete button below removes "b.xaf".
    list->setCurrentRow(1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(listRows(list), all);
    EXPECT_TRUE(window.isVisible());

    // Delete removes the selected file only; a second press finds no selection.
    QTest::mouseClick(child<QPushButton>(&window, "BBdelete"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "a.xaf", "c.xaf" }));
    QTest::mouseClick(child<QPushButton>(&window, "BBdelete"), Qt::LeftButton);
    EXPECT_EQ(listRows(list), (std::vector<std::string> { "a.xaf", "c.xaf" }));
    EXPECT_EQ(answerNames(window), listRows(list));
    window.close();
}

TEST(ShellPictures, AreLoadedOnceFromTheResources)
{
    const QPixmap up = pictures::up64();
    ASSERT_FALSE(up.isNull());
    EXPECT_EQ(up.width(), 64);
    // Taken after the first request, so the load that it may have caused is already counted;
    // asking again must not raise the number.
    const int loaded = pictures::loadCount();
    EXPECT_FALSE(pictures::up64().isNull());
    EXPECT_EQ(pictures::loadCount(), loaded);
    EXPECT_FALSE(pictures::Velmora_jpg().isNull());
    EXPECT_FALSE(pictures::Tallyrin().isNull());
    // An unknown name gives a null picture.
    EXPECT_TRUE(pictures::byName("no-such-picture").isNull());
}

TEST(AboutWindow, CentresShowsTheVersionAndOpensTheMakerSite)
{
    // Set before the window is made, because its title and first label are expected to show this
    // version.
    DECLenFUNCTIES::sProgvers = "2.15";
    QWidget mainWindow;
    mainWindow.setGeometry(100, 50, 740, 460);
    std::vector<QUrl> opened;
    info* window = info::instance(&mainWindow, "https://maker.example", [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // A second call returns the open window and ignores the new address: the link text below still
    // names the first one.
    EXPECT_EQ(info::instance(&mainWindow, "https://other.example"), window); // one instance while open
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The position of a 576 by 350 window centred on the main window: 100 + (740 - 576) / 2 = 182
    // and 50 + (460 - 350) / 2 = 105.
    EXPECT_EQ(window->pos(), QPoint(182, 105));
    EXPECT_EQ(window->windowTitle().toStdString(), "Tallyrin 2.15");
    EXPECT_EQ(window->Label1()->text().toStdString(), "Tallyrin 2.15");
    EXPECT_TRUE(window->Label2()->text().contains("https://maker.example."));
    // Either colour is accepted, so the check holds for a light and a dark background.
    const QColor background = window->palette().color(QPalette::Window);
    EXPECT_TRUE(background == Qt::white || background == Qt::black);

    QTest::mouseClick(window->Label2(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString().toStdString(), "https://maker.example");

    QTest::mouseClick(window->OKknop(), Qt::LeftButton);
    // The window is deleted through the event loop, so its end has to be waited for; the pointer
    // must not be used after this.
    QTRY_VERIFY(info::current() == nullptr); // closed and gone; the next call makes a new one
}

// A one-of window left open by a test is gone before the next test starts.
TEST(SingleWindows, OneLeftOpenIsGoneBeforeTheNextTest)
{
    info::instance(nullptr, "https://maker.example")->show();
    Updatebeschikbaar::instance(nullptr, "https://maker.example/software/tallyrin")->show();
    ASSERT_NE(info::current(), nullptr);
    ASSERT_NE(Updatebeschikbaar::current(), nullptr);
    // Calls by hand what the test framework calls before each test. There is no waiting
    // afterwards, so both windows must be gone when the call returns.
    tallyrin::testing::SingleWindowsPerTest().OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info());
    EXPECT_EQ(info::current(), nullptr);
    EXPECT_EQ(Updatebeschikbaar::current(), nullptr);
}

TEST(AboutWindow, NoticeAndLinkTextFitTheirLabels)
{
    info window(nullptr, kDefaultMakerSite, [](const QUrl&) { return true; });
    // The window is on the stack; deleting itself on closing would destroy it a second time at the
    // end of the test.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The notice is one bold line of 195 x 20.
    const QLabel* notice = window.Label3();
    EXPECT_EQ(notice->geometry(), QRect(339, 156, 195, 20));
    EXPECT_FALSE(notice->wordWrap());
    EXPECT_TRUE(notice->font().bold());
    const QFontMetrics noticeMetrics(notice->font());
    // Without word wrap a text wider than the label would be cut off, so the advance of the whole
    // line must stay within it.
    EXPECT_LE(noticeMetrics.horizontalAdvance(notice->text()), notice->width()) << notice->text().toStdString();
    EXPECT_LE(noticeMetrics.height(), notice->height());

    // The link text wraps within 226 x 92.
    const QLabel* link = window.Label2();
    // The width is that of the label and the height is ample, so the result shows how tall the
    // wrapped text really becomes. A single word too long to wrap makes the rectangle wider than
    // the label, which the width check catches.
    const QRect needed
        = QFontMetrics(link->font())
              .boundingRect(QRect(0, 0, link->width(), 10000), Qt::AlignHCenter | Qt::TextWordWrap, link->text());
    EXPECT_LE(needed.height(), link->height());
    EXPECT_LE(needed.width(), link->width());
}

TEST(AboutWindow, OpensNothingButAWebAddress)
{
    std::vector<QUrl> opened;
    // The address has the file scheme, so a click on the link must not reach the callback.
    info window(nullptr, "file:///etc/passwd", [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QTest::mouseClick(window.Label2(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
}

TEST(UpdateWindow, ShowsTheNotesAndOpensTheProductPage)
{
    std::vector<QUrl> opened;
    Updatebeschikbaar* window
        = Updatebeschikbaar::instance(nullptr, "https://maker.example/software/tallyrin", [&](const QUrl& url) {
              opened.push_back(url);
              return true;
          });
    // The line end \r\n must come back as \n, and the two UTF-8 bytes of the accented letter must
    // survive the round trip.
    window->setNotes("Eerste\r\nTweede \xc3\xa9");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle().toStdString(), "Nieuwe versie");
    EXPECT_EQ(window->TAupdate()->toPlainText().toStdString(), "Eerste\nTweede \xc3\xa9");
    EXPECT_FALSE(window->isModal());

    QTest::mouseClick(window->Button1(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString().toStdString(), "https://maker.example/software/tallyrin");
    // Opening the page leaves the window open; only the second button closes it.
    EXPECT_TRUE(window->isVisible());

    // The guarded pointer turns null when the window is deleted, so the end can be awaited without
    // touching the raw pointer.
    QPointer<Updatebeschikbaar> guard(window);
    QTest::mouseClick(window->Button2(), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
}
