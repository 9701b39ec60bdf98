#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qinghe::server {

// Writes metrics in Prometheus' text exposition format (version 0.0.4).
class PrometheusText {
 public:
  using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

  // Starts a family: its HELP and TYPE lines ("counter", "gauge" or "histogram").
  void family(std::string_view name, std::string_view type, std::string_view help);
  // One sample line; `name` may carry a suffix of its family (_bucket, _sum, _count).
  void sample(std::string_view name, Labels labels, double value);
  // The same with the labels already written ("a=\"1\",b=\"2\"", or empty).
  void sampleWritten(std::string_view name, std::string_view labels, double value);

  // Appends label="value" to `out` (after a comma when `out` is not empty), the value escaped.
  static void addLabel(std::string& out, std::string_view name, std::string_view value);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace qinghe::server
