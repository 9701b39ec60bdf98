/*
 * Runs the page of one store: it asks for the record by key, builds the header, body and
 * navigation button from it, and handles the taps on them. create() lays down the layers and title
 * bar first, and load() leads through onRecord() to buildPage(). record_ stays empty until then,
 * and the handlers that need it return early. Rating and reporting hide the header while their
 * overlay is up, and the callbacks from those overlays bring it back. destroyedFlag_ makes answers
 * that arrive after destroy() return without touching the page.
 */
#include "screens/store/store_detail.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/shell/openers.h"
#include "app/state/texts.h"
#include "engine/display/stage.h"
#include "engine/native/scene_link.h"
#include "screens/stores/map_link.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr double kFloatIconSize = 24;
const engine::Color kWhite{1, 1, 1, 1};

// Gives "" for parameters that are no object, a missing name or a value of another type, so
// {"key": 12} reads as an empty key.
std::string textParam(const engine::SceneParams& params, const char* name) {
  if (!params.is_object()) return "";
  const auto it = params.find(name);
  return it != params.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

// An empty phone or address leaves its label standing with nothing after it.
std::string storeShareText(const std::string& appName, const services::StoreDetail& record) {
  return "我使用了【" + appName + "】App 分享了一間不錯的蔬食餐廳給你：\n\n" + record.name +
         "\n電話：" + record.phone + "\n地址：" + record.address + "\n";
}

void StoreDetailScene::create(const engine::SceneParams& params) {
  addToBack();
  key_ = textParam(params, "key");
  page_ = textParam(params, "page");
  stage().setBackground(kWhite);
  engine::linkScene(app().native(), *this);

  // The body scrolls beneath the header band, and both beneath the title bar.
  bodyLayer_ = view().add<engine::Group>();
  bodyLayer_->setName("store body layer");
  headerLayer_ = view().add<engine::Group>();
  headerLayer_->setName("store header layer");
  buildTitleBar();
  // Constructing the header only fixes its place and size; it draws nothing until buildPage()
  // hands it the record.
  header_ =
      std::make_unique<StoreDetailHeader>(app(), *this, *headerLayer_, titleBarHeight(stage()));
  // Last, because the answer leads to buildPage(), which uses the layers, the header and the
  // favourite icons made above.
  load();
}

void StoreDetailScene::buildTitleBar() {
  const std::string& title = app::texts::storeDetailTitle();
  // The qualifier is needed: inside the class the plain name finds this member function and hides
  // the free one.
  const TitleBar bar = screens::buildTitleBar(app(), view(), title, TitleButton::Back,
                                              [this] { backToPage(page_, "index"); });
  back_ = bar.back;
  share_ =
      addTitleBarButton(view(), bar, 0, "images/share_w.png", "store share", [this] { share(); });
  favourite_ = addTitleBarButton(view(), bar, 1, "images/favoriteo_w.png", "store favourite",
                                 [this] { toggleFavourite(); });
  // Picks up the icon that addTitleBarButton() put in last, so it must run before the filled icon
  // is added below. If the last child is no image the cast gives null, which showFavourite()
  // allows for.
  favouriteOutline_ =
      dynamic_cast<engine::Image*>(favourite_->child(favourite_->numChildren() - 1));
  favouriteFilled_ =
      favourite_->add<engine::Image>("images/favorite_w.png", kTitleIconSize, kTitleIconSize);
  favouriteFilled_->setPosition(bar.height / 2, bar.height / 2);
  // Shows the outline until the record says otherwise in buildPage().
  showFavourite(false);
  rating_ =
      addTitleBarButton(view(), bar, 2, "images/star_w.png", "store rating", [this] { rate(); });
}

void StoreDetailScene::load() {
  app().showLoading();
  // The scene's token goes with the request, and onRecord() checks destroyedFlag_ as well before
  // it uses any widget.
  api().storeDetail(key_, token(), [this](services::Result<services::StoreDetail> record) {
    onRecord(std::move(record));
  });
}

void StoreDetailScene::onRecord(services::Result<services::StoreDetail> record) {
  if (destroyedFlag_) return;
  // Another overlay may have replaced the loading one by now; the name check keeps this from
  // closing it.
  if (app().overlayName() == "loadProgress") app().hideLoading();
  // After a failure record_ stays empty, so share, favourite, rating and the rest keep ignoring
  // taps.
  if (!record) return;
  record_ = std::move(*record);
  buildPage();
}

void StoreDetailScene::buildPage() {
  header_->build(*record_);
  // The body takes what is left under the header. With a content width of 320 the band is 180
  // tall, so a title bar of 60 puts the body's top at 240.
  const double top = header_->top() + header_->height();
  engine::ScrollViewOptions options;
  options.left = 0;
  options.top = top;
  options.width = stage().contentWidth();
  options.height = stage().contentHeight() - top;
  options.scrollBar = engine::ScrollBar::Hidden;
  // 56 + 2 * 16 = 88 of extra room lets the last row scroll clear of the floating button.
  options.bottomPadding = kFloatButtonSize + 2 * kFloatButtonMargin;
  scroll_ = bodyLayer_->add<engine::ScrollView>(tweens(), options);
  scroll_->setName("store body");
  body_ = buildStoreDetailBody(
      myapp(), *scroll_, *record_,
      {.report = [this] { report(); },
       .call = [this](const std::string& phone) { call(phone); },
       .openLink = [this](const std::string& url) { app().host().urls().openURL(url); },
       .now = app().host().clock().wallTime()});
  showFavourite(record_->isFavourite);
  // Added to the view after the title bar and both layers, so the button lies above the scrolling
  // body.
  buildFloatButton();
  app().showAd(engine::AdKind::Interstitial);
}

// The group's origin is the disc's centre, hence the half size r = 28. On a width of 320 the
// centre is at 320 - 16 - 28 = 276 and the right edge at 304, which leaves the margin of 16. Only
// the disc has a touch listener; the arrow over it is decoration.
void StoreDetailScene::buildFloatButton() {
  floatButton_ = view().add<engine::Group>();
  floatButton_->setName("store navigation");
  const double r = kFloatButtonSize / 2;
  floatButton_->setPosition(stage().contentWidth() - kFloatButtonMargin - r,
                            stage().contentHeight() - kFloatButtonMargin - r);
  auto* disc = floatButton_->add<engine::Image>("images/floatBtn_navi_b.png", kFloatButtonSize,
                                                kFloatButtonSize);
  floatButton_->add<engine::Image>("images/dir_w.png", kFloatIconSize, kFloatIconSize);
  disc->setTouchListener(engine::pressListener(*disc, {.onPress = [this] { navigate(); }}));
}

void StoreDetailScene::show(engine::Phase phase, const engine::SceneParams&) {
  // The background changes before the page appears; the header and the advertisement wait for the
  // later phase.
  if (phase == engine::Phase::Will) {
    stage().setBackground(kWhite);
    return;
  }
  // Also valid before the record has arrived: the header remembers the flag and applies it when it
  // is built.
  header_->setVisible(true);
  // firstShow_ stays true until the first hide, as buildPage() brings the advertisement for the
  // first showing itself.
  if (!firstShow_) app().showAd(engine::AdKind::Interstitial);
}

void StoreDetailScene::hide(engine::Phase phase) {
  if (phase != engine::Phase::Will) return;
  app().closeAd();
  firstShow_ = false;
  if (header_) header_->setVisible(false);
  // The stage background is shared by all screens, so the white set for this page is undone on
  // leaving, and again in destroy().
  restoreBackground();
}

void StoreDetailScene::destroy() {
  app().closeAd();
  // The header's map is a native view, made outside the page's display groups, so it is taken down
  // explicitly.
  if (header_) header_->remove();
  destroyedFlag_ = true;
  restoreBackground();
}

void StoreDetailScene::restoreBackground() {
  stage().setBackground(app::Myapp::backgroundGrey);
}

// Compares scene names; used to keep a late tip from appearing over another screen.
bool StoreDetailScene::isCurrent() const {
  return !destroyedFlag_ && manager().currentSceneName() == name();
}

// Can run more than once for one rating: the dialog also calls it without a score when it is
// destroyed. An empty score therefore only brings the header back and leaves the stored one. A
// value is rounded and held to 0 to 5, so 4 stays 4 and 7 becomes 5. The finite test comes first
// because converting NaN to int is undefined. The stored score is the preset the next rate()
// passes on.
void StoreDetailScene::starComplete(std::optional<double> score) {
  if (destroyedFlag_) return;
  header_->setVisible(true);
  if (score && record_ && std::isfinite(*score))
    record_->score = static_cast<int>(std::clamp(std::round(*score), 0.0, 5.0));
}

void StoreDetailScene::reportComplete() {
  if (destroyedFlag_) return;
  header_->setVisible(true);
}

void StoreDetailScene::share() {
  if (!record_) return;
  const std::string text = storeShareText(myapp().appName, *record_);
  if (app().host().device().platform == engine::Platform::IOS) {
    app().native().showShareSheet({text});
  } else {
    app().native().showSocialPopup("share", text, {});
  }
}

bool StoreDetailScene::favouriteShown() const {
  return favouriteFilled_ != nullptr && favouriteFilled_->visible();
}

void StoreDetailScene::showFavourite(bool favourite) {
  favouriteFilled_->setVisible(favourite);
  if (favouriteOutline_ != nullptr) favouriteOutline_->setVisible(!favourite);
}

void StoreDetailScene::toggleFavourite() {
  // One change at a time: the direction is taken from the record, which is not updated until the
  // server accepts, so a second tap would repeat the same change.
  if (!record_ || favouriteBusy_) return;
  const auto change =
      record_->isFavourite ? services::FavouriteChange::Remove : services::FavouriteChange::Add;
  favouriteBusy_ = true;
  api().changeFavourite(change, key_, token(),
                        [this, change](services::Result<services::WriteReply> reply) {
                          // Cleared before the answer is handled, so none of the early returns
                          // there can leave the button dead.
                          favouriteBusy_ = false;
                          onFavouriteAnswer(change, reply);
                        });
}

void StoreDetailScene::onFavouriteAnswer(services::FavouriteChange change,
                                         const services::Result<services::WriteReply>& reply) {
  // record_ can be dereferenced below because toggleFavourite() required it and nothing empties it
  // afterwards.
  if (destroyedFlag_) return;
  if (!reply && reply.error().kind == services::Failure::Kind::Network) return;
  const bool adding = change == services::FavouriteChange::Add;
  // A reply that came through but was not accepted counts as a failure, and so gets the failure
  // tip.
  const bool done = reply && reply->accepted();
  if (done) {
    record_->isFavourite = adding;
    showFavourite(adding);
    // Built afresh when next shown; never taken from under the user.
    if (manager().hasScene("favorite") && manager().currentSceneName() != "favorite")
      manager().removeScene("favorite");
  }
  // The record and icon are already updated at this point; only the tip depends on the page still
  // being current.
  if (!isCurrent()) return;
  using namespace app::texts;
  app().showTip(done ? (adding ? favouriteAdded() : favouriteRemoved())
                     : (adding ? favouriteAddFailed() : favouriteRemoveFailed()));
}

void StoreDetailScene::rate() {
  if (!record_) return;
  // Hidden before the overlay opens, so that the header's native map does not lie over the dialog.
  // If the opening fails, the header is shown again at once, since no dialog exists to call
  // starComplete().
  header_->setVisible(false);
  const bool opened =
      app::openRating(app(), {.key = key_, .score = static_cast<double>(record_->score)}, token(),
                      [this](std::optional<double> score) { starComplete(score); });
  if (!opened) header_->setVisible(true);
}

void StoreDetailScene::report() {
  if (!record_) return;
  // Same pattern as rate(), with reportComplete() bringing the header back.
  header_->setVisible(false);
  const bool opened = app::openReport(app(), app::ReportParams::fromCounts(key_, record_->closed),
                                      token(), [this] { reportComplete(); });
  if (!opened) header_->setVisible(true);
}

// Dials only on the first button, "yes": alert indexes count from 1. The phone number is captured
// by copy because the answer comes after this call has returned.
void StoreDetailScene::call(const std::string& phone) {
  app().native().showAlert(
      "提示", "撥打" + phone + "?", {app::texts::yes(), app::texts::no()},
      [this, phone](const engine::AlertResult& result) {
        if (!result.cancelled() && result.index == 1) app().host().urls().openURL("tel:" + phone);
      },
      token());
}

void StoreDetailScene::navigate() {
  // The address is read from the body's label, so there is nothing to open until buildPage() has
  // made the body.
  if (!body_) return;
  engine::Host& host = app().host();
  openMap(host.urls(), host.device().platform, body_->address.text->text(),
          settings::kAppleMapsUrl);
}

}  // namespace qinghe::screens
