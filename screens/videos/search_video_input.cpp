#include "screens/videos/search_video_input.h"

#include <utility>

#include "app/state/text_code.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/native/native_ui.h"
#include "engine/native/scene_link.h"
#include "screens/title_bar.h"
#include "screens/videos/video_row.h"

namespace qinghe::screens {

namespace {

constexpr engine::TimeMs kFadeMs = 200;
constexpr double kShadeHeight = 4;
const engine::Color kBarGrey{0, 0, 0, 0.1};

}  // namespace

void SearchVideoInputScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());

  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("video results layer");
  makeList();

  const TitleBar bar = buildTitleBar(app(), view(), "", TitleButton::Back, [this] { goBack(); });
  bar.bar->setFill(kBarGrey);
  back_ = bar.back;
  const auto& shadow = myapp().shadowPaint;
  auto* shade = view().add<engine::Rect>(width, kShadeHeight,
                                         engine::Paint::gradient(shadow.top, shadow.bottom));
  shade->setAnchor(0, 0);
  shade->setPosition(0, barHeight);
  shade->setName("bar shade");
  clear_ = addTitleBarButton(view(), bar, 0, "images/close_w.png", "video search clear",
                             [this] { clear(); });

  engine::TextInputOptions options;
  const double left = kTitleButtonTapWidth;
  const double right = width - bar.height;
  options.place.x = (left + right) / 2;
  options.place.y = barHeight / 2;
  options.place.width = right - left;
  options.place.height = barHeight - 6;
  options.place.owner = token();
  options.place.screen = &view();
  options.placeholder = "請輸入影片名稱";
  options.textSize = 18;
  options.background = engine::Background::Off;
  options.autocorrect = engine::Autocorrect::Off;
  options.returnKey = engine::ReturnKey::Done;
  field_ = app().native().addTextField(options);
  field_->setListener([this](const engine::TextInputEvent& event) { onField(event); });
  engine::linkScene(app().native(), *this);
  showClearButton(false);
}

void SearchVideoInputScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) {
    app().closeAd();
    return;
  }
  field_->setVisible(true);
  app().native().setFocus(field_);
}

void SearchVideoInputScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) field_->setVisible(false);
}

void SearchVideoInputScene::destroy() {
  engine::NativeUi& native = app().native();
  if (native.focus() == field_) native.clearFocus();
  field_->removeSelf();
}

void SearchVideoInputScene::onField(const engine::TextInputEvent& event) {
  switch (event.phase) {
    case engine::EditPhase::Began:
      editing_ = true;
      break;
    case engine::EditPhase::Ended:
      editing_ = false;
      break;
    case engine::EditPhase::Editing:
      if (editing_) reset();
      showClearButton(!event.text.empty());
      if (app::textCode::countStringLen(event.text) > kMaxLength) {
        field_->setText(accepted_);
      } else {
        accepted_ = event.text;
      }
      break;
    case engine::EditPhase::Submitted:
      app().native().clearFocus();
      if (!field_->text().empty()) search();
      break;
  }
}

void SearchVideoInputScene::showClearButton(bool shown) {
  clear_->setVisible(shown);
}

void SearchVideoInputScene::makeList() {
  const double barHeight = titleBarHeight(stage());
  PagedList<services::Video>::Options options;
  options.view =
      listViewOptions(barHeight, stage().contentWidth(), stage().contentHeight() - barHeight);
  options.view.bottomPadding = VideoRowGeometry::kTop;
  options.name = "video results";
  options.empty = EmptyList::Builder;
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::VideoList> handler) {
    return api().searchVideos(query_, owner, pageToken, std::move(handler));
  };
  options.build = [this](const services::VideoList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    if (!held.result.empty()) {
      // Records after an empty first page take the place of its message.
      if (nothingFound_ != nullptr) nothingFound_->removeSelf();
      nothingFound_ = nullptr;
      VideoRow::build(*this, from, held, scroll);
      return;
    }
    nothingFound_ = scroll.content().add<engine::Text>(
        kNothingFound,
        engine::TextStyle{.font = myapp().font(1), .size = 24, .color = engine::Color{0, 0, 0, 1}});
    nothingFound_->setName("nothing found");
    nothingFound_->setPosition(scroll.width() / 2, scroll.height() / 2);
  };
  list_.emplace(*this, *listLayer_, std::move(options));
}

void SearchVideoInputScene::reset() {
  // The view that held the message goes with it.
  nothingFound_ = nullptr;
  list_->clear();
}

void SearchVideoInputScene::search() {
  query_ = field_->text();
  nothingFound_ = nullptr;
  list_->reload();
}

void SearchVideoInputScene::clear() {
  engine::NativeUi& native = app().native();
  native.setFocus(field_);
  field_->setText("");
  showClearButton(false);
  reset();
}

void SearchVideoInputScene::goBack() {
  app::App& app = this->app();
  auto& history = app.myapp().reSce;
  if (!history.empty()) history.pop_back();
  const std::string target = history.empty() ? "video_menu" : history.back();
  manager().removeScene(name());
  app.gotoScene(target, {engine::Effect::Fade, kFadeMs});
}

}  // namespace qinghe::screens
