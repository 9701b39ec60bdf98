// Draws a representative store list at 2x scale: a title bar and ten store cards, each
// with a wrapped Chinese name, an icon and two lines of text, scrolled by one unit per
// frame so that every frame is drawn afresh.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/app.h"
#include "engine/core/event_loop.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/host/test_host.h"
#include "engine/render/image_cache.h"
#include "engine/render/renderer.h"
#include "engine/render/text_engine.h"
#include "screens/screen_registry.h"
#include "screens/stores/index_scene.h"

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

  Renderer renderer(host.stage(), host.host().text(), 640, 960);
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

}  // namespace

BENCHMARK_MAIN();
