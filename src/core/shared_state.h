#pragma once

// The program's shared state: the import and export pipeline, the options, the
// entity and year filter, the hand-over slots between windows and jobs, and the
// application globals.
//
// Threads: a value that a worker writes or reads while the GUI thread may touch
// it is an atomic or a Guarded<T> (get/set under a lock). Plain values are for
// the GUI thread, or are set once at start-up before any worker runs; a job
// copies the plain values it needs into its request before it starts.

#include "core/entity_year_filter.h"
#include "core/guarded.h"
#include "core/job_code.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class Dataset;

namespace sqlite {
class Database;
} // namespace sqlite

namespace DeclaratiesADF {

// 1. Import and export pipeline. Written on the GUI thread: by the flows
// before a job, and from the job's result after its worker has been joined
// (import::applyStatusJobResult). Workers neither read nor write it.
extern Guarded<std::string> sADFmainType; // family: "FIN", "SAL", "POS" or "RIT"
extern Guarded<std::string> sADFsoftware; // software named in the auditfile's header
extern Guarded<std::string> sADFcompID; // company shown in the banner
extern Guarded<std::string> sADFyear; // fiscal year shown in the banner

// 2. Import and export options. A job gets them copied into its request on the
// GUI thread before it starts (import::copySharedOptions); workers never read
// them.
extern std::atomic<bool> bOPTIONmultiple;
extern std::atomic<bool> bMultipleOpgedeeld;
extern std::atomic<bool> bCheckRelaties;
extern std::atomic<bool> bUniekeCompanyID;
extern std::atomic<bool> bPeriode;
extern std::atomic<bool> bOBonlyFirstxaf;
extern std::atomic<bool> bDeleteSpecial;
extern std::atomic<bool> bODS;
extern std::atomic<std::int64_t> ISplitSET; // rows per sheet or file

// 3. Entity and year filter, held as lists. Analyses take one snapshot per run
// so that both clauses come from the same choice.
void setEntityYearFilter(EntityYearFilter filter);
EntityYearFilter entityYearFilter();
// Clears the filter and the option lists; called on the GUI thread whenever the
// working database is replaced.
void clearEntityYearFilter();
// Clauses of the current filter (see EntityYearFilter::Clause).
SqlFilter sFILTERentity();
SqlFilter sMainFilter(); // over Transactieregels, WHERE form
SqlFilter sMAINFilterAND(); // over Transactieregels, AND form

// 5. Hand-over slots.
extern Guarded<std::shared_ptr<Dataset>> Dshare; // current result table

// 6. Application globals set at start-up.
extern std::filesystem::path fSWAPfolder; // folder of the parked databases
extern std::string sRGSversie; // RGS version in use, kRgsVersion
// The RGS version the program sets at start.
inline constexpr const char* kRgsVersion = "37";

} // namespace DeclaratiesADF

namespace DECLenFUNCTIES {

// 2. Options.
extern std::atomic<bool> bSortADFfiles;
extern std::atomic<bool> bComprimeren;

// 3. Filter option lists of the loaded data (GUI thread).
extern std::vector<FilterOption> sFILTERoptionsYEAR;
extern std::vector<FilterOption> sFILTERoptionsENTITY;

// 4. Smart Filter criteria kept between openings (GUI thread; the job runner
// copies them into its request).
extern std::vector<std::string> filterVELD;
extern std::vector<std::string> filterOPERATOR;
extern std::vector<std::string> filterWAARDE;
extern std::vector<std::string> filterveldenAAN;
extern bool filterBamt2saldo;
extern bool filterBaccIDdetails;
extern bool filterDRAAIaan;
extern std::string filterDRAAIcolField;
extern std::string filterDRAAIrowField;
extern std::string filterDRAAIvalueField;
extern std::string filterDRAAIbewerkingField;
extern std::vector<std::int64_t> filterDRAAIproperties;
extern std::int64_t filterTABLElistindex;

// 5. Job code for the job runner.

// 7. Application globals, set at start-up before any worker runs.
extern std::filesystem::path fappDATA; // the data folder
extern std::filesystem::path DBfolderALG; // "main.sqlite" in the data folder
extern std::string sALGkey; // settings database key; never logged or shown
extern std::string sProgname;
extern std::string sProgvers;

} // namespace DECLenFUNCTIES

// Sets the option flags from the settings; `setting` returns a setting's value,
// empty when absent. Values are compared without regard to case.
void loadOptionsFromSettings(const std::function<std::string(const std::string& tag)>& setting);

// "data.sqlite" in the data folder.
std::filesystem::path workingDatabasePath();

} // namespace tallyrin
