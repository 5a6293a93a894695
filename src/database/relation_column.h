#pragma once

// The relation column job: a result table built from transaction lines, widened by one attribute
// of each line's relation. The lines are found through the row tags (the row
// ids of Transactieregels), looked up in batches of 5,000.

#include "core/dataset.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin {
class JobContext;
}

namespace tallyrin::database {

inline constexpr std::int64_t kRelationBatchSize = 5000;
inline constexpr std::string_view kRelationLookupPhase = "Relatiegegevens indexeren tbv datset verrijken met : ";
inline constexpr std::string_view kRelationBuildPhase = "Nieuwe dataset opbouwen met kolom : ";

struct RelationColumnRequest {
    std::filesystem::path database; // "data.sqlite"
    std::shared_ptr<const Dataset> table;
    // The new column goes right after column `position` (counted from 1); 0
    // puts it first, a negative position or one past the last column puts it last.
    std::int64_t position = -1;
    std::string field; // one of the relation fields, any case, blanks around allowed
    std::string heading; // empty: the trimmed field name
    // Told each phase text; without it the phase and the field go into the job's status.
    std::function<void(std::string_view phase)> onPhase;
};

// The relation field as spelled in Relaties, or nothing when `field` is none of them.
std::optional<std::string_view> relationField(std::string_view field);

// The request of the job's parameter "column|field": the column clicked
// (counted from 0) and the field; the new column lands right after the clicked one.
RelationColumnRequest relationColumnRequest(std::string_view parameter);

// The widened table; the input itself when there is nothing to do (no table
// rows, columns or tags, or no relation field). The working database gains two
// lookup indexes when they are missing and is otherwise not changed.
Result<std::shared_ptr<const Dataset>> ADDrelatiesGEN(const RelationColumnRequest& request, JobContext& job);

} // namespace tallyrin::database
