/*
 * Holds the app's texts as constant tables and gives names to single entries. Each table is a
 * static inside its function, built on the first call and shared afterwards, so callers may keep
 * the returned references while the program runs. The named functions look entries up by position
 * counted from 1. Inserting, removing or moving an entry therefore changes the text behind the
 * names of later positions, while appending one leaves them alone.
 */
#include "app/state/texts.h"

namespace qinghe::app::texts {

const OneBased<std::string>& titles() {
  // Positions 1 and 6 hold the same text, as do 2 and 8. positionOf returns the first match, so a
  // title's text alone does not tell which of the two entries was meant.
  static const OneBased<std::string> table = {"店家資訊", "我的最愛", "審核中",   "關於",
                                              "選擇地區", "店家資訊", "蔬食頻道", "我的最愛",
                                              "服務條款", "新增店家", "近期活動"};
  return table;
}

// Ordered by rating from no stars to five, which starTip(int) relies on.
const OneBased<std::string>& starTips() {
  static const OneBased<std::string> table = {"尚未評分", "很不推薦", "不推薦",
                                              "還可以",   "推薦",     "大力推薦"};
  return table;
}

const OneBased<std::string>& strings() {
  static const OneBased<std::string> table = {"未填寫",
                                              "感謝您的評分",
                                              "加入我的最愛",
                                              "移除我的最愛",
                                              "加入我的最愛失敗",
                                              "移除我的最愛失敗",
                                              "確定",
                                              "取消",
                                              "是",
                                              "否",
                                              "訊息",
                                              "活動官網："};
  return table;
}

const OneBased<std::string>& reportTips() {
  static const OneBased<std::string> table = {
      "確定回報？", "回報成功", "已重覆回報唷",
      "請輸入事由", "錯誤回報", "感謝您的協助，請提供此店家的正確資訊。我們會盡快查證並更新資訊！"};
  return table;
}

const OneBased<ReportChoice>& reportChoices() {
  // The fourth entry is the cancel choice and lies outside the report types 1 to 3. No choice has
  // sub-entries, so each sub list is empty.
  static const OneBased<ReportChoice> table = {
      {"電話或地址錯誤", {}}, {"歇業", {}}, {"修正店家資訊", {}}, {"取消", {}}};
  return table;
}

const OneBased<std::string>& sortTitles() {
  static const OneBased<std::string> table = {"依距離", "依評分", "依地區"};
  return table;
}

const OneBased<std::string>& errorTips() {
  static const OneBased<std::string> table = {"網路異常,請稍候再次嘗試"};
  return table;
}

// The positions in these functions must match the tables above. One past the end of its table
// throws std::out_of_range.
const std::string& storeInfoTitle() {
  return titles()(1);
}
const std::string& favouritesTitle() {
  return titles()(2);
}
const std::string& underReviewTitle() {
  return titles()(3);
}
const std::string& aboutTitle() {
  return titles()(4);
}
const std::string& chooseAreaTitle() {
  return titles()(5);
}
const std::string& storeDetailTitle() {
  return titles()(6);
}
const std::string& videoChannelTitle() {
  return titles()(7);
}
const std::string& myFavouritesTitle() {
  return titles()(8);
}
const std::string& termsOfServiceTitle() {
  return titles()(9);
}
const std::string& addStoreTitle() {
  return titles()(10);
}
const std::string& activitiesTitle() {
  return titles()(11);
}

const std::string& notFilledIn() {
  return strings()(1);
}
const std::string& thanksForRating() {
  return strings()(2);
}
const std::string& favouriteAdded() {
  return strings()(3);
}
const std::string& favouriteRemoved() {
  return strings()(4);
}
const std::string& favouriteAddFailed() {
  return strings()(5);
}
const std::string& favouriteRemoveFailed() {
  return strings()(6);
}
const std::string& confirm() {
  return strings()(7);
}
const std::string& cancel() {
  return strings()(8);
}
const std::string& yes() {
  return strings()(9);
}
const std::string& no() {
  return strings()(10);
}
const std::string& message() {
  return strings()(11);
}
const std::string& activityWebsite() {
  return strings()(12);
}

const std::string& confirmReport() {
  return reportTips()(1);
}
const std::string& reportSent() {
  return reportTips()(2);
}
const std::string& reportRepeated() {
  return reportTips()(3);
}
const std::string& enterReason() {
  return reportTips()(4);
}
const std::string& reportError() {
  return reportTips()(5);
}
const std::string& correctionRequest() {
  return reportTips()(6);
}

const std::string& networkError() {
  return errorTips()(1);
}

const std::string& starTip(int stars) {
  // The function returns a reference, so the empty text needs storage that outlives the call.
  static const std::string none;
  // Negative values are rejected here, before the cast below could turn them into huge positions.
  if (stars < 0 || stars >= static_cast<int>(starTips().size())) return none;
  // Ratings count from 0 and positions from 1: 0 stars reads entry 1, "尚未評分", and 5 stars reads
  // entry 6, "大力推薦".
  return starTips()(static_cast<std::size_t>(stars) + 1);
}

}  // namespace qinghe::app::texts
