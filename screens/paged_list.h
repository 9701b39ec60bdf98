#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/shell/app.h"
#include "engine/core/lifetime.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/net/http_client.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "services/envelopes.h"
#include "services/result.h"

namespace qinghe::screens {

// The view of a list of cards or rows: at (0, top), width x height, scrolling vertically
// only, bouncing at its ends, without a scroll bar.
engine::ScrollViewOptions listViewOptions(double top, double width, double height);

// Puts "查無資料" (size 24, black) in the middle of scroll and returns it.
engine::Text* showNoData(engine::ScrollView& scroll);

// Where a list shows that a page failed: in place of the list, in the middle of its empty
// scroll view (Failed::List), or in a strip over the foot of the view, the cards staying as
// they are beneath it (Failed::Page).
enum class Failed { List, Page };

// Draws the records of held from position drawn (from 0) to its end into one new group of
// scroll's content, calling buildCard(group, record, number) with numbers from drawn + 1, and
// returns the group; null when nothing was drawn. An empty list shows showNoData instead.
template <class Page, class BuildCard>
engine::Group* buildCards(const Page& held, std::size_t drawn, engine::ScrollView& scroll,
                          BuildCard buildCard) {
  if (held.result.empty()) {
    showNoData(scroll);
    return nullptr;
  }
  if (drawn >= held.result.size()) return nullptr;
  auto* cards = scroll.content().add<engine::Group>();
  for (std::size_t i = drawn; i < held.result.size(); ++i)
    buildCard(*cards, held.result[i], i + 1);
  return cards;
}

// What a list shows for a first page without records.
enum class EmptyList {
  // showNoData; the builder is not called.
  NoData,
  // The builder is called with the empty page and draws what the screen shows then.
  Builder,
};

// The part of a paged list that does not depend on its records: the scroll view, the one
// request under way and the loading overlay. See PagedList.
class PagedListCore {
 public:
  // Pages in a row without records after which a list asks for no more.
  static constexpr int kMaxEmptyPages = 3;
  // A request still without an answer this long after it was sent has failed: it is dropped
  // and the list shows its failure. Longer than any time-out the client applies.
  static constexpr engine::TimeMs kAnswerDeadlineMs = 35'000;

  PagedListCore(const PagedListCore&) = delete;
  PagedListCore& operator=(const PagedListCore&) = delete;

  // The scroll view shown now; a reload replaces it.
  engine::ScrollView* scroll() const { return scroll_; }
  // A request is under way.
  bool loading() const { return running_ != 0; }
  // The failure text of the latest failed page, while it is shown.
  engine::Button* failure() const { return failed_; }
  // Drops the request under way, if any: its answer never arrives. The loading overlay
  // stays as it is.
  void cancel();

 protected:
  PagedListCore(app::AppScene& owner, engine::Group& parent, engine::ScrollViewOptions view,
                std::string name);
  ~PagedListCore();

  // Shows the loading overlay and starts a request through start, which returns its id,
  // after dropping the one under way and the failure text.
  void send(const std::function<engine::RequestId(engine::Token owner)>& start);
  // The request under way has answered: hides the loading overlay.
  void answered();
  // Replaces the scroll view by a new, empty one.
  void renew();
  // Shows the network text of myapp as a link where, in place of the failure text shown
  // before; a tap on it calls retry once the touch has been handled.
  void showFailure(Failed where, std::function<void()> retry);
  // The scroll view reached the end of its content.
  virtual void reachedEnd() = 0;
  // The request under way passed kAnswerDeadlineMs; it has been dropped and the loading
  // overlay taken down.
  virtual void noAnswer() = 0;

  app::AppScene& owner_;
  // Ends with this list: what it binds must not outlive it, even inside the scene.
  engine::Lifetime life_;

 private:
  // Takes the failure text away, if shown.
  void dropFailure();
  void stopDeadline();

  engine::Group& parent_;
  engine::ScrollViewOptions view_;
  std::string name_;
  engine::ScrollView* scroll_ = nullptr;
  engine::RequestId running_ = 0;
  engine::TimerId deadline_ = 0;
  engine::Button* failed_ = nullptr;
};

template <class Record>
struct PagedListOptions {
  using Page = services::ListPage<Record>;

  // The scroll view's box and looks; its listener is the list's own.
  engine::ScrollViewOptions view;
  // The scroll view's name.
  std::string name;
  // Starts the request of one page: pageToken is "" for the first page, else the held
  // list's `nextPageToken`. Binds the handler to owner and returns the request's id.
  std::function<engine::RequestId(std::string_view pageToken, engine::Token owner,
                                  services::BackendApi::Handler<Page> handler)>
      request;
  // Draws the records of held from position from (from 0) to its end into scroll: the
  // records of the page that has just arrived, never those drawn before.
  std::function<void(const Page& held, std::size_t from, engine::ScrollView& scroll)> build;
  EmptyList empty = EmptyList::NoData;
  // An empty first page ends the list: it is not held and nothing more is asked for.
  bool emptyFirstPageEnds = false;
  // After a first page has become the held list and been drawn.
  std::function<void(const Page& held)> onFirstPage;
  // After every answer, once it has been handled: nothing on success, else the failure.
  std::function<void(const std::optional<services::Failure>& failure)> onAnswer;
};

// The paging of one list endpoint in a scroll view of a screen (owner), for the lists that
// load page by page: it owns the scroll view, requests the first page on reload(), asks for
// the next one with the held `nextPageToken` when the view is scrolled to its end, keeps
// the first answer as the held list and appends later pages to it, and has the builder
// draw the new records only.
//
// Every request puts up the loading overlay and its answer takes it down, failed or not.
// One request at a time: the end of the list asks for nothing while one is under way, and
// a reload drops the one under way. Any failure (the transfer, the status, a refusal, a body
// that is no page, no answer within kAnswerDeadlineMs) shows the network text of myapp as a
// link: a failed first page in place of the list, and a tap loads it again; a failed later
// page in a strip over the foot of the list, the cards staying, and a tap on it (or the next
// arrival at the end) asks for the same page again with the token kept.
//
// One empty state: "查無資料" (EmptyList::NoData) shows once for an empty first page, later
// empty pages add nothing, and the first records to arrive take its place (with
// EmptyList::Builder the builder replaces what it drew for the empty page). After
// kMaxEmptyPages pages in a row without records the list ends, whatever their tokens say. Answers
// are bound to the owner's token and dropped once it is destroyed, or once this list has gone.
// Event thread only.
template <class Record>
class PagedList final : public PagedListCore {
 public:
  using Page = services::ListPage<Record>;
  using Options = PagedListOptions<Record>;

  // Creates an empty scroll view in parent; requests nothing yet.
  PagedList(app::AppScene& owner, engine::Group& parent, Options options)
      : PagedListCore(owner, parent, options.view, options.name), options_(std::move(options)) {}

  // Requests the first page, forgets the held list and replaces the scroll view by an
  // empty one (unless nothing has been drawn yet); the answer fills the new view.
  void reload() {
    request("");
    forget();
  }

  // Forgets the held list and replaces the scroll view by an empty one (unless nothing has
  // been drawn yet); requests nothing. A request under way is dropped and its loading
  // overlay taken down.
  void clear() {
    if (loading()) {
      cancel();
      owner_.app().hideLoading();
    }
    forget();
  }

  // Requests the next page when a list is held, its token is not empty and no request is
  // under way; else nothing. The end of the scroll view calls it.
  void loadNext() {
    if (!held_ || !held_->hasNextPage() || loading()) return;
    request(held_->nextPageToken);
  }

  // Absent until a first page has arrived after the latest reload.
  const std::optional<Page>& held() const { return held_; }

 private:
  // Forgets the held list and what was drawn of it.
  void forget() {
    const bool drawn =
        held_.has_value() || failure() != nullptr || scroll()->content().numChildren() > 0;
    held_.reset();
    noData_ = nullptr;
    emptyPages_ = 0;
    if (drawn) renew();
  }

  // Counts pages in a row without records; enough of them end the list.
  void countPage(bool empty) {
    emptyPages_ = empty ? emptyPages_ + 1 : 0;
    if (emptyPages_ >= kMaxEmptyPages) held_->nextPageToken.clear();
  }

  void request(const std::string& pageToken) {
    send([this, &pageToken](engine::Token owner) {
      return options_.request(pageToken, owner,
                              [this, self = life_.token()](services::Result<Page> answer) {
                                if (self.alive()) onAnswer(std::move(answer));
                              });
    });
  }

  void onAnswer(services::Result<Page> answer) {
    answered();
    if (!answer) {
      failed(answer.error());
      return;
    }
    engine::ScrollView& view = *scroll();
    if (!held_) {
      held_ = std::move(*answer);
      if (held_->result.empty() && options_.empty == EmptyList::NoData)
        noData_ = showNoData(view);
      else if (options_.build)
        options_.build(*held_, 0, view);
      countPage(held_->result.empty());
      if (options_.onFirstPage) options_.onFirstPage(*held_);
      if (held_->result.empty() && options_.emptyFirstPageEnds) held_.reset();
    } else {
      const bool empty = answer->result.empty();
      const std::size_t from = held_->append(std::move(*answer));
      if (!empty) {
        if (noData_ != nullptr) {
          noData_->removeSelf();
          noData_ = nullptr;
        }
        if (options_.build) options_.build(*held_, from, view);
      }
      countPage(empty);
    }
    if (options_.onAnswer) options_.onAnswer(std::nullopt);
  }

  void failed(const services::Failure& failure) {
    if (held_)
      showFailure(Failed::Page, [this] { loadNext(); });
    else
      showFailure(Failed::List, [this] { reload(); });
    if (options_.onAnswer) options_.onAnswer(failure);
  }

  void reachedEnd() override { loadNext(); }
  void noAnswer() override {
    failed(services::Failure{services::Failure::Kind::Network, 0, "no answer"});
  }

  Options options_;
  std::optional<Page> held_;
  // The "查無資料" of an empty first page while it is shown.
  engine::Text* noData_ = nullptr;
  int emptyPages_ = 0;
};

}  // namespace qinghe::screens
