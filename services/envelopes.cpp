#include "services/envelopes.h"

namespace qinghe::services {

namespace {

// `error` as a boolean; "true" and "false" texts count.
std::optional<bool> errorFlag(const json::Json& answer) {
  const json::Json* error = json::member(answer, "error");
  if (error == nullptr) return std::nullopt;
  if (error->is_boolean()) return error->get<bool>();
  if (error->is_string()) {
    const auto& t = error->get_ref<const std::string&>();
    if (t == "true") return true;
    if (t == "false") return false;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> refusalMsg(const json::Json& answer) {
  // An absent or unreadable flag compares unequal to true, so only a definite true passes. A
  // refusal without `msg` still gives a present, empty text, so callers must test for presence.
  if (errorFlag(answer) != true) return std::nullopt;
  return json::textAt(answer, "msg");
}

std::optional<ListPage<json::Json>> parseListEnvelope(std::string_view body) {
  auto answer = json::parseObject(body);
  if (!answer) return std::nullopt;
  // A refusal ({"error": true, "msg": …}) is a failed request, not an empty last page.
  if (refusalMsg(*answer)) return std::nullopt;
  ListPage<json::Json> page;
  if (const json::Json* result = json::member(*answer, "result"); result && !result->is_null()) {
    if (!result->is_array() || result->size() > kMaxPageRecords) return std::nullopt;
    for (const json::Json& record : *result) {
      if (record.is_object()) page.result.push_back(record);
    }
    // Records none of which can be read are no page, not an empty one.
    if (page.result.empty() && !result->empty()) return std::nullopt;
  }
  if (const json::Json* token = json::member(*answer, "nextPageToken");
      token && token->is_string()) {
    page.nextPageToken = token->get<std::string>();
  }
  if (const json::Json* sum = json::member(*answer, "sum")) {
    if (const auto number = json::number(*sum)) page.sum = clampedCount(*number);
  }
  return page;
}

std::optional<WriteReply> parseWriteReply(std::string_view body) {
  auto answer = json::parseObject(body);
  if (!answer) return std::nullopt;
  WriteReply reply;
  reply.error = errorFlag(*answer);
  reply.msg = json::textAt(*answer, "msg");
  return reply;
}

}  // namespace qinghe::services
