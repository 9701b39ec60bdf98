#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The calls a user would notice that cannot happen on this machine (opening a URL, sharing,
// ads, analytics, ending the app), one line each: "openURL <url>", "share <items joined by
// " | ">", "showAd <kind>", "closeAd", "analytics init <user id>", "exit". Event thread only.
class PlatformLog {
 public:
  // Line breaks inside the line become spaces, so every call stays one line.
  void append(std::string_view line);
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view line) const;
  void clear() { lines_.clear(); }
  // Called with every line appended after it is set (the headless runner echoes them).
  void setListener(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> listener_;
};

}  // namespace engine
