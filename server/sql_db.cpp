/*
 * Ends transactions on scope exit and keeps string lists as JSON text.
 */
#include "server/sql_db.h"

#include <nlohmann/json.hpp>

#include "server/storage.h"

namespace qinghe::server::sql {

Transaction::~Transaction() {
  if (!done_) {
    // An exception leaving a destructor would terminate the program.
    try {
      c_.rollback();
    } catch (const StorageError&) {
    }
  }
}

ReadTransaction::~ReadTransaction() {
  try {
    c_.commit();
  } catch (const StorageError&) {
  }
}

std::string jsonList(const std::vector<std::string>& items) {
  return nlohmann::json(items).dump();
}

std::vector<std::string> listFromJson(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  // Text that fails to parse is no array either, so it gives an empty list.
  if (!j.is_array()) return out;
  for (const auto& e : j) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace qinghe::server::sql
