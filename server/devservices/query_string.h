// Query strings of the stand-ins' requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qinghe::server::devservices {

struct QueryParameters {
  std::vector<std::pair<std::string, std::string>> pairs;  // in the order they came

  // The first value of key; nullopt when key is absent.
  std::optional<std::string> get(std::string_view key) const;
};

// Splits "a=1&b=%E5%8F%B0" into decoded pairs ("+" is a space; a key without "=" has an empty
// value). Returns nullopt when a per-cent escape is not followed by two hexadecimal digits.
std::optional<QueryParameters> parseQuery(std::string_view query);

}  // namespace qinghe::server::devservices
