/*
 * Tests the window that manages mapping groups with their lines, and the dialog that asks for a
 * new line. Harness builds a small database in a temporary directory and gives the window services
 * with scripted replies, a settable refresh result and a counter for cache drops. The window works
 * on that database through its own connections; the tests compare what its two lists show with
 * what stored() reads back from the file. The last test uses the real dialog, first directly and
 * then modally.
 */
#include "reference/ui/add_mapping_dialog.h"
#include "reference/ui/mapping_editor_window.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tallyrin;
using namespace tallyrin::reference;
using tallyrin::testing::TempDir;

namespace {

// The services point back at this object, so it must outlive the window; each test declares it
// first. Replies and results are read when a service is called, which lets a test change them
// between two actions.
struct Harness {
    TempDir dir;
    QStringList answers; // the text dialog's answers, in turn
    std::vector<std::optional<MappingAnswer>> lines; // the add dialog's answers, in turn
    int linesAsked = 0;
    bool confirmAnswer = true;
    // Holds confirmation questions as well as plain messages. Tests remove what they expect with
    // takeLast(), so a later isEmpty() proves that nothing else was said.
    QStringList messages;
    // Expected to rise by one for each change that succeeds and to stay put for refused, cancelled
    // or failed ones.
    int cacheDrops = 0;
    Status refresh = Status::success();

    // Uses EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor. The rows go in unsorted, and number 1 occurs in three groups, so a missing sort
    // or group filter shows in the lists.
    Harness()
    {
        auto db = tallyrin::testing::openWritable(dir.file("main.sqlite"));
        EXPECT_TRUE(db.ok());
        for (const char* sql : { "CREATE TABLE Mappinggroep (Mappinggroep TEXT, Standaard TEXT, versie TEXT)",
                 "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)",
                 "INSERT INTO Mappinggroep VALUES ('eigen', 'false', '1'), ('CasewareWP', '', '1.00'), "
                 "('casewarewp', 'false', '1'), ('Eigen''s', 'false', '1')",
                 "INSERT INTO Mappings VALUES ('2', 'R', 'Omzet', '1', 'eigen'), ('1.2', 'B', 'Gebouwen', '2', "
                 "'eigen'), "
                 "('10', 'R', 'Kosten', '1', 'eigen'), ('1', 'B', 'Activa', '1', 'eigen'), "
                 "('1.10', 'B', 'Machines', '2', 'eigen'), ('1', 'B', 'Activa', '1', 'Eigen''s'), "
                 "('1', 'B', 'Ingebouwd', '1', 'CasewareWP')" })
            EXPECT_TRUE(db->exec(sql).ok()) << sql;
    }

    MappingEditorServices services()
    {
        MappingEditorServices s;
        s.connect = [this]() {
            return tallyrin::testing::openWritable(dir.file("main.sqlite"), sqlite::OpenMode::ReadWrite);
        };
        // Only hands back the prepared status and leaves the tables alone, so the refresh test
        // checks the window's reaction and not an import.
        s.refreshBuiltInGroup = [this] { return refresh; };
        s.dropResultCache = [this]() -> Result<bool> {
            ++cacheDrops;
            return true;
        };
        s.askText = [this](QWidget*, const QString&) { return answers.isEmpty() ? QString() : answers.takeFirst(); };
        s.askMapping = [this](QWidget*) -> std::optional<MappingAnswer> {
            ++linesAsked;
            // Running out of replies looks like a cancelled dialog, the same as a listed nullopt,
            // but the request is still counted.
            if (lines.empty())
                return std::nullopt;
            auto answer = lines.front();
            lines.erase(lines.begin());
            return answer;
        };
        s.confirm = [this](QWidget*, const QString& question) {
            messages << question;
            return confirmAnswer;
        };
        s.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        return s;
    }

    // Returns each row as its columns joined by "|", for example "false|1". It opens the file anew
    // and read-only, so it sees only what the window has committed. A "|" inside a value is not
    // escaped: a description "Grond | terrein" comes back with its own bar.
    std::vector<std::string> stored(const char* sql)
    {
        auto db = sqlite::Database::openReadOnly(dir.file("main.sqlite"));
        auto statement = db->prepare(sql);
        std::vector<std::string> out;
        while (statement->step()) {
            std::string row;
            for (int i = 0; i < statement->columnCount(); ++i)
                row += (i ? "|" : "") + statement->text(i);
            out.push_back(row);
        }
        return out;
    }
};

QStringList groupTexts(const WindowSETUPeigenMapping& window)
{
    QStringList out;
    for (int i = 0; i < window.LBMappingGroup()->count(); ++i)
        out << window.LBMappingGroup()->item(i)->text();
    return out;
}

// Joins the three columns with single blanks and trims nothing, so a description " x " shows up as
// "a.1 R  x ".
QStringList lineTexts(const WindowSETUPeigenMapping& window)
{
    QStringList out;
    for (int i = 0; i < window.LBmapping()->topLevelItemCount(); ++i) {
        const auto* item = window.LBmapping()->topLevelItem(i);
        out << item->text(0) + " " + item->text(1) + " " + item->text(2);
    }
    return out;
}

// The match is exact and case-sensitive, which keeps "CasewareWP" and "casewarewp" apart. A failed
// ASSERT leaves only this helper, not the calling test.
void selectGroup(WindowSETUPeigenMapping& window, const QString& name)
{
    const auto found = window.LBMappingGroup()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    window.LBMappingGroup()->setCurrentItem(found.front());
}

} // namespace

TEST(WindowSETUPeigenMapping, GroupsInByteOrderAddedAndDeleted)
{
    Harness h;
    WindowSETUPeigenMapping window(h.services());
    EXPECT_EQ(window.windowTitle(), "Mapping(groep) beheer");
    EXPECT_EQ(window.size(), QSize(836, 700));
    EXPECT_EQ(groupTexts(window), (QStringList { "CasewareWP", "Eigen's", "casewarewp", "eigen" }));
    EXPECT_TRUE(window.LBMappingGroup()->selectedItems().isEmpty());
    EXPECT_EQ(window.LBmapping()->topLevelItemCount(), 0);

    // Blanks add nothing; a name in use is refused; a case variant is a new group.
    h.answers = { "   ", "eigen", "EIGEN" };
    // The three replies go in by three routes: the method itself, the context menu and the button.
    window.ADDmappingGROUP();
    EXPECT_TRUE(h.messages.isEmpty());
    window.LBMappingGroup_ContextualMenuAction("nieuwe MAPPINGGROEP toevoegen");
    EXPECT_EQ(h.messages.takeLast(), "Deze mappinggroep bestaat al.");
    QTest::mouseClick(window.PBaddgroep(), Qt::LeftButton);
    EXPECT_EQ(groupTexts(window), (QStringList { "CasewareWP", "EIGEN", "Eigen's", "casewarewp", "eigen" }));
    EXPECT_EQ(h.stored("SELECT Standaard, versie FROM Mappinggroep WHERE Mappinggroep = 'EIGEN'"),
        (std::vector<std::string> { "false|1" }));
    // Of the three attempts only "EIGEN" was stored, so the cache was dropped once.
    EXPECT_EQ(h.cacheDrops, 1);

    // The built-in group in any case cannot be deleted; nothing selected does nothing.
    window.LBMappingGroup_ContextualMenuAction("Mappinggroep verwijderen");
    EXPECT_TRUE(h.messages.isEmpty());
    for (const char* builtIn : { "CasewareWP", "casewarewp" }) {
        selectGroup(window, builtIn);
        window.LBMappingGroup_ContextualMenuAction("Mappinggroep verwijderen");
        EXPECT_EQ(h.messages.takeLast(), "Deze mappinggroep mag niet worden verwijderd.");
    }

    // "Annuleer" keeps the group; "Ja" deletes it with exactly its lines.
    selectGroup(window, "Eigen's");
    h.confirmAnswer = false;
    window.LBMappingGroup_ContextualMenuAction("Mappinggroep verwijderen");
    EXPECT_EQ(h.messages.takeLast(), "Weet je zeker dat je de mappinggroep 'Eigen's' wilt verwijderen?");
    EXPECT_EQ(groupTexts(window).size(), 5);
    h.confirmAnswer = true;
    window.LBMappingGroup_ContextualMenuAction("Mappinggroep verwijderen");
    EXPECT_EQ(groupTexts(window), (QStringList { "CasewareWP", "EIGEN", "casewarewp", "eigen" }));
    EXPECT_EQ(
        h.stored("SELECT count(*) FROM Mappings WHERE Mappinggroep = 'Eigen''s'"), (std::vector<std::string> { "0" }));
    // Seven lines were stored at the start, and the deleted group owned one. The lines numbered 1
    // in the other groups must survive.
    EXPECT_EQ(h.stored("SELECT count(*) FROM Mappings"), (std::vector<std::string> { "6" }));
    EXPECT_EQ(h.cacheDrops, 2);
}

TEST(WindowSETUPeigenMapping, LinesOfTheSelectedGroup)
{
    Harness h;
    WindowSETUPeigenMapping window(h.services());

    // Nothing selected: neither button asks or writes.
    QTest::mouseClick(window.PBmapADD(), Qt::LeftButton);
    window.LBmapping_ContextualMenuAction("Mapping verwijderen");
    EXPECT_EQ(h.linesAsked, 0);

    selectGroup(window, "eigen");
    // Numbers sort as text, not by value: "1.10" precedes "1.2" because 1 comes before 2, "10"
    // follows "1.2" because the point comes before 0, and "2" ends the list.
    EXPECT_EQ(lineTexts(window),
        (QStringList { "1 B Activa", "1.10 B Machines", "1.2 B Gebouwen", "10 R Kosten", "2 R Omzet" }));

    // A "|" stays in its field; the level counts the points; a number in use is
    // refused, its case variant is not; a cancelled dialog changes nothing.
    h.lines = { MappingAnswer { "1.2.3", "B", "Grond | terrein" }, MappingAnswer { "1.2", "R", "Dubbel" },
        MappingAnswer { "a.1", "R", " x " }, std::nullopt };
    window.ADDmapping();
    window.LBmapping_ContextualMenuAction("MAPPING TOEVOEGEN");
    EXPECT_EQ(h.messages.takeLast(), "Deze mappingnr bestaat al.");
    QTest::mouseClick(window.PBmapADD(), Qt::LeftButton);
    window.ADDmapping();
    EXPECT_EQ(h.linesAsked, 4);
    EXPECT_TRUE(h.messages.isEmpty());
    // The third and fourth fields show the text kept whole and the derived level: "1.2.3" has two
    // points and gets 3, "a.1" has one and gets 2. The refused "1.2" left the stored line as it
    // was.
    EXPECT_EQ(h.stored("SELECT Mappingnr, BP, Omschrijving, Niveau FROM Mappings WHERE Mappinggroep = 'eigen' "
                       "AND Mappingnr IN ('1.2.3', 'a.1', '1.2') ORDER BY Mappingnr"),
        (std::vector<std::string> { "1.2|B|Gebouwen|2", "1.2.3|B|Grond | terrein|3", "a.1|R| x |2" }));
    // An addition keeps its group selected, so the calls above could go on adding without choosing
    // the group again.
    EXPECT_EQ(window.LBMappingGroup()->currentItem()->text(), "eigen");
    EXPECT_EQ(lineTexts(window).size(), 7);
    EXPECT_EQ(h.cacheDrops, 2);

    // Delete: the selected number goes; with no line selected nothing goes.
    window.LBmapping()->setCurrentItem(window.LBmapping()->topLevelItem(2));
    QTest::mouseClick(window.PBmapDEL(), Qt::LeftButton);
    EXPECT_EQ(lineTexts(window),
        (QStringList {
            "1 B Activa", "1.10 B Machines", "1.2.3 B Grond | terrein", "10 R Kosten", "2 R Omzet", "a.1 R  x " }));
    // No line is selected after the deletion, so this second call must change nothing and drop no
    // cache.
    window.DELmapping();
    EXPECT_EQ(lineTexts(window).size(), 6);
    EXPECT_EQ(h.cacheDrops, 3);

    // Another group shows its own lines.
    selectGroup(window, "CasewareWP");
    // This group also has a line numbered 1; its own description shows that the lines are picked
    // by group.
    EXPECT_EQ(lineTexts(window), (QStringList { "1 B Ingebouwd" }));
}

TEST(WindowSETUPeigenMapping, FailedRefreshSaysWhyAndKeepsTheGroup)
{
    Harness h;
    // The error's text is expected on screen unchanged.
    h.refresh = Error::make(ErrorKind::Io, "mappingCW.csv niet gevonden in Resources-folder.");
    WindowSETUPeigenMapping window(h.services());
    selectGroup(window, "eigen");
    window.LBMappingGroup_ContextualMenuAction("CasewareWP groep vernieuwen");
    EXPECT_EQ(h.messages.takeLast(), "mappingCW.csv niet gevonden in Resources-folder.");
    EXPECT_EQ(h.cacheDrops, 0);
    EXPECT_EQ(groupTexts(window), (QStringList { "CasewareWP", "Eigen's", "casewarewp", "eigen" }));
    // What a failed refresh keeps is the groups themselves. The selection of "eigen" is cleared
    // all the same, and the list of lines empties with it.
    EXPECT_TRUE(window.LBMappingGroup()->selectedItems().isEmpty());
    EXPECT_EQ(window.LBmapping()->topLevelItemCount(), 0);

    h.refresh = Status::success();
    window.LBMappingGroup_ContextualMenuAction("CasewareWP groep vernieuwen");
    EXPECT_TRUE(h.messages.isEmpty());
    EXPECT_EQ(h.cacheDrops, 1);
}

// The dialog answers its three fields as typed, or nothing.
TEST(WindowADDmapping, Answers)
{
    struct Case {
        const char* number;
        // Position in the dialog's choice: 0 is "Balans" and answers "B", 1 answers "R".
        int kind;
        const char* description;
        bool add;
        std::optional<MappingAnswer> expected;
    };
    const Case cases[] = {
        { "", 0, "", true, MappingAnswer { "", "B", "" } },
        { " 1.2 ", 1, " Huur | pacht ", true, MappingAnswer { " 1.2 ", "R", " Huur | pacht " } },
        { "3", 0, "Kas", false, std::nullopt },
    };
    for (const Case& c : cases) {
        WindowADDmapping dialog;
        EXPECT_EQ(dialog.windowTitle(), "Mapping toevoegen");
        EXPECT_EQ(dialog.PMbp()->currentText(), "Balans");
        EXPECT_TRUE(dialog.TFmapnr()->text().isEmpty());
        QTest::keyClicks(dialog.TFmapnr(), QString::fromUtf8(c.number));
        dialog.PMbp()->setCurrentIndex(c.kind);
        QTest::keyClicks(dialog.TFomschrijving(), QString::fromUtf8(c.description));
        // Return and Escape press neither button.
        QTest::keyClick(dialog.TFomschrijving(), Qt::Key_Return);
        // Escape would close an ordinary QDialog as rejected. Here the dialog must stay undecided,
        // so that the click below alone settles the answer and the result.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.answer());
        QTest::mouseClick(c.add ? dialog.PBtoevoegen() : dialog.PBannuleren(), Qt::LeftButton);
        // The cancelled case had its fields filled in, yet answers nothing.
        EXPECT_EQ(dialog.answer(), c.expected) << c.number;
        EXPECT_EQ(dialog.result(), c.add ? QDialog::Accepted : QDialog::Rejected);
    }

    // Shown modally, it comes back with what was typed.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<WindowADDmapping*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->TFmapnr()->setText("4");
        dialog->PBtoevoegen()->click();
    });
    // Only the number was filled in, so the kind is the preset "B" and the description is empty.
    EXPECT_EQ(askMappingLine(nullptr), (MappingAnswer { "4", "B", "" }));
}
