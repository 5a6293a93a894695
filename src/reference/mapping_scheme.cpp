#include "reference/mapping_scheme.h"

#include "core/string_helpers.h"

namespace tallyrin::reference {

namespace {

Status runStatement(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    int index = 1;
    for (auto value : values)
        statement->bind(index++, value);
    return statement->run();
}

} // namespace

bool isBuiltInMappingGroup(std::string_view name)
{
    return equalsNoCase(name, "CasewareWP");
}

int mappingLevel(std::string_view number)
{
    int level = 1;
    for (char c : number)
        level += c == '.' ? 1 : 0;
    return level;
}

Result<std::vector<std::string>> listMappingGroups(sqlite::Database& db)
{
    auto statement = db.prepare("SELECT Mappinggroep FROM Mappinggroep ORDER BY Mappinggroep");
    if (!statement)
        return statement.error();
    std::vector<std::string> groups;
    while (statement->step())
        groups.push_back(statement->text(0));
    if (!statement->ok())
        return statement->error();
    return groups;
}

Result<WriteOutcome> addMappingGroup(sqlite::Database& db, std::string_view name)
{
    auto present = db.prepare("SELECT 1 FROM Mappinggroep WHERE Mappinggroep = ?");
    if (!present)
        return present.error();
    present->bind(1, name);
    if (present->step())
        return WriteOutcome::AlreadyStored;
    if (!present->ok())
        return present->error();
    if (auto status = runStatement(
            db, "INSERT INTO Mappinggroep (Mappinggroep, Standaard, versie) VALUES (?, ?, ?)", { name, "false", "1" });
        !status)
        return status.error();
    return WriteOutcome::Written;
}

Status deleteMappingGroup(sqlite::Database& db, std::string_view name)
{
    sqlite::Transaction transaction(db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    if (auto status = runStatement(db, "DELETE FROM Mappings WHERE Mappinggroep = ?", { name }); !status)
        return status;
    if (auto status = runStatement(db, "DELETE FROM Mappinggroep WHERE Mappinggroep = ?", { name }); !status)
        return status;
    return transaction.commit();
}

Result<std::vector<MappingEntry>> listMappings(sqlite::Database& db, std::string_view group)
{
    auto statement = db.prepare(
        "SELECT Mappingnr, BP, Omschrijving, Niveau FROM Mappings WHERE Mappinggroep = ? ORDER BY Mappingnr");
    if (!statement)
        return statement.error();
    statement->bind(1, group);
    std::vector<MappingEntry> lines;
    while (statement->step())
        lines.push_back({ statement->text(0), statement->text(1), statement->text(2), statement->text(3) });
    if (!statement->ok())
        return statement->error();
    return lines;
}

Result<WriteOutcome> addMapping(sqlite::Database& db, std::string_view group, std::string_view number,
    std::string_view kind, std::string_view description)
{
    auto present = db.prepare("SELECT 1 FROM Mappings WHERE Mappingnr = ? AND Mappinggroep = ?");
    if (!present)
        return present.error();
    present->bind(1, number).bind(2, group);
    if (present->step())
        return WriteOutcome::AlreadyStored;
    if (!present->ok())
        return present->error();
    const std::string level = std::to_string(mappingLevel(number));
    if (auto status = runStatement(db,
            "INSERT INTO Mappings (Mappingnr, BP, Omschrijving, Niveau, Mappinggroep) VALUES (?, ?, ?, ?, ?)",
            { number, kind, description, level, group });
        !status)
        return status.error();
    return WriteOutcome::Written;
}

Status deleteMapping(sqlite::Database& db, std::string_view group, std::string_view number)
{
    return runStatement(db, "DELETE FROM Mappings WHERE Mappinggroep = ? AND Mappingnr = ?", { group, number });
}

} // namespace tallyrin::reference
