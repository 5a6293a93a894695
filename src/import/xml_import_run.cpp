#include "import/xml_import_run.h"

#include "platform/processors.h"

namespace tallyrin::import {

XmlImportOptions XmlImportOptions::of(const ROZazude::ReadOptions& read)
{
    XmlImportOptions options;
    static_cast<ROZazude::ReadOptions&>(options) = read;
    return options;
}

bool XmlImportOptions::readerThreadPays()
{
    // The XML reader's own thread costs CPU to record and replay its events,
    // but spreads the parse over two CPUs: on two or more that shortens the
    // import, on one it only adds to it. Measured against the XML reader
    // calling the parser's steps: -2.6 % wall, +17.6 % CPU for a whole import
    // of 1 M lines of XAF 3.2 on two cores. Measured again on exactly two, the
    // parser's steps called by the XML reader (one hand-off fewer) took 16 %
    // more wall time for 4.8 % less CPU (median of 10 interleaved pairs): the
    // XML reader's thread is the one that keeps a CPU busy throughout.
    static const bool pays = system::usableProcessorCount() >= 2;
    return pays;
}

bool IdentifierSet::add(std::string_view id, std::string_view company, std::string_view year)
{
    return m_administrations.of(company, year).add(id);
}

bool IdentifierSet::contains(std::string_view id, std::string_view company, std::string_view year) const
{
    const TextSet* ids = m_administrations.find(company, year);
    return ids && ids->contains(id);
}

ImportRun::ImportRun(const XmlImportOptions& options, std::string typeCode, JobContext& job, std::string software,
    std::int64_t nextUniqueCompanyNumber)
    : m_options(options)
    , m_typeCode(std::move(typeCode))
    , m_job(job)
    , m_software(std::move(software))
    , m_nextUniqueCompanyNumber(nextUniqueCompanyNumber)
{
}

void ImportRun::setSoftware(std::string software)
{
    m_software = std::move(software);
}

std::string ImportRun::fallbackCompanyIdent() const
{
    if (m_options.multipleFiles && !m_options.partsOfOne) {
        std::string number = std::to_string(fileNumber);
        if (number.size() < 3)
            number.insert(0, 3 - number.size(), '0');
        return "TLR" + number;
    }
    return "ONB";
}

std::string ImportRun::nextUniqueCompanyIdent()
{
    std::string number = std::to_string(m_nextUniqueCompanyNumber++);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return number;
}

void ImportRun::setStatus(std::string_view word)
{
    m_job.status.set(std::string(word));
}

} // namespace tallyrin::import
