#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::app {

// The program's one document file type, declared to the desktop by
// packaging/tallyrin.desktop and packaging/tallyrin-mime.xml. Its MIME types
// and the names it accepts are the reader table's document extensions
// (import/reader_table.h).
struct DocumentType {
    std::string_view name; // "text/ADF"
    std::string_view extensions; // ".xaf;.adf;xaa"
    std::string_view identifier; // reverse-domain identifier
    std::string_view mimeTypes; // as in the desktop entry, each followed by ";"
};

namespace AuditfileFTgroup {
const DocumentType& Auditfile();
std::string_view All(); // "text/ADF"
} // namespace AuditfileFTgroup

// Whether a file name has one of the document type's extensions (any case).
bool isAuditfileName(const std::filesystem::path& file);

// The open dialog's filter: every extension of the reader table, in lower and
// then in upper case.
std::string auditfileDialogFilter();

// A document's full path, the form the import facts record: a relative path is
// taken from the current folder and "." and ".." steps are dropped.
std::filesystem::path absoluteDocumentPath(const std::filesystem::path& file);

} // namespace tallyrin::app
