/*
 * Recognises audit files by extension and builds the texts that describe them to file dialogs.
 * Extensions and MIME types come from the import reader table, so most changes to the supported
 * formats are made there.
 */
#include "app/document_type.h"

#include "import/reader_table.h"

#include <cctype>
#include <string>

namespace tallyrin::app {

namespace {

// The MIME types of the readers' document extensions, each followed by ";".
const std::string& documentMimeTypes()
{
    // Built once, on first use, so the returned reference stays valid.
    static const std::string types = [] {
        std::string joined;
        for (const import::ReaderExtension& e : import::readerExtensions(true))
            joined.append(e.mimeType).append(";");
        return joined;
    }();
    return types;
}

std::string lowerAscii(std::string text)
{
    // The cast avoids passing a negative char to tolower, which is undefined.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

namespace AuditfileFTgroup {

const DocumentType& Auditfile()
{
    static const DocumentType type { "text/ADF", ".xaf;.adf;xaa", "nl.velmora.tallyrin-textADF", documentMimeTypes() };
    return type;
}

std::string_view All()
{
    return Auditfile().name;
}

} // namespace AuditfileFTgroup

bool isAuditfileName(const std::filesystem::path& file)
{
    // The extension includes its dot, so ".XAF" becomes ".xaf". Only this side is lowered; the
    // table's extensions must be lower case to match.
    const std::string extension = lowerAscii(file.extension().string());
    for (const import::ReaderExtension& e : import::readerExtensions(true)) {
        if (extension == "." + std::string(e.extension))
            return true;
    }
    return false;
}

std::string auditfileDialogFilter()
{
    std::string lower;
    std::string upper;
    for (const import::ReaderExtension& e : import::readerExtensions(false)) {
        lower.append(" *.").append(e.extension);
        upper.append(" *.");
        for (char c : e.extension)
            upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // Each pattern starts with a blank; substr(1) drops the first one and needs at least one
    // extension. For xaf and adf: "auditfiles (*.xaf *.adf *.XAF *.ADF)".
    return "auditfiles (" + lower.substr(1) + upper + ")";
}

std::filesystem::path absoluteDocumentPath(const std::filesystem::path& file)
{
    if (file.empty())
        return file;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // Normalising works on the text alone and does not resolve symbolic links.
    return ec ? file : absolute.lexically_normal();
}

} // namespace tallyrin::app
