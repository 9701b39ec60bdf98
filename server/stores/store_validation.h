#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/stores/areas.h"
#include "server/stores/store.h"

namespace qinghe::server {

// The fields of a store that arrive as text, each checked by its own rule.
enum class StoreField {
  Name,
  Address,
  County,
  Town,
  Types,
  Phone,
  OpeningHours,
  RestDays,
  Url,
  Directions,
  Position,  // one "lat+lon" text, or a latitude and a longitude of their own
};

// Where a caller's fields come from, named as the caller names them.
class StoreFieldSource {
 public:
  virtual ~StoreFieldSource() = default;
  // The text of the field `name`, nullopt when it is absent. Asked at most once per name, so
  // the source may give its text away.
  virtual std::optional<std::string> text(const std::string& name) = 0;
  // The items of the list field `name`, split and cleaned as the caller's format writes them.
  virtual std::vector<std::string> list(const std::string& name) = 0;
};

// Each caller's own names of the fields; "" for a field the caller does not take.
struct StoreFieldNames {
  std::string name, address, county, town, types, phone, openingHours, restDays, url, directions;
  std::string position;      // "lat+lon"; "" when the caller gives lat and lon
  std::string positionElse;  // "lat+lon" read when `position` holds none
  std::string lat, lon;
};

// How the problems are worded: as the app's API, the web console or the CSV import answers.
enum class StoreWording { App, Console, Csv };

// Which fields a store must have.
enum class StoreCompleteness {
  // Name, address, county, town and a known type; the county and town named by the areas.
  Full,
  // Name and county only; the area and the types are kept as written.
  NameAndCounty,
};

// What a type that is not one of the known types does.
enum class UnknownTypes { Drop, Refuse, Keep };

// Which texts lose the white space at either end before they are checked.
enum class StoreTrim {
  Nothing,
  NameAddressAreaAndUrl,  // the name, address, county, town and url
  Everything,             // every text, the position's too
};

enum class StoreReporting {
  FirstProblem,  // field by field in the caller's order, stopping at the first problem
  EveryProblem,  // every problem of a value in the caller's order, then every text rule broken
};

// What the callers do differently; the rules themselves are the same for all.
struct StoreValidationPolicy {
  StoreFieldNames names;
  std::vector<StoreField> order;  // the fields in the order they are read and checked
  StoreWording wording = StoreWording::App;
  StoreCompleteness completeness = StoreCompleteness::Full;
  UnknownTypes unknownTypes = UnknownTypes::Drop;
  StoreTrim trim = StoreTrim::Nothing;
  StoreReporting reporting = StoreReporting::FirstProblem;
};

// A proposal through the app's API, a correction in the web console, a row of the store CSV.
const StoreValidationPolicy& appProposalPolicy();
const StoreValidationPolicy& consoleCorrectionPolicy();
const StoreValidationPolicy& csvImportPolicy();

// The areas and restaurant types a store may name (null: none); unused by
// StoreCompleteness::NameAndCounty and UnknownTypes::Keep. They must outlive the validation.
struct StoreVocabulary {
  const std::vector<Area>* areas = nullptr;
  const std::vector<std::string>* types = nullptr;
};

enum class StoreRule {
  Missing,      // a required field has nothing visible
  UnknownArea,  // a county or town that the areas do not name
  UnknownType,  // a type that is not one of the known types
  Position,     // no position, or degrees out of range
  TextRule,     // a text breaks the rule of its kind (length, controls, web address)
};

struct StoreProblem {
  StoreField field;
  StoreRule rule;
  std::string message;  // as the caller answers it
};

struct ValidatedStore {
  // The fields read, in their stored spellings; the fields that are not read keep their defaults.
  Store store;
  std::vector<StoreProblem> problems;  // in the caller's order; empty for a good store
};

// The store that `source` gives, checked by `policy`.
ValidatedStore validateStore(StoreFieldSource& source, const StoreValidationPolicy& policy,
                             const StoreVocabulary& vocabulary);

}  // namespace qinghe::server
