/*
 * Builds a metrics page by appending to one string: a family's header lines, then its samples, in
 * the order of the calls. Labels are escaped into a string of their own before they go between the
 * braces, so a caller can write them once and reuse them for several samples.
 */
#include "server/http/prometheus_text.h"

#include <charconv>
#include <cmath>

namespace qinghe::server {
namespace {

// Infinities and NaN are spelled out as the text format expects; other values get the shortest
// text that reads back as the same double, whatever the locale.
void appendValue(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
  } else {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, ec == std::errc() ? end : buf);
  }
}

}  // namespace

void PrometheusText::family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  // HELP text escapes only backslashes and line feeds.
  for (char c : help) {
    if (c == '\\') {
      text_ += "\\\\";
    } else if (c == '\n') {
      text_ += "\\n";
    } else {
      text_ += c;
    }
  }
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

void PrometheusText::addLabel(std::string& out, std::string_view name, std::string_view value) {
  // A non-empty `out` already holds a label: a="1" becomes a="1",b="2".
  if (!out.empty()) out += ',';
  out += name;
  out += "=\"";
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
}

void PrometheusText::sample(std::string_view name, Labels labels, double value) {
  std::string written;
  for (const auto& [label, v] : labels)
    addLabel(written, label, v);
  sampleWritten(name, written, value);
}

void PrometheusText::sampleWritten(std::string_view name, std::string_view labels, double value) {
  text_ += name;
  if (!labels.empty()) {
    text_ += '{';
    text_ += labels;
    text_ += '}';
  }
  text_ += ' ';
  appendValue(text_, value);
  text_ += '\n';
}

}  // namespace qinghe::server
