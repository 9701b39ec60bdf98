#pragma once

#include <cstddef>

#include "engine/display/group.h"
#include "engine/widgets/scroll_view.h"
#include "services/envelopes.h"

namespace qinghe::app {
class App;
}

namespace qinghe::screens {

// The built-in store shown when no proposal awaits review: key kSampleKey, five types, no
// phone, no distance, created "2016-01-01 00:00:00".
services::UserAddedStore sampleUserAddedStore();

// Builds the cards of the stores that await review into a scroll view, with the layout of
// the store cards (StoreCardGeometry). Keeps no state between calls.
//
// A card shows "更新日期：" and `createdat`, the name cut to display width kNameLimit, the
// type badges, the state "審核中" in a red frame at the top right with the distance text
// below it, the phone (or "未填寫") and the address cut to width kAddressLimit.
//
// build() makes the cards of list.result from position drawn + 1 to the end and returns
// them as one group inside scroll's content; earlier cards are not touched. An empty result
// shows "查無資料" in the middle of the scroll view instead and returns null.
//
// A released tap on a card opens `store_detail` (200 ms fade) with the record's `_key` and
// the current screen as `page`; the card of kSampleKey opens nothing. A touch that moves
// more than engine::kDragSlop is handed to the scroll view. Cards are named kCardName.
class UserAddStoreListModel {
 public:
  static constexpr const char* kCardName = "userAddCard";
  static constexpr const char* kSampleKey = "0000000";
  static constexpr int kNameLimit = 17;
  static constexpr int kAddressLimit = 18;

  static engine::Group* build(app::App& app, std::size_t drawn, const services::UserAddedList& list,
                              engine::ScrollView& scroll);
};

}  // namespace qinghe::screens
