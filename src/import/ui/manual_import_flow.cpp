/*
 * Runs a manual import from the wizard to the finished database. ImportLOOP() creates a new
 * database beside the working one, sends the ledger, relation and mutation files through
 * ImportLoopHulp() in that order, settles the fiscal year and commits as its last step that can
 * fail. ImportLoopHulp() reads the files of one kind into DSdata and opens the mapping window,
 * which writes them. The kind and the files travel in the shared ModuleManualImport state, so they
 * must be set before each call and two imports can't overlap.
 */
#include "import/ui/manual_import_flow.h"

#include "core/app_info.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/ui/menu_openers.h"
#include "database/conversion_engine.h"
#include "database/maintenance_connection.h"
#include "database/staged_database.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_table.h"
#include "import/ui/column_mapping_window.h"
#include "import/ui/manual_import_wizard.h"
#include "platform/sqlite.h"

#include <QDate>

namespace tallyrin::import {

namespace {

namespace fs = std::filesystem;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The year of most lines, or the one the list showed; a period left at the
// whole shown year becomes the whole chosen one.
Status settleYearFromLines(const fs::path& database, const Administration& administration)
{
    using ModuleManualImport::company;
    auto db = database::openWorking(database, database::Access::Build);
    if (!db)
        return db.error();
    auto year = yearOfLineDates(*db, administration);
    if (!year)
        return year.error();
    const std::string& shown = company.sMIFiscalYear;
    // True only for the exact calendar year: with 2023 shown, 2023-01-01 to 2023-12-31 counts,
    // while a start of 2023-04-01 was set on purpose and is passed on as no whole year.
    const bool wholeYear = company.sMIStartDate == shown + "-01-01" && company.sMIEndDate == shown + "-12-31";
    // Lines that yield no year fall back on the shown one.
    return settleFiscalYear(*db, administration, year->value_or(shown), wholeYear);
}

} // namespace

bool ImportLoopHulp(QWidget* parent, const MappingTarget& target, const ManualImportServices& services)
{
    using namespace ModuleManualImport;
    // A fresh table for each kind, so that rows of the previous kind can't show up in this one.
    DSdata = std::make_shared<Dataset>();
    // Nothing to read counts as success, and the import goes on with the next kind.
    if (fManualFiles.empty())
        return true;
    if (const std::optional<JobCode> code = readerJobFor(fManualFiles)) {
        ManualImportJob job;
        job.code = *code;
        job.files = fManualFiles;
        job.skipFirstRow = bMANSkipFirstRow;
        ManualImportJobOutcome outcome = services.run(parent, std::move(job));
        if (outcome.outcome != JobOutcome::Done)
            return false; // the runner told a failure
        if (outcome.importTable)
            DSdata = std::move(outcome.importTable);
    }
    WindowMANUALimpMutations window(target, services, parent);
    window.exec();
    const auto ending = window.ending();
    // A window closed without writing ends as Closed, which is no failure: ImportLOOP() then goes
    // on without that kind.
    return ending != WindowMANUALimpMutations::Ending::Failed && ending != WindowMANUALimpMutations::Ending::Cancelled;
}

bool ImportLOOP(QWidget* parent, const ManualImportServices& services)
{
    using namespace ModuleManualImport;
    {
        // The inner scope destroys the wizard before the work starts; its choices remain in the
        // shared state.
        WindowManualImport wizard(services, parent);
        wizard.exec();
        if (!wizard.started())
            return false;
    }

    // The new administration is built beside the working database.
    auto staged = database::StagedDatabase::beside(workingDatabasePath());
    if (!staged) {
        services.tell(parent, text("De database kon niet aangemaakt worden: " + staged.error().message));
        return false;
    }
    ROZazude engine;
    engine.fDatabase = staged->path();
    if (Status created = engine.CreateDatabase(false); !created) {
        services.tell(parent, text("Fout met aanmaken database. Fout : " + created.error().message));
        return false;
    }
    // Without a chosen year the rows wait under an empty one for the lines' dates.
    ManualCompany stored = company;
    // Only the copy loses its year. `company` keeps the shown one, which settleYearFromLines()
    // needs later as its fallback.
    if (!company.bMIFiscalYearChosen)
        stored.sMIFiscalYear.clear();
    {
        // The connection lives only in this block, so it is gone before the steps below open the
        // same file.
        auto db = database::openWorking(staged->path(), database::Access::Build);
        if (!db) {
            services.tell(parent, text("Fout bij verbinden met database: " + db.error().message));
            return false;
        }
        const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
        if (Status written = MISchrijfBedrijfsgegevens(*db, stored, today); !written) {
            services.tell(
                parent, text("De bedrijfsgegevens konden niet opgeslagen worden: " + written.error().message));
            return false;
        }
    }

    MappingTarget target;
    target.database = staged->path();
    // Rows are written under this pair, with an empty year if none was chosen, and
    // settleYearFromLines() gets the same pair to find them again.
    target.administration = { stored.sMICompanyID, stored.sMIFiscalYear };
    std::vector<fs::path> read;
    // Sets the shared state for one kind, notes its files for the engine and runs it. The files
    // are noted even if the user then closes the mapping window.
    const auto kind = [&](std::vector<fs::path> files, std::string_view code) {
        fManualFiles = std::move(files);
        sIMPtype = std::string(code);
        read.insert(read.end(), fManualFiles.begin(), fManualFiles.end());
        return ImportLoopHulp(parent, target, services);
    };
    // The ledger and relation files are optional; without one the step is skipped. The mutation
    // step always runs and may have an empty list.
    if (fLedgerFilelocation && !kind({ *fLedgerFilelocation }, kKindLedger))
        return false;
    if (fCustSuplFilelocation && !kind({ *fCustSuplFilelocation }, kKindRelations))
        return false;
    if (!kind(fMutationFilelocation, kKindMutations))
        return false;

    if (!company.bMIFiscalYearChosen) {
        if (Status settled = settleYearFromLines(staged->path(), target.administration); !settled) {
            services.tell(parent, text("Het boekjaar kon niet vastgelegd worden: " + settled.error().message));
            return false;
        }
    }

    engine.filesRead = read;
    // One administration, however many files it was read from.
    engine.importFileCount = 1;
    engine.programVersion = std::string(core::kAppVersion);
    if (Status facts = engine.AddGenerikData(); !facts) {
        services.tell(parent, text(facts.error().message));
        return false;
    }
    // Every earlier failure returns before this point, so the working database is replaced only by
    // a completely built one.
    if (Status swapped = staged->commit(); !swapped) {
        services.tell(parent,
            text("De database kon niet vervangen worden; de vorige database is gebleven. " + swapped.error().message));
        return false;
    }
    // Changed only after the swap, so a failed import leaves the current type and filter as they
    // were.
    DeclaratiesADF::sADFmainType.set("FIN");
    DeclaratiesADF::clearEntityYearFilter();
    return true;
}

bool importTrialBalanceFile(
    QWidget* parent, const fs::path& file, const TrialBalanceScope& scope, const ManualImportServices& services)
{
    using namespace ModuleManualImport;
    sIMPtype = std::string(kKindTrialBalance);
    fManualFiles = { file };
    MappingTarget target;
    // Writes into the working database itself; there is no staged copy or commit on this path.
    target.database = workingDatabasePath();
    target.trialBalance = scope;
    return ImportLoopHulp(parent, target, services);
}

void registerManualImportMenuOpeners(DatabaseChange change)
{
    // `change` is captured by value because the opener runs long after this function has returned.
    registerMenuOpener("MImanualImport", [change](QWidget* parent) {
        const auto action = [parent] { (void)ImportLOOP(parent); };
        // With a `change` given, the import is handed to it to run; without one it runs directly.
        if (change)
            change(parent, action);
        else
            action();
    });
}

} // namespace tallyrin::import
