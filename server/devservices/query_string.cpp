#include "server/devservices/query_string.h"

#include "server/http/http_message.h"

namespace qinghe::server::devservices {

std::optional<std::string> QueryParameters::get(std::string_view key) const {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::optional<QueryParameters> parseQuery(std::string_view query) {
  auto pairs = parseFormQuery(query);
  if (!pairs) return std::nullopt;
  return QueryParameters{std::move(*pairs)};
}

}  // namespace qinghe::server::devservices
