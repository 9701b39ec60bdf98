/*
 * Holds two start-up decisions as functions of their arguments alone: whether to report a newer
 * version, and how the type list is ordered.
 */
#include "app/shell/start_rules.h"

#include <algorithm>
#include <charconv>

namespace qinghe::app {

bool newerVersionExists(const services::Result<std::int64_t>& latest,
                        const engine::DeviceInfo& device) {
  if (!latest || device.platform == engine::Platform::IOS) return false;
  const std::string& code = device.androidVersionCode;
  if (code.empty()) return false;
  std::int64_t installed = 0;
  const char* end = code.data() + code.size();
  const auto [ptr, ec] = std::from_chars(code.data(), end, installed);
  // Parsing stops at the first character that is no digit, so "12a" leaves ptr short of the end; a
  // number too large sets ec.
  if (ec != std::errc{} || ptr != end) return false;
  return installed < *latest;
}

OneBased<std::string> typeListFrom(const std::vector<std::string>& names) {
  OneBased<std::string> list(names.begin(), names.end());
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // Inserted after the sort, which would otherwise place it by its length.
  list.insert(list.begin(), "所有分類");
  return list;
}

}  // namespace qinghe::app
