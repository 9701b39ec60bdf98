#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/stores/store.h"

namespace qinghe::server {

// The texts a store, a report or an operator's action carries, each kept by its own rule. The
// API, the CSV import and the console check them here alike.
enum class TextField {
  Name,
  Address,
  Phone,
  County,
  Town,
  Type,  // one restaurant type
  OpeningHours,
  RestDays,
  Url,
  Directions,
  VideoId,  // one video id
  ReviewNote,
  Remark,  // a report's remark
  Reason,  // an operator's reason
};

struct TextRule {
  std::size_t maxCharacters = 0;  // Unicode code points
  bool lineBreaks = false;        // free text: line feeds and carriage returns are kept
  bool webAddress = false;        // empty, or an http:// or https:// address
};

const TextRule& ruleOf(TextField field);

// The column of the store CSV and the field of the console's forms that holds `field`.
const char* columnOf(TextField field);

enum class TextFault {
  TooLong,           // more characters than the field's maximum
  ControlCharacter,  // a C0 or C1 control (line breaks excepted in free text), DEL or NUL
  NotWebAddress,     // a scheme other than http: or https:, or no host
};

// Why `text` cannot be kept as `field`; nullopt when it can. Bytes that are not UTF-8 count as
// one character each (the readers refuse them before).
std::optional<TextFault> textFault(TextField field, std::string_view text);

// The fault in English after the field's name: "is longer than 100 characters".
std::string faultText(TextField field, TextFault fault);
// The fault as the app and the console show it, naming the field as the request named it:
// "店名太長，最多 100 個字 (field "name" is longer than 100 characters)".
std::string faultMessage(TextField field, TextFault fault, std::string_view fieldName);

struct StoreTextFault {
  TextField field;
  TextFault fault;
};

// The faults of the text fields of `store` (each type and video id on its own), in the order of
// the CSV columns.
std::vector<StoreTextFault> storeTextFaults(const Store& store);

// True for "http://" or "https://" (in any case) and a host, without white space or controls.
bool isWebAddress(std::string_view text);

}  // namespace qinghe::server
