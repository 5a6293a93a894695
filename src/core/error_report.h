#pragma once

// The program's one channel for problems found while a job (import or export)
// runs: a list of text rows and a flag that a problem was recorded. Workers
// return their rows in their result and the GUI thread adds them after the
// join; every access is thread-safe all the same.

#include "core/value_warnings.h"
#include "platform/result.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::ErrorModule {

// Set by every caller that adds a block of rows; cleared only by ResetERROR.
inline std::atomic<bool> bIsError { false };

// What the six header rows show.
struct HeaderFacts {
    std::string programName;
    std::string programVersion;
    std::string osVersion; // AXOSVersion::VersionString()
    bool darkMode = false;
};

// Program name and version of this build and the OS line; dark mode off.
HeaderFacts defaultHeaderFacts();

// Empties the report, clears bIsError and writes the six header rows.
// Called when an import starts, before its worker starts; an export appends.
void ResetERROR(const HeaderFacts& facts);
void ResetERROR();

// Appends one row with every line feed and carriage return removed; an empty
// text appends an empty row. Does not touch bIsError.
void AddERRORrow(std::string_view row);

// Appends the rows as one block, each row as AddERRORrow would, and sets
// bIsError: rows that other threads add come before or after the block, never
// inside it. An empty block changes nothing.
void AddERRORblock(const std::vector<std::string>& rows);

// Appends a block to the rows a worker returns; the GUI thread adds them with
// AddERRORblock after the join.
void appendBlock(std::vector<std::string>& rows, const std::vector<std::string>& block);

// What heads every block of a job.
struct BlockHead {
    bool import = true; // "READ, ADFTYPE : " for an import, "WRITE, ADFTYPE : " for an export
    std::string typeCode; // the input type code or the output code
    std::string software; // the software that made the auditfile
};

// The block of a failure that ended a reader's or writer's work, rendered from
// the error alone: the head, "Foutcode / naam" with the error's own number (0
// when it has none) and message, its position ("Regel / kolom" with a column,
// else "Regel"), a writer's last query and line total, the file (an import's),
// the faulty bytes readable and in Base64, the message row that fits the
// failure, that an import was not completed, and the dash row. A writer's
// message row: the write failure for an input/output error, the report request
// for a failed query, that the export was not completed for any other error,
// none beside the record it was assembling. An error that carries its writer's
// own block gives that block.
std::vector<std::string> failureBlock(const Error& error, const BlockHead& head);

// The block listing the values of one file that were stored although they did
// not fit their column: file, line, column, field and raw text of each, and a
// count of those beyond the listed ones. The import itself succeeded.
std::vector<std::string> warningBlock(const ValueWarnings::File& file, const BlockHead& head);

// Rows kept in a file instead of memory (the pairs of a block of many
// thousands): the file holds them one a line, and the row spilledRow() gives
// for it stands for them all. Only files named by spilledRow() are read back
// or removed: a row that a stored value makes look alike stays text.
// sErrorData() reads the rows back in its place; ResetERROR removes the file.
std::string spilledRow(const std::filesystem::path& file);
// `rows` with every spilled row read back from its file.
std::vector<std::string> withSpilledRows(const std::vector<std::string>& rows);

// A copy of the rows in the order they were added, spilled rows read back.
std::vector<std::string> sErrorData();
std::size_t rowCount();

// Chooses the captions of the error report window ("EN" unless changed).
std::string sERRORLanguage();
void setErrorLanguage(std::string language);

// Row vocabulary shared by readers, writers and the post-import checks.
namespace rows {
inline constexpr std::string_view kDashes
    = "------------------------------------------------------------------------------";
inline constexpr std::string_view kReadType = "READ, ADFTYPE : ";
inline constexpr std::string_view kWriteType = "WRITE, ADFTYPE : ";
inline constexpr std::string_view kWriteExcel = "WRITE, EXCEL";
inline constexpr std::string_view kSoftware = "Software pakket. : ";
inline constexpr std::string_view kErrorCode = "Foutcode / naam        : ";
inline constexpr std::string_view kErrorArrow = "  --->  ";
inline constexpr std::string_view kLine = "Regel                             : ";
inline constexpr std::string_view kLineHeaderStartDate = "Regel                             : In header: startDate";
inline constexpr std::string_view kLineHeaderEndDate = "Regel                             : In header: endDate";
inline constexpr std::string_view kLineColumn = "Regel / kolom              : ";
inline constexpr std::string_view kLineColumnSeparator = "    /   ";
inline constexpr std::string_view kFaultyLine = "Regel met fout leesbaar en als base64:";
inline constexpr std::string_view kWrongDate = "Foutieve Datum            : ";
inline constexpr std::string_view kTransactionJournal = "Transnr./dagboek         : ";
inline constexpr std::string_view kDateKind = "Soort datum.                 : ";
inline constexpr std::string_view kFile = "Bestand               : ";
inline constexpr std::string_view kSuspectLines = "De volgende regel(s) zijn mogelijk onjuist      : ";
inline constexpr std::string_view kSql = "SQL                             : ";
inline constexpr std::string_view kTotalRows = "Totale regels              : ";
inline constexpr std::string_view kSplit = "Splitinstelling              : ";
inline constexpr std::string_view kSplitSeparator = "   /   ";
inline constexpr std::string_view kStatus = "Status                          : ";
inline constexpr std::string_view kLastSql = "Laatste SQL opvraag   : ";
inline constexpr std::string_view kRowCount = "Aantal regels                : ";

inline constexpr std::string_view kWriteFailed
    = "Er is een fout ontstaan bij het schrijven naar het outputbestand. Oorzaak kan zijn dat er geen rechten zijn om "
      "te schrijven in de betreffende map/folder of dat de schijf vol is. Probeer het bestand op een andere locatie op "
      "te slaan.";
inline constexpr std::string_view kWriteFailedReport
    = "Er is een fout ontstaan bij het schrijven naar het outputbestand. Meldt deze fout bij Velmora Software.";
inline constexpr std::string_view kUnknownError = "Onbekende fout";
inline constexpr std::string_view kShortLines1
    = "Er zijn regels in de auditfile die minder lang zijn dan. verwacht. Mogelijk";
inline constexpr std::string_view kShortLines2 = "kunnen er fouten in de auditfile zitten.";
inline constexpr std::string_view kXmlSyntax = "Er is een fout opgetreden doordat syntax fout in het XAF bestand zit";
inline constexpr std::string_view kXmlBadCharacter
    = "Er is een fout opgetreden doordat een niet toegestaan teken is gebruikt in de auditfile of XML tags zijn "
      "misvormd. Probeer de optie om speciale tekens te verwijderen bij import! De import is afgebroken.";
inline constexpr std::string_view kSourceCorrupt
    = "Bronbestand is corrupt en kan daarom niet worden ingelezen! De import is afgebroken.";
inline constexpr std::string_view kMissingAccounts1
    = "Een of meer grootboekrekeningen die die in de transactieregels voorkomen staan niet in grootboektabel.";
inline constexpr std::string_view kMissingAccounts2
    = "Deze hebben de volgende omschrijving gekregen: **** MISSING ACCOUNT NAME ****";
inline constexpr std::string_view kMissingAccounts3 = "Dit is bekend issue bij onder andere Exact Globe en Navision.";
inline constexpr std::string_view kMissingEndTag1
    = "Auditfile mist de afsluitende </auditfile> tag. Dus auditfile is mogelijk niet goed afgesloten en zou";
inline constexpr std::string_view kMissingEndTag2 = "transacties kunnen missen!!!";
inline constexpr std::string_view kMissingRelationsLines
    = "Sommige relaties die voorkomen in de transactieregels komen niet voor in de relatietabel.";
inline constexpr std::string_view kMissingRelationsSub
    = "Sommige relaties die voorkomen in de subadministratie komen niet voor in de relatietabel.";
inline constexpr std::string_view kMissingRelationsShown
    = "Deze zijn in relatietabel zichtbaar als ** RELATION NUMBER: XXX MISSING IN RELATION TABLE";
inline constexpr std::string_view kMissingJournalsLines
    = "Sommige dagboeken die voorkomen in de transactieregels komen niet voor in de dagboekentabel.";
inline constexpr std::string_view kMissingJournalsSub
    = "Sommige dagboeken die voorkomen in de subadministratie komen niet voor in de dagboekentabel.";
inline constexpr std::string_view kMissingJournalsShown
    = "Deze zijn in dagboeken zichtbaar als ** jrnID: XXX MISSING IN JOURNAL ID TABLE";
inline constexpr std::string_view kMinorImpact
    = "Deze fout heeft meestal geen grote gevolgen voor bruikbaarheid auditfile.";
inline constexpr std::string_view kImportNotCompleted = "De import is niet voltooid.";
inline constexpr std::string_view kExportNotCompleted = "De export is niet voltooid.";
inline constexpr std::string_view kValueWarnings1
    = "Sommige waarden in de auditfile passen niet in hun kolom: een bedrag dat geen getal is of een datum die geen";
inline constexpr std::string_view kValueWarnings2
    = "datum is. Ze zijn opgeslagen zoals hieronder staat; controleer ze in de auditfile. De import is wel voltooid.";
inline constexpr std::string_view kExactOnline1
    = "Deze fout komt vooralsnog alleen voor bij Exact Online door bug in hun Auditfile export.";
inline constexpr std::string_view kExactOnline2
    = "Dit is door de TLR zo goed mogelijk hersteld. Wel ontbreken daardoor dagboekdetails zoals dagboekomschrijving.";
} // namespace rows

} // namespace tallyrin::ErrorModule
