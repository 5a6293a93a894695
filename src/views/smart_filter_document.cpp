/*
 * Converts the filter form to its JSON document and back. Writing puts the scalar settings and the
 * lists into one object, all values as text. Reading accepts gaps: an absent key leaves its
 * setting unset, while a value of the wrong kind ends the read with an error and no partial
 * result. The list helpers on both sides agree that an empty list is written as {}, so the two
 * directions have to change together.
 */
#include "views/smart_filter_document.h"

#include "core/string_helpers.h"

#include <nlohmann/json.hpp>

namespace tallyrin::views {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A list of objects, or {} when it has none.
template <typename Item, typename Fill> ordered_json objectList(const std::vector<Item>& items, Fill fill)
{
    // An empty list becomes {} and not []; readList takes that form back as an empty list.
    if (items.empty())
        return ordered_json::object();
    ordered_json list = ordered_json::array();
    for (const Item& item : items) {
        ordered_json element = ordered_json::object();
        fill(element, item);
        list.push_back(std::move(element));
    }
    return list;
}

Error documentError(std::string what)
{
    return Error::make(ErrorKind::Invalid, "Het filter kan niet gelezen worden: " + std::move(what));
}

// Numbers, booleans and null are refused, not converted: "FilterModes": 1 is an error where
// "FilterModes": "1" is accepted.
Result<std::string> stringValue(const json& value, std::string_view key)
{
    if (!value.is_string())
        return documentError("\"" + std::string(key) + "\" is geen tekst");
    return value.get<std::string>();
}

// The elements of a list key; each must be an object whose named keys, when
// present, hold text. A missing key reads as the empty text.
template <typename Item, typename Read>
Result<std::vector<Item>> readList(const json& value, std::string_view key, Read read)
{
    std::vector<Item> items;
    // An object is accepted only when empty, the form objectList writes for no items; one with
    // members is an error. An empty array also gives no items, through the loop below.
    if (value.is_object()) {
        if (!value.empty())
            return documentError("\"" + std::string(key) + "\" is geen lijst");
        return items;
    }
    if (!value.is_array())
        return documentError("\"" + std::string(key) + "\" is geen lijst");
    items.reserve(value.size());
    for (const json& element : value) {
        if (!element.is_object())
            return documentError("een element van \"" + std::string(key) + "\" is geen object");
        auto item = read(element);
        // The first bad element fails the whole list, so a caller does not receive a shortened
        // one.
        if (!item)
            return item.error();
        items.push_back(std::move(*item));
    }
    return items;
}

Result<std::string> memberText(const json& element, const char* name)
{
    const auto found = element.find(name);
    // Only an absent key reads as empty; a key present with null goes on to stringValue and is an
    // error.
    if (found == element.end())
        return std::string();
    return stringValue(*found, name);
}

} // namespace

std::string savedFilterDocument(const SmartFilterForm& filter)
{
    // ordered_json keeps the keys in the order they are assigned here, where plain json would sort
    // them.
    ordered_json document = ordered_json::object();
    // Mode and balance are written as texts, not as a JSON number and boolean, because the reader
    // accepts only strings for them.
    document["FilterModes"] = filter.filterMode ? "1" : "2";
    document["AmtAsSaldo"] = filter.amountsAsBalance ? "true" : "false";
    document["TableName"] = filter.tableCaption;
    document["filterDRAAIcolField"] = filter.pivotColumn;
    document["filterDRAAIrowField"] = filter.pivotRow;
    document["filterDRAAIvalueField"] = filter.pivotValue;
    document["filterDRAAIbewerkingField"] = filter.pivotOperation;
    document["FilterOptions"]
        = objectList(filter.criteria, [](ordered_json& element, const SmartFilterCriterion& criterion) {
              element["Veld"] = criterion.field;
              element["Conditie"] = criterion.condition;
              element["Waarde"] = criterion.value;
          });
    const auto field = [](ordered_json& element, const std::string& name) { element["FieldName"] = name; };
    document["SelectedFields"] = objectList(filter.selectedFields, field);
    document["UnselectedFields"] = objectList(filter.unselectedFields, field);
    // Indent -1 gives compact output on one line. The replace handler puts U+FFFD in place of
    // invalid UTF-8, which would otherwise make dump throw.
    return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<LoadedFilter> readSavedFilterDocument(std::string_view text)
{
    LoadedFilter loaded;
    // Blank text is a filter without settings, not an error; without this test the parser would
    // reject it as invalid JSON.
    if (trimmed(text).empty())
        return loaded;
    // The last argument turns exceptions off, so malformed text yields a discarded value that the
    // next test turns into an error.
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        return documentError("geen geldige JSON");
    // An empty array counts as a document without settings; an array with elements falls through
    // to the object test and fails.
    if (document.is_array() && document.empty())
        return loaded;
    if (!document.is_object())
        return documentError("het document is geen object");

    // Leaves `out` unset when the key is absent, so the caller can tell a missing setting from one
    // stored as an empty text.
    const auto text_ = [&document](const char* key, std::optional<std::string>& out) -> Status {
        const auto found = document.find(key);
        if (found == document.end())
            return Status::success();
        auto value = stringValue(*found, key);
        if (!value)
            return value.error();
        out = std::move(*value);
        return Status::success();
    };
    std::optional<std::string> mode;
    std::optional<std::string> balance;
    // Pairs each key with its destination and stops at the first error. Mode and balance go to
    // locals first, since their texts still have to become booleans.
    for (const auto& [key, out] : std::initializer_list<std::pair<const char*, std::optional<std::string>*>> {
             { "FilterModes", &mode }, { "AmtAsSaldo", &balance }, { "TableName", &loaded.tableCaption },
             { "filterDRAAIcolField", &loaded.pivotColumn }, { "filterDRAAIrowField", &loaded.pivotRow },
             { "filterDRAAIvalueField", &loaded.pivotValue },
             { "filterDRAAIbewerkingField", &loaded.pivotOperation } }) {
        if (Status read = text_(key, *out); !read)
            return read.error();
    }
    // Any present text other than "1" selects the pivot mode, so "2" and an empty text both give
    // false; an absent key leaves the mode as it was.
    if (mode)
        loaded.filterMode = equalsNoCase(*mode, "1");
    if (balance)
        loaded.amountsAsBalance = equalsNoCase(*balance, "true");

    // An absent key leaves the criteria unset, while {} or [] sets them to an empty list.
    if (const auto found = document.find("FilterOptions"); found != document.end()) {
        auto criteria = readList<SmartFilterCriterion>(
            *found, "FilterOptions", [](const json& element) -> Result<SmartFilterCriterion> {
                auto field = memberText(element, "Veld");
                if (!field)
                    return field.error();
                auto condition = memberText(element, "Conditie");
                if (!condition)
                    return condition.error();
                auto value = memberText(element, "Waarde");
                if (!value)
                    return value.error();
                return SmartFilterCriterion { std::move(*field), std::move(*condition), std::move(*value) };
            });
        if (!criteria)
            return criteria.error();
        loaded.criteria = std::move(*criteria);
    }
    // Reads a list of {"FieldName": ...} objects into plain names, keeping their order; an element
    // without that key contributes an empty name.
    const auto fieldList = [&document](const char* key, std::optional<std::vector<std::string>>& out) -> Status {
        const auto found = document.find(key);
        if (found == document.end())
            return Status::success();
        auto names
            = readList<std::string>(*found, key, [](const json& element) { return memberText(element, "FieldName"); });
        if (!names)
            return names.error();
        out = std::move(*names);
        return Status::success();
    };
    // The two lists are read independently: a name in both, or twice in one, is kept as stored.
    if (Status read = fieldList("SelectedFields", loaded.selectedFields); !read)
        return read.error();
    if (Status read = fieldList("UnselectedFields", loaded.unselectedFields); !read)
        return read.error();
    return loaded;
}

} // namespace tallyrin::views
