#include "services/envelopes.h"

namespace qinghe::services {

std::optional<ListPage<json::Json>> parseListEnvelope(std::string_view body) {
  auto answer = json::parseObject(body);
  if (!answer) return std::nullopt;
  // A refusal ({"error": true, "msg": …}) is a failed request, not an empty last page.
  if (const json::Json* error = json::member(*answer, "error");
      error && error->is_boolean() && error->get<bool>())
    return std::nullopt;
  ListPage<json::Json> page;
  if (const json::Json* result = json::member(*answer, "result"); result && !result->is_null()) {
    if (!result->is_array()) return std::nullopt;
    for (const json::Json& record : *result) {
      if (record.is_object()) page.result.push_back(record);
    }
  }
  if (const json::Json* token = json::member(*answer, "nextPageToken");
      token && token->is_string()) {
    page.nextPageToken = token->get<std::string>();
  }
  if (const json::Json* sum = json::member(*answer, "sum")) page.sum = json::whole(*sum);
  return page;
}

std::optional<WriteReply> parseWriteReply(std::string_view body) {
  auto answer = json::parseObject(body);
  if (!answer) return std::nullopt;
  WriteReply reply;
  if (const json::Json* error = json::member(*answer, "error")) {
    if (error->is_boolean()) {
      reply.error = error->get<bool>();
    } else if (error->is_string()) {
      const auto& t = error->get_ref<const std::string&>();
      if (t == "true") reply.error = true;
      if (t == "false") reply.error = false;
    }
  }
  reply.msg = json::textAt(*answer, "msg");
  return reply;
}

}  // namespace qinghe::services
