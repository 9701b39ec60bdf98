#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/overlay_openings.h"
#include "app/shell/overlay_watch.h"
#include "app/shell/service_inputs.h"
#include "app/state/myapp.h"
#include "engine/core/lifetime.h"
#include "engine/device/ads.h"
#include "engine/host/app_probe.h"
#include "engine/host/host.h"
#include "engine/native/alert.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_types.h"
#include "services/backend_api.h"
#include "services/geocoding.h"
#include "services/gps.h"

namespace qinghe::app {

// Settings of one app, from the build unless the command line or a test overrides them.
struct AppOptions {
  // Backend base URL, YouTube API base, thumbnail base and API key.
  MyappSettings myapp{};
  services::GeocoderSettings geocoder = services::GeocoderSettings::fromBuild();
  std::string adUnit = settings::kAdUnit;
  std::string analyticsId = settings::kAnalyticsId;
  // The app's page in the store, opened when a newer version exists and from the about page.
  std::string storePageUrl = settings::kStorePageUrl;
  // The about page's feedback address and copyright notice.
  std::string feedbackEmail = settings::kFeedbackEmail;
  std::string copyright = settings::kCopyright;
};

class App;
class Screen;

// Makes one scene for app.
using AppSceneFactory = std::function<std::unique_ptr<engine::Scene>(App&)>;

// The context every screen and overlay receives: the host, the one app state record, the
// backend client, the location service and the shared operations (overlays, ads, history,
// the network alert). One per host and never global, so two apps can run side by side.
// Event thread only. It must be destroyed before its host.
class App final : public engine::AppProbe {
 public:
  explicit App(engine::Host& host, AppOptions options = {});
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  engine::Host& host() const { return host_; }
  engine::SceneManager& scenes() const { return host_.scenes(); }
  engine::NativeUi& native() const { return host_.native(); }
  Myapp& myapp() { return myapp_; }
  const Myapp& myapp() const { return myapp_; }
  services::BackendApi& api() { return *api_; }
  // Hands the services the endpoints, device id and network options of myapp again. start()
  // calls it after each fill; whoever changes those fields of myapp otherwise calls it after.
  void refreshServiceConfig();
  // Null before start() has started the location service.
  services::GPS* gps() { return gps_.get(); }
  const AppOptions& options() const { return options_; }
  // Dies with the app.
  engine::Token token() const { return lifetime_.token(); }
  // The openings on their way from the openers to their overlays.
  OverlayOpenings& openings() { return openings_; }
  // Where screens hear of the panels shown over them.
  OverlayWatch& overlayWatch() { return overlayWatch_; }

  // Runs the start-up steps in order: the state, ads, analytics, the version check, the
  // location service, the splash, the login chain and the key, resume and error handlers.
  // The app's own scenes (splash, loading, tip, side menu) are registered at construction;
  // the screens register theirs before start().
  //
  // The login chain (login, then the type and area lists together, then `index`) runs once
  // at a time. When the login or the area list fails it shows the network alert over the
  // splash; the alert's button, or the app's next resume, runs the chain again from the
  // login (a resume first closes the alert). An alert cancelled by the back key leaves the
  // splash as it is, so the next back key ends the app.
  void start();

  // Registers (or replaces) the factory of scene `name`.
  void registerScene(const std::string& name, AppSceneFactory factory);
  template <class S>
  void registerScene(const std::string& name) {
    registerScene(name, [](App& app) { return std::make_unique<S>(app); });
  }

  // Opens screen `name` with the transition in options (none when not given).
  bool gotoScene(const std::string& name, engine::GotoOptions options = {});

  // Shows overlay `name` as options say, handing it opening (OverlayOpenings::take in its
  // create). False for an unknown name or the name of a screen.
  template <class Opening>
  bool showOverlay(const std::string& name, engine::OverlayOptions options, Opening opening) {
    options.params = openings_.hold(std::move(opening));
    engine::SceneParams params = options.params;
    if (scenes().showOverlay(name, std::move(options))) return true;
    openings_.drop(params);
    return false;
  }

  // The loading overlay: modal, 200 ms fade in; it replaces the overlay that is up.
  void showLoading();
  // Hides whichever overlay is up; at once unless an effect is given.
  void hideLoading(engine::Effect effect = engine::Effect::None, engine::TimeMs timeMs = 0);
  // The tip overlay with text, fully visible for timeMs; it replaces the overlay that is up.
  void showTip(const std::string& text, engine::TimeMs timeMs = 1000);

  // Shows an ad at the bottom left; closeAd hides the one shown, if any.
  void showAd(engine::AdKind kind);
  void closeAd();

  // Moves (or appends) `name` to the end of the history. Every full screen calls it at the
  // start of its creation (AppScene::addToBack passes its own name).
  void addToBack(const std::string& name);
  // Destroys the scene of the last history entry, drops the entry and opens the scene that
  // is now last with a 200 ms fade. Nothing when the history is empty.
  void backPrePage();

  // The alert "訊息" / "網路異常,請稍候再次嘗試" with the one button "是", which closes it;
  // onClose, when given, then runs with how it closed (while the app lives).
  engine::AlertId showNetworkAlert(engine::AlertCallback onClose = {});

  // True while the back key is hiding the side menu or a closable overlay; the key's own
  // timer then clears `menuOpen` or `showOverlay`, so the overlay leaves the flag alone.
  bool backKeyClosingOverlay() const { return backKeyClosingOverlay_; }

  // AppProbe.
  std::string sceneName() const override;
  std::string overlayName() const override;
  std::vector<std::string> history() const override;
  engine::NativeUi* nativeUi() const override { return &host_.native(); }

 private:
  void fillState();
  void startServices();
  void registerHandlers();
  bool onKey(const engine::KeyEvent& event);
  void closeByBackKey(bool Myapp::*flag, bool& resetPending, engine::Effect effect,
                      const char* resetLabel);
  void getVersionCode();
  // Starts the login chain unless it is running or has opened `index`.
  void getUserInfo();
  void getTypeList();
  void getArea();
  void chainFailed();

  enum class Chain { NotStarted, Running, Failed, Done };

  engine::Host& host_;
  AppOptions options_;
  Myapp myapp_;
  // Where the location service keeps its place: in myapp_.
  MyappPlace place_{myapp_};
  std::unique_ptr<services::BackendApi> api_;
  std::unique_ptr<services::GPS> gps_;
  bool backKeyClosingOverlay_ = false;
  // From a back key press that closed an overlay to the next reset of its flag.
  bool menuResetPending_ = false;
  bool overlayResetPending_ = false;
  Chain chain_ = Chain::NotStarted;
  // The network alert of the failed chain while it is up; 0 when none.
  engine::AlertId chainAlert_ = 0;
  // Answers of the chain that runs now; a new chain drops those of the one before.
  engine::Lifetime chainLife_;
  OverlayOpenings openings_;
  OverlayWatch overlayWatch_;
  engine::Lifetime lifetime_;
};

// A scene that knows its app. Overlays derive from it, screens from Screen (screen.h). An
// overlay answers the screen that opened it through the callbacks of its opening.
class AppScene : public engine::Scene {
 public:
  explicit AppScene(App& app) : app_(app) {}

  App& app() const { return app_; }
  Myapp& myapp() const { return app_.myapp(); }
  services::BackendApi& api() const { return app_.api(); }
  // Enters this scene into the history; full screens call it first thing in create().
  void addToBack() { app_.addToBack(name()); }

 private:
  App& app_;
};

}  // namespace qinghe::app
