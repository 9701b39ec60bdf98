#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "screens/title_bar.h"
#include "services/records.h"
#include "services/youtube_api.h"

namespace qinghe::screens {

// "我使用了【" + appName + "】App 分享了一則不錯的影片教學給你：".
std::string videoShareText(std::string_view appName);

// The page's info line: the age of `publishedAt` at now, "・", and `viewCount` grouped in
// thousands directly followed by "views" ("3 days ago・1,234views"). A part the answer
// lacks is left out together with its "・".
std::string videoInfoLine(const services::YoutubeVideo& video,
                          std::chrono::system_clock::time_point now);

// One tag badge of the page.
struct TagBadge {
  std::string text;
  // Entry of `kindColor`, from 1: badge i takes colour i, the tenth and later start over
  // at colour 1.
  std::size_t colour = 1;
};

// The badges of a video's `tagname`: every entry but the last, in order.
std::vector<TagBadge> videoTagBadges(const std::vector<std::string>& tagname);

// The bar title: the last entry of `tagname`, or "" without tags.
std::string videoBarTitle(const std::vector<std::string>& tagname);

// `video_detail`, the page of one video. Parameters: `data`, the video record (its
// `tagname` and `mname` are read), and `page`, the screen its back button returns to; the
// video is `videoID` of the app state, set by whoever opened the page.
//
// At creation it asks the YouTube Data API for the video under the loading overlay and
// keeps the request so that leaving the page cancels it. A failed or unusable answer
// brings the network alert and leaves the page empty; an answer without items leaves it
// empty. Otherwise it draws the thumbnail (the rule of showThumbnail; a failed download
// brings the network alert), the play icon and, once the picture shows, the duration
// badge; below them a scrolling body with the title, the info line, the tag badges, the
// store link "images/note.png" when `mname` names a store, and the description under
// "說明" ("無" when empty). The last tag becomes the bar title.
//
// A touch released on the picture (not the placeholder) plays the video: `ios_open_video`
// on iOS, the watch page through the URL opener elsewhere. The share button shares the
// share text and the watch page (the share sheet on iOS, the social pop-up elsewhere).
// The banner is hidden when the page is about to show, when it hides and when it goes.
class VideoDetailScene final : public app::Screen {
 public:
  static constexpr double kPlaySize = 80;
  static constexpr double kNoteSize = 70;
  static constexpr double kMargin = 12;
  static constexpr double kBadgeHeight = 20;
  static constexpr double kBadgeLineStep = 25;
  static constexpr double kBadgeGap = 5;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests.
  const std::string& videoId() const { return videoId_; }
  engine::Text* barTitle() const { return bar_.title; }
  engine::Button* shareButton() const { return share_; }
  engine::Button* backButton() const { return bar_.back; }
  // Null until the answer has been drawn.
  engine::Group* pictureSlot() const { return slot_; }
  engine::ScrollView* body() const { return body_; }
  engine::Image* storeLink() const { return storeLink_; }
  // The shown picture that plays the video; null while the placeholder stands.
  engine::Image* picture() const { return picture_; }
  // The YouTube request is under way.
  bool loading() const { return request_ != 0; }

 private:
  void onAnswer(services::Result<services::YoutubeVideos> answer);
  void build(const services::YoutubeVideo& item);
  void buildPicture(double top, double width, double height, const std::string& duration);
  void buildBody(double top, double width, double height, const services::YoutubeVideo& item);
  // Returns the bottom of the badges (top when there are none).
  double buildBadges(engine::Group& content, double top, double width, double noteLeft,
                     double noteBottom);
  void play();
  void share();

  services::Video record_;
  std::string page_;
  std::string videoId_;
  TitleBar bar_;
  engine::Button* share_ = nullptr;
  std::optional<services::YoutubeApi> youtube_;
  engine::RequestId request_ = 0;
  engine::Group* slot_ = nullptr;
  engine::Image* picture_ = nullptr;
  engine::ScrollView* body_ = nullptr;
  engine::Image* storeLink_ = nullptr;
};

}  // namespace qinghe::screens
