/*
 * Shows a sliding panel of report choices over a store page, and turns replies to reports into the
 * tip to show. create() takes the opening, builds the backdrop and the panel below the screen's
 * edge, and show() slides it in. A tapped row either opens the correction form, asks to confirm a
 * closure report, or closes the panel. Closing runs through close(), which animates out and then
 * hides the overlay; closing_ and leaving_ keep late taps from starting a second action. The
 * closure request can outlive the panel, so its callback works on captured copies and not on the
 * scene.
 */
#include "screens/store/report_pop.h"

#include <string>
#include <utility>

#include "app/shell/openers.h"
#include "app/shell/screen.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "services/json_read.h"

namespace qinghe::screens {

namespace {
constexpr double kMargin = 10;
constexpr double kIconSize = 20;
constexpr double kIconLeft = 15;
constexpr double kTitleLeft = 45;
constexpr double kCountRight = 12;
constexpr double kTitleSize = 14;
constexpr double kCountSize = 12;
constexpr const char* kCountPrefix = "被回報次數 x ";
const engine::Color kTitleColor = engine::Color::hex(0x333333);
const engine::Color kCountColor = engine::Color::hex(0x888888);
const engine::Color kSeparator = engine::Color::hex(0xDDDDDD);

// Positions count from 1, and the cancel row takes its title from the same list as entry 4. A
// shorter list gives an empty title.
std::string choiceTitle(const app::Myapp& myapp, int k) {
  const auto position = static_cast<std::size_t>(k);
  return position <= myapp.report.size() ? myapp.report(position).title : std::string{};
}
}  // namespace

// Walks the whole list without stopping at a match, so a later entry replaces an earlier one: for
// kind 1, entries with numbers 3 and then 5 give 5.
std::optional<std::int64_t> reportCountOf(const nlohmann::json& reportData, int kind) {
  std::optional<std::int64_t> count;
  bool found = false;
  if (!reportData.is_array()) return count;
  for (const nlohmann::json& item : reportData) {
    const services::json::Json* types = services::json::member(item, "types");
    const std::optional<double> type = types ? services::json::number(*types) : std::nullopt;
    if (!type || *type != kind) continue;
    found = true;
    const services::json::Json* number = services::json::member(item, "number");
    // A later match without a readable number resets the count to nothing; the earlier entry's
    // value is not kept.
    count = number ? services::json::whole(*number) : std::nullopt;
  }
  return found ? count : std::nullopt;
}

// A refusal can come in two ways, as a reply that says refused() or as a failure of kind Refused;
// both give the same outcome with the server's text.
ReportAnswer reportAnswer(const services::Result<services::WriteReply>& reply) {
  using Outcome = ReportAnswer::Outcome;
  if (reply) {
    if (reply->refused()) return {Outcome::Refused, reply->msg};
    return {Outcome::Sent, app::texts::reportSent()};
  }
  switch (reply.error().kind) {
    case services::Failure::Kind::Network:
      return {Outcome::Nothing, ""};
    case services::Failure::Kind::Refused:
      return {Outcome::Refused, reply.error().msg};
    case services::Failure::Kind::HttpStatus:
    // These kinds leave the switch for the Failed answer below. With no default case, a compiler
    // that checks enum switches can point out a kind added later.
    case services::Failure::Kind::BadBody:
      break;
  }
  return {Outcome::Failed, app::texts::networkError()};
}

engine::Button* ReportPopScene::row(int k) const {
  return k >= 1 && k <= kRows ? rows_[static_cast<std::size_t>(k - 1)] : nullptr;
}

engine::Text* ReportPopScene::countText(int kind) const {
  // The bound is kind < kRows because the last row, cancel, has no count: counts_ holds three
  // entries for kinds 1 to 3.
  return kind >= 1 && kind < kRows ? counts_[static_cast<std::size_t>(kind - 1)] : nullptr;
}

void ReportPopScene::create(const engine::SceneParams& params) {
  app::ReportOpening opening = app().openings().take<app::ReportOpening>(params);
  // Only the key and the callback are moved out; opening.params.closed is still needed for
  // buildPanel() at the end.
  key_ = std::move(opening.params.key);
  reportComplete_ = std::move(opening.answers.reportComplete);
  owner_ = opening.owner;
  myapp().showOverlay = true;
  const double w = stage().contentWidth();
  const double h = stage().contentHeight();

  backdrop_ = view().add<engine::Rect>(w, h, engine::Color{0, 0, 0, 0.5});
  backdrop_->setName("report backdrop");
  backdrop_->setAnchor(0, 0);
  // Starts invisible and show() fades it to 1. The colour itself has alpha 0.5, so the page behind
  // ends up half darkened.
  backdrop_->setAlpha(0);
  backdrop_->setHitTest(engine::HitTest::Always);
  // Takes every touch phase so that none passes to the page below, but closes only when the touch
  // ends.
  backdrop_->setTouchListener([this](engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Ended) close();
    return true;
  });

  buildPanel(opening.params.closed);
}

void ReportPopScene::buildPanel(const nlohmann::json& reportData) {
  const double width = stage().contentWidth() - 2 * kMargin;
  const double height = kRowHeight * kRows;
  // Where the panel comes to rest: four rows of 40 make 160, so on a content height of 960 it is
  // 960 - 45 - 160 = 755.
  restY_ = stage().contentHeight() - kBottomGap - height;
  panel_ = view().add<engine::Group>();
  panel_->setName("report panel");
  // Its top starts at the screen's bottom edge, out of view, until show() slides it to restY_.
  panel_->setPosition(kMargin, stage().contentHeight());
  auto* sheet = panel_->add<engine::Rect>(width, height, engine::Color{1, 1, 1, 1});
  sheet->setAnchor(0, 0);
  sheet->setCornerRadius(4);
  // Swallows taps on the sheet, which would otherwise reach the backdrop and close the panel.
  sheet->setTouchListener([](engine::TouchEvent&) { return true; });

  for (int k = 1; k <= kRows; ++k) {
    const auto slot = static_cast<std::size_t>(k - 1);
    const bool cancelRow = k == kRows;
    auto* button = panel_->add<engine::Button>(engine::ButtonOptions{
        .width = width,
        .height = kRowHeight,
        .flashColor = engine::Color{0, 0, 0, 0.1},
        .onPress = [this, k] { tapRow(k); },
    });
    button->setName("report row " + std::to_string(k));
    button->setPosition(0, kRowHeight * (k - 1));
    rows_[slot] = button;

    auto* icon = button->add<engine::Image>(cancelRow ? "images/close_g.png" : "images/flag_g.png",
                                            kIconSize, kIconSize);
    icon->setPosition(kIconLeft + kIconSize / 2, kRowHeight / 2);
    auto* title = button->add<engine::Text>(
        choiceTitle(myapp(), k),
        engine::TextStyle{.size = kTitleSize,
                          .color = cancelRow ? myapp().mainColor1 : kTitleColor});
    title->setAnchor(0, 0.5);
    title->setPosition(kTitleLeft, kRowHeight / 2);
    if (cancelRow) continue;

    const std::optional<std::int64_t> count = reportCountOf(reportData, k);
    auto* countLabel =
        button->add<engine::Text>(kCountPrefix + (count ? std::to_string(*count) : std::string{}),
                                  engine::TextStyle{.size = kCountSize, .color = kCountColor});
    countLabel->setName("report count " + std::to_string(k));
    countLabel->setAnchor(1, 0.5);
    countLabel->setPosition(width - kCountRight, kRowHeight / 2);
    // The label is made even without a count and only hidden, so countText() gives a text for each
    // of kinds 1 to 3.
    countLabel->setVisible(count.has_value());
    counts_[slot] = countLabel;
  }
  // Lies at y 120, between the last report choice and the cancel row.
  auto* separator = panel_->add<engine::Rect>(width, 1, kSeparator);
  separator->setAnchor(0, 0.5);
  separator->setPosition(0, kRowHeight * (kRows - 1));
}

void ReportPopScene::show(engine::Phase phase, const engine::SceneParams&) {
  // Animates in the Will phase only, so the slide isn't started twice, and not at all once the
  // panel is closing.
  if (phase != engine::Phase::Will || closing_) return;
  tween(backdrop_, {{engine::Prop::Alpha, 1}},
        engine::TweenOptions{.duration = kBackdropInMs, .label = "report backdrop in"});
  tween(panel_, {{engine::Prop::Y, restY_}},
        engine::TweenOptions{
            .duration = kSlideMs, .easing = engine::Easing::OutCubic, .label = "report panel up"});
}

void ReportPopScene::tapRow(int k) {
  if (closing_ || leaving_) return;
  switch (k) {
    case 1:
    case 3:
      // To the correction form once the row's flash has been seen; the panel goes with the
      // change of screen.
      leaving_ = true;
      after(
          engine::kFlashMs,
          [this, k] {
            // If the form could not be opened the panel stays, so its rows must answer taps again.
            if (!app::openReportInput(app(), key_, k)) leaving_ = false;
          },
          "report form");
      break;
    case 2:
      askClosure();
      break;
    default:
      close();
      break;
  }
}

void ReportPopScene::askClosure() {
  app().native().clearFocus();
  app().native().showAlert(
      "", app::texts::confirmReport(), {app::texts::cancel(), app::texts::confirm()},
      [this](const engine::AlertResult& result) {
        // Index 2 is the confirm button, the second in the list; cancelling leaves the panel open.
        if (result.action == engine::AlertResult::Action::Pressed && result.index == 2)
          sendClosure();
      },
      token());
}

void ReportPopScene::sendClosure() {
  // The panel may have started to close while the alert was up; then nothing is sent.
  if (closing_) return;
  // The opener owns the request: the panel is closing and may be gone by the reply.
  app::App& application = app();
  // Kept only to compare with the current scene when the reply comes; the callback never
  // dereferences it, so it may outlive the page.
  engine::Scene* parent = this->parent();
  // reportComplete_ is copied, not moved, because close() and destroy() still call the scene's
  // own.
  api().report(key_, services::ReportKind::Closed, "", owner_,
               [&application, parent, self = token(),
                reportComplete = reportComplete_](services::Result<services::WriteReply> reply) {
                 const ReportAnswer answer = reportAnswer(reply);
                 // A transfer failure ends here without a tip and without the callback, which
                 // close() has by then already called once.
                 if (answer.outcome == ReportAnswer::Outcome::Nothing) return;
                 engine::SceneManager& scenes = application.scenes();
                 // The tip goes over the store page only while nothing else has come up.
                 if ((self.alive() || scenes.overlay() == nullptr) &&
                     (!parent || scenes.currentScene() == parent))
                   application.showTip(answer.tip, kTipMs);
                 if (reportComplete) reportComplete();
               });
  // Doesn't wait for the reply; the panel slides away while the request is out.
  close();
}

void ReportPopScene::close() {
  if (closing_) return;
  closing_ = true;
  // A tap during the slide-in would otherwise leave the opening and closing tweens pulling the
  // same alpha and y in opposite directions.
  tweens().cancelAll(backdrop_);
  tweens().cancelAll(panel_);
  tween(
      backdrop_, {{engine::Prop::Alpha, 0}},
      engine::TweenOptions{.duration = kBackdropOutMs,
                           .onComplete =
                               [this] {
                                 // The backdrop's fade and the panel's slide both last 300 ms, so
                                 // the panel is off the screen by the time the overlay is hidden.
                                 manager().hideOverlay(*this, {engine::Effect::Fade, kCloseFadeMs});
                               },
                           .label = "report backdrop out"});
  tween(
      panel_, {{engine::Prop::Y, stage().contentHeight()}},
      engine::TweenOptions{
          .duration = kSlideMs, .easing = engine::Easing::OutCubic, .label = "report panel down"});
  // For one closure report the callback can run here, on the reply and again in destroy(), so
  // whatever is passed as reportComplete must bear repeated calls.
  if (reportComplete_) reportComplete_();
}

void ReportPopScene::hide(engine::Phase phase) {
  // Noted as hiding begins, because destroy() needs the answer later to decide who clears
  // showOverlay.
  if (phase == engine::Phase::Will) closedByBackKey_ = app().backKeyClosingOverlay();
}

void ReportPopScene::destroy() {
  if (!closedByBackKey_) myapp().showOverlay = false;
  // Also covers a panel that is destroyed without having gone through close().
  if (reportComplete_) reportComplete_();
}

}  // namespace qinghe::screens
