#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/endpoints.h"
#include "services/geocoding.h"

namespace qinghe::screens {

// The tip shown when a required value is missing.
inline constexpr const char* kAddStoreIncompleteTip =
    "地址(縣市,鄉鎮區)、店名、餐廳類型請輸入(選擇)完成";

// What the add-store form holds, as the user left it.
struct AddStoreForm {
  // Absent until chosen (the choosers still show "縣市" and "鄉鎮區").
  std::optional<std::string> county;
  std::optional<std::string> town;
  std::string street;
  std::string name;
  std::string phone;
  std::string bankingHours;
  std::string url;
  std::string holiday;
  std::string directions;
  // The checked types, in their on-screen order.
  std::vector<std::string> types;
  services::Owner owner = services::Owner::Yes;
  services::CardsTaken iscard = services::CardsTaken::Yes;

  // Street, name, county and town hold more than white space, and a type is checked.
  bool complete() const;
  // county + town + street without separators: the address sent and looked up.
  std::string address() const;
  // The proposal of this form at position.
  services::NewStore proposal(const services::Position& at) const;
};

// Whether text holds anything but white space (ASCII or the full-width space).
bool hasContent(const std::string& text);

}  // namespace qinghe::screens
