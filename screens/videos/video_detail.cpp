/*
 * Fetches one video from YouTube and lays out its page once the answer is in. create() makes just
 * the title bar and the share button and sends the request; onAnswer() hands the first item to
 * build(), which places the picture under the bar and the body under the picture. Two sources feed
 * the page: the record from the scene parameters gives the tags and the store, the answer gives
 * the title, date, views, duration and description. request_ is non-zero while the answer is
 * pending, and destroy() relies on that to cancel it.
 */
#include "screens/videos/video_detail.h"

#include <algorithm>
#include <utility>

#include "app/shell/drawing.h"
#include "app/shell/openers.h"
#include "app/state/change_date.h"
#include "app/state/split.h"
#include "app/state/text_code.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "screens/videos/video_row.h"
#include "screens/youtube_links.h"

namespace qinghe::screens {

namespace {

constexpr std::size_t kPaletteSize = 9;
const engine::Color kBlack{0, 0, 0, 1};
const engine::Color kWhite{1, 1, 1, 1};
const engine::Color kGrey{0, 0, 0, 0.5};
const engine::Color kDarkRed = engine::Color::hex(0x8B0000);

// Gives "" when params is no object, the key is absent or its value is not a string, so
// get<std::string>() is reached only for a string; on another type it would throw.
std::string textParam(const engine::SceneParams& params, const char* key) {
  if (!params.is_object()) return "";
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : "";
}

using app::addText;

}  // namespace

std::string videoShareText(std::string_view appName) {
  return "我使用了【" + std::string(appName) + "】App 分享了一則不錯的影片教學給你：";
}

std::string videoInfoLine(const services::YoutubeVideo& video,
                          std::chrono::system_clock::time_point now) {
  std::string line = app::changeDate::comp(video.publishedAt, now);
  if (!video.viewCount.empty()) {
    // The separator depends on the age being there: with no age and a count of 1234 the line is
    // just "1,234views".
    if (!line.empty()) line += "・";
    line += app::textCode::coin(video.viewCount) + "views";
  }
  return line;
}

std::vector<TagBadge> videoTagBadges(const std::vector<std::string>& tagname) {
  std::vector<TagBadge> badges;
  // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap round for an empty
  // vector. One tag gives no badge; eleven tags give ten, coloured 1 to 9 and then 1 again.
  for (std::size_t i = 0; i + 1 < tagname.size(); ++i)
    badges.push_back({tagname[i], i % kPaletteSize + 1});
  return badges;
}

std::string videoBarTitle(const std::vector<std::string>& tagname) {
  return tagname.empty() ? "" : tagname.back();
}

void VideoDetailScene::create(const engine::SceneParams& params) {
  addToBack();
  const engine::SceneParams* data =
      params.is_object() && params.contains("data") ? &params["data"] : nullptr;
  // An empty object stands in for a missing `data`, so parseVideo has something to read either
  // way.
  record_ = services::parseVideo(data != nullptr ? *data : engine::SceneParams::object());
  page_ = textParam(params, "page");
  // The id in the app state wins; the record's own id is used only when none is set there. The
  // page keeps its own copy, so a later change of the app state does not alter what it plays or
  // shares.
  videoId_ = myapp().videoID.value_or(record_.videoId);

  // The title stays empty until build() sets it, after the answer has come.
  bar_ = buildTitleBar(app(), view(), "", TitleButton::Back,
                       [this] { backToPage(page_, "video_menu"); });
  share_ =
      addTitleBarButton(view(), bar_, 0, "images/share_w.png", "video share", [this] { share(); });
  share_->area().setFill(engine::Color{0, 0, 0, 0.5});

  youtube_.emplace(app().host().http(), api().config());
  app().showLoading();
  request_ = youtube_->videos(
      videoId_, token(),
      [this](services::Result<services::YoutubeVideos> answer) { onAnswer(std::move(answer)); });
}

void VideoDetailScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

void VideoDetailScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) app().closeAd();
}

// The handler of a pending request holds `this`, so the request must not outlive the scene. After
// an answer request_ is already 0 and nothing is cancelled.
void VideoDetailScene::destroy() {
  app().closeAd();
  if (request_ != 0 && youtube_) youtube_->cancel(request_);
  request_ = 0;
}

void VideoDetailScene::onAnswer(services::Result<services::YoutubeVideos> answer) {
  // The id is cleared and the overlay taken down before the early returns below, so a failed or
  // empty answer ends the loading state as well.
  request_ = 0;
  app().hideLoading();
  if (!answer) {
    app().showNetworkAlert();
    return;
  }
  if (answer->items.empty()) return;
  build(answer->items.front());
}

void VideoDetailScene::build(const services::YoutubeVideo& item) {
  const double width = stage().contentWidth();
  const double pictureTop = bar_.height;
  // 0.5625 is 9/16: a width of 320 gives a picture 180 high.
  const double pictureHeight = width * 0.5625;
  buildPicture(pictureTop, width, pictureHeight, app::changeDate::covertYTBTime(item.duration));
  // The body starts where the picture ends and is half the content height, however long the text
  // is; the rest is reached by scrolling.
  buildBody(pictureTop + pictureHeight, width, stage().contentHeight() / 2, item);
  bar_.title->setText(videoBarTitle(record_.tagname));
}

void VideoDetailScene::buildPicture(double top, double width, double height,
                                    const std::string& duration) {
  slot_ = view().add<engine::Group>();
  slot_->setName("video picture");
  slot_->setPosition(0, top);
  // The icon is added to the view and not to the slot, so it stays in place when the picture
  // replaces the placeholder.
  auto* playIcon = view().add<engine::Image>("images/play_w.png", kPlaySize, kPlaySize);
  playIcon->setPosition(width / 2, top + height / 2);
  playIcon->setAlpha(0.8);
  playIcon->setName("play");
  showThumbnail(*this, *slot_, videoId_, width, height,
                {.onPicture =
                     [this, width, height, duration](engine::Group& layer, engine::Image& picture) {
                       picture_ = &picture;
                       picture.setHitTest(engine::HitTest::Always);
                       picture.setTouchListener(
                           engine::pressListener(picture, {.onPress = [this] { play(); }}));
                       // The badge's lower-right corner lies 10 inside the picture's: for 320 x
                       // 180 it is at (310, 170).
                       addDurationBadge(layer, duration, 14, kBadgeHeight, kDarkRed, width - 10,
                                        height - 10);
                     },
                 .onFailed = [this](const services::Failure&) { app().showNetworkAlert(); }});
}

// Works down the scroll content with a running y. Each text is added first and measured
// afterwards, because its height depends on how it wraps and decides where the next part begins.
void VideoDetailScene::buildBody(double top, double width, double height,
                                 const services::YoutubeVideo& item) {
  engine::ScrollViewOptions options;
  options.left = 0;
  options.top = top;
  options.width = width;
  options.height = height;
  options.scrollBar = engine::ScrollBar::Shown;
  options.bottomPadding = 20;
  body_ = view().add<engine::ScrollView>(tweens(), options);
  body_->setName("video body");
  engine::Group& content = body_->content();

  double y = 10;
  auto* title = addText(
      content, item.title,
      {.font = engine::kFontRegular, .size = 18, .color = kBlack, .wrapWidth = width - 2 * kMargin},
      kMargin, y);
  title->setName("video title");
  y += title->height() + 6;
  auto* info = addText(content, videoInfoLine(item, app().host().clock().wallTime()),
                       {.font = engine::kFontRegular, .size = 12, .color = kGrey}, kMargin, y);
  info->setName("video info");
  y += info->height() + 10;

  const double badgesTop = y;
  double headingTop = badgesTop;
  // These two values tell buildBadges() which area to avoid. As set here they describe no
  // obstacle, since no badge line starts above badgesTop. With a store link and a width of 320,
  // noteLeft becomes 320 - 12 - 70 = 238 and noteBottom lies 70 below badgesTop.
  double noteLeft = width;
  double noteBottom = badgesTop;
  if (!record_.mname.empty()) {
    storeLink_ = content.add<engine::Image>("images/note.png", kNoteSize, kNoteSize);
    // Anchored at its upper-right corner, so the position below gives the right edge.
    storeLink_->setAnchor(1, 0);
    storeLink_->setPosition(width - kMargin, badgesTop);
    storeLink_->setName("store link");
    storeLink_->setHitTest(engine::HitTest::Always);
    // Only the first entry of `mname` is opened, and the listener carries its own copy of it.
    storeLink_->setTouchListener(engine::pressListener(
        *storeLink_, {.scrollView = body_, .onPress = [this, key = record_.mname.front()] {
                        app::openStoreDetail(app(), key);
                      }}));
    noteLeft = width - kMargin - kNoteSize;
    noteBottom = badgesTop + kNoteSize;
    headingTop = noteBottom + 5;
  }
  const std::vector<TagBadge> badges = videoTagBadges(record_.tagname);
  if (!badges.empty()) {
    const double badgesBottom = buildBadges(content, badgesTop, width, noteLeft, noteBottom);
    // The heading has to clear both the store link and the badges. With badgesTop 60 and a link,
    // it starts at 135; two badge lines end at 105 and leave it there, while four end at 155 and
    // push it to 170.
    headingTop = std::max(headingTop, badgesBottom + 15);
  }

  auto* heading =
      addText(content, "說明", {.font = engine::kFontRegular, .size = 16, .color = kBlack}, kMargin,
              headingTop);
  heading->setName("description heading");
  y = headingTop + heading->height() + 5;
  std::vector<std::string> lines = app::split(item.description, '\n');
  // Trailing blank lines go first, so a description made only of line breaks counts as empty and
  // shows "無". Blank lines between paragraphs stay and become gaps.
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  if (lines.empty()) lines.push_back("無");
  for (const std::string& line : lines) {
    if (line.empty()) {
      // A blank line between paragraphs.
      y += 10;
      continue;
    }
    auto* text =
        addText(content, line,
                {.font = engine::kFontRegular, .size = 14, .color = kGrey, .wrapWidth = width - 60},
                kMargin, y);
    text->setName("description line");
    y += text->height() + 5;
  }
}

// Flows the badges from left to right and starts a new line when the next one does not fit. The
// returned bottom is that of the last line, which the caller needs to place the heading.
double VideoDetailScene::buildBadges(engine::Group& content, double top, double width,
                                     double noteLeft, double noteBottom) {
  auto* row = content.add<engine::Group>();
  row->setName("tag badges");
  const auto& palette = myapp().kindColor;
  double x = kMargin;
  double lineTop = top;
  for (const TagBadge& badge : videoTagBadges(record_.tagname)) {
    // The box is added before its label but takes its width from it, so it starts at width 0 and
    // is sized once the label has been measured.
    auto* box = row->add<engine::Rect>(0, kBadgeHeight);
    auto* label = row->add<engine::Text>(
        badge.text, engine::TextStyle{.font = engine::kFontRegular, .size = 12, .color = kWhite});
    const double w = label->textWidth() + 10;
    // Lines level with the store link end before it.
    const auto rightLimit = [&] {
      // Evaluated anew for each badge, as lineTop moves. With top 60 and noteBottom 130, the lines
      // at 60, 85 and 110 are short and the one at 135 has the full width.
      return lineTop < noteBottom ? noteLeft - kBadgeGap : width - kMargin;
    };
    // The first badge of a line is never wrapped, so one wider than the line does not leave an
    // empty line above it. With a limit of 233, a badge 60 wide at x = 180 would end at 240 and
    // moves down.
    if (x > kMargin && x + w > rightLimit()) {
      x = kMargin;
      lineTop += kBadgeLineStep;
    }
    box->setSize(w, kBadgeHeight);
    box->setAnchor(0, 0);
    box->setPosition(x, lineTop);
    box->setCornerRadius(3);
    // The colour number counts from 1, and the check keeps it within the palette whatever its
    // length.
    if (badge.colour >= 1 && badge.colour <= palette.size()) box->setFill(palette(badge.colour));
    box->setName("tag badge");
    label->setPosition(x + w / 2, lineTop + kBadgeHeight / 2);
    label->setName("tag");
    x += w + kBadgeGap;
  }
  return lineTop + kBadgeHeight;
}

void VideoDetailScene::play() {
  if (app().host().device().platform == engine::Platform::IOS) {
    app::openVideoPlayer(app(), videoId_);
  } else {
    app().host().urls().openURL(youtubeWatchPage(videoId_));
  }
}

// The share button exists from create() on, so nothing here may depend on the answer: the link
// comes from videoId_ and the text from the app name.
void VideoDetailScene::share() {
  const std::string text = videoShareText(myapp().appName);
  const std::string link = youtubeWatchPage(videoId_);
  if (app().host().device().platform == engine::Platform::IOS) {
    app().native().showShareSheet({text, link});
  } else {
    app().native().showSocialPopup("share", text, {link});
  }
}

}  // namespace qinghe::screens
