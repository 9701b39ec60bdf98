// Draws a representative store list at 2x scale: a title bar and ten store cards, each
// with a wrapped Chinese name, an icon and two lines of text, scrolled by one unit per
// frame so that every frame is drawn afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "engine/backends/cairo/image_cache.h"
#include "engine/backends/cairo/renderer.h"
#include "engine/backends/cairo/text_engine.h"
#include "engine/core/event_loop.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/host/test_host.h"
#include "engine/net/download_file.h"
#include "screens/activities/activity.h"
#include "screens/screen_registry.h"
#include "screens/store/store_detail.h"
#include "screens/stores/index_scene.h"
#include "screens/videos/video_list.h"
#include "server/demo/demo_pictures.h"

namespace {

using namespace engine;

const char* const kNames[] = {"青禾坊蔬食料理 大安復興南路旗艦店",
                              "綠園素食自助餐",
                              "蓮心齋 精緻素食",
                              "禾豐蔬食 台中公益店",
                              "小樹苗蔬食咖啡",
                              "妙香齋素食麵館 中山店",
                              "菩提樹下蔬食餐廳",
                              "素食天堂 蛋奶素自助",
                              "慈心園素食便當",
                              "花開蔬食 Vegan Bistro 信義店"};

Group* addCard(Group& list, int i) {
  Group* card = list.add<Group>();
  card->setPosition(0, 10 + i * 128);
  auto* bg = card->add<Image>("images/cardbg.png", 320, 128);
  bg->setAnchor(0, 0);
  auto* name = card->add<Text>(
      kNames[i],
      TextStyle{
          .font = kFontBold, .size = 16, .color = Color{0, 0, 0, 0.9}, .wrapWidth = 320 / 1.3});
  name->setAnchor(0, 0);
  name->setPosition(12, 10);
  auto* badge = card->add<Rect>(50, 18, Color::hex(0x6CA019));
  badge->setAnchor(0, 0);
  badge->setPosition(12, 58);
  badge->setCornerRadius(3);
  auto* kind = card->add<Text>("蛋奶素", TextStyle{.size = 12, .color = Color{1, 1, 1, 1}});
  kind->setPosition(37, 67);
  auto* phoneIcon = card->add<Image>("images/phone_g.png", 14, 14);
  phoneIcon->setAlpha(0.5);
  phoneIcon->setPosition(19, 90);
  auto* phone = card->add<Text>("02-2700-" + std::to_string(1000 + i),
                                TextStyle{.size = 12, .color = Color{0, 0, 0, 0.7}});
  phone->setAnchor(0, 0.5);
  phone->setPosition(30, 90);
  auto* address =
      card->add<Text>("台北市大安區復興南路一段" + std::to_string(100 + i) + "號",
                      TextStyle{.size = 12, .color = Color{0, 0, 0, 0.7}, .wrapWidth = 320 - 60});
  address->setAnchor(0, 0);
  address->setPosition(30, 102);
  auto* star = card->add<Image>("images/star_y.png", 25, 25);
  star->setPosition(290, 22);
  card->add<Text>("4", TextStyle{.size = 12})->setPosition(290, 22);
  return card;
}

// Arg 1: text layouts are thrown away before each frame, to show what the cache saves.
void BM_StoreListFrame(benchmark::State& state) {
  const bool coldText = state.range(0) == 1;
  VirtualClock clock;
  EventLoop loop(clock);
  TextEngine text;
  ImageCache images;
  Stage stage(loop, StageOptions{QINGHE_SOURCE_DIR}, text, images);
  Group& scene = stage.sceneLayer();
  auto* bg = scene.add<Rect>(320, 480, Color::hex(0xEEEEEE));
  bg->setAnchor(0, 0);
  auto* scroll = scene.add<Container>(320, 410);
  scroll->setAnchor(0, 0);
  scroll->setPosition(0, 70);
  auto* list = scroll->add<Group>();
  for (int i = 0; i < 10; ++i)
    addCard(*list, i);
  auto* bar = scene.add<Rect>(320, 70, Color::hex(0x6CA019));
  bar->setAnchor(0, 0);
  auto* back = scene.add<Image>("images/public_left_button.png", 32, 30);
  back->setPosition(26, 45);
  auto* title = scene.add<Text>(
      "店家資訊", TextStyle{.font = kFontBold, .size = 18, .color = Color{1, 1, 1, 1}});
  title->setPosition(160, 45);

  Renderer renderer(stage, text, 640, 960);
  renderer.render();
  int frame = 0;
  for (auto _ : state) {
    // Scroll up and back down over 400 units: about three cards show at any time.
    const int offset = frame++ % 800;
    list->setY(-(offset < 400 ? offset : 800 - offset));
    if (coldText) text.clearCache();
    renderer.renderIfDirty();
    benchmark::DoNotOptimize(renderer.pixels().data);
  }
  state.counters["layouts"] = static_cast<double>(text.cachedLayouts());
}
BENCHMARK(BM_StoreListFrame)->ArgName("coldText")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The nearby stores screen `index` with 30 store cards loaded (three pages of ten), the sort
// button above it, scrolled by one unit per frame over the whole list and back.
void BM_IndexFrame(benchmark::State& state) {
  TestHost host(TestHostOptions{QINGHE_SOURCE_DIR});
  qinghe::app::App app(host.host());
  qinghe::screens::registerScreens(app);
  host.stage().setBackground(Color::hex(0xE3E3E3));
  qinghe::app::fillMyapp(app.myapp(), {}, "bench-device");
  app.refreshServiceConfig();
  app.myapp().typeList = {"所有分類", "五辛素", "蛋奶素", "全素", "素"};
  const char* const types[] = {"蛋奶素", "全素", "五辛素", "素"};
  for (int page = 0; page < 3; ++page) {
    nlohmann::json result = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
      const int n = page * 10 + i;
      result.push_back({{"_key", "k" + std::to_string(n)},
                        {"name", kNames[i]},
                        {"type", {types[n % 4], types[(n + 1) % 4]}},
                        {"phone", n % 5 == 0 ? "" : "07-55" + std::to_string(10000 + n)},
                        {"address", "高雄市左營區博愛二路" + std::to_string(100 + n) + "號"},
                        {"distance", 150 * (n + 1)},
                        {"closed2", n % 7 == 0 ? 2 : 0},
                        {"score", n % 6}});
    }
    const nlohmann::json answer = {
        {"result", result},
        {"nextPageToken", page < 2 ? "p" + std::to_string(page + 2) : ""},
        {"sum", 30}};
    host.http().succeed("countyallDistance", answer.dump());
  }
  app.gotoScene("index");
  host.advance(100);
  auto* index = dynamic_cast<qinghe::screens::IndexScene*>(app.scenes().scene("index"));
  if (index == nullptr) {
    state.SkipWithError("index did not open");
    return;
  }
  // Two more pages, asked for by reaching the end of the list.
  for (int page = 0; page < 2; ++page) {
    ScrollView& list = *index->list();
    list.setScrollY(list.maxScrollY());
    auto& touch = host.touch();
    const TimeMs t = host.clock().now();
    touch.dispatch(TouchInput{TouchPhase::Began, 1, 160, 300, t});
    touch.dispatch(TouchInput{TouchPhase::Moved, 1, 160, 250, t + 16});
    touch.dispatch(TouchInput{TouchPhase::Moved, 1, 160, 200, t + 32});
    touch.dispatch(TouchInput{TouchPhase::Ended, 1, 160, 200, t + 48});
    host.advance(500);
  }
  if (!index->heldList() || index->heldList()->result.size() != 30) {
    state.SkipWithError("30 cards did not load");
    return;
  }
  ScrollView& list = *index->list();
  list.scrollToTop();

  Renderer renderer(host.stage(), host.text(), 640, 960);
  renderer.render();
  const int span = static_cast<int>(list.maxScrollY());
  int frame = 0;
  for (auto _ : state) {
    const int offset = frame++ % (2 * span);
    list.setScrollY(offset < span ? offset : 2 * span - offset);
    renderer.renderIfDirty();
    benchmark::DoNotOptimize(renderer.pixels().data);
  }
  state.counters["cards"] = static_cast<double>(index->heldList()->result.size());
}
BENCHMARK(BM_IndexFrame)->Unit(benchmark::kMillisecond);

// The activity list `activity` with 12 tiles whose pictures download while it scrolls. Each
// round opens the screen afresh with none of the pictures in the temporary directory; the
// 640 x 400 JPEG pictures arrive one every 50 ms (saved, decoded and faded in over 300 ms)
// while the list scrolls by one unit per frame. A frame is 16 ms of the event loop (answers,
// pictures, tweens) and the drawing at 2x; the median, 99th percentile and slowest frame are
// counters.
void BM_ActivityFrame(benchmark::State& state) {
  constexpr int kTiles = 12;
  constexpr int kFramesPerRound = 64;
  TestHost host(TestHostOptions{QINGHE_SOURCE_DIR});
  qinghe::app::App app(host.host());
  qinghe::screens::registerScreens(app);
  host.stage().setBackground(Color::hex(0xE3E3E3));
  qinghe::app::fillMyapp(app.myapp(), {}, "bench-device");
  app.refreshServiceConfig();
  nlohmann::json result = nlohmann::json::array();
  std::vector<std::string> pictures;
  for (int i = 0; i < kTiles; ++i) {
    result.push_back({{"name", std::string("示範活動：") + kNames[i % 10]},
                      {"image", "bench-" + std::to_string(i) + ".jpg"},
                      {"startdate", "2025-03-08"},
                      {"enddate", "2025-03-09"},
                      {"datatime", "10:00-16:00"},
                      {"address", "高雄市左營區博愛二路100號"},
                      {"url", "https://example.com/a"},
                      {"phone", "07-5550000"}});
    pictures.push_back(qinghe::server::demo::renderJpeg(640, 400, static_cast<std::uint32_t>(i)));
  }
  const std::string list = nlohmann::json{{"result", result}, {"sum", kTiles}}.dump();

  Renderer renderer(host.stage(), host.text(), 640, 960);
  ScrollView* scroll = nullptr;
  std::vector<double> frameMs;
  int frame = 0;
  for (auto _ : state) {
    if (frame % kFramesPerRound == 0) {
      state.PauseTiming();
      app.gotoScene("index");
      app.scenes().removeScene("activity");
      for (int i = 0; i < kTiles; ++i) {
        const std::string file = "vbench-" + std::to_string(i) + ".jpg";
        std::filesystem::remove(host.host().temp().pathOf(file));
        host.images().forget(host.host().temp().pathOf(file));
        host.http().succeed("image/test/bench-" + std::to_string(i) + ".jpg", pictures[i],
                            AnswerOptions{.delayMs = 50 * (i + 1)});
      }
      host.http().succeed("activity/test", list);
      app.gotoScene("activity");
      host.advance(16);
      auto* activity =
          dynamic_cast<qinghe::screens::ActivityScene*>(app.scenes().scene("activity"));
      if (activity == nullptr || !activity->heldList()) {
        state.SkipWithError("the activity list did not load");
        return;
      }
      scroll = activity->list();
      renderer.render();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    const int span = static_cast<int>(scroll->maxScrollY());
    const int offset = frame % (2 * span);
    scroll->setScrollY(offset < span ? offset : 2 * span - offset);
    host.advance(16);
    renderer.renderIfDirty();
    benchmark::DoNotOptimize(renderer.pixels().data);
    frameMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    ++frame;
  }
  std::sort(frameMs.begin(), frameMs.end());
  if (!frameMs.empty()) {
    state.counters["median_ms"] = frameMs[frameMs.size() / 2];
    state.counters["p99_ms"] = frameMs[frameMs.size() * 99 / 100];
    state.counters["max_ms"] = frameMs.back();
  }
  state.counters["tiles"] = kTiles;
}
BENCHMARK(BM_ActivityFrame)->Unit(benchmark::kMillisecond);
// The store page `store_detail` at 2x: arg 0 with the map header (and its marker), arg 1 with
// a video thumbnail from the temporary directory; the body scrolled by one unit per frame.
void BM_StoreDetailFrame(benchmark::State& state) {
  const bool video = state.range(0) == 1;
  TestHost host(TestHostOptions{QINGHE_SOURCE_DIR});
  qinghe::app::App app(host.host());
  qinghe::screens::registerScreens(app);
  qinghe::app::fillMyapp(app.myapp(), {}, "bench-device");
  app.refreshServiceConfig();
  app.myapp().typeList = {"所有分類", "五辛素", "蛋奶素", "全素", "中式", "火鍋"};
  if (video) {
    // A picture in the temporary directory under the thumbnail's name, so it shows at once.
    std::ifstream in(QINGHE_SOURCE_DIR "/images/account_background.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeFileWhole(host.host().temp().path(), "vbenchVideo", bytes);
  }
  nlohmann::json record = {
      {"_key", "k1"},
      {"name", "示範青禾素食自助餐（三民店）"},
      {"type", {"蛋奶素", "中式", "火鍋"}},
      {"banking_hours", "11:00-14:00, 17:00-20:30"},
      {"phone", "07-0286318"},
      {"address", "高雄市三民區光復路84號"},
      {"holiday", "每月第一個週日"},
      {"url", "https://example.com/demo/store-36"},
      {"directions", "近區公所，附近有公有停車場"},
      {"iscard", "是"},
      {"score", 4},
      {"q", "22.656047+120.309538"},
      {"mname", video ? nlohmann::json{{{"key", "benchVideo"}}} : nlohmann::json::array()},
      {"closed", {{{"types", 2}, {"number", 2}}}},
      {"check", nlohmann::json::array()}};
  host.http().succeed("InsidePages/k1", nlohmann::json{{"result", {record}}}.dump());
  qinghe::app::openStoreDetail(app, "k1");
  host.advance(1000);
  auto* page = dynamic_cast<qinghe::screens::StoreDetailScene*>(app.scenes().scene("store_detail"));
  if (page == nullptr || !page->body() || page->scroll() == nullptr) {
    state.SkipWithError("the store page did not load");
    return;
  }
  ScrollView& body = *page->scroll();
  Renderer renderer(host.stage(), host.text(), 640, 960);
  renderer.render();
  const int span = std::max(1, static_cast<int>(body.maxScrollY()));
  int frame = 0;
  for (auto _ : state) {
    const int offset = frame++ % (2 * span);
    body.setScrollY(offset < span ? offset : 2 * span - offset);
    renderer.renderIfDirty();
    benchmark::DoNotOptimize(renderer.pixels().data);
  }
  state.counters["scrollSpan"] = span;
}
BENCHMARK(BM_StoreDetailFrame)->ArgName("video")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The video list `video_list` with 40 rows whose thumbnails download while it scrolls. Each
// round opens the list afresh with none of the thumbnails in the temporary directory; the
// 320 x 180 JPEG thumbnails arrive one every 30 ms (saved, decoded and faded in with their
// badges over 200 ms) while the list scrolls 40 units a frame down and back. A frame is 16 ms
// of the event loop and the drawing at 2x; the median, 99th percentile and slowest frame are
// counters. A thumbnail asked for twice in a round fails the benchmark.
void BM_VideoListFrame(benchmark::State& state) {
  constexpr int kRows = 40;
  constexpr int kFramesPerRound = 96;
  constexpr int kUnitsPerFrame = 40;
  TestHost host(TestHostOptions{QINGHE_SOURCE_DIR});
  qinghe::app::App app(host.host());
  qinghe::screens::registerScreens(app);
  host.stage().setBackground(Color::hex(0xE3E3E3));
  qinghe::app::fillMyapp(app.myapp(), {}, "bench-device");
  app.refreshServiceConfig();
  nlohmann::json result = nlohmann::json::array();
  std::vector<std::string> thumbnails;
  for (int i = 0; i < kRows; ++i) {
    result.push_back(
        {{"videoId", "benchVid" + std::to_string(i)},
         {"title", std::string("示範食譜：") + kNames[i % 10]},
         {"teacher", "示範老師 林小禾"},
         {"duration", "PT" + std::to_string(1 + i % 14) + "M" + std::to_string(10 + i) + "S"},
         {"tagname", {"素食", "料理食譜"}},
         {"mname", nlohmann::json::array()}});
    thumbnails.push_back(qinghe::server::demo::renderJpeg(320, 180, static_cast<std::uint32_t>(i)));
  }
  const std::string list = nlohmann::json{{"result", result}, {"nextPageToken", ""}}.dump();

  Renderer renderer(host.stage(), host.text(), 640, 960);
  ScrollView* scroll = nullptr;
  std::vector<double> frameMs;
  int frame = 0;
  for (auto _ : state) {
    if (frame % kFramesPerRound == 0) {
      state.PauseTiming();
      app.gotoScene("video_menu");
      app.scenes().removeScene("video_list");
      for (int i = 0; i < kRows; ++i) {
        const std::string file = "vbenchVid" + std::to_string(i);
        std::filesystem::remove(host.host().temp().pathOf(file));
        host.images().forget(host.host().temp().pathOf(file));
        host.http().succeed("vi/benchVid" + std::to_string(i) + "/", thumbnails[i],
                            AnswerOptions{.delayMs = 100 + 30 * i});
      }
      host.http().clearRequests();
      host.http().succeed("SearchVideo", list);
      qinghe::app::openVideoList(app, "料理食譜");
      host.advance(16);
      auto* videos =
          dynamic_cast<qinghe::screens::VideoListScene*>(app.scenes().scene("video_list"));
      if (videos == nullptr || !videos->heldList() ||
          videos->heldList()->result.size() != static_cast<std::size_t>(kRows)) {
        state.SkipWithError("the video list did not load");
        return;
      }
      scroll = videos->list();
      renderer.render();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    const int span = static_cast<int>(scroll->maxScrollY());
    const int offset = (frame % kFramesPerRound) * kUnitsPerFrame % (2 * span);
    scroll->setScrollY(offset < span ? offset : 2 * span - offset);
    host.advance(16);
    renderer.renderIfDirty();
    benchmark::DoNotOptimize(renderer.pixels().data);
    frameMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    ++frame;
    if (frame % kFramesPerRound == 0) {
      state.PauseTiming();
      for (int i = 0; i < kRows; ++i) {
        if (host.http().requestsTo("vi/benchVid" + std::to_string(i) + "/").size() != 1) {
          state.SkipWithError("a thumbnail was not downloaded exactly once");
          return;
        }
      }
      state.ResumeTiming();
    }
  }
  std::sort(frameMs.begin(), frameMs.end());
  if (!frameMs.empty()) {
    state.counters["median_ms"] = frameMs[frameMs.size() / 2];
    state.counters["p99_ms"] = frameMs[frameMs.size() * 99 / 100];
    state.counters["max_ms"] = frameMs.back();
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_VideoListFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
