/*
 * Every text field has one constant row holding its limits, its column and its label, and the
 * checks and messages here read that row, so a limit and the message quoting it cannot disagree.
 * textFault decodes a text once, counting code points and looking for controls, and gives back at
 * most one fault, which faultText and faultMessage put into words. storeTextFaults runs the same
 * check over a whole store. The rows are the only shared state and never change, so the calls need
 * no particular order.
 */
#include "server/stores/text_rules.h"

#include <utf8.h>

#include <cctype>

#include "server/text/text_trim.h"

namespace qinghe::server {
namespace {

struct FieldInfo {
  TextRule rule;
  const char* column;
  const char* label;  // the field as the console and the app name it
};

// The rows are function-local statics, so the references and pointers that ruleOf and columnOf
// hand out stay valid after the call.
const FieldInfo& infoOf(TextField field) {
  // The inner braces follow TextRule's order: maximum, line breaks, web address. {500, true,
  // false} is thus up to 500 code points, line breaks kept, no address check.
  static const FieldInfo kName{{100, false, false}, "name", "店名"};
  static const FieldInfo kAddress{{200, false, false}, "address", "地址"};
  static const FieldInfo kPhone{{40, false, false}, "phone", "電話"};
  static const FieldInfo kCounty{{20, false, false}, "county", "縣市"};
  static const FieldInfo kTown{{20, false, false}, "town", "鄉鎮區"};
  static const FieldInfo kType{{20, false, false}, "types", "類型"};
  static const FieldInfo kOpeningHours{{500, true, false}, "opening_hours", "營業時間"};
  static const FieldInfo kRestDays{{200, true, false}, "rest_days", "公休日"};
  static const FieldInfo kUrl{{2000, false, true}, "url", "網址"};
  static const FieldInfo kDirections{{1000, true, false}, "directions", "交通方式"};
  static const FieldInfo kVideoId{{20, false, false}, "videos", "影片"};
  // A merge's note is its reason after "併入 KEY：".
  static const FieldInfo kReviewNote{{1100, true, false}, "review_note", "審核說明"};
  static const FieldInfo kRemark{{1000, true, false}, "remark", "備註"};
  // With a reason of at most 1000 characters, the 1100 of a review note leave 100 for the prefix.
  static const FieldInfo kReason{{1000, true, false}, "reason", "理由"};
  switch (field) {
    case TextField::Name:
      return kName;
    case TextField::Address:
      return kAddress;
    case TextField::Phone:
      return kPhone;
    case TextField::County:
      return kCounty;
    case TextField::Town:
      return kTown;
    case TextField::Type:
      return kType;
    case TextField::OpeningHours:
      return kOpeningHours;
    case TextField::RestDays:
      return kRestDays;
    case TextField::Url:
      return kUrl;
    case TextField::Directions:
      return kDirections;
    case TextField::VideoId:
      return kVideoId;
    case TextField::ReviewNote:
      return kReviewNote;
    case TextField::Remark:
      return kRemark;
    // Leaves the switch for the return below it, so every path yields a row.
    case TextField::Reason:
      break;
  }
  return kReason;
}

// U+FFFD lies outside both ranges, so an ill-formed byte counts towards the length but is not
// taken for a control.
bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Calls `each` with every code point of `text`; a byte that is not UTF-8 is passed as U+FFFD.
template <typename Each>
void forEachCodePoint(std::string_view text, Each each) {
  const char* const end = text.data() + text.size();
  for (const char* it = text.data(); it != end;) {
    const char* start = it;
    char32_t cp = 0xFFFD;
    try {
      cp = static_cast<char32_t>(utf8::next(it, end));
    } catch (const utf8::exception&) {
      // Restarts from the saved position, so a bad byte moves the loop on by exactly one and costs
      // one character: 'A', 0xFF, 'B' makes three calls.
      it = start + 1;
    }
    each(cp);
  }
}

}  // namespace

const TextRule& ruleOf(TextField field) {
  return infoOf(field).rule;
}

const char* columnOf(TextField field) {
  return infoOf(field).column;
}

bool isWebAddress(std::string_view text) {
  // Only the text is lowered, so the scheme passed in must be in lower case already.
  auto startsWith = [&](std::string_view scheme) {
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative, which tolower
      // does not accept.
      if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    }
    return true;
  };
  std::string_view rest;
  if (startsWith("http://")) {
    rest = text.substr(7);
  } else if (startsWith("https://")) {
    rest = text.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
    return false;
  bool clean = true;
  // Scans the whole text, scheme included; the callback cannot stop the walk, so it records the
  // result in a flag.
  forEachCodePoint(text, [&](char32_t cp) {
    if (isControl(cp) || isUnicodeWhiteSpace(cp)) clean = false;
  });
  return clean;
}

std::optional<TextFault> textFault(TextField field, std::string_view text) {
  const TextRule& rule = ruleOf(field);
  std::size_t characters = 0;
  bool control = false;
  forEachCodePoint(text, [&](char32_t cp) {
    ++characters;
    // Only line feed and carriage return are excused, and only where the rule keeps line breaks; a
    // tab counts as a control in every field.
    if (isControl(cp) && !(rule.lineBreaks && (cp == '\n' || cp == '\r'))) control = true;
  });
  // A control outranks the length: a name of 101 characters with a tab among them is reported as
  // ControlCharacter.
  if (control) return TextFault::ControlCharacter;
  // The maximum itself passes, and bytes do not matter: a name of 100 three-byte characters is 300
  // bytes and fits.
  if (characters > rule.maxCharacters) return TextFault::TooLong;
  // isWebAddress refuses an empty text, so the empty test is what lets a store go without a url.
  if (rule.webAddress && !text.empty() && !isWebAddress(text)) return TextFault::NotWebAddress;
  return std::nullopt;
}

std::string faultText(TextField field, TextFault fault) {
  switch (fault) {
    case TextFault::TooLong:
      return "is longer than " + std::to_string(ruleOf(field).maxCharacters) + " characters";
    case TextFault::ControlCharacter:
      return ruleOf(field).lineBreaks ? "holds a control character other than a line break"
                                      : "holds a control character";
    case TextFault::NotWebAddress:
      break;
  }
  return "must be an http:// or https:// address";
}

std::string faultMessage(TextField field, TextFault fault, std::string_view fieldName) {
  // One row supplies both the label and the limit of the Chinese part; faultText reads the same
  // row for the English part.
  const FieldInfo& info = infoOf(field);
  std::string chinese = info.label;
  switch (fault) {
    case TextFault::TooLong:
      chinese += "太長，最多 " + std::to_string(info.rule.maxCharacters) + " 個字";
      break;
    case TextFault::ControlCharacter:
      chinese += "含有不允許的控制字元";
      break;
    case TextFault::NotWebAddress:
      chinese += "必須是 http:// 或 https:// 開頭的網址";
      break;
  }
  return chinese + " (field \"" + std::string(fieldName) + "\" " + faultText(field, fault) + ")";
}

std::vector<StoreTextFault> storeTextFaults(const Store& s) {
  std::vector<StoreTextFault> out;
  auto check = [&](TextField field, std::string_view text) {
    if (auto fault = textFault(field, text)) out.push_back({field, *fault});
  };
  // Stops at the first bad item, so a list adds one fault at most, however many of its items break
  // the rule.
  auto checkEach = [&](TextField field, const std::vector<std::string>& items) {
    for (const auto& item : items) {
      if (auto fault = textFault(field, item)) {
        out.push_back({field, *fault});
        return;
      }
    }
  };
  // The order of these calls is the order of the result. Empty texts pass, so an empty store gives
  // an empty list.
  check(TextField::Name, s.name);
  checkEach(TextField::Type, s.types);
  check(TextField::Phone, s.phone);
  check(TextField::Address, s.address);
  check(TextField::County, s.county);
  check(TextField::Town, s.town);
  check(TextField::OpeningHours, s.openingHours);
  check(TextField::RestDays, s.restDays);
  check(TextField::Url, s.url);
  check(TextField::Directions, s.directions);
  checkEach(TextField::VideoId, s.videoIds);
  check(TextField::ReviewNote, s.reviewNote);
  return out;
}

}  // namespace qinghe::server
