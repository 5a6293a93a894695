// The XAF sections of the general ledger, its basics, the VAT codes and the
// periods.

#include "export/xaf_section_writer.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"

#include <cstdio>

namespace tallyrin::exports::xaf {

namespace {

// Account kinds in English words (lower case), as SAF-T files of other
// countries hold them: the balance sheet's and profit and loss.
constexpr std::pair<std::string_view, std::string_view> kEnglishAccountKinds[] = { { "asset", "B" }, { "assets", "B" },
    { "liability", "B" }, { "liabilities", "B" }, { "equity", "B" }, { "balance", "B" }, { "balance sheet", "B" },
    { "revenue", "P" }, { "revenues", "P" }, { "income", "P" }, { "expense", "P" }, { "expenses", "P" },
    { "cost", "P" }, { "costs", "P" }, { "sales", "P" }, { "profit and loss", "P" }, { "profit & loss", "P" } };

std::string administrationKey(const sqlite::Statement& row, int accID, int company, int year)
{
    std::string key(row.textView(accID));
    key += '\x1f';
    key += row.isNull(company) ? std::string_view("\x1e") : row.textView(company);
    key += '\x1f';
    key += row.isNull(year) ? std::string_view("\x1e") : row.textView(year);
    return key;
}

} // namespace

bool XafSectionWriter::isAccountKind(std::string_view kind) const
{
    return kind.size() == 1 && kind[0] >= 'A' && kind[0] <= 'Z'
        && m_layout.accountKinds.find(std::string("'") + kind[0] + "'") != std::string_view::npos;
}

// The accounts of the opening balance (journal "*BB*"), by accID,
// companyIdent and fiscalYear: read only when some account's kind is none
// of the format's.
Status XafSectionWriter::readOpeningBalanceAccounts()
{
    auto others = m_run.count(
        "SELECT count(*) FROM Grootboek WHERE coalesce(accTp, '') NOT IN (" + std::string(m_layout.accountKinds) + ")");
    if (!others)
        return others.error();
    if (*others == 0)
        return Status::success();
    auto rows
        = m_run.prepare("SELECT DISTINCT accID, companyIdent, fiscalYear FROM Transactieregels WHERE jrnID = '*BB*'");
    if (!rows)
        return rows.error();
    while (rows->step())
        m_openingAccounts.insert(administrationKey(*rows, 0, 1, 2));
    return rows->ok() ? Status::success() : Status(rows->error());
}

// The kind an account is written with: the stored kind when the format
// knows it (a kind word, Dutch or English, as its letter); else the kind its RGS code gives
// (a code of the balance sheet begins with B, one of profit and loss with
// W); else B for an account of the opening balance; else the format's
// mixed kind M, or B where the format has no M. A kind written other than
// stored is reported once per stored kind and kind written, with the
// number of accounts.
std::string_view XafSectionWriter::accountKind(
    std::string_view stored, const sqlite::Statement& row, const ColumnIndex& c)
{
    m_kind = codes::sGrootboeksoort(trimmed(stored));
    if (m_kind.size() == 1 && m_kind[0] >= 'a' && m_kind[0] <= 'z')
        m_kind[0] = static_cast<char>(m_kind[0] - 'a' + 'A');
    const char* basis = "";
    if (!isAccountKind(m_kind)) {
        // English kind words, as other SAF-T files hold them.
        const std::string word = toLowerUtf8(trimmed(stored));
        m_kind.clear();
        for (const auto& [name, kind] : kEnglishAccountKinds) {
            if (word == name) {
                m_kind = kind;
                basis = "naar de soort";
            }
        }
    }
    if (!isAccountKind(m_kind)) {
        m_kind.clear();
        for (const int column : { c[1], c[2] }) {
            const std::string_view code = trimmed(row.textView(column));
            const bool rgs = code.size() >= 3 && (code[0] == 'B' || code[0] == 'W') && code[1] >= 'A' && code[1] <= 'Z'
                && code[2] >= 'a' && code[2] <= 'z';
            if (rgs && m_kind.empty()) {
                m_kind = code[0] == 'B' ? "B" : "P";
                basis = "naar de RGS-code";
            }
        }
        if (m_kind.empty() && m_openingAccounts.count(administrationKey(row, c[0], c[3], c[4]))) {
            m_kind = "B";
            basis = "rekening van de beginbalans";
        }
        if (m_kind.empty()) {
            m_kind = isAccountKind("M") ? "M" : "B";
            basis = "soort niet af te leiden";
        }
    }
    if (!equalsNoCase(m_kind, stored)) {
        std::string reason = "geen van " + std::string(m_layout.accountKinds) + "; als " + m_kind + " geschreven";
        if (*basis)
            reason += std::string(" (") + basis + ")";
        ++m_kindsWritten[{ std::string(stored), reason }];
    }
    return m_kind;
}

void XafSectionWriter::warnAccountKinds()
{
    for (const auto& [written, accounts] : m_kindsWritten)
        m_run.warnValue("Grootboek", std::to_string(accounts) + " rekeningen", "accTp", written.first, written.second);
    m_kindsWritten.clear();
}

Status XafSectionWriter::writeGeneralLedger()
{
    m_doc->open(2, "generalLedger");
    auto accounts = m_run.count("SELECT count(*) FROM Grootboek");
    if (!accounts)
        return accounts.error();
    m_run.phase("GROOT", *accounts);
    if (Status s = readOpeningBalanceAccounts(); !s)
        return s;
    RowList ledger { "SELECT * FROM Grootboek ORDER BY accID, rowid", "Grootboek", {}, "ledgerAccount", 3,
        m_layout.ledgerColumns, m_layout.ledgerElements, true, 2 };
    std::size_t kindColumn = m_layout.ledgerColumns.size();
    for (std::size_t i = 0; i < m_layout.ledgerColumns.size(); ++i) {
        if (m_layout.ledgerColumns[i] == "accTp")
            kindColumn = i;
    }
    std::optional<ColumnIndex> kindSources;
    Status kindStatus = Status::success();
    ledger.written = [&](std::size_t column, std::string_view value, const sqlite::Statement& row) -> std::string_view {
        if (column != kindColumn)
            return value;
        if (!kindSources) {
            constexpr std::string_view kSources[]
                = { "accID", "leadReference", "leadCode", "companyIdent", "fiscalYear" };
            auto index = ColumnIndex::of(row, "Grootboek", kSources);
            if (!index) {
                kindStatus = index.error();
                return value;
            }
            kindSources = *index;
        }
        return accountKind(value, row, *kindSources);
    };
    Result<sqlite::Statement> changes = sqlite::Statement();
    std::optional<ColumnIndex> administration;
    if (m_layout.changeLog) {
        changes = prepareChanges("GRB");
        if (!changes)
            return changes.error();
        ledger.after = [&](const sqlite::Statement& row) -> Status {
            if (!administration) {
                constexpr std::string_view kKey[] = { "accID", "companyIdent", "fiscalYear" };
                auto index = ColumnIndex::of(row, "Grootboek", kKey);
                if (!index)
                    return index.error();
                administration = *index;
            }
            const ColumnIndex& c = *administration;
            changes->reset();
            changes->bind(1, row.textView(c[0]));
            bindKeyPart(*changes, 2, row, c[1]);
            bindKeyPart(*changes, 3, row, c[2]);
            return writeChangeInfo(*changes, "Grootboek", row.textView(c[0]), 4);
        };
    }
    auto written = writeRows(m_run, ledger);
    if (!written)
        return written.error();
    if (!kindStatus)
        return kindStatus;
    warnAccountKinds();
    if (m_layout.basics) {
        constexpr std::string_view kBasicColumns[] = { "basicType", "basicID", "basicDesc" };
        auto basics = m_run.count("SELECT count(*) FROM Basics");
        if (!basics)
            return basics.error();
        m_run.phase("BASIC", *basics);
        auto basicsWritten = writeRows(
            m_run, { "SELECT * FROM Basics ORDER BY rowid", "Basics", "basics", "basic", 4, kBasicColumns, {}, true });
        if (!basicsWritten)
            return basicsWritten.error();
    }
    m_doc->close(2, "generalLedger");
    return Status::success();
}

Status XafSectionWriter::writeVatCodes()
{
    constexpr std::string_view kVatColumns[] = { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID" };
    auto written = writeRows(m_run,
        { "SELECT * FROM BTWcodes ORDER BY rowid", "BTWcodes", "vatCodes", "vatCode", 3, kVatColumns, {}, false, 2 });
    if (!written)
        return written.error();
    if (*written > 0)
        return Status::success();
    // No VAT code table: the codes and percentages the lines use.
    auto fromLines = writeRows(m_run,
        { "SELECT DISTINCT vatID, vatPerc AS vatDesc FROM Transactieregels WHERE vatID <> ''", "Transactieregels",
            "vatCodes", "vatCode", 3, std::span(kVatColumns).first(2), {}, false, 2 });
    return fromLines ? Status::success() : Status(fromLines.error());
}

// The periods whose number, first and last day the schema can carry, with
// dates and times in its forms; a period without them is left out, and a
// time that reads as none, reported once each with a count.
Status XafSectionWriter::writePeriods()
{
    RowList periods { "SELECT * FROM Perioden ORDER BY rowid", "Perioden", "periods", "period", 3,
        m_layout.periodColumns };
    std::int64_t leftOut = 0;
    std::int64_t timesLeftOut = 0;
    std::string scratch;
    periods.keep = [&](const sqlite::Statement& row, const std::vector<int>& columns) {
        bool carried = true;
        for (std::size_t i = 0; i < m_layout.periodColumns.size(); ++i) {
            const std::string_view name = m_layout.periodColumns[i];
            const std::string_view value = row.textView(columns[i]);
            if (name == "periodNumber")
                carried = carried && !value.empty() && value.size() <= 3
                    && value.find_first_not_of("0123456789") == std::string_view::npos
                    && leadingWholeNumber(value) <= m_layout.periodMax;
            else if (name == "startDatePeriod" || name == "endDatePeriod")
                carried = carried && readDate(value).has_value();
        }
        if (!carried)
            ++leftOut;
        return carried;
    };
    periods.written = [&](std::size_t i, std::string_view value, const sqlite::Statement&) -> std::string_view {
        const std::string_view name = m_layout.periodColumns[i];
        if (name == "startDatePeriod" || name == "endDatePeriod") {
            scratch = dateText(*readDate(value));
            return scratch;
        }
        if ((name == "startTimePeriod" || name == "endTimePeriod") && !value.empty()) {
            // A time zone ("Z", "+01:00") is kept behind the time.
            std::string_view zone;
            if (value.back() == 'Z' || value.back() == 'z')
                zone = value.substr(value.size() - 1);
            else if (value.size() > 6 && (value[value.size() - 6] == '+' || value[value.size() - 6] == '-')
                && digitsAt(value, value.size() - 5, 2) && value[value.size() - 3] == ':'
                && digitsAt(value, value.size() - 2, 2)) {
                // An offset of at most 14:00, as the schema's times take.
                const std::string_view offset = value.substr(value.size() - 5);
                const int hours = (offset[0] - '0') * 10 + (offset[1] - '0');
                const int minutes = (offset[3] - '0') * 10 + (offset[4] - '0');
                if (minutes <= 59 && (hours < 14 || (hours == 14 && minutes == 0)))
                    zone = value.substr(value.size() - 6);
            }
            const auto time = readTimeOfDay(value.substr(0, value.size() - zone.size()));
            if (!time) {
                ++timesLeftOut;
                return {};
            }
            char text[9];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", time->hour, time->minute, time->second);
            scratch = text;
            if (!time->fraction.empty())
                scratch += "." + std::string(time->fraction);
            if (zone == "z")
                zone = "Z";
            scratch += zone;
            return scratch;
        }
        return value;
    };
    auto written = writeRows(m_run, periods);
    if (!written)
        return written.error();
    if (leftOut > 0)
        m_run.warnValue("Perioden", std::to_string(leftOut) + " perioden", "periodNumber", "",
            "zonder periodenummer, begin- of einddatum die het formaat kent; niet geschreven");
    if (timesLeftOut > 0)
        m_run.warnValue("Perioden", std::to_string(timesLeftOut) + " tijden", "startTimePeriod, endTimePeriod", "",
            "geen tijd (uu:mm:ss); niet geschreven");
    return Status::success();
}

} // namespace tallyrin::exports::xaf
