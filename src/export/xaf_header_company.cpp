// The XAF sections of the header and the company: Algemeen's row and the
// company's own addresses.

#include "export/xaf_section_writer.h"

#include "core/string_helpers.h"

namespace tallyrin::exports::xaf {

void XafSectionWriter::writeHeader(const sqlite::Statement& row, const ColumnIndex& c)
{
    m_doc->open(1, "header");
    writeHeaderFields(m_run,
        { row.textView(c[gFiscalYear]), row.textView(c[gStartDate]), row.textView(c[gEndDate]),
            row.textView(c[gCurCode]), row.textView(c[gDateCreated]), row.textView(c[gSoftwareDesc]),
            row.textView(c[gSoftwareVersion]), row.textView(c[gSourceType]), m_layout.currencyRequired });
    if (!m_layout.headerExtra.empty()) {
        const std::string_view extra = row.textView(c[gOwnColumns]);
        m_run.checkElement("Algemeen", row.textView(c[gFiscalYear]), m_layout.headerExtra, extra);
        m_doc->optionalValue(2, m_layout.headerExtra, extra);
    }
    m_doc->close(1, "header");
}

void XafSectionWriter::writeCompany(const sqlite::Statement& row, const ColumnIndex& c)
{
    m_doc->open(1, "company");
    const int first = gOwnColumns + (m_layout.headerExtra.empty() ? 0 : 1);
    const std::string_view firstValue = row.textView(c[first]);
    const std::string_view stored = row.textView(c[first + 1]);
    const std::string_view taxRegIdent = row.textView(c[first + 3]);
    const std::string_view key = m_layout.companyIdent ? firstValue : row.textView(c[gFiscalYear]);
    const std::string_view firstElement = m_generalColumns[static_cast<std::size_t>(first)];
    m_run.checkElement("Algemeen", key, firstElement, firstValue);
    const std::string_view name = m_run.checkElement("Algemeen", key, "companyName", stored);
    m_run.checkElement("Algemeen", key, "taxRegIdent", taxRegIdent);
    if (m_layout.companyIdent) {
        m_doc->value(2, firstElement, firstValue);
    } else {
        // The element is optional: without a chamber of commerce number none.
        m_doc->optionalValue(2, firstElement, firstValue);
    }
    m_doc->value(2, "companyName", name);
    writeCompanyCountry(key, row.textView(c[first + 2]));
    m_doc->value(2, "taxRegIdent", taxRegIdent);
}

// The schemas ask for the company's country as a code of their list: the
// stored one, or the code it names, else that of the company's own address,
// else NL. A stored value of two other characters is written as stored. Every
// country not written as stored is reported.
void XafSectionWriter::writeCompanyCountry(std::string_view key, std::string_view stored)
{
    std::string code = countryCode(stored);
    if (code.empty() && characterCount(stored) == 2)
        code.assign(stored);
    std::string address;
    if (stored.empty()) {
        auto own = m_run.prepare("SELECT country FROM Adressen WHERE custSupID = '****' AND "
                                 "coalesce(country, '') <> '' ORDER BY ADRESsoort DESC, rowid LIMIT 1");
        if (own && own->step()) {
            address.assign(own->textView(0));
            code = countryCode(address);
        }
    }
    const bool made = code.empty();
    if (made)
        code = "NL";
    m_doc->value(2, "taxRegistrationCountry", code);
    if (code == stored)
        return;
    std::string reason;
    if (!stored.empty())
        reason = made ? "geen tweeletterige landcode (ISO 3166); NL geschreven" : "als " + code + " geschreven";
    else if (!made)
        reason = "leeg; het land van het eigen adres (\"" + address + "\") als " + code + " geschreven";
    else if (!address.empty())
        reason = "leeg, en het land van het eigen adres (\"" + address + "\") is geen landcode; NL geschreven";
    else
        reason = "leeg, en het eigen adres heeft geen land; NL geschreven";
    m_run.warnValue("Algemeen", key, "taxRegistrationCountry", stored, reason);
}

Status XafSectionWriter::writeCompanyAddresses()
{
    auto addresses = m_run.prepare(addressSelect() + " WHERE custSupID = '****' ORDER BY ADRESsoort DESC, rowid");
    if (!addresses)
        return addresses.error();
    while (addresses->step()) {
        writeAddress(*addresses, 2, "****");
        if (Status s = m_run.stopped(); !s)
            return s;
    }
    return addresses->ok() ? Status::success() : Status(addresses->error());
}

} // namespace tallyrin::exports::xaf
