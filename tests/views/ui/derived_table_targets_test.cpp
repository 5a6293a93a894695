#include "views/ui/derived_table_targets.h"

#include "analysis/ui/graph_options_dialog.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "views/column_enrichment.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

using Strings = std::vector<std::string>;

struct Opened {
    std::shared_ptr<Dataset> table;
    std::string name;
};

// A window over `table` whose commands reach the real derived tables; the
// windows it opens and the messages it shows are recorded.
class DerivedTableTargets : public ::testing::Test {
protected:
    void SetUp() override { registerDerivedTableTargets(m_targets); }
    void TearDown() override
    {
        DeclaratiesADF::Dshare.set(nullptr);
        DeclaratiesADF::DsInput.set(nullptr);
        DECLenFUNCTIES::fappDATA = m_oldData;
    }

    std::unique_ptr<ADFWindowDetails> window(std::shared_ptr<Dataset> table)
    {
        ResultWindowServices s;
        s.readSetting = [](const std::string&) { return std::string(); };
        s.writeSetting = [](const std::string&, const std::string&) {};
        s.targets = &m_targets;
        s.askText = [this](QWidget*, const std::string&) { return m_answer; };
        s.showMessage = [this](QWidget*, const QString& m) { m_messages.push_back(m.toStdString()); };
        s.openResultWindow = [this](QWidget*) {
            m_opened.push_back({ DeclaratiesADF::Dshare.get(), DeclaratiesADF::sWindowName });
        };
        ResultWindowInput input;
        input.table = std::move(table);
        input.instruct = "1";
        input.windowName = "Grootboek 1000";
        input.family = "FIN";
        return std::make_unique<ADFWindowDetails>(std::move(input), s);
    }

    static Strings column(const Dataset& t, std::int64_t c)
    {
        Strings cells;
        for (std::int64_t r = 1; r <= t.rowcount(); ++r)
            cells.push_back(t.GetCell(r, c));
        return cells;
    }

    ResultTargets m_targets;
    std::string m_answer;
    Strings m_messages;
    std::vector<Opened> m_opened;
    std::filesystem::path m_oldData = DECLenFUNCTIES::fappDATA;
};

std::shared_ptr<Dataset> ledger()
{
    auto t = std::make_shared<Dataset>();
    t->AddHead("trDt", 3);
    t->AddHead("Omschrijving", 1);
    t->AddHead("Saldo", 2);
    t->appendRow({ "2023-01-02", "huur", "100.00" });
    t->appendRow({ "2023-01-01", "storno", "-100.00" });
    t->appendRow({ "2023-01-02", "huur", "5" });
    for (const char* tag : { "1", "2", "3" })
        t->appendRowTag(tag);
    t->bRowtag = true;
    return t;
}

TEST_F(DerivedTableTargets, MenuCommandsOpenRealTables)
{
    auto shown = window(ledger());
    shown->LBdetails_CellClick(0, 2);
    shown->LBdetails_ContextualMenuAction("Som kolommen");
    shown->LBdetails_ContextualMenuAction("Strepen");
    shown->LBdetails_CellClick(0, 1);
    shown->LBdetails_ContextualMenuAction("Draaitabel");
    m_answer = "HUUR";
    shown->LBdetails_ContextualMenuAction("Zoek");
    shown->LBdetails_ContextualMenuAction("Kolom verwijderen");

    ASSERT_EQ(m_opened.size(), 5u);
    EXPECT_EQ(m_opened[0].name, "Som velden");
    EXPECT_EQ(column(*m_opened[0].table, 2), (Strings { "5" }));
    EXPECT_EQ(m_opened[1].name, "Grootboek: met MatchStatus");
    EXPECT_EQ(column(*m_opened[1].table, 4), (Strings { "true", "true", "false" }));
    EXPECT_EQ(m_opened[2].name, "Draaitabel op kolom 1");
    EXPECT_EQ(column(*m_opened[2].table, 2), (Strings { "105", "-100" }));
    EXPECT_EQ(m_opened[3].name, "Zoek op HUUR");
    EXPECT_EQ(m_opened[3].table->rowcount(), 2);
    EXPECT_EQ(m_opened[4].name, "Grootboek 1000");
    EXPECT_EQ(m_opened[4].table->sHead(), (Strings { "trDt", "Saldo" }));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DerivedTableTargets, ChartInputNeedsTheDialogsOk)
{
    auto shown = window(ledger());
    auto earlier = std::make_shared<Dataset>();
    DeclaratiesADF::DsInput.set(earlier);
    // Closed with the close box: nothing is filled.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    EXPECT_FALSE(m_targets.createDSinput(*shown, 1));
    EXPECT_EQ(DeclaratiesADF::DsInput.get(), earlier);

    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<WindowGraphKeuze*>(QApplication::activeModalWidget())) {
            dialog->RBtrdt()->setChecked(true);
            dialog->PBok_Action();
        }
    });
    ASSERT_TRUE(m_targets.createDSinput(*shown, 1));
    const auto input = DeclaratiesADF::DsInput.get();
    ASSERT_TRUE(input);
    EXPECT_EQ(column(*input, 1), (Strings { "2023-01-01", "2023-01-02" }));

    // First-digit input from Debet and Credit; a table with neither is refused with a message.
    EXPECT_TRUE(m_targets.createDSinput(*shown, 3));
    EXPECT_EQ(column(*DeclaratiesADF::DsInput.get(), 1), (Strings { "100.00", "-100.00", "5" }));
    auto names = std::make_shared<Dataset>();
    names->AddHead("Debet", 2);
    names->appendRow({ "1" });
    EXPECT_FALSE(m_targets.createDSinput(*window(names), 3));
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(m_targets.createDSinput(*shown, 2));
}

TEST_F(DerivedTableTargets, EnrichmentsReadTheWorkingDatabaseAndReferenceFiles)
{
    testing::TempDir dir;
    DECLenFUNCTIES::fappDATA = dir.path();
    ASSERT_TRUE(database::createWorkingDatabase(workingDatabasePath(), database::financialTables()).ok());
    {
        auto db = sqlite::Database::open(workingDatabasePath().string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("PRAGMA synchronous = OFF; "
                             "INSERT INTO Transactieregels (rowid, jrnID, companyIdent, fiscalYear) VALUES "
                             "(1, 'MEM', 'A', '2023'), (2, 'BNK', 'A', '2023'), (3, 'MEM', 'B', '2023');"
                             "INSERT INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) VALUES "
                             "('MEM', 'Memoriaal', 'A', '2023')")
                        .ok());
    }
    auto shown = window(ledger());
    shown->LBdetails_CellClick(0, 0);
    shown->LBdetails_ContextualMenuAction("Dagboeknaam toevoegen");
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].table->sHead(), (Strings { "trDt", "JrnDesc", "Omschrijving", "Saldo" }));
    EXPECT_EQ(column(*m_opened[0].table, 2), (Strings { "Memoriaal", "", "" }));

    // No risk table: the message and no window.
    ASSERT_TRUE(sqlite::Database::open(workingDatabasePath().string())->exec("DROP TABLE RisicoclassificatieTR").ok());
    shown->LBdetails_ContextualMenuAction("RiskScore toevoegen");
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_messages, (Strings { std::string(kRiskErrorMessage) }));

    auto countries = std::make_shared<Dataset>();
    countries->AddHead("custSupID", 4);
    countries->AddHead("Country", 4);
    countries->appendRow({ "R1", "nl" });
    auto byCountry = window(countries);
    byCountry->LBdetails_CellClick(0, 1);
    byCountry->LBdetails_ContextualMenuAction("CPI-index 2023 toevoegen aan dataset");
    byCountry->LBdetails_ContextualMenuAction("Countryname toevoegen aan dataset");
    ASSERT_EQ(m_opened.size(), 3u);
    EXPECT_EQ(m_opened[1].name, "Grootboek 1000 MET CPI-INDEX");
    EXPECT_EQ(m_opened[1].table->sHead(), (Strings { "custSupID", "Country", "CPIscore_2023" }));
    EXPECT_EQ(m_opened[1].table->GetCell(1, 3), "79");
    EXPECT_EQ(m_opened[2].name, "Grootboek 1000 MET COUNTRYNAME");
    EXPECT_FALSE(m_opened[2].table->GetCell(1, 3).empty());
}

} // namespace
} // namespace tallyrin::views
