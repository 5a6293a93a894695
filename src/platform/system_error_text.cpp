/*
 * Turns an errno value into a Dutch reason for the user, and sorts out the values that mean there
 * was no room. Both functions depend on the number alone, so a caller must save errno before
 * another call changes it.
 */
#include "platform/system_error_text.h"

#include <cerrno>
#include <system_error>

namespace tallyrin {

std::string writeFailureReason(int errorNumber)
{
    if (errorNumber == 0)
        return {};
    // Stays null for a number without a Dutch text; the system's text then stands alone, without
    // parentheses.
    const char* dutch = nullptr;
    switch (errorNumber) {
    case ENOENT:
        dutch = "de map bestaat niet";
        break;
    case ENOTDIR:
        dutch = "een deel van het pad is geen map";
        break;
    case EACCES:
    case EPERM:
        dutch = "geen rechten om in die map te schrijven";
        break;
    case EROFS:
        dutch = "de schijf kan alleen gelezen worden";
        break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        dutch = "de schijf is vol";
        break;
    // EFBIG also counts as out of room in isOutOfRoom, hence a text that names both causes.
    case EFBIG:
        dutch = "de schijf is vol of het bestand wordt groter dan toegestaan";
        break;
    case EISDIR:
        dutch = "er is al een map met die naam";
        break;
    case ENAMETOOLONG:
        dutch = "de naam is te lang";
        break;
    case EMFILE:
    case ENFILE:
        dutch = "er zijn te veel bestanden geopend";
        break;
    case EIO:
        dutch = "de schijf gaf een lees- of schrijffout";
        break;
    default:
        break;
    }
    const std::string system = std::generic_category().message(errorNumber);
    return dutch ? std::string(dutch) + " (" + system + ")" : system;
}

bool isOutOfRoom(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return true;
    default:
        return false;
    }
}

} // namespace tallyrin
