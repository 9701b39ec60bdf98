/*
 * Holds the text of the terms of service and shows it as a scrolling column under a title bar.
 * termsOfService() joins the constants into blocks, and create() turns each block into one wrapped
 * text, stacking them by their measured heights. The screen closes the ad before it appears, and
 * its back control leaves for the about screen.
 */
#include "screens/about/term_services.h"

#include "app/state/texts.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/host/host.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr const char* kAcceptance =
    "當您下載、安裝或使用本服務，即表示您已閱讀、瞭解並同意遵守本條款的全部內容。"
    "本服務不需註冊帳號：您的我的最愛、評分、回報與新增的店家，以您裝置的識別碼記錄在本服務的"
    "伺服器上，只屬於這一台裝置，更換或重設裝置後無法取回。為了列出您附近的店家並顯示所在地址，"
    "本服務會在您使用時取得裝置的定位資訊，並送交地圖服務換算地址；您可以在裝置的設定中關閉定位，"
    "此時本服務以預設地區提供資訊。本服務免費提供，並在畫面中顯示第三方廣告以維持營運。"
    "本服務得隨時修訂本條款，修訂後的條款公布於本頁即生效，您於修訂後繼續使用，即視為同意修訂後的"
    "條款；如您不同意，請停止使用並移除本服務。";

// Ends with a colon that introduces the numbered list in kNotAllowed, so that block has to come
// directly after this one.
constexpr const char* kPostings =
    "您透過本服務提供的評分、回報、更正資訊、新增店家資料及其他文字（以下簡稱「使用者內容」），"
    "由您自行負責其內容與正確性，本服務不擔保其正確，亦不因此負任何責任。"
    "使用者內容如有下列情形之一，本服務得不經通知逕行刪除或不予刊登：";

constexpr const char* kNotAllowed =
    "1. 廣告、宣傳、招攬或其他商業性質的內容。\n\n"
    "2. 違反法令，或有違公共秩序、善良風俗的言論。\n\n"
    "3. 與蔬食、素食店家或本服務無關的內容。\n\n"
    "4. 虛偽不實、憑空捏造或未經查證的內容。\n\n"
    "5. 毀謗、侮辱、歧視他人，或對他人的人身攻擊。\n\n"
    "6. 侵害他人著作權、商標權或其他智慧財產權的內容。";

constexpr const char* kOutside =
    "本服務中的影片均為連結至 YouTube 的內容，由其他使用者上傳並由 YouTube 提供播放，"
    "其內容非本服務所能控制，本服務不對其內容負任何責任。\n\n"
    "本服務提供的外部網站連結（例如活動官網），僅供您參考使用，不代表本服務與該網站的"
    "經營者有任何合作、代理或其他關係；本服務對外部網站的內容、正確性與安全性不作保證，"
    "使用外部網站時，請遵守該網站的條款。";

}  // namespace

// The app's name appears only in the welcome, which also defines 「本服務」, the term the other texts
// use for the app. The welcome must therefore stay first.
std::vector<std::string> termsOfService(const std::string& appName) {
  const std::string welcome =
      "歡迎您使用「" + appName +
      "」（以下簡稱「本服務」）。本服務依您裝置所在的位置，提供臺灣各地蔬食、素食店家的資訊、"
      "近期的蔬食活動與蔬食影片，並讓您收藏店家、為店家評分、回報錯誤的資訊及推薦新的店家。"
      "請您在使用本服務前，詳細閱讀以下條款。";
  return {welcome + "\n\n" + kAcceptance + "\n\n" + kPostings, kNotAllowed, kOutside};
}

void TermServicesScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const double barHeight = titleBarHeight(stage());
  engine::ScrollViewOptions options;
  // The view begins at the bar's lower edge and takes the rest of the screen: with a height of 568
  // and a bar of 44 it is 524 high.
  options.top = barHeight;
  options.width = width;
  options.height = height - barHeight;
  options.bounce = engine::Bounce::On;
  options.scrollBar = engine::ScrollBar::Shown;
  options.bottomPadding = kSideMargin;
  // Added before the title bar, so that the bar lies above the scrolled text.
  scroll_ = view().add<engine::ScrollView>(tweens(), options);
  scroll_->setName("terms");
  buildTitleBar(app(), view(), app::texts::termsOfServiceTitle(), TitleButton::Back,
                [this] { back(); });

  // Counted from the top of the scrolled content, not of the screen, so the bar's height is not
  // added again.
  double y = kSideMargin;
  for (const std::string& block : termsOfService(myapp().appName)) {
    auto* text = scroll_->content().add<engine::Text>(
        block, engine::TextStyle{.size = kTextSize,
                                 .color = engine::Color{0, 0, 0, 1},
                                 .align = engine::TextAlign::Left,
                                 .wrapWidth = width - 2 * kSideMargin});
    // Anchored at the top left, so y is the block's upper edge. The height is known once the text
    // is wrapped: after a first block 200 high, the next starts at 10 + 200 + 5 = 215.
    text->setAnchor(0, 0);
    text->setPosition(kSideMargin, y);
    y += text->height() + kBlockGap;
  }
}

void TermServicesScene::show(engine::Phase phase, const engine::SceneParams&) {
  // Will comes before the screen is shown, so the ad is gone by the time the terms appear.
  if (phase == engine::Phase::Will) app().closeAd();
}

void TermServicesScene::back() {
  leaveTo("about", engine::SceneParams::object(), Ad::Close);
}

}  // namespace qinghe::screens
