#pragma once

#include <filesystem>
#include <string_view>

namespace tallyrin::app {

// The program's one document file type, declared to the desktop by
// packaging/tallyrin.desktop and packaging/tallyrin-mime.xml.
struct DocumentType {
    std::string_view name; // "text/ADF"
    std::string_view extensions; // ".xaf;.adf;xaa"
    std::string_view identifier; // reverse-domain identifier
    std::string_view mimeTypes; // as in the desktop entry
};

namespace AuditfileFTgroup {
const DocumentType& Auditfile();
std::string_view All(); // "text/ADF"
} // namespace AuditfileFTgroup

// Whether a file name has one of the document type's extensions (any case).
bool isAuditfileName(const std::filesystem::path& file);

// A document's full path, the form the import facts record: a relative path is
// taken from the current folder and "." and ".." steps are dropped.
std::filesystem::path absoluteDocumentPath(const std::filesystem::path& file);

} // namespace tallyrin::app
