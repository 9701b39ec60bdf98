#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/clock.h"
#include "engine/core/event_loop.h"
#include "engine/device/ads.h"
#include "engine/device/analytics.h"
#include "engine/device/app_lifecycle.h"
#include "engine/device/device_info.h"
#include "engine/device/keys.h"
#include "engine/device/location.h"
#include "engine/device/multitouch.h"
#include "engine/device/platform_log.h"
#include "engine/device/temp_dir.h"
#include "engine/device/url_opener.h"
#include "engine/display/image_source.h"
#include "engine/display/stage.h"
#include "engine/display/text_measurer.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/native/native_ui.h"
#include "engine/net/http_client.h"
#include "engine/scene/scene_manager.h"

namespace engine {

// The backend-specific pieces of a host, chosen by whoever builds it: the window, the
// headless runner, a test or the browser.
struct HostParts {
  std::unique_ptr<Clock> clock;
  // The text engine the stage measures with (and the backend draws with), and the image source
  // it loads pictures through.
  std::unique_ptr<TextMeasurer> text;
  std::unique_ptr<ImageSource> images;
  std::function<std::unique_ptr<HttpClient>(EventLoop&)> makeHttp;
  std::function<std::unique_ptr<LocationSource>(EventLoop&)> makeLocation;
  std::function<std::unique_ptr<UrlOpener>(PlatformLog&)> makeUrlOpener;
  DeviceInfo device;
  // Directory that app files such as "images/back.png" are relative to.
  std::string resourceRoot;
  std::unique_ptr<TempDirectory> temp;
  // The platform's share sheet; empty where nothing can share (see NativeUiOptions::share).
  std::function<void(const std::vector<std::string>&)> share{};
};

// Everything one app runs on: its clock and event loop, display with its text engine, image
// cache, tweens and touch dispatch, network, device services and platform log. Passed to the
// app by reference, never global, so two apps can run side by side. Event thread only.
class Host {
 public:
  explicit Host(HostParts parts);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Clock& clock() const { return *clock_; }
  EventLoop& loop() { return loop_; }
  Stage& stage() { return *stage_; }
  TextMeasurer& text() { return *text_; }
  ImageSource& images() { return *images_; }
  Tweens& tweens() { return tweens_; }
  TouchDispatcher& touch() { return touch_; }
  SceneManager& scenes() { return *scenes_; }
  HttpClient& http() { return *http_; }
  LocationSource& location() { return *location_; }
  KeyEvents& keys() { return keys_; }
  AppLifecycle& lifecycle() { return lifecycle_; }
  MultiTouchSwitch& multiTouch() { return multiTouch_; }
  UrlOpener& urls() { return *urls_; }
  TempDirectory& temp() { return *temp_; }
  // Alerts, text fields, web and map views, drawn above everything.
  NativeUi& native() { return *native_; }
  Ads& ads() { return ads_; }
  RecordingAds& recordingAds() { return ads_; }
  Analytics& analytics() { return analytics_; }
  PlatformLog& log() { return log_; }
  const DeviceInfo& device() const { return device_; }

 private:
  std::unique_ptr<Clock> clock_;
  EventLoop loop_;
  PlatformLog log_;
  DeviceInfo device_;
  std::unique_ptr<TempDirectory> temp_;
  std::unique_ptr<TextMeasurer> text_;
  std::unique_ptr<ImageSource> images_;
  // Made before the stage, so that tweens step before removed objects are collected.
  Tweens tweens_;
  std::unique_ptr<Stage> stage_;
  TouchDispatcher touch_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<LocationSource> location_;
  std::unique_ptr<UrlOpener> urls_;
  std::unique_ptr<NativeUi> native_;
  KeyEvents keys_;
  AppLifecycle lifecycle_;
  MultiTouchSwitch multiTouch_;
  RecordingAds ads_;
  RecordingAnalytics analytics_;
};

}  // namespace engine
