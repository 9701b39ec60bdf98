/*
 * Takes the app from start-up to its first screen, then handles the back key, resumes and the
 * screen history. start() fills myapp_, passes its settings to the backend client, opens the
 * splash and begins the login chain, whose area answer leads to `index`. chain_ records how far
 * that chain has come, and getUserInfo() reads it to decide whether another run may begin. The
 * history is only a list of names in myapp_.reSce, so onKey() and backPrePage() must edit the list
 * and remove the matching scene together. Requests and timers carry token() or chainLife_'s token,
 * which ties them to the app or to one run of the chain.
 */
#include "app/shell/app.h"

#include <algorithm>
#include <utility>

#include "app/shell/history.h"
#include "app/shell/menu_scene.h"
#include "app/shell/overlays.h"
#include "app/shell/service_inputs.h"
#include "app/shell/splash_scene.h"
#include "app/shell/start_rules.h"
#include "app/state/texts.h"

namespace qinghe::app {

namespace {
constexpr engine::TimeMs kFadeMs = 200;
// Longer than kFadeMs, so a flag cleared by the back key falls 50 ms after the 200 ms hide effect
// has run its time.
constexpr engine::TimeMs kFlagResetMs = 250;
constexpr engine::TimeMs kAreasToIndexMs = 500;
}  // namespace

// myapp_ is declared before api_, so it already exists when serviceConfigOf reads it here. It
// holds only its initial values at this point; start() passes the filled ones on through
// refreshServiceConfig().
App::App(engine::Host& host, AppOptions options)
    : host_(host),
      options_(std::move(options)),
      api_(std::make_unique<services::BackendApi>(host.http(), host.loop(), host.temp(),
                                                  serviceConfigOf(myapp_))) {
  registerScene<SplashScene>("load");
  registerScene<LoadProgressScene>("loadProgress");
  registerScene<AlertTipScene>("alertTip");
  registerScene<MenuScene>("menu");
}

App::~App() = default;

void App::start() {
  auto& loop = host_.loop();
  // Each step runs on its own: one that throws ends there and the next one still runs.
  loop.invoke("start: state", [this] {
    host_.stage().setBackground(Myapp::backgroundGrey);
    // Comes before the analytics step, which reads myapp_.deviceID, and before the version and
    // login requests, which go out through the api configured here.
    fillMyappDefaults(myapp_, host_.device().deviceId);
    refreshServiceConfig();
  });
  loop.invoke("start: ads", [this] {
    host_.ads().init(
        options_.adUnit,
        [this](const engine::AdEvent& event) {
          // An ad error is answered by asking for a banner, whatever kind of ad had failed.
          if (event.isError) showAd(engine::AdKind::Banner);
        },
        token());
  });
  loop.invoke("start: analytics", [this] {
    host_.analytics().init(options_.analyticsId, myapp_.deviceID, engine::AnalyticsMode::Test);
  });
  loop.invoke("start: rest of state", [this] {
    fillMyappRest(myapp_, options_.myapp);
    // The second fill changes myapp_ after the first configuration was handed over, so the client
    // needs it again before getVersionCode() and getUserInfo() send their requests.
    refreshServiceConfig();
  });
  loop.invoke("start: version", [this] { getVersionCode(); });
  loop.invoke("start: location", [this] {
    gps_ = std::make_unique<services::GPS>(place_, host_.http(), host_.location(),
                                           host_.device().hardware, options_.geocoder);
    gps_->start();
  });
  loop.invoke("start: splash", [this] { gotoScene("load"); });
  loop.invoke("start: login", [this] { getUserInfo(); });
  loop.invoke("start: handlers", [this] { registerHandlers(); });
}

void App::refreshServiceConfig() {
  api_->setConfig(serviceConfigOf(myapp_));
}

void App::registerHandlers() {
  host_.keys().addHandler([this](const engine::KeyEvent& event) { return onKey(event); }, token(),
                          "app back key");
  host_.lifecycle().addResumeListener(
      [this] {
        // Stands before the gps_ check so that a failed chain is retried even when the location
        // step never created the service.
        if (chain_ == Chain::Failed) getUserInfo();
        if (!gps_) return;
        gps_->remove();
        gps_->start();
      },
      token(), "app resume");
  // Unhandled errors: every handler runs through the loop, which catches and logs what it
  // throws, so the step that failed ends there and the app goes on.
}

// Keys other than back are reported as handled on Down only. Back is claimed on Down but acts on
// the later phase, so one press closes one thing. The order is side menu, closable overlay,
// previous screen, exit: with reSce [index, shop] and nothing open, the first press removes shop
// and reopens index, and the next finds a single entry and requests the exit.
bool App::onKey(const engine::KeyEvent& event) {
  if (event.keyName != "back") return event.phase == engine::KeyPhase::Down;
  if (event.phase == engine::KeyPhase::Down) return true;
  if (myapp_.menuOpen) {
    closeByBackKey(&Myapp::menuOpen, menuResetPending_, engine::Effect::SlideLeft,
                   "menuOpen reset");
  } else if (myapp_.showOverlay) {
    closeByBackKey(&Myapp::showOverlay, overlayResetPending_, engine::Effect::Fade,
                   "showOverlay reset");
  } else if (myapp_.reSce.size() > 1) {
    closeAd();
    // A copy, since dropLast() destroys the entry before removeScene() needs its name. The size
    // check above guarantees that one entry is still left for back() below.
    const std::string last = myapp_.reSce.back();
    history::dropLast(myapp_.reSce);
    scenes().removeScene(last);
    // Also a copy: the screen being opened may move its own name within reSce through addToBack(),
    // and the name is needed again for the menuList lookup.
    const std::string previous = myapp_.reSce.back();
    gotoScene(previous, {engine::Effect::Fade, kFadeMs});
    closeAd();
    if (auto position = myapp_.menuList.positionOf(previous))
      myapp_.selectPage = static_cast<int>(*position);
  } else {
    host_.lifecycle().requestExit();
  }
  return true;
}

// The first press hides the overlay up, the one that set the flag. Until the flag's reset
// the flag stands for that same overlay, already on its way out, so later presses hide
// nothing: the overlay up by then is another one (the sort button that the closing drawer
// or filter brought back).
void App::closeByBackKey(bool Myapp::*flag, bool& resetPending, engine::Effect effect,
                         const char* resetLabel) {
  if (!resetPending) {
    resetPending = true;
    // Raised only around the hide call, because an overlay reads it from its hide handler, as
    // MenuScene::hide() does. Left raised, it would make a later, ordinary close look like one by
    // the back key.
    backKeyClosingOverlay_ = true;
    scenes().hideOverlay({effect, kFadeMs});
    backKeyClosingOverlay_ = false;
  }
  // The timer keeps a reference to resetPending after this call returns. That holds because both
  // callers pass a member of App and token() ends with the app; a local variable must not be
  // passed here.
  host_.loop().after(
      kFlagResetMs,
      [this, flag, &resetPending] {
        myapp_.*flag = false;
        resetPending = false;
      },
      token(), resetLabel);
}

// The scene manager calls its factories without arguments, so the wrapper supplies this app and
// keeps its own copy of the factory.
void App::registerScene(const std::string& name, AppSceneFactory factory) {
  scenes().add(name, [this, factory = std::move(factory)] { return factory(*this); });
}

bool App::gotoScene(const std::string& name, engine::GotoOptions options) {
  return scenes().gotoScene(name, std::move(options));
}

void App::showLoading() {
  scenes().showOverlay("loadProgress", {engine::Modality::Modal, engine::Effect::Fade, kFadeMs,
                                        engine::SceneParams::object()});
}

void App::hideLoading(engine::Effect effect, engine::TimeMs timeMs) {
  scenes().hideOverlay({effect, timeMs});
}

void App::showTip(const std::string& text, engine::TimeMs timeMs) {
  showOverlay("alertTip", {engine::Modality::NotModal, engine::Effect::Fade, kFadeMs, {}},
              TipOpening{{text, timeMs}, {}, {}});
}

void App::showAd(engine::AdKind kind) {
  host_.ads().show(kind);
}

void App::closeAd() {
  host_.ads().hide();
}

void App::addToBack(const std::string& name) {
  history::enter(myapp_.reSce, name);
}

// Unlike the back key, this also removes a sole entry: [index, shop] leads back to index, while
// [index] ends with an empty history and no screen opened.
void App::backPrePage() {
  auto& list = myapp_.reSce;
  if (list.empty()) return;
  const std::string last = list.back();
  history::dropLast(list);
  scenes().removeScene(last);
  if (!list.empty()) gotoScene(list.back(), {engine::Effect::Fade, kFadeMs});
}

engine::AlertId App::showNetworkAlert(engine::AlertCallback onClose) {
  return native().showAlert(texts::message(), texts::networkError(), {texts::yes()},
                            std::move(onClose), token());
}

void App::getVersionCode() {
  api_->versionCode(token(), [this](services::Result<std::int64_t> latest) {
    if (!newerVersionExists(latest, host_.device())) return;
    // Both ways of closing this alert end the app; the button opens the store page first, a cancel
    // skips it.
    native().showAlert(
        "", "發現新版本,即將開啟Google play進行更新。", {texts::confirm()},
        [this](const engine::AlertResult& result) {
          if (!result.cancelled()) host_.urls().openURL(options_.storePageUrl);
          host_.lifecycle().requestExit();
        },
        token());
  });
}

void App::getUserInfo() {
  // Only NotStarted and Failed let a run begin, so a resume or a second call cannot start two
  // logins at once.
  if (chain_ == Chain::Running || chain_ == Chain::Done) return;
  chain_ = Chain::Running;
  // The id is zeroed before the cancel call is made. When the alert's own button led here,
  // chainAlert_ is already 0 and nothing is cancelled.
  if (chainAlert_ != 0) native().cancelAlert(std::exchange(chainAlert_, 0));
  // Must precede the new requests, which take their token from the fresh lifetime. If the areas
  // failed while the type list was still pending, that old type answer is dropped here instead of
  // landing in the new run.
  chainLife_.reset();
  api_->login(chainLife_.token(), [this](services::Result<services::Done> done) {
    if (!done) {
      chainFailed();
      return;
    }
    // The two requests go out together, but only the area answer moves chain_ on; the type list
    // may arrive before or after it.
    getTypeList();
    getArea();
  });
}

void App::chainFailed() {
  // Set before the alert opens, so a retry from the button or a resume passes the guard in
  // getUserInfo(). A cancelled alert leaves the state Failed, and the next resume can still retry.
  chain_ = Chain::Failed;
  chainAlert_ = showNetworkAlert([this](const engine::AlertResult& result) {
    chainAlert_ = 0;
    if (!result.cancelled()) getUserInfo();
  });
}

void App::getTypeList() {
  api_->typeList(chainLife_.token(), [this](services::Result<std::vector<std::string>> names) {
    // A failed type list is tolerated: typeList keeps what it had and the chain goes on.
    if (!names) return;
    myapp_.typeList = typeListFrom(*names);
  });
}

void App::getArea() {
  api_->areas(chainLife_.token(), [this](services::Result<std::vector<Area>> areas) {
    if (!areas) {
      chainFailed();
      return;
    }
    // Done is set before the delay, so a resume during the 500 ms before `index` opens does not
    // log in again.
    chain_ = Chain::Done;
    myapp_.areaList.assign(areas->begin(), areas->end());
    host_.loop().after(
        kAreasToIndexMs, [this] { gotoScene("index"); }, token(), "open index");
  });
}

std::string App::sceneName() const {
  return scenes().currentSceneName();
}

std::string App::overlayName() const {
  return scenes().overlayName();
}

std::vector<std::string> App::history() const {
  return {myapp_.reSce.begin(), myapp_.reSce.end()};
}

}  // namespace qinghe::app
