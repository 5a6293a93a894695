// The XAF sections of the header and the company: Algemeen's row and the
// company's own addresses.

#include "export/xaf_section_writer.h"

#include "core/code_lookups.h"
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
        // Without a Commercenr the company's identifier the database holds.
        const std::string_view ident = firstValue.empty() ? row.textView(c[first + 4]) : firstValue;
        m_run.checkElement("Algemeen", key, firstElement, ident);
        m_doc->optionalValue(2, firstElement, ident);
    }
    m_doc->value(2, "companyName", name);
    const std::string_view country = row.textView(c[first + 2]);
    writeCompanyCountry(*m_doc, country);
    if (characterCount(country) != 2)
        warnCompanyCountry(key, country);
    m_doc->value(2, "taxRegIdent", taxRegIdent);
}

// The company is written with taxRegistrationCountry NL: a warning when the
// database gives it another country (its own, or its own address's).
void XafSectionWriter::warnCompanyCountry(std::string_view key, std::string_view stored)
{
    std::string country(stored);
    if (country.empty()) {
        auto own = m_run.prepare("SELECT country FROM Adressen WHERE custSupID = '****' AND "
                                 "coalesce(country, '') <> '' ORDER BY ADRESsoort DESC, rowid LIMIT 1");
        if (own && own->step())
            country.assign(own->textView(0));
    }
    if (!country.empty() && codes::sLand(country) != "NL" && !equalsNoCase(country, "NLD"))
        m_run.warnValue("Algemeen", key, "taxRegistrationCountry", country,
            "geen tweeletterige landcode van het bedrijf; NL geschreven");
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
