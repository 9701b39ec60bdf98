#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmd/app_hookup.h"
#include "engine/core/lifetime.h"
#include "engine/host/app_probe.h"

namespace engine {
class Host;
class NativeUi;
class SceneManager;
}  // namespace engine

namespace qinghe::cmd {

// A two-screen stand-in for the app, so that the window and the flow runner are tested
// apart from the app: "index" with a text field and a button to "detail", which
// shows an alert and has a back button. The back key goes back through the history and ends
// the app on the first screen. Event thread only.
class DemoApp final : public RunningApp, public engine::AppProbe {
 public:
  DemoApp(engine::Host& host, const AppSettings& settings);
  ~DemoApp() override;

  const engine::AppProbe& probe() const override { return *this; }
  std::string sceneName() const override;
  std::string overlayName() const override;
  std::vector<std::string> history() const override { return history_; }
  engine::NativeUi* nativeUi() const override;

  void open(const std::string& name);
  void goBack();

 private:
  engine::Host& host_;
  AppSettings settings_;
  engine::NativeUi* ui_;
  engine::SceneManager* scenes_;
  std::vector<std::string> history_;
  engine::Lifetime lifetime_;
};

}  // namespace qinghe::cmd
