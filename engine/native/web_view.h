#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/native/native_object.h"

namespace engine {

class Rect;
class Text;

// A web page inside the app. Nothing here renders web pages: the view shows the address
// and a control that opens it in the system browser (NativeUiOptions::openUrl), and it
// records every address it was asked to load.
class WebView final : public NativeObject {
 public:
  WebView(NativeUi& ui, const NativePlacement& place);
  ~WebView() override;

  // Loads url: shows it and records it. An empty url only clears the view.
  void request(std::string_view url);
  // The last address asked for, or empty.
  const std::string& lastUrl() const { return url_; }
  const std::vector<std::string>& requests() const { return requests_; }
  // Hands the current address to the system browser; false without an address or opener.
  bool openInBrowser();

 protected:
  void layout() override;

 private:
  std::string url_;
  std::vector<std::string> requests_;
  Rect* face_ = nullptr;
  Text* heading_ = nullptr;
  Text* address_ = nullptr;
  Rect* button_ = nullptr;
  Text* buttonLabel_ = nullptr;
};

}  // namespace engine
