#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/json_read.h"
#include "services/records.h"

namespace qinghe::services {

// The most one answer may hold. A longer body fails its request (the client stops reading
// it), and a list page with more records is unusable.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxPageRecords = 200;

// One page of a list answer: `result`, `nextPageToken` and, for some lists, `sum`. A
// screen keeps its first page as its held list and appends later pages to it.
template <class T>
struct ListPage {
  std::vector<T> result;
  // Empty on the last page (also when absent).
  std::string nextPageToken;
  // Total number of records over all pages, when the list sends it: 0 to kMaxCount.
  std::optional<std::int64_t> sum;

  bool hasNextPage() const { return !nextPageToken.empty(); }

  // Takes a later page: its token replaces this one's and its records are appended.
  // Returns the position (from 0) of the first new record.
  std::size_t append(ListPage later) {
    const std::size_t first = result.size();
    nextPageToken = std::move(later.nextPageToken);
    for (T& record : later.result)
      result.push_back(std::move(record));
    return first;
  }
};

using StoreList = ListPage<StoreSummary>;
using UserAddedList = ListPage<UserAddedStore>;
using ActivityList = ListPage<Activity>;
using VideoList = ListPage<Video>;

// The `msg` of a refusal: an answer whose `error` is true (or the text "true"); nothing for
// any other answer.
std::optional<std::string> refusalMsg(const json::Json& answer);

// The list envelope with its records still as JSON. The body must be a JSON object, else
// nothing, and a refusal is nothing too. An absent or null `result` is an empty list; a `result`
// that is not a list, or one of more than kMaxPageRecords entries, makes the answer unusable.
// Entries of `result` that are not objects are skipped; a `result` of such entries only
// makes the answer unusable. `sum` is clamped to 0..kMaxCount.
std::optional<ListPage<json::Json>> parseListEnvelope(std::string_view body);

template <class T, class Parse>
std::optional<ListPage<T>> parseListPage(std::string_view body, Parse parseRecord) {
  auto raw = parseListEnvelope(body);
  if (!raw) return std::nullopt;
  ListPage<T> page;
  page.nextPageToken = std::move(raw->nextPageToken);
  page.sum = raw->sum;
  page.result.reserve(raw->result.size());
  for (const json::Json& record : raw->result)
    page.result.push_back(parseRecord(record));
  return page;
}

// The answer of a write request: `error` and `msg`.
struct WriteReply {
  // Absent when the answer carries no boolean `error` (a "true"/"false" text counts).
  std::optional<bool> error;
  std::string msg;

  // The server did the change: `error` is false. Anything else is a failure.
  bool accepted() const { return error == false; }
  // The server refused: `error` is true; `msg` says why.
  bool refused() const { return error == true; }
};

// Nothing when the body is not a JSON object.
std::optional<WriteReply> parseWriteReply(std::string_view body);

}  // namespace qinghe::services
