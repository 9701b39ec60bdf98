/*
 * Reads a store's fields from a source and checks them by a policy that sets the field names,
 * their order, what is required, how text is trimmed and how problems are worded. Validation walks
 * the policy's order, writes each value into the result's store and adds a problem for each rule
 * it finds broken. Depending on the policy it stops at the first problem or collects them all,
 * with the text rules in a second pass. The three policies at the end serve app proposals, console
 * corrections and CSV imports through this one path.
 */
#include "server/stores/store_validation.h"

#include <algorithm>

#include "server/geo/geo.h"
#include "server/stores/text_rules.h"
#include "server/text/text_trim.h"

namespace qinghe::server {
namespace {

// The kind of text of a field other than the types and the position.
TextField textKindOf(StoreField field) {
  // Position would land on Directions too, but checkText returns before asking for its kind.
  switch (field) {
    case StoreField::Name:
      return TextField::Name;
    case StoreField::Address:
      return TextField::Address;
    case StoreField::County:
      return TextField::County;
    case StoreField::Town:
      return TextField::Town;
    case StoreField::Types:
      return TextField::Type;
    case StoreField::Phone:
      return TextField::Phone;
    case StoreField::OpeningHours:
      return TextField::OpeningHours;
    case StoreField::RestDays:
      return TextField::RestDays;
    case StoreField::Url:
      return TextField::Url;
    case StoreField::Directions:
    case StoreField::Position:
      break;
  }
  return TextField::Directions;
}

// Gives the string member that holds a field, so that read and checkText can treat the text fields
// alike. Types and Position have no such member and would get `directions`, so callers must sort
// them out first.
std::string Store::*memberOf(StoreField field) {
  switch (field) {
    case StoreField::Name:
      return &Store::name;
    case StoreField::Address:
      return &Store::address;
    case StoreField::County:
      return &Store::county;
    case StoreField::Town:
      return &Store::town;
    case StoreField::Phone:
      return &Store::phone;
    case StoreField::OpeningHours:
      return &Store::openingHours;
    case StoreField::RestDays:
      return &Store::restDays;
    case StoreField::Url:
      return &Store::url;
    case StoreField::Types:
    case StoreField::Position:
    case StoreField::Directions:
      break;
  }
  return &Store::directions;
}

// An empty name means that the policy does not ask for the field, and readers skip it. The
// reference points into `n`, which must outlive its use.
const std::string& nameOf(const StoreFieldNames& n, StoreField field) {
  switch (field) {
    case StoreField::Name:
      return n.name;
    case StoreField::Address:
      return n.address;
    case StoreField::County:
      return n.county;
    case StoreField::Town:
      return n.town;
    case StoreField::Types:
      return n.types;
    case StoreField::Phone:
      return n.phone;
    case StoreField::OpeningHours:
      return n.openingHours;
    case StoreField::RestDays:
      return n.restDays;
    case StoreField::Url:
      return n.url;
    case StoreField::Directions:
      return n.directions;
    case StoreField::Position:
      break;
  }
  return n.position;
}

// Name and county are needed at either level. Position is not listed because readPosition reports
// a bad or absent one itself, whatever the completeness.
bool isRequired(StoreField field, StoreCompleteness completeness) {
  switch (field) {
    case StoreField::Name:
    case StoreField::County:
      return true;
    case StoreField::Address:
    case StoreField::Town:
    case StoreField::Types:
      return completeness == StoreCompleteness::Full;
    default:
      return false;
  }
}

// Also asked for Position, whose text is trimmed only under Everything. The items of the type list
// do not pass through here.
bool isTrimmed(StoreField field, StoreTrim trim) {
  switch (trim) {
    case StoreTrim::Nothing:
      return false;
    case StoreTrim::NameAddressAreaAndUrl:
      return field == StoreField::Name || field == StoreField::Address ||
             field == StoreField::County || field == StoreField::Town || field == StoreField::Url;
    case StoreTrim::Everything:
      break;
  }
  return true;
}

// What the app and the console ask for when a required field is missing.
const char* missingText(StoreField field) {
  switch (field) {
    case StoreField::Name:
      return "請填寫店家名稱";
    case StoreField::Address:
      return "請填寫地址";
    case StoreField::County:
      return "請選擇縣市";
    case StoreField::Town:
      return "請選擇鄉鎮區";
    default:
      break;
  }
  return "請選擇至少一種餐廳類型";
}

// A missing list acts as an empty one. The static object gives the returned reference something
// lasting to point to.
const std::vector<Area>& areasOf(const StoreVocabulary& v) {
  static const std::vector<Area> kNone;
  return v.areas ? *v.areas : kNone;
}

// Without a list every type counts as unknown, so the policy's unknownTypes decides what becomes
// of them all.
const std::vector<std::string>& typesOf(const StoreVocabulary& v) {
  static const std::vector<std::string> kNone;
  return v.types ? *v.types : kNone;
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// One validation of one store.
class Validation {
 public:
  // Keeps references only, so the source, policy, vocabulary and result must all outlive run().
  Validation(StoreFieldSource& source, const StoreValidationPolicy& policy,
             const StoreVocabulary& vocabulary, ValidatedStore& out)
      : source_(source),
        policy_(policy),
        names_(policy.names),
        vocabulary_(vocabulary),
        out_(out) {}

  void run() {
    const bool first = policy_.reporting == StoreReporting::FirstProblem;
    // The order matters beyond the messages: the town is looked up under the county already
    // stored, so County has to come before Town.
    for (const StoreField field : policy_.order) {
      read(field, first);
      // Stops before the next field is read, so later members of the store keep their defaults.
      if (first && !out_.problems.empty()) return;
    }
    // When every problem is wanted, the text rules run after all fields are read. Missing values,
    // bad positions and the like are thus listed ahead of broken text rules, and one field can
    // appear in both groups.
    if (!first) {
      for (const StoreField field : policy_.order)
        checkText(field);
    }
  }

 private:
  std::string textOf(const std::string& name, StoreField field) {
    // A field the source does not have is treated like an empty one.
    std::string text = source_.text(name).value_or("");
    if (isTrimmed(field, policy_.trim)) text = trimUnicodeSpace(text);
    return text;
  }

  bool csv() const { return policy_.wording == StoreWording::Csv; }

  void problem(StoreField field, StoreRule rule, std::string message) {
    out_.problems.push_back({field, rule, std::move(message)});
  }

  // Reads `field` and checks its value; with `textNow`, the rule of its text as well.
  void read(StoreField field, bool textNow) {
    if (field == StoreField::Position) return readPosition();
    if (field == StoreField::Types) return readTypes(textNow);
    const std::string& name = nameOf(names_, field);
    if (name.empty()) return;
    std::string& value = out_.store.*memberOf(field);
    // Stored before it is checked, so the result may hold a value that was refused; the problems
    // tell whether the store can be used.
    value = textOf(name, field);
    // An optional field left blank passes this point and still meets its text rule.
    if (isRequired(field, policy_.completeness) && isBlank(value)) {
      problem(field, StoreRule::Missing,
              csv() ? name + " is empty"
                    : std::string(missingText(field)) + " (field \"" + name + "\")");
      return;
    }
    // The text rule comes before the area lookup, so a malformed county is reported for its text
    // and not as unknown as well.
    if (textNow && !checkText(field)) return;
    // With only name and county required, neither county nor town is compared with the known
    // areas, and both stay as written.
    if (policy_.completeness != StoreCompleteness::Full) return;
    if (field == StoreField::County) {
      if (auto known = knownCounty(areasOf(vocabulary_), value)) {
        // The list's own spelling replaces the text, and the town lookup then works with that
        // spelling.
        value = *known;
      } else {
        problem(field, StoreRule::UnknownArea,
                csv() ? name + " is not a county" : "查無此縣市 (field \"" + name + "\")");
      }
    } else if (field == StoreField::Town) {
      if (auto known = knownTown(areasOf(vocabulary_), out_.store.county, value)) {
        value = *known;
      } else {
        problem(field, StoreRule::UnknownArea, unknownTownText());
      }
    }
  }

  std::string unknownTownText() const {
    switch (policy_.wording) {
      case StoreWording::App:
        return "查無此鄉鎮區 (field \"" + names_.town + "\" must be a town of \"" + names_.county +
               "\")";
      case StoreWording::Console:
        return "查無此鄉鎮區 (field \"" + names_.town + "\")";
      case StoreWording::Csv:
        break;
    }
    return names_.town + " is not a town of the county";
  }

  void readTypes(bool textNow) {
    const std::string& name = names_.types;
    if (name.empty()) return;
    auto& types = out_.store.types;
    auto items = source_.list(name);
    // Keep takes the list whole, repeats included. Clearing the moved-from list leaves the loop
    // below nothing to do.
    if (policy_.unknownTypes == UnknownTypes::Keep) {
      types = std::move(items);
      items.clear();
    }
    for (auto& type : items) {
      if (contains(typesOf(vocabulary_), type)) {
        // Repeats are dropped and the first place is kept: with Drop, a known type, an unknown one
        // and the first again leave one entry.
        if (!contains(types, type)) types.push_back(std::move(type));
        continue;
      }
      if (policy_.unknownTypes == UnknownTypes::Refuse) {
        problem(StoreField::Types, StoreRule::UnknownType,
                csv() ? name + " names an unknown type \"" + type + "\""
                      : "未知的餐廳類型「" + type + "」 (field \"" + name + "\")");
        // When all problems are collected the loop goes on, so each unknown type gets its own
        // entry.
        if (textNow) return;
      }
    }
    // Tested after the filtering, so a list made up only of unknown types counts as missing under
    // Drop.
    if (isRequired(StoreField::Types, policy_.completeness) && types.empty()) {
      problem(StoreField::Types, StoreRule::Missing,
              csv() ? name + " is empty"
                    : std::string(missingText(StoreField::Types)) + " (field \"" + name + "\")");
      return;
    }
    if (textNow) checkText(StoreField::Types);
  }

  void readPosition() {
    // A policy gives either one field holding both coordinates or separate lat and lon fields; the
    // combined one takes precedence.
    if (!names_.position.empty()) {
      auto position = parsePosition(textOf(names_.position, StoreField::Position));
      // The second field is tried when the first is malformed as well as when it is absent. A
      // problem names only the first.
      if (!position && !names_.positionElse.empty())
        position = parsePosition(textOf(names_.positionElse, StoreField::Position));
      if (!position) {
        problem(StoreField::Position, StoreRule::Position,
                csv() ? names_.position + " must be latitude+longitude"
                      : "找不到地址的位置 (field \"" + names_.position +
                            "\" must be latitude+longitude)");
        return;
      }
      out_.store.lat = position->lat;
      out_.store.lon = position->lon;
      return;
    }
    // With no position field named at all, the policy does not ask for one and the store keeps 0,
    // 0.
    if (names_.lat.empty() && names_.lon.empty()) return;
    const auto lat = parseDegrees(textOf(names_.lat, StoreField::Position), 90);
    const auto lon = parseDegrees(textOf(names_.lon, StoreField::Position), 180);
    // A coordinate that does not parse is stored as 0, which looks like a real position; only the
    // problem added below tells them apart.
    out_.store.lat = lat.value_or(0);
    out_.store.lon = lon.value_or(0);
    // The CSV wording reports each bad column by itself, while the others give one problem for the
    // pair.
    if (csv()) {
      if (!lat)
        problem(StoreField::Position, StoreRule::Position,
                names_.lat + " must be decimal degrees within ±90");
      if (!lon)
        problem(StoreField::Position, StoreRule::Position,
                names_.lon + " must be decimal degrees within ±180");
    } else if (!lat || !lon) {
      problem(StoreField::Position, StoreRule::Position,
              "位置必須是經緯度 (fields \"" + names_.lat + "\" and \"" + names_.lon + "\")");
    }
  }

  // Checks the rule of the text of `field`; false when it is broken. Only the types kept as
  // written are checked, the known ones being good.
  bool checkText(StoreField field) {
    if (field == StoreField::Position) return true;
    const std::string& name = nameOf(names_, field);
    if (name.empty()) return true;
    const TextField kind = textKindOf(field);
    // Called on the spot to give one optional result for both cases. For types it stops at the
    // first one at fault, so a list yields at most one text problem.
    auto fault = [&]() -> std::optional<TextFault> {
      if (field != StoreField::Types) return textFault(kind, out_.store.*memberOf(field));
      if (policy_.unknownTypes != UnknownTypes::Keep) return std::nullopt;
      for (const auto& type : out_.store.types) {
        if (auto f = textFault(kind, type)) return f;
      }
      return std::nullopt;
    }();
    if (!fault) return true;
    problem(field, StoreRule::TextRule,
            csv() ? name + " " + faultText(kind, *fault) : faultMessage(kind, *fault, name));
    return false;
  }

  StoreFieldSource& source_;
  const StoreValidationPolicy& policy_;
  const StoreFieldNames& names_;
  const StoreVocabulary& vocabulary_;
  ValidatedStore& out_;
};

}  // namespace

// Built once on first use and shared afterwards. Unknown types are dropped without a problem, and
// since reporting stops at the first problem, the order below decides which one the proposer sees.
// Position is read last, from "q" and then "ll".
const StoreValidationPolicy& appProposalPolicy() {
  static const StoreValidationPolicy kPolicy = [] {
    StoreValidationPolicy p;
    p.names.name = "name";
    p.names.address = "address";
    p.names.county = "county";
    p.names.town = "area";
    p.names.types = "type";
    p.names.phone = "phone";
    p.names.openingHours = "banking_hours";
    p.names.restDays = "holiday";
    p.names.url = "url";
    p.names.directions = "directions";
    p.names.position = "q";
    p.names.positionElse = "ll";
    p.order = {StoreField::Name,         StoreField::Address, StoreField::County,
               StoreField::Town,         StoreField::Phone,   StoreField::RestDays,
               StoreField::OpeningHours, StoreField::Url,     StoreField::Directions,
               StoreField::Types,        StoreField::Position};
    p.wording = StoreWording::App;
    p.completeness = StoreCompleteness::Full;
    p.unknownTypes = UnknownTypes::Drop;
    p.trim = StoreTrim::NameAddressAreaAndUrl;
    p.reporting = StoreReporting::FirstProblem;
    return p;
  }();
  return kPolicy;
}

// Field names come from columnOf, apart from the separate "lat" and "lon". Unlike a proposal, an
// unknown type is refused here, and every text is trimmed before it is checked.
const StoreValidationPolicy& consoleCorrectionPolicy() {
  static const StoreValidationPolicy kPolicy = [] {
    StoreValidationPolicy p;
    p.names.name = columnOf(TextField::Name);
    p.names.address = columnOf(TextField::Address);
    p.names.county = columnOf(TextField::County);
    p.names.town = columnOf(TextField::Town);
    p.names.types = columnOf(TextField::Type);
    p.names.phone = columnOf(TextField::Phone);
    p.names.openingHours = columnOf(TextField::OpeningHours);
    p.names.restDays = columnOf(TextField::RestDays);
    p.names.url = columnOf(TextField::Url);
    p.names.directions = columnOf(TextField::Directions);
    p.names.lat = "lat";
    p.names.lon = "lon";
    p.order = {StoreField::Name,  StoreField::Address,      StoreField::County,
               StoreField::Town,  StoreField::Position,     StoreField::Types,
               StoreField::Phone, StoreField::OpeningHours, StoreField::RestDays,
               StoreField::Url,   StoreField::Directions};
    p.wording = StoreWording::Console;
    p.completeness = StoreCompleteness::Full;
    p.unknownTypes = UnknownTypes::Refuse;
    p.trim = StoreTrim::Everything;
    p.reporting = StoreReporting::FirstProblem;
    return p;
  }();
  return kPolicy;
}

const StoreValidationPolicy& csvImportPolicy() {
  static const StoreValidationPolicy kPolicy = [] {
    // Starts from a copy of the console's policy to share its field names; the settings below
    // replace everything else.
    StoreValidationPolicy p = consoleCorrectionPolicy();
    // The columns of the store CSV, in their order.
    p.order = {StoreField::Name,     StoreField::Types,        StoreField::Phone,
               StoreField::Address,  StoreField::County,       StoreField::Town,
               StoreField::Position, StoreField::OpeningHours, StoreField::RestDays,
               StoreField::Url,      StoreField::Directions};
    p.wording = StoreWording::Csv;
    p.completeness = StoreCompleteness::NameAndCounty;
    // Types are kept as written, so checkText applies the text rule to them in the second pass.
    p.unknownTypes = UnknownTypes::Keep;
    p.trim = StoreTrim::Nothing;
    p.reporting = StoreReporting::EveryProblem;
    return p;
  }();
  return kPolicy;
}

// Returns the store together with its problems. An empty problem list is the only sign of success,
// as the store is filled as far as reading got even when something failed.
ValidatedStore validateStore(StoreFieldSource& source, const StoreValidationPolicy& policy,
                             const StoreVocabulary& vocabulary) {
  ValidatedStore out;
  Validation(source, policy, vocabulary, out).run();
  return out;
}

}  // namespace qinghe::server
