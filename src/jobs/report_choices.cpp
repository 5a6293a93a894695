#include "jobs/report_choices.h"

#include "platform/sqlite.h"

#include <array>
#include <system_error>

namespace tallyrin::jobs {

namespace {

constexpr std::array<ReportDefinition, 9> kReports { {
    { "proefsaldi", "Algemeen", "Proefsaldibalans", "Proefsaldibalans", "Proefsaldibalans", ReportWork::Analysis, 1 },
    { "periodebalans", "", "Periodebalans", "Periodebalans", "Periodebalans", ReportWork::Analysis, 7 },
    { "dagboeken", "", "Dagboeken", "Dagboeken", "Dagboeken", ReportWork::Analysis, 2 },
    { "kobabj", "", "Aansluiting boekjaar met koba BJ", "Aansluiting auditfile op kolommenbalans",
        "Aansluiting ADF met koba", ReportWork::Analysis, 60 },
    { "kobavj", "", "Aansluiting beginbalans met koba VJ", "Aansluiting beginbalans auditfile op koba vj",
        "Aansluiting beginbalans", ReportWork::Analysis, 61 },
    { "transacties", "", "Export transacties naar Excel", "Exporteer transacties", "Transacties",
        ReportWork::Transactions, 0 },
    { "mappings", "Mappings", "Exporteer mappingsoverzicht", "Exporteer mappingoverzicht", "Mappings",
        ReportWork::MappingOverview, 1 },
    { "mappingsDB", "", "Exporteer mappingsoverzicht per dagboek", "Exporteer mappingoverzicht per mapping",
        "MappingsPerDB", ReportWork::MappingOverview, 3 },
    { "transpermapping", "", "Exporteer transacties per mapping", "Exporteer transacties mapping : ", "TRAN_map_",
        ReportWork::LinesPerMapping, 9 },
} };

Result<sqlite::Database> openSettings(const SettingsFile& settings)
{
    std::error_code ec;
    if (settings.file.empty() || !std::filesystem::exists(settings.file, ec))
        return Error::make(ErrorKind::Io, "Het instellingenbestand ontbreekt.", settings.file.string());
    return sqlite::Database::open(settings.file.string(), sqlite::OpenMode::ReadWrite, settings.key);
}

} // namespace

std::span<const ReportDefinition> reportDefinitions()
{
    return kReports;
}

Result<std::optional<std::string>> readFormValue(const SettingsFile& settings, std::string_view key, std::string_view form)
{
    auto db = openSettings(settings);
    if (!db)
        return db.error();
    auto stmt = db->prepare("SELECT Value FROM Formdata WHERE Key = ? AND Form = ?");
    if (!stmt)
        return stmt.error();
    stmt->bind(1, key);
    stmt->bind(2, form);
    if (!stmt->step()) {
        if (!stmt->ok())
            return stmt->error();
        return std::optional<std::string>();
    }
    std::string value = stmt->text(0);
    if (stmt->step())
        return std::optional<std::string>(); // more than one row reads as not set
    if (!stmt->ok())
        return stmt->error();
    return std::optional<std::string>(std::move(value));
}

Status writeFormValue(const SettingsFile& settings, std::string_view key, std::string_view form, std::string_view value)
{
    auto db = openSettings(settings);
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    auto remove = db->prepare("DELETE FROM Formdata WHERE Key = ? AND Form = ?");
    if (!remove)
        return remove.error();
    remove->bind(1, key);
    remove->bind(2, form);
    if (auto status = remove->run(); !status)
        return status;
    auto insert = db->prepare("INSERT INTO Formdata (Key, Form, Value) VALUES (?, ?, ?)");
    if (!insert)
        return insert.error();
    insert->bind(1, key);
    insert->bind(2, form);
    insert->bind(3, value);
    if (auto status = insert->run(); !status)
        return status;
    return transaction.commit();
}

std::string sGetFormValueFromDBADF(const SettingsFile& settings, std::string_view tag)
{
    auto stored = readFormValue(settings, tag, kReportChoicesForm);
    if (!stored || !stored->has_value() || (*stored)->empty())
        return "true";
    return **stored;
}

std::vector<FormInfo> FormADFvullen(const SettingsFile& settings)
{
    std::vector<FormInfo> list;
    for (const ReportDefinition& report : kReports) {
        if (!report.heading.empty()) {
            FormInfo heading;
            heading.sFormType = "HEAD";
            heading.sFormLabel = std::string(report.heading);
            list.push_back(std::move(heading));
        }
        FormInfo box;
        box.sFormType = "CB";
        box.sTag = std::string(report.tag);
        box.sFormLabel = std::string(report.choiceLabel);
        box.sFormWaarde = sGetFormValueFromDBADF(settings, report.tag);
        list.push_back(std::move(box));
    }
    return list;
}

} // namespace tallyrin::jobs
