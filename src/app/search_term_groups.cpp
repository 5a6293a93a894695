/*
 * Keeps the built-in search terms in the settings database in step with the lists in this code.
 * syncSearchTermGroups opens the settings and runs syncGroup for each list; that first settles the
 * group's row and version, then clears the old terms if the group is new or its version differs,
 * and at last inserts the terms that are missing. Failures are gathered as messages, so one failed
 * group does not stop the next.
 */
#include "app/search_term_groups.h"

namespace tallyrin::app {

namespace {

// Runs the statements of one group; returns false with the database's message on failure.
bool syncGroup(sqlite::Database& db, const BuiltInSearchGroup& group, std::string& failure)
{
    // Takes the message straight after the failing call, before another statement on the
    // connection can replace it.
    auto fail = [&] {
        failure = db.lastErrorMessage();
        return false;
    };
    // The key column is spelled Zoektgroep in table Zoekgroep but Zoekgroep in table Zoektermen.
    auto selectVersion = db.prepare("SELECT versie FROM Zoekgroep WHERE Zoektgroep = ?");
    if (!selectVersion)
        return fail();
    selectVersion->bind(1, group.name);
    bool replace = false;
    if (selectVersion->step()) {
        if (selectVersion->text(0) != kBuiltInSearchGroupVersion) {
            selectVersion->reset();
            auto update = db.prepare("UPDATE Zoekgroep SET versie = ? WHERE Zoektgroep = ?");
            if (!update)
                return fail();
            update->bind(1, kBuiltInSearchGroupVersion).bind(2, group.name);
            if (!update->run())
                return fail();
            // The new version is already stored, so a later run finds it equal and no longer
            // clears the terms.
            replace = true;
        }
    } else {
        if (!selectVersion->ok())
            return fail();
        auto insert = db.prepare("INSERT INTO Zoekgroep (Zoektgroep, GroepAanUit, versie) VALUES (?, ?, ?)");
        if (!insert)
            return fail();
        insert->bind(1, group.name).bind(2, "aan").bind(3, kBuiltInSearchGroupVersion);
        if (!insert->run())
            return fail();
        // Terms left under this name without a group row are cleared as well.
        replace = true;
    }
    selectVersion->reset();

    if (replace) {
        auto remove = db.prepare("DELETE FROM Zoektermen WHERE Zoekgroep = ?");
        if (!remove)
            return fail();
        remove->bind(1, group.name);
        if (!remove->run())
            return fail();
    }
    auto exists = db.prepare("SELECT 1 FROM Zoektermen WHERE Zoekterm = ? AND Zoekgroep = ?");
    if (!exists)
        return fail();
    auto insert = db.prepare("INSERT INTO Zoektermen (Zoekterm, Zoekgroep) VALUES (?, ?)");
    if (!insert)
        return fail();
    for (auto term : group.terms) {
        exists->reset();
        exists->bind(1, term).bind(2, group.name);
        // The lookup covers term and group together, so "bonus", which is in both lists, is
        // checked for each group on its own.
        const bool found = exists->step();
        if (!exists->ok())
            return fail();
        exists->reset();
        if (found)
            continue;
        insert->bind(1, term).bind(2, group.name);
        if (!insert->run())
            return fail();
    }
    return true;
}

} // namespace

const std::vector<BuiltInSearchGroup>& builtInSearchGroups()
{
    // A term added here reaches existing databases by itself; a term taken out leaves them only
    // when kBuiltInSearchGroupVersion changes too, since only then are stored terms deleted.
    static const std::vector<BuiltInSearchGroup> groups {
        { "StandaardNL",
            { "fraude", "omkoping", "corruptie", "gift", "betaling contant", "onder de tafel", "onregelmatigheid",
                "dubbele betaling", "verduistering", "onterecht", "zwarte kas", "anonieme betaling", "commissie",
                "contant", "horloge", "rolex", "sieraden", "giftcard", "divers", "bonus", "boete", "advocaat",
                "schikking", "reis", "hotel", "representatie", "entertainment", "parfum", "wellness" } },
        { "StandaardEN",
            { "fraud", "bribe", "corruption", "kickback", "cash payment", "under the table", "irregularity",
                "double payment", "embezzlement", "unauthorized", "slush fund", "anonymous payment", "commission",
                "cash", "watch", "jewelry", "gift card", "fine", "lawyer", "settlement", "bonus", "miscellaneous",
                "entertainment", "luxury", "travel", "reimbursement", "representation" } },
    };
    return groups;
}

std::vector<std::string> syncSearchTermGroups()
{
    std::vector<std::string> messages;
    auto db = core::openSettings();
    if (!db) {
        messages.emplace_back("Kan geen verbinding maken met de database.");
        return messages;
    }
    for (const auto& group : builtInSearchGroups()) {
        std::string failure;
        if (!syncGroup(*db, group, failure))
            messages.push_back("Fout bij verwerken van groep " + std::string(group.name) + ": " + failure);
    }
    return messages;
}

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

std::vector<std::string> SyncZoekgroepen()
{
    return app::syncSearchTermGroups();
}

} // namespace tallyrin::DECLenFUNCTIES
