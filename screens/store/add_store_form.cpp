/*
 * Turns the values held by the form into the checks, the address and the request that sending
 * needs. complete() is the gate: address() and proposal() put an empty string for an unchosen
 * county or town instead of failing.
 */
#include "screens/store/add_store_form.h"

#include <string_view>

namespace qinghe::screens {

namespace {

constexpr std::string_view kIdeographicSpace = "\u3000";

}  // namespace

bool hasContent(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    // The full-width space takes several bytes in UTF-8, so it is matched whole before single
    // bytes are looked at.
    if (rest.substr(0, kIdeographicSpace.size()) == kIdeographicSpace) {
      rest.remove_prefix(kIdeographicSpace.size());
      continue;
    }
    const char c = rest.front();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
    rest.remove_prefix(1);
  }
  return false;
}

bool AddStoreForm::complete() const {
  // Each optional is tested before it is dereferenced, so this order matters.
  return hasContent(street) && hasContent(name) && county && hasContent(*county) && town &&
         hasContent(*town) && !types.empty();
}

std::string AddStoreForm::address() const {
  return county.value_or("") + town.value_or("") + street;
}

services::NewStore AddStoreForm::proposal(const services::Position& at) const {
  services::NewStore s;
  s.name = name;
  s.county = county.value_or("");
  s.town = town.value_or("");
  s.street = street;
  s.phone = phone;
  s.holiday = holiday;
  s.banking_hours = bankingHours;
  s.url = url;
  s.owner = owner;
  s.types = types;
  s.iscard = iscard;
  s.directions = directions;
  s.latitude = at.latitude;
  s.longitude = at.longitude;
  return s;
}

}  // namespace qinghe::screens
