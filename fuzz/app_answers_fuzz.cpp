// The app's reading of every backend answer: list envelopes with each kind of record, the
// store detail, areas, types, counts, the version code, write replies and transfer codes, and
// YouTube's `videos` answer, on any body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "services/backend_api.h"
#include "services/envelopes.h"
#include "services/json_read.h"
#include "services/records.h"
#include "services/result.h"
#include "services/youtube_api.h"

namespace {

using namespace qinghe::services;

template <class T, class Parse>
void readList(std::string_view body, Parse parse) {
  auto page = parseListPage<T>(body, parse);
  if (!page) return;
  // A later page appended to a held one keeps every record of both.
  ListPage<T> held;
  const std::size_t records = page->result.size();
  FUZZ_CHECK(held.append(std::move(*page)) == 0);
  FUZZ_CHECK(held.result.size() == records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  readList<StoreSummary>(body, parseStoreSummary);
  readList<Activity>(body, parseActivity);
  readList<Video>(body, parseVideo);
  parseAreas(body);
  parseTypeList(body);
  parseVersionCode(body);

  if (auto detail = parseStoreDetailAnswer(body)) {
    FUZZ_CHECK(detail->score >= 0 && detail->score <= 5);
    detail->reportTotal();
    for (std::int64_t kind = 1; kind <= 3; ++kind)
      detail->reportCount(kind);
    detail->takesCards();
  }

  if (auto counts = parseCountsAnswer(body)) {
    for (const std::int64_t n : {counts->activitysum, counts->mealsum, counts->famealsum,
                                 counts->videosum, counts->addmealsum})
      FUZZ_CHECK(n >= 0 && n <= kMaxCount);
  }

  parseYoutubeVideos(body);

  if (auto code = parseTransferCodeAnswer(body)) {
    FUZZ_CHECK(!code->code.empty());
    FUZZ_CHECK(code->expiryClock().empty() || code->expiryClock().size() == 5);
  }
  if (auto moved = parseTransferMovedAnswer(body))
    FUZZ_CHECK(moved->favourites >= 0 && moved->proposals >= 0);

  if (auto reply = parseWriteReply(body)) FUZZ_CHECK(!(reply->accepted() && reply->refused()));

  // The failure a screen would show for this body under a refusing status.
  engine::HttpResponse response;
  response.status = 500;
  response.body = std::string(body);
  const Failure failure = failureOf(response);
  failure.describe();
  youtubeFailureOf(response).describe();

  if (auto value = json::parse(body)) {
    refusalMsg(*value);
    json::dump(*value);
  }
  return 0;
}
