#include "app/document_type.h"

#include <cctype>
#include <string>

namespace tallyrin::app {

namespace AuditfileFTgroup {

const DocumentType& Auditfile()
{
    static const DocumentType type { "text/ADF", ".xaf;.adf;xaa", "nl.velmora.tallyrin-textADF",
        "text/x-adf;application/x-xaf+xml;application/x-xaa+xml;" };
    return type;
}

std::string_view All()
{
    return Auditfile().name;
}

} // namespace AuditfileFTgroup

bool isAuditfileName(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".xaf" || extension == ".adf" || extension == ".xaa";
}

std::filesystem::path absoluteDocumentPath(const std::filesystem::path& file)
{
    if (file.empty())
        return file;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    return ec ? file : absolute.lexically_normal();
}

} // namespace tallyrin::app
