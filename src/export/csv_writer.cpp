#include "export/csv_writer.h"

#include "core/job_context.h"
#include "export/export_run.h"
#include "export/xml_document.h"

#include <array>
#include <cctype>
#include <unordered_map>

namespace tallyrin::exports {

namespace {

constexpr std::string_view kHeader
    = "DagboekID,DagboekNM,DagboekST,Periode,TransNR,TransOM,TransDT,Source,UserID,LijnNR,GrootboekNR,GrootboekNM,"
      "GrootboekST,GrootboekCL,GrootboekRGS,MutatieDT,BoekstNR,Kstplts,ProjectCD,ProductCD,ProductQT,RegelOM,Debet,"
      "Credit,Saldo,btwCD,Valuta,IBAN,InvRef,OrderRef,ReceivingDocRef,ShipDocRef,RelatieNR,RelatieST,RelatieNM,"
      "RelatieVAD,RelatieVPC,RelatieVPL,RelatieVLD,RelatiePAD,RelatiePPC,RelatiePPL,RelatiePLD,RelTelNR,RelFaxNR,"
      "RelMail,Relwebsite,Relcontact,FiscNR,KvKNR,RelLIMdb,RelLIMcr,companyIdent,fiscalYear";

constexpr std::string_view kJoin
    = " FROM ((Transactieregels INNER JOIN Dagboek ON (Transactieregels.jrnID=Dagboek.jrnID) AND "
      "(Transactieregels.companyIdent=Dagboek.companyIdent) AND (Transactieregels.fiscalYear=Dagboek.fiscalYear)) "
      "INNER JOIN Grootboek ON ((Transactieregels.accID=Grootboek.accID) AND "
      "(Transactieregels.companyIdent=Grootboek.companyIdent) AND "
      "(Transactieregels.fiscalYear=Grootboek.fiscalYear)))";

constexpr std::string_view kLineSelect
    = "SELECT Transactieregels.jrnID, Dagboek.desc AS 'Dagboekomschr', Dagboek.jrnTp, Transactieregels.periodNumber, "
      "Transactieregels.Trnr, Transactieregels.Trdesc, Transactieregels.sourceID, Transactieregels.userID, "
      "Transactieregels.nr, Transactieregels.trDt, Transactieregels.accID, Grootboek.accTp, Grootboek.leadCode, "
      "Grootboek.leadReference, Grootboek.accDesc, Transactieregels.effDate, Transactieregels.docRef, "
      "Transactieregels.invRef, Transactieregels.orderRef, Transactieregels.receivingDocRef, "
      "Transactieregels.shipDocRef, Transactieregels.costID, Transactieregels.projID, Transactieregels.prodID, "
      "Transactieregels.qntity, Transactieregels.desc AS 'TRANOMSCHR', Transactieregels.amnt, "
      "Transactieregels.amntTp, Transactieregels.vatID, Transactieregels.curCode, Transactieregels.bankAccNr, "
      "Transactieregels.curAmnt, Transactieregels.custSupID, Transactieregels.companyIdent, "
      "Transactieregels.fiscalYear";

// Columns of the line statement, by position.
enum {
    cJrnID,
    cJournalDesc,
    cJrnTp,
    cPeriodNumber,
    cTrnr,
    cTrdesc,
    cSourceID,
    cUserID,
    cNr,
    cTrDt,
    cAccID,
    cAccTp,
    cLeadCode,
    cLeadReference,
    cAccDesc,
    cEffDate,
    cDocRef,
    cInvRef,
    cOrderRef,
    cReceivingDocRef,
    cShipDocRef,
    cCostID,
    cProjID,
    cProdID,
    cQntity,
    cLineDesc,
    cAmnt,
    cAmntTp,
    cVatID,
    cCurCode,
    cBankAccNr,
    cCurAmnt,
    cCustSupID,
    cCompanyIdent,
    cFiscalYear,
    cColumnCount
};

// Columns 1 to 22 of a line, in order.
constexpr std::array kLeadColumns { cJrnID, cJournalDesc, cJrnTp, cPeriodNumber, cTrnr, cTrdesc, cTrDt, cSourceID,
    cUserID, cNr, cAccID, cAccDesc, cAccTp, cLeadCode, cLeadReference, cEffDate, cDocRef, cCostID, cProjID, cProdID,
    cQntity, cLineDesc };
// Columns 26 to 33.
constexpr std::array kMiddleColumns { cVatID, cCurCode, cBankAccNr, cInvRef, cOrderRef, cReceivingDocRef,
    cShipDocRef, cCustSupID };

constexpr int kRelationFields = 19;

void foldInto(std::string& out, std::string_view text)
{
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Relations by (custSupID, companyIdent, fiscalYear), letter case ignored; the
// first loaded of equal keys is kept.
class RelationTable {
public:
    static void key(std::string& out, std::string_view id, std::string_view company, std::string_view year)
    {
        out.clear();
        foldInto(out, id);
        out += '\0';
        foldInto(out, company);
        out += '\0';
        foldInto(out, year);
    }

    // Adds the entry under `key` unless one is there; `fields` holds its 19 fields.
    void add(const std::string& key, const std::array<std::string, kRelationFields>& fields)
    {
        if (m_index.contains(key))
            return;
        m_index.emplace(key, m_fields.size());
        m_fields.insert(m_fields.end(), fields.begin(), fields.end());
    }

    // The 19 fields of the entry, or nothing.
    const std::string* find(const std::string& key) const
    {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_fields[it->second];
    }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::string> m_fields;
};

// A value between quotes, without its double quotes, ";" as ",", without CR and LF.
void appendCleaned(std::string& out, std::string_view value)
{
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\r' || c == '\n')
            continue;
        out += c == ';' ? ',' : c;
    }
    out += '"';
}

// SQLite's text of the amount with its first "." as ",", cleaned and quoted;
// `sign` goes in front of it inside the quotes.
void appendAmountText(std::string& out, std::string_view amount, std::string_view sign = {})
{
    out += '"';
    out += sign;
    const std::size_t start = out.size();
    for (char c : amount) {
        if (c == '"' || c == '\r' || c == '\n')
            continue;
        out += c == ';' ? ',' : c;
    }
    const std::size_t point = out.find('.', start);
    if (point != std::string::npos)
        out[point] = ',';
    out += '"';
}

std::string addressLine(std::string_view street, std::string_view number, std::string_view extension)
{
    std::string line;
    line.reserve(street.size() + number.size() + extension.size() + 1);
    line += street;
    line += ' ';
    line += number;
    line += extension;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    while (begin < line.size() && blank(line[begin]))
        ++begin;
    std::size_t end = line.size();
    while (end > begin && blank(line[end - 1]))
        --end;
    return line.substr(begin, end - begin);
}

class CsvWriter {
public:
    CsvWriter(ExportRun& run, const ROZazude::WriteOptions& options)
        : m_run(run)
        , m_split(options.csvSplit)
        , m_rowsPerPart(options.splitRows < 0 ? 0 : options.splitRows)
    {
    }

    Status write()
    {
        m_run.phase("HEAD");
        if (Status s = m_run.openDatabase(); !s)
            return s;
        const std::string countSql = "SELECT COUNT (Transactieregels.amnt)" + std::string(kJoin);
        m_run.traceQuery(countSql);
        m_run.phase("SQL");
        auto total = m_run.count(countSql);
        if (!total)
            return total.error();
        m_run.setLineTotal(*total);
        if (Status s = loadRelations(); !s)
            return s;
        m_run.phase("TRAN", *total);
        return writeLines();
    }

private:
    // ---- Relation table ----

    Status loadRelations()
    {
        static constexpr std::string_view kRelationsSql = "SELECT * FROM Relaties WHERE CUSTstatus='C'";
        static constexpr std::string_view kColumns[] = { "custSupTp", "custSupName", "telephone", "fax", "eMail",
            "website", "contact", "taxRegIdent", "commerceNr", "custCreditLimit", "supplierLimit", "custSupID",
            "companyIdent", "fiscalYear" };
        static constexpr const char* kAddressSql
            = "SELECT streetname, number, numberExtension, postalCode, city, country FROM Adressen WHERE "
              "ADRESstatus='C' AND ADRESsoort=?1 AND custSupID=?2 AND companyIdent=?3 AND fiscalYear=?4";
        m_run.traceQuery(std::string(kRelationsSql));
        auto count = m_run.count("SELECT count(*) FROM Relaties WHERE CUSTstatus='C'");
        if (!count)
            return count.error();
        auto relations = m_run.prepare(kRelationsSql);
        if (!relations)
            return relations.error();
        auto columns = ColumnIndex::of(*relations, "Relaties", kColumns);
        if (!columns)
            return columns.error();
        auto addresses = m_run.prepare(kAddressSql);
        if (!addresses)
            return addresses.error();
        m_run.phase("RELA", *count);
        const ColumnIndex& c = *columns;
        std::array<std::string, kRelationFields> fields;
        std::string key;
        while (relations->step()) {
            const sqlite::Statement& row = *relations;
            fields[0] = row.textView(c[0]);
            fields[1] = row.textView(c[1]);
            for (int i = 2; i <= 10; ++i)
                fields[static_cast<std::size_t>(i + 8)] = row.textView(c[i]);
            const std::string_view id = row.textView(c[11]);
            const std::string_view company = row.textView(c[12]);
            const std::string_view year = row.textView(c[13]);
            for (int kind = 0; kind < 2; ++kind) {
                const char* soort = kind == 0 ? "S" : "P";
                m_run.traceQuery(std::string(kAddressSql) + " -- " + soort + ", '" + std::string(id) + "', '"
                    + std::string(company) + "', '" + std::string(year) + "'");
                addresses->reset();
                addresses->bind(1, std::string_view(soort));
                addresses->bind(2, id);
                addresses->bind(3, company);
                addresses->bind(4, year);
                const std::size_t first = kind == 0 ? 2 : 6;
                if (addresses->step()) {
                    fields[first] = addressLine(addresses->textView(0), addresses->textView(1), addresses->textView(2));
                    fields[first + 1] = addresses->textView(3);
                    fields[first + 2] = addresses->textView(4);
                    fields[first + 3] = addresses->textView(5);
                } else {
                    if (!addresses->ok())
                        return addresses->error();
                    for (std::size_t i = first; i < first + 4; ++i)
                        fields[i].clear();
                }
            }
            RelationTable::key(key, id, company, year);
            m_relations.add(key, fields);
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!relations->ok())
            return relations->error();
        return Status::success();
    }

    // ---- Lines ----

    Status startPart()
    {
        if (!m_split) {
            if (m_run.hasDocument())
                return Status::success();
            if (Status s = m_run.createDocument(XmlEncoding::Utf8); !s)
                return s;
        } else {
            if (m_lines != 0 && m_rowsPerPart != 0 && m_lines % m_rowsPerPart != 0)
                return Status::success();
            if (Status s = m_run.commitDocument(); !s)
                return s;
            if (Status s = m_run.createDocument(XmlEncoding::Utf8, csvPartPath(m_run.target(), ++m_part)); !s)
                return s;
        }
        m_run.document().line(kHeader);
        return Status::success();
    }

    Status writeLines()
    {
        const std::string sql = csvLineStatement();
        m_run.traceQuery(sql);
        auto lines = m_run.prepare(sql);
        if (!lines)
            return lines.error();
        if (lines->columnCount() != cColumnCount)
            return Error::make(ErrorKind::Database, "De opvraag van de regels heeft niet de verwachte kolommen.");
        std::string text;
        std::string key;
        while (lines->step()) {
            if (Status s = startPart(); !s)
                return s;
            ++m_lines;
            compose(*lines, text, key);
            m_run.document().line(text);
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!lines->ok())
            return lines->error();
        return Status::success();
    }

    void compose(const sqlite::Statement& row, std::string& out, std::string& key) const
    {
        out.clear();
        for (int column : kLeadColumns) {
            appendCleaned(out, row.textView(column));
            out += ',';
        }
        const std::string_view side = row.textView(cAmntTp);
        const bool debit = side == "D" || side == "d";
        const std::string_view amount = row.textView(cAmnt);
        if (debit) {
            appendAmountText(out, amount);
            out += ",\"0,00\",";
            appendAmountText(out, amount);
        } else {
            out += "\"0,00\",";
            appendAmountText(out, amount);
            out += ',';
            appendAmountText(out, amount, "-");
        }
        out += ',';
        for (int column : kMiddleColumns) {
            appendCleaned(out, row.textView(column));
            out += ',';
        }
        RelationTable::key(key, row.textView(cCustSupID), row.textView(cCompanyIdent), row.textView(cFiscalYear));
        const std::string* fields = m_relations.find(key);
        for (int i = 0; i < kRelationFields; ++i) {
            if (fields)
                appendCleaned(out, fields[i]);
            else
                out += "\"\"";
            out += ',';
        }
        appendCleaned(out, row.textView(cCompanyIdent));
        out += ',';
        appendCleaned(out, row.textView(cFiscalYear));
    }

    ExportRun& m_run;
    const bool m_split;
    const std::int64_t m_rowsPerPart;
    std::int64_t m_lines = 0;
    std::int64_t m_part = 0;
    RelationTable m_relations;
};

} // namespace

std::filesystem::path csvPartPath(const std::filesystem::path& chosen, std::int64_t part)
{
    std::string name = chosen.filename().string();
    for (std::size_t i = 0; i + 4 <= name.size(); ++i) {
        if (name[i] == '.' && (name[i + 1] == 'c' || name[i + 1] == 'C') && (name[i + 2] == 's' || name[i + 2] == 'S')
            && (name[i + 3] == 'v' || name[i + 3] == 'V')) {
            name.erase(i, 4);
            break;
        }
    }
    std::string number = std::to_string(part);
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return chosen.parent_path() / (name + "_" + number + ".CSV");
}

std::string csvLineStatement()
{
    return std::string(kLineSelect) + std::string(kJoin) + " ORDER BY Transactieregels.rowid";
}

Status WriteCSV(ROZazude& engine, const ROZazude::WriteOptions& options, JobContext& job)
{
    ExportRun run(engine, "97", job);
    CsvWriter writer(run, options);
    return run.finish(writer.write());
}

void registerCsvWriter()
{
    ROZazude::registerWriter("97", [](ROZazude& engine, const ROZazude::WriteRequest& request, JobContext& job) {
        return WriteCSV(engine, request.options, job);
    });
}

} // namespace tallyrin::exports
