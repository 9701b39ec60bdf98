/*
 * Runs one set of store rules under three policies, for the app's proposals, the console's
 * corrections and the CSV import, and checks which problems come back, in what words, and what is
 * kept. A test builds a good store under the policy's own field names, spoils or rewrites some
 * fields, and passes it to validateStore with a vocabulary of areas and types. The field source
 * logs the names it is asked for, which shows where validation stopped. It serves one run, unless
 * that log is cleared.
 */
#include "server/stores/store_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qinghe::server::test {
namespace {

// One county is spelt with 台 and the other with 臺, so a test can write 台東縣 and see that the stored
// spelling 臺東縣 is what comes back.
const std::vector<Area> kAreas = {{"台北市", {"中正區", "大同區"}}, {"臺東縣", {"臺東市"}}};
const std::vector<std::string> kTypes = {"素食", "蔬食"};
// Holds pointers to the two lists, not copies, so they must live as long as it is used. The CSV
// runs get an empty StoreVocabulary instead.
const StoreVocabulary kVocabulary{&kAreas, &kTypes};

// Fields by name; remembers what was asked, and refuses to be asked twice.
class MapFields : public StoreFieldSource {
 public:
  // A name that is not in the map is a field that was not sent, which differs from one sent with
  // an empty text.
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<std::string>> lists;
  // Names in the order they were read, from text and list alike.
  std::vector<std::string> asked;

  // The name is noted before the lookup, so a field that was asked for but not sent is in the log
  // too.
  std::optional<std::string> text(const std::string& name) override {
    note(name);
    auto it = texts.find(name);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  // A list that was not sent comes back empty, so here, unlike in text, the two cannot be told
  // apart.
  std::vector<std::string> list(const std::string& name) override {
    note(name);
    auto it = lists.find(name);
    return it == lists.end() ? std::vector<std::string>{} : it->second;
  }

 private:
  void note(const std::string& name) {
    // A non-fatal check, so validation carries on and the name is still logged. Validating the
    // same object twice trips it unless asked is cleared in between.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), name), 0) << name << " asked twice";
    asked.push_back(name);
  }
};

// The values index kCallerNames, so both must keep the same order.
enum Caller { kApp, kConsole, kCsv };
const char* const kCallerNames[] = {"app", "console", "csv"};

// kCsv leaves the switch for the last return, which gives the function a result on every path. The
// policy is returned by reference, and the tests hold it that way.
const StoreValidationPolicy& policyOf(Caller caller) {
  switch (caller) {
    case kApp:
      return appProposalPolicy();
    case kConsole:
      return consoleCorrectionPolicy();
    case kCsv:
      break;
  }
  return csvImportPolicy();
}

// The text of `field` in `fields`, named as `policy` names it.
std::string& textOf(MapFields& fields, const StoreValidationPolicy& policy, StoreField field) {
  // The lookups below use operator[], so asking for a field that is not there adds it with an
  // empty text. To make a field absent, erase it from texts.
  const StoreFieldNames& n = policy.names;
  switch (field) {
    case StoreField::Name:
      return fields.texts[n.name];
    case StoreField::Address:
      return fields.texts[n.address];
    case StoreField::County:
      return fields.texts[n.county];
    case StoreField::Town:
      return fields.texts[n.town];
    case StoreField::Phone:
      return fields.texts[n.phone];
    case StoreField::OpeningHours:
      return fields.texts[n.openingHours];
    case StoreField::RestDays:
      return fields.texts[n.restDays];
    case StoreField::Url:
      return fields.texts[n.url];
    // Types and Position have no single text and would end up here as well, handing back the
    // directions. Callers must keep those two away.
    case StoreField::Directions:
    default:
      break;
  }
  return fields.texts[n.directions];
}

// A good store, named as `policy` names its fields, at `lat`/`lon`.
MapFields goodStore(const StoreValidationPolicy& policy, const std::string& lat = "25.04",
                    const std::string& lon = "121.51", std::vector<std::string> types = {"素食"}) {
  MapFields f;
  textOf(f, policy, StoreField::Name) = "青禾小館";
  textOf(f, policy, StoreField::Address) = "台北市中正區重慶南路一段 1 號";
  textOf(f, policy, StoreField::County) = "台北市";
  textOf(f, policy, StoreField::Town) = "中正區";
  textOf(f, policy, StoreField::Phone) = "02-2311-0000";
  textOf(f, policy, StoreField::OpeningHours) = "11:00-20:00";
  textOf(f, policy, StoreField::RestDays) = "週一";
  textOf(f, policy, StoreField::Url) = "https://qinghe.example.tw/";
  textOf(f, policy, StoreField::Directions) = "捷運台大醫院站 1 號出口";
  // Types go into lists, not texts, as they are read through list().
  f.lists[policy.names.types] = std::move(types);
  // A policy that names a position field takes both numbers in one text, such as "25.04+121.51" in
  // the app's "q". The others have a field for each number.
  if (!policy.names.position.empty()) {
    f.texts[policy.names.position] = lat + "+" + lon;
  } else {
    f.texts[policy.names.lat] = lat;
    f.texts[policy.names.lon] = lon;
  }
  return f;
}

// Takes the messages in the order the problems were reported, so comparing the result checks order
// and number as well as wording.
std::vector<std::string> messagesOf(const ValidatedStore& v) {
  std::vector<std::string> out;
  for (const auto& p : v.problems)
    out.push_back(p.message);
  return out;
}

// Each rule as each caller words it; "" where the caller takes the value.
TEST(StoreValidation, EachRuleAsEachCallerAnswersIt) {
  // One character past the limit of 100. The other long values also exceed their limits by one: 41
  // for 40, 201 for 200 and 21 for 20.
  const std::string longName(101, 'x');
  // A row spoils one thing in an otherwise good store and gives the answer of each caller. The
  // callers can differ in more than wording: a store whose only type is 火鍋 has no type left for
  // the app, an unknown type for the console, and no problem for the CSV.
  const struct Case {
    const char* what;
    StoreField field;  // Types and Position: see `types`, `lat` and `lon`
    std::string value;
    std::vector<std::string> types;  // of the Types cases
    std::string lat, lon;            // of the Position cases
    // The one message expected from each caller; an empty string expects no problem at all.
    std::string app, console, csv;
  } cases[] = {
      {"a blank name",
       StoreField::Name,
       "\u3000\u200b",
       {},
       {},
       {},
       "請填寫店家名稱 (field \"name\")",
       "請填寫店家名稱 (field \"name\")",
       "name is empty"},
      {"a name too long",
       StoreField::Name,
       longName,
       {},
       {},
       {},
       "店名太長，最多 100 個字 (field \"name\" is longer than 100 characters)",
       "店名太長，最多 100 個字 (field \"name\" is longer than 100 characters)",
       "name is longer than 100 characters"},
      {"a blank address",
       StoreField::Address,
       " ",
       {},
       {},
       {},
       "請填寫地址 (field \"address\")",
       "請填寫地址 (field \"address\")",
       ""},
      {"an address with a line break",
       StoreField::Address,
       "路\n1 號",
       {},
       {},
       {},
       "地址含有不允許的控制字元 (field \"address\" holds a control character)",
       "地址含有不允許的控制字元 (field \"address\" holds a control character)",
       "address holds a control character"},
      {"a blank county",
       StoreField::County,
       "",
       {},
       {},
       {},
       "請選擇縣市 (field \"county\")",
       "請選擇縣市 (field \"county\")",
       "county is empty"},
      {"an unknown county",
       StoreField::County,
       "火星市",
       {},
       {},
       {},
       "查無此縣市 (field \"county\")",
       "查無此縣市 (field \"county\")",
       ""},
      {"a blank town",
       StoreField::Town,
       "",
       {},
       {},
       {},
       "請選擇鄉鎮區 (field \"area\")",
       "請選擇鄉鎮區 (field \"town\")",
       ""},
      {"a town of another county",
       StoreField::Town,
       "臺東市",
       {},
       {},
       {},
       "查無此鄉鎮區 (field \"area\" must be a town of \"county\")",
       "查無此鄉鎮區 (field \"town\")",
       ""},
      {"a phone too long",
       StoreField::Phone,
       std::string(41, '1'),
       {},
       {},
       {},
       "電話太長，最多 40 個字 (field \"phone\" is longer than 40 characters)",
       "電話太長，最多 40 個字 (field \"phone\" is longer than 40 characters)",
       "phone is longer than 40 characters"},
      {"opening hours with a C1 control",
       StoreField::OpeningHours,
       "11\u0085-20",
       {},
       {},
       {},
       "營業時間含有不允許的控制字元 (field \"banking_hours\" holds a control character other "
       "than a line break)",
       "營業時間含有不允許的控制字元 (field \"opening_hours\" holds a control character other "
       "than a line break)",
       "opening_hours holds a control character other than a line break"},
      {"rest days too long",
       StoreField::RestDays,
       std::string(201, 'x'),
       {},
       {},
       {},
       "公休日太長，最多 200 個字 (field \"holiday\" is longer than 200 characters)",
       "公休日太長，最多 200 個字 (field \"rest_days\" is longer than 200 characters)",
       "rest_days is longer than 200 characters"},
      {"a url of another scheme",
       StoreField::Url,
       "ftp://qinghe.example.tw",
       {},
       {},
       {},
       "網址必須是 http:// 或 https:// 開頭的網址 (field \"url\" must be an http:// or https:// "
       "address)",
       "網址必須是 http:// 或 https:// 開頭的網址 (field \"url\" must be an http:// or https:// "
       "address)",
       "url must be an http:// or https:// address"},
      {"directions with an escape",
       StoreField::Directions,
       "右轉\x1b[2J",
       {},
       {},
       {},
       "交通方式含有不允許的控制字元 (field \"directions\" holds a control character other than "
       "a line break)",
       "交通方式含有不允許的控制字元 (field \"directions\" holds a control character other than "
       "a line break)",
       "directions holds a control character other than a line break"},
      {"no type",
       StoreField::Types,
       "",
       {},
       {},
       {},
       "請選擇至少一種餐廳類型 (field \"type\")",
       "請選擇至少一種餐廳類型 (field \"types\")",
       ""},
      {"an unknown type only",
       StoreField::Types,
       "",
       {"火鍋"},
       {},
       {},
       "請選擇至少一種餐廳類型 (field \"type\")",
       "未知的餐廳類型「火鍋」 (field \"types\")",
       ""},
      {"a kept type too long",
       StoreField::Types,
       "",
       {std::string(21, 'x')},
       {},
       {},
       "請選擇至少一種餐廳類型 (field \"type\")",
       "未知的餐廳類型「" + std::string(21, 'x') + "」 (field \"types\")",
       "types is longer than 20 characters"},
      {"a latitude out of range",
       StoreField::Position,
       "",
       {"素食"},
       "90.5",
       "121.51",
       "找不到地址的位置 (field \"q\" must be latitude+longitude)",
       "位置必須是經緯度 (fields \"lat\" and \"lon\")",
       "lat must be decimal degrees within ±90"},
      {"a longitude that is no number",
       StoreField::Position,
       "",
       {"素食"},
       "25.04",
       "東經",
       "找不到地址的位置 (field \"q\" must be latitude+longitude)",
       "位置必須是經緯度 (fields \"lat\" and \"lon\")",
       "lon must be decimal degrees within ±180"},
  };
  for (const auto& c : cases) {
    for (const Caller caller : {kApp, kConsole, kCsv}) {
      SCOPED_TRACE(std::string(c.what) + " from the " + kCallerNames[caller]);
      const auto& policy = policyOf(caller);
      // lat and lon are empty in rows about other fields, so those rows must fall back to good
      // coordinates or they would report a position problem as well.
      const bool position = c.field == StoreField::Position;
      // Cases that change the types keep the given list; all others keep one known type.
      MapFields fields =
          goodStore(policy, position ? c.lat : "25.04", position ? c.lon : "121.51",
                    c.field == StoreField::Types ? c.types : std::vector<std::string>{"素食"});
      // Types and Position were already spoilt through goodStore. Writing them through textOf
      // would overwrite the directions instead.
      if (c.field != StoreField::Types && c.field != StoreField::Position)
        textOf(fields, policy, c.field) = c.value;
      // Picks the column of this caller; what is neither app nor console is the CSV.
      const std::string& expected = caller == kApp ? c.app : caller == kConsole ? c.console : c.csv;
      const auto v =
          validateStore(fields, policy, caller == kCsv ? StoreVocabulary{} : kVocabulary);
      if (expected.empty()) {
        EXPECT_TRUE(v.problems.empty()) << testing::PrintToString(messagesOf(v));
      } else {
        // The whole list is compared, so a second problem beside the expected one fails the row
        // too.
        EXPECT_EQ(messagesOf(v), std::vector<std::string>{expected});
      }
    }
  }
}

// What passes is kept as each caller keeps it: areas in their stored spelling, known types once
// each in their order, white space trimmed where the caller trims it; the CSV keeps its cells
// as written.
TEST(StoreValidation, GoodFieldsAreKeptAsEachCallerKeepsThem) {
  // The inputs carry what a caller may tidy up: white space at the ends, 台 for 臺, a repeated type
  // and an unknown one. The store that comes back shows which of these were changed.
  for (const Caller caller : {kApp, kConsole, kCsv}) {
    SCOPED_TRACE(kCallerNames[caller]);
    const auto& policy = policyOf(caller);
    // The console refuses an unknown type, the others drop or keep it.
    std::vector<std::string> types = {"蔬食", "火鍋", "素食", "蔬食"};
    // Takes out 火鍋, the second entry, which would be a problem here and leave no store to compare.
    if (caller == kConsole) types.erase(types.begin() + 1);
    // Only the console's coordinates get white space, one before the latitude and an ideographic
    // space after the longitude.
    const bool trimsPosition = caller == kConsole;
    MapFields fields = goodStore(policy, trimsPosition ? " 22.75" : "22.75",
                                 trimsPosition ? "121.15\u3000" : "121.15", types);
    textOf(fields, policy, StoreField::Name) = " 青禾小館\u3000";
    textOf(fields, policy, StoreField::County) = "台東縣";
    textOf(fields, policy, StoreField::Town) = "台東市";
    textOf(fields, policy, StoreField::Phone) = " 089-000000 ";
    // A url with white space at an end is no web address where it is not trimmed.
    if (caller != kCsv) textOf(fields, policy, StoreField::Url) = " https://qinghe.example.tw/ ";
    const auto v = validateStore(fields, policy, caller == kCsv ? StoreVocabulary{} : kVocabulary);
    // Stops this test when a problem turns up, as the kept values below are checked only for a
    // store that passed.
    ASSERT_TRUE(v.problems.empty()) << testing::PrintToString(messagesOf(v));
    const Store& s = v.store;
    if (caller == kCsv) {
      EXPECT_EQ(s.name, " 青禾小館\u3000");
      EXPECT_EQ(s.county, "台東縣");
      EXPECT_EQ(s.town, "台東市");
      // The cells stay as given, with 火鍋 and the second 蔬食 still in the list.
      EXPECT_EQ(s.types, types);
      EXPECT_EQ(s.phone, " 089-000000 ");
    } else {
      EXPECT_EQ(s.name, "青禾小館");
      EXPECT_EQ(s.county, "臺東縣");
      EXPECT_EQ(s.town, "臺東市");
      // 蔬食, 火鍋, 素食, 蔬食 loses the unknown type and the repeat; what is left keeps the order of
      // first appearance, not that of kTypes.
      EXPECT_EQ(s.types, (std::vector<std::string>{"蔬食", "素食"}));
      // The app trims the name but not the phone; the console trims both.
      EXPECT_EQ(s.phone, caller == kApp ? " 089-000000 " : "089-000000");
    }
    // The same for the three callers: the CSV kept the clean url of goodStore, the others had
    // theirs trimmed.
    EXPECT_EQ(s.url, "https://qinghe.example.tw/");
    // Compared without tolerance, so the parsed number must equal the literal exactly.
    EXPECT_EQ(s.lat, 22.75);
    EXPECT_EQ(s.lon, 121.15);
  }
}

// The app's position is "q", else "ll" when "q" holds none.
TEST(StoreValidation, TheAppsPositionFallsBackToLl) {
  const auto& policy = appProposalPolicy();
  const struct {
    // No value means the field is not sent, which is a different case from "nowhere", a text that
    // holds no position.
    std::optional<std::string> q, ll;
    // The fallback must pass the range check too: "nowhere" with 91+121.51 is refused, since 91 is
    // past the limit of 90. A comma between the numbers in "ll" is accepted as well as a plus
    // sign.
    bool ok;
  } cases[] = {
      {"25.04+121.51", std::nullopt, true}, {"nowhere", "25.04,121.51", true},
      {std::nullopt, "25.04+121.51", true}, {"nowhere", "91+121.51", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    MapFields fields = goodStore(policy);
    // goodStore has filled in "q"; without this, rows that leave it out would pass on that value
    // and never reach "ll".
    fields.texts.erase("q");
    if (c.q) fields.texts["q"] = *c.q;
    if (c.ll) fields.texts["ll"] = *c.ll;
    const auto v = validateStore(fields, policy, kVocabulary);
    // The trace shows "-" for a field that was not sent.
    EXPECT_EQ(v.problems.empty(), c.ok) << c.q.value_or("-") << " " << c.ll.value_or("-");
    if (c.ok) {
      EXPECT_EQ(v.store.lat, 25.04);
      EXPECT_EQ(v.store.lon, 121.51);
    }
  }
}

// With several problems, the app and the console name the first in their own order and read no
// field after it; the CSV names every problem of a value in column order, then every text rule.
TEST(StoreValidation, SeveralProblemsAreReportedInEachCallersOrder) {
  // One character past the limit of 500.
  const std::string longHours(501, 'x');
  // Spoils the name, county, position, phone, opening hours and rest days together and leaves the
  // types empty. A block mends the first fields again where it wants validation to get further.
  const auto several = [&](const StoreValidationPolicy& policy) {
    MapFields f = goodStore(policy, "95", "200", {});
    textOf(f, policy, StoreField::Phone) = std::string(41, '1');
    textOf(f, policy, StoreField::OpeningHours) = longHours;
    textOf(f, policy, StoreField::RestDays) = std::string(201, 'x');
    textOf(f, policy, StoreField::County) = "";
    textOf(f, policy, StoreField::Name) = std::string(101, 'x');
    return f;
  };
  {
    // With the bad name or county still in place, the app would stop there and never reach the
    // phone.
    MapFields f = several(appProposalPolicy());
    textOf(f, appProposalPolicy(), StoreField::Name) = "青禾小館";
    textOf(f, appProposalPolicy(), StoreField::County) = "台北市";
    const auto v = validateStore(f, appProposalPolicy(), kVocabulary);
    EXPECT_EQ(messagesOf(v),
              std::vector<std::string>{"電話太長，最多 40 個字 (field \"phone\" is longer than 40 "
                                       "characters)"});
    // The log ends at the phone, so the opening hours, rest days and position were not read,
    // although they are bad too.
    EXPECT_EQ(f.asked, (std::vector<std::string>{"name", "address", "county", "area", "phone"}));
    // An empty phone is accepted, which moves the first problem further on. The opening hours are
    // still too long, so the answer about the rest days shows that the app checks those first.
    textOf(f, appProposalPolicy(), StoreField::Phone) = "";
    // Without this, the second run over the same object would be reported as asking for the names
    // twice.
    f.asked.clear();
    EXPECT_EQ(messagesOf(validateStore(f, appProposalPolicy(), kVocabulary)),
              std::vector<std::string>{
                  "公休日太長，最多 200 個字 (field \"holiday\" is longer than 200 characters)"});
  }
  {
    MapFields f = several(consoleCorrectionPolicy());
    textOf(f, consoleCorrectionPolicy(), StoreField::Name) = "青禾小館";
    textOf(f, consoleCorrectionPolicy(), StoreField::County) = "台北市";
    const auto v = validateStore(f, consoleCorrectionPolicy(), kVocabulary);
    // The console reaches the position before the phone, the other way round from the app. One
    // message covers both coordinates.
    EXPECT_EQ(messagesOf(v),
              std::vector<std::string>{"位置必須是經緯度 (fields \"lat\" and \"lon\")"});
    // lon is read even though 95 is already out of range for lat.
    EXPECT_EQ(f.asked,
              (std::vector<std::string>{"name", "address", "county", "town", "lat", "lon"}));
  }
  {
    MapFields f = several(csvImportPolicy());
    const auto v = validateStore(f, csvImportPolicy(), {});
    // The empty county and both coordinates come before the overlong name, because text rules are
    // reported after the problems of values. The empty list of types is no problem here.
    EXPECT_EQ(messagesOf(v), (std::vector<std::string>{
                                 "county is empty",
                                 "lat must be decimal degrees within ±90",
                                 "lon must be decimal degrees within ±180",
                                 "name is longer than 100 characters",
                                 "phone is longer than 40 characters",
                                 "opening_hours is longer than 500 characters",
                                 "rest_days is longer than 200 characters",
                             }));
    // The rule of each problem is checked apart from its message, in the same order: one missing
    // value, two positions, then four text rules.
    std::vector<StoreRule> rules;
    for (const auto& p : v.problems)
      rules.push_back(p.rule);
    EXPECT_EQ(rules,
              (std::vector<StoreRule>{StoreRule::Missing, StoreRule::Position, StoreRule::Position,
                                      StoreRule::TextRule, StoreRule::TextRule, StoreRule::TextRule,
                                      StoreRule::TextRule}));
  }
}

}  // namespace
}  // namespace qinghe::server::test
