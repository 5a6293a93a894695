/*
 * Settles the order in which import files are read and picks start folders for file dialogs,
 * trying the candidates in turn.
 */
#include "app/open_flow.h"

#include "app/file_order.h"
#include "core/shared_state.h"
#include "platform/folders.h"

namespace tallyrin::app {

namespace fs = std::filesystem;

void applyReadingOrder(std::vector<fs::path>& files, bool partsOfOneAdministration, bool userOrders)
{
    // Without this condition, files that the user ordered, or that belong to separate
    // administrations, would lose their given order.
    if (partsOfOneAdministration && !userOrders)
        sortFilesAscending(files);
}

fs::path dialogStartFolder(const std::string& remembered, const fs::path& fallback)
{
    if (!remembered.empty()) {
        // The error_code overload makes an unreadable or vanished folder count as missing instead
        // of throwing.
        std::error_code ec;
        const fs::path folder(remembered);
        if (fs::is_directory(folder, ec))
            return folder;
    }
    // The fallback is returned as given, unchecked.
    return fallback;
}

fs::path defaultDialogFolder(const fs::path& documents, const fs::path& home)
{
    std::error_code ec;
    if (!documents.empty() && fs::is_directory(documents, ec))
        return documents;
    if (!home.empty() && fs::is_directory(home, ec))
        return home;
    return fs::path("/");
}

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

std::filesystem::path fSpecialFolder()
{
    const auto environment = folders::processEnvironment();
    std::filesystem::path home;
    if (auto value = environment("HOME"))
        home = *value;
    return app::defaultDialogFolder(folders::documentsFolderFor(environment), home);
}

} // namespace tallyrin::DECLenFUNCTIES
