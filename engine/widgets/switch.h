#pragma once

#include <functional>
#include <string>

#include "engine/display/group.h"
#include "engine/display/image_sheet.h"
#include "engine/display/text_measurer.h"

namespace engine {

class ScrollView;
class Text;

enum class SwitchStyle { Checkbox, Radio };
enum class SwitchState { Off, On };

struct SwitchOptions {
  SwitchStyle style = SwitchStyle::Checkbox;
  SwitchState initial = SwitchState::Off;
  // A two-frame sheet: frame 0 off (empty box), frame 1 on (ticked). With no frame size
  // the file is split into two frames side by side.
  std::string sheet = "images/switch-select.png";
  SheetFrames frames = SheetFrames{0, 0, 2};
  // Size of the box on screen.
  double size = 20;
  // Drawn right of the box, vertically centred; empty draws none.
  std::string label;
  TextStyle labelStyle = {};
  double labelGap = 5;
  // When the switch lies in a scroll view: a touch that moves more than kDragSlop units
  // from where it began is handed to that view and presses nothing. Once the view has been
  // removed the switch acts as one without a view.
  ScrollView* scrollView = nullptr;
  // Runs on the event thread after a press has changed (or kept) the state.
  std::function<void(class Switch&)> onPress;
};

// A checkbox or radio button with a label. Its (x, y) is the box's top-left corner. A
// press is a touch released over the switch: a checkbox flips, a radio button turns on
// and turns off the other radio buttons in the same parent group, so a group of radio
// buttons has exactly one on once any is. Event thread only.
class Switch : public Group {
 public:
  Switch(Stage& stage, SwitchOptions options);

  SwitchStyle style() const { return options_.style; }
  SwitchState state() const { return state_; }
  bool isOn() const { return state_ == SwitchState::On; }
  // Sets the state without a press callback; turning a radio button on turns its
  // siblings off.
  void setState(SwitchState s);
  const std::string& label() const { return options_.label; }
  ImageSheet& box() const { return *box_; }
  Text* labelText() const { return text_; }

 private:
  bool onTouch(TouchEvent& e);
  void apply(SwitchState s);

  SwitchOptions options_;
  Token scrollViewAlive_;
  SwitchState state_ = SwitchState::Off;
  ImageSheet* box_ = nullptr;
  Text* text_ = nullptr;
};

}  // namespace engine
