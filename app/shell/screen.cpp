#include "app/shell/screen.h"

namespace qinghe::app {

Screen* AppScene::parentScreen() const {
  return dynamic_cast<Screen*>(parent());
}

}  // namespace qinghe::app
