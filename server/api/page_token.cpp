#include "server/api/page_token.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

#include "server/crypto/crypto.h"
#include "server/text/json_text.h"

namespace qinghe::server {
namespace {

constexpr std::size_t kMacLength = 16;
constexpr std::uint8_t kVersion = 1;

// The first 16 bytes of HMAC-SHA-256.
std::string macOf(const HmacSha256Key& key, std::string_view payload) {
  const auto mac = key.sign(payload);
  return std::string(reinterpret_cast<const char*>(mac.data()), kMacLength);
}

// A JSON whole number that fits T; nothing for a fraction, another type or one out of range.
template <class T>
std::optional<T> whole(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(u);
  }
  if (!value.is_number_integer()) return std::nullopt;
  const auto i = value.get<std::int64_t>();
  if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(i);
}

// The cursor's JSON exactly as nlohmann's dump of its object writes it (keys in order, no
// spaces), without building the object; false when a text would need escaping or replacing.
bool appendCursorJson(std::string& out, const PageCursor& c) {
  for (const auto* text : {&c.filter, &c.key, &c.list, &c.name}) {
    if (!isPlainJsonText(*text)) return false;
  }
  out.append("{\"a\":");
  out.append(nlohmann::json(c.lat).dump());
  out.append(",\"c\":");
  appendJsonInteger(out, c.score);
  out.append(",\"d\":");
  appendJsonInteger(out, c.distance);
  out.append(",\"f\":");
  appendJsonString(out, c.filter);
  out.append(",\"k\":");
  appendJsonString(out, c.key);
  out.append(",\"l\":");
  appendJsonString(out, c.list);
  out.append(",\"n\":");
  appendJsonString(out, c.name);
  out.append(",\"o\":");
  out.append(nlohmann::json(c.lon).dump());
  out.append(",\"s\":");
  appendJsonInteger(out, c.sort);
  out.append(",\"t\":");
  appendJsonInteger(out, c.number);
  out.push_back('}');
  return true;
}

// Reads the cursor JSON that appendCursorJson writes, followed by spaces. Nothing when the text
// is laid out in any other way: the full JSON reader then decides, and it reads the same values
// from every text this one takes.
class CursorReader {
 public:
  explicit CursorReader(std::string_view text) : text_(text) {}

  std::optional<PageCursor> read() {
    PageCursor c;
    std::int64_t sort = 0;
    if (!(word("{\"a\":") && degrees(c.lat) && word(",\"c\":") && whole(c.score) &&
          word(",\"d\":") && whole(c.distance) && word(",\"f\":") && text(c.filter) &&
          word(",\"k\":") && text(c.key) && word(",\"l\":") && text(c.list) && word(",\"n\":") &&
          text(c.name) && word(",\"o\":") && degrees(c.lon) && word(",\"s\":") && whole(sort) &&
          word(",\"t\":") && whole(c.number) && word("}"))) {
      return std::nullopt;
    }
    if (sort < std::numeric_limits<int>::min() || sort > std::numeric_limits<int>::max())
      return std::nullopt;
    c.sort = static_cast<int>(sort);
    if (text_.find_first_not_of(' ', at_) != std::string_view::npos) return std::nullopt;
    return c;
  }

 private:
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool isDigit(std::size_t i) const {
    return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
  }

  // The end of the digits from `i`.
  std::size_t digitsFrom(std::size_t i) const {
    while (isDigit(i))
      ++i;
    return i;
  }

  // A JSON integer of at most 18 digits, which every int64 reader takes alike.
  bool whole(std::int64_t& out) {
    std::size_t i = at_;
    if (i < text_.size() && text_[i] == '-') ++i;
    const std::size_t end = digitsFrom(i);
    if (end == i || end - i > 18 || (text_[i] == '0' && end - i > 1)) return false;
    if (end < text_.size() && (text_[end] == '.' || text_[end] == 'e' || text_[end] == 'E'))
      return false;
    if (std::from_chars(text_.data() + at_, text_.data() + end, out).ec != std::errc())
      return false;
    at_ = end;
    return true;
  }

  // A JSON number: an integer of at most 15 digits (then exactly the double it names, and -0 as
  // 0, as the JSON reader converts an integer), or one with a fraction or an exponent, rounded as
  // strtod rounds.
  bool degrees(double& out) {
    std::int64_t integer = 0;
    const std::size_t start = at_;
    if (whole(integer)) {
      if (at_ - start > 16) {
        at_ = start;
        return false;
      }
      out = static_cast<double>(integer);
      return true;
    }
    std::size_t i = start;
    if (i < text_.size() && text_[i] == '-') ++i;
    std::size_t end = digitsFrom(i);
    if (end == i || (text_[i] == '0' && end - i > 1)) return false;
    if (end < text_.size() && text_[end] == '.') {
      const std::size_t fraction = digitsFrom(end + 1);
      if (fraction == end + 1) return false;
      end = fraction;
    }
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      std::size_t e = end + 1;
      if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
      const std::size_t exponent = digitsFrom(e);
      if (exponent == e) return false;
      end = exponent;
    }
    const auto [ptr, ec] = std::from_chars(text_.data() + start, text_.data() + end, out);
    if (ec != std::errc() || ptr != text_.data() + end) return false;
    at_ = end;
    return true;
  }

  // A JSON string without escapes.
  bool text(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    const std::size_t end = text_.find('"', at_ + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view inside = text_.substr(at_ + 1, end - at_ - 1);
    if (!isPlainJsonText(inside)) return false;
    out.assign(inside);
    at_ = end + 1;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The cursor of a JSON text in any layout, through the full JSON reader.
std::optional<PageCursor> parseCursor(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    PageCursor c;
    c.list = j.at("l").get<std::string>();
    c.filter = j.at("f").get<std::string>();
    const auto sort = whole<int>(j.at("s"));
    const auto score = whole<std::int64_t>(j.at("c"));
    const auto distance = whole<std::int64_t>(j.at("d"));
    const auto number = whole<std::int64_t>(j.at("t"));
    if (!sort || !score || !distance || !number) return std::nullopt;
    c.sort = *sort;
    c.lat = j.at("a").get<double>();
    c.lon = j.at("o").get<double>();
    c.score = *score;
    c.distance = *distance;
    c.number = *number;
    c.name = j.at("n").get<std::string>();
    c.key = j.at("k").get<std::string>();
    return c;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string PageTokenSigner::encode(const PageCursor& c) const {
  std::string payload(1, static_cast<char>(kVersion));
  payload.reserve(256);
  if (!appendCursorJson(payload, c)) {
    payload.resize(1);
    const nlohmann::json j = {{"l", c.list}, {"f", c.filter}, {"s", c.sort},     {"a", c.lat},
                              {"o", c.lon},  {"c", c.score},  {"d", c.distance}, {"t", c.number},
                              {"n", c.name}, {"k", c.key}};
    payload += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  // Trailing spaces (ignored by the JSON reader) make the length 1 mod 3, so the text ends in "==".
  while ((payload.size() + kMacLength) % 3 != 1)
    payload.push_back(' ');
  return base64Encode(payload + macOf(mac_, payload));
}

std::optional<PageCursor> PageTokenSigner::decode(std::string_view token) const {
  auto raw = base64Decode(token);
  if (!raw || raw->size() < kMacLength + 2) return std::nullopt;
  std::string_view payload(raw->data(), raw->size() - kMacLength);
  std::string_view mac(raw->data() + payload.size(), kMacLength);
  if (!constantTimeEqual(mac, macOf(mac_, payload))) return std::nullopt;
  if (static_cast<std::uint8_t>(payload[0]) != kVersion) return std::nullopt;
  if (auto c = CursorReader(payload.substr(1)).read()) return c;
  return parseCursor(payload.substr(1));
}

std::string filterDigest(std::string_view text) {
  const auto d = sha256(text);
  return hexOf(std::string_view(reinterpret_cast<const char*>(d.data()), 8));
}

}  // namespace qinghe::server
