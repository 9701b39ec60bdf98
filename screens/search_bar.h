#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app/shell/screen.h"
#include "engine/native/text_input.h"
#include "engine/widgets/button.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

// The search bar of the search screens: a light grey title bar with the back button, its
// shade below it, a native one-line field in its middle (placeholder, text size
// kFieldTextSize, no background, no autocorrection, the done key) and the clear button
// "images/close_w.png" at its right end, shown and tappable only while the field holds text.
// The field follows its screen (engine::linkScene).
//
// Field rules: while an editing phase is open, every change of the text drops the results
// (onDrop); a text of more than kMaxChars characters (textCode::countStringLen) is put back to
// the last accepted one. The done key takes the focus away and, when the field holds text,
// searches it (onSearch). The clear button keeps the keyboard, empties the field and drops
// the results. Its owner keeps it in place and forwards show, hide and destroy. Event thread
// only.
class SearchBar {
 public:
  static constexpr std::size_t kMaxChars = 30;
  static constexpr double kFieldTextSize = 18;

  struct Options {
    std::string placeholder;
    // Names the clear button (name + " clear") in tree dumps and flows.
    std::string name;
    double shadeHeight = 4;
    std::function<void()> onBack;
    std::function<void()> onDrop;
    std::function<void(const std::string& text)> onSearch;
  };

  // Builds the bar into screen's view, above what it holds already.
  SearchBar(app::Screen& screen, Options options);
  SearchBar(const SearchBar&) = delete;
  SearchBar& operator=(const SearchBar&) = delete;

  // The screen has been shown: the field shows and takes the focus, so the keyboard opens.
  void show();
  // The screen starts to hide: the field is hidden.
  void hide();
  // The screen is destroyed: the field gives up the focus and goes.
  void destroy();

  bool editing() const { return editing_; }
  engine::TextInput* field() const { return field_; }
  engine::Button* clearButton() const { return clear_; }
  engine::Button* backButton() const { return bar_.back; }

 private:
  void onField(const engine::TextInputEvent& event);
  void clear();

  app::Screen& screen_;
  Options options_;
  TitleBar bar_;
  engine::TextInput* field_ = nullptr;
  engine::Button* clear_ = nullptr;
  bool editing_ = false;
  // The latest text within the limit.
  std::string accepted_;
};

}  // namespace qinghe::screens
