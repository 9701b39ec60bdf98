// Sending a proposal from the add-store form.
#include "screens/store/add_store.h"

#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/state/texts.h"
#include "engine/native/native_ui.h"

namespace qinghe::screens {

namespace {

constexpr const char* kConfirm = "確定新增？";
constexpr const char* kAdded = "新增成功";
constexpr const char* kNotFound = "查無此地址的位置,請確認縣市、鄉鎮區與地址";
constexpr const char* kRefusedWithoutMsg = "新增失敗";
constexpr const char* kIndex = "index";
constexpr const char* kUserAddList = "user_add_list";

}  // namespace

// Reads the form once into f, and that snapshot passes through the confirmation, the lookup of the
// address and the post. sending_ stays false here because the user can still cancel.
void AddStoreScene::onSend() {
  if (sending_) return;
  AddStoreForm f = form();
  if (!f.complete()) {
    app().showTip(kAddStoreIncompleteTip, kTipMs);
    return;
  }
  app().native().clearFocus();
  // What is sent is what was confirmed, whatever changes while the answers come.
  app().native().showAlert(
      "", kConfirm, {app::texts::cancel(), app::texts::confirm()},
      [this, f = std::move(f)](const engine::AlertResult& result) {
        // Buttons count from 1 in the order given, so 2 is the confirm button.
        if (!result.cancelled() && result.index == 2) confirmed(f);
      },
      token());
}

void AddStoreScene::confirmed(AddStoreForm f) {
  // Tested again because sending_ is still false while the alert is open.
  if (sending_) return;
  sending_ = true;
  // Built before f is moved into the callback, since a moved-from form no longer has dependable
  // text.
  const std::string address = f.address();
  services::geocodeAddress(app().host().http(), app().options().geocoder, address, token(),
                           [this, f = std::move(f)](services::Result<services::Position> position) {
                             located(f, std::move(position));
                           });
}

void AddStoreScene::located(const AddStoreForm& f, services::Result<services::Position> position) {
  if (!position) {
    // A transfer failure gets the network text; any other failure kind is told as an address not
    // found.
    const bool network = position.error().kind == services::Failure::Kind::Network;
    stopWithTip(network ? app::texts::networkError() : kNotFound);
    return;
  }
  // Shown only once the lookup has succeeded, so answered() hides it before it looks at the reply.
  app().showLoading();
  api().addStore(
      f.proposal(*position), token(),
      [this](services::Result<services::WriteReply> reply) { answered(std::move(reply)); });
}

void AddStoreScene::answered(services::Result<services::WriteReply> reply) {
  app().hideLoading(engine::Effect::Fade, kLoadingFadeMs);
  if (!reply) {
    const services::Failure& failure = reply.error();
    if (failure.kind == services::Failure::Kind::Refused && !failure.msg.empty())
      stopWithTip(failure.msg);
    else
      stopWithTip(app::texts::networkError());
    return;
  }
  // A reply that arrived intact can still be a refusal, so this is tested apart from the failure
  // above.
  if (reply->refused()) {
    stopWithTip(reply->msg.empty() ? kRefusedWithoutMsg : reply->msg);
    return;
  }
  // sending_ stays true after a success, so the same form can't be sent again during the kLeaveMs
  // before the scene changes.
  app().showTip(kAdded, kTipMs);
  after(
      kLeaveMs, [this] { leaveToIndex(); }, "add store leave");
}

void AddStoreScene::stopWithTip(const std::string& text) {
  // Frees the send button for another try; the failure paths after confirmed() end here.
  sending_ = false;
  app().showTip(text, kTipMs);
}

void AddStoreScene::leaveToIndex() {
  app::Myapp& state = myapp();
  if (auto page = state.menuList.positionOf(kIndex)) state.selectPage = static_cast<int>(*page);
  // The user-added list is built anew when next shown, so it lists the proposal.
  if (manager().hasScene(kUserAddList)) manager().removeScene(kUserAddList);
  leaveTo(kIndex);
}

}  // namespace qinghe::screens
