/*
 * Moves a device's favourites and proposals to another device by a short one-time code. One route
 * makes a code and shows it to the caller, while the storage is handed only its hash; the other
 * normalises what was typed, hashes it the same way and lets the storage decide the outcome. Both
 * first pass through writer(), which settles who is writing and applies the write limit, and both
 * need the body read into RequestFields before that.
 */
#include "server/api/transfer_routes.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <optional>

#include "server/console/console.h"
#include "server/crypto/crypto.h"
#include "server/http/request_fields.h"
#include "server/storage/transfer_storage.h"
#include "server/stores/taiwan_time.h"

namespace qinghe::server {
namespace {

using nlohmann::json;

constexpr int kCodeTries = 4;

// The device that is about to write: `device` of the body, as the login names it, else the
// `User` query value (both: the same); else the answer that refuses the request (400, or 429
// when the device wrote too often in the last minute).
struct Writer {
  std::string device;
  // Callers must look at this first: on a 400 `device` may still be empty.
  std::optional<Response> refused;
};

// RequestFields keeps the first failure for the caller to ask about, so failed() is checked after
// each read before the value is used.
Writer writer(const Request& req, RequestFields& in, const ApiContext& c) {
  Writer w;
  const auto refuse = [&](int status, std::string msg) {
    w.refused = errorResponse(status, msg);
    return w;
  };
  const auto named = in.optionalText("device");
  if (in.failed()) return refuse(400, in.failure().msg);
  if (named) {
    if (!isValidDeviceId(*named))
      return refuse(400, "field \"device\" must be printable ASCII of 1 to 128 bytes");
    // The query value is optional here, but when sent it must agree with the body, so one request
    // cannot name two devices.
    if (req.queryValue("User")) {
      const std::string queried = in.device();
      if (in.failed()) return refuse(400, in.failure().msg);
      if (queried != *named)
        return refuse(400, "field \"device\" and the User query name different devices");
    }
    w.device = *named;
  } else {
    w.device = in.device();
    if (in.failed()) return refuse(400, in.failure().msg);
  }
  // Asked last, so the limit is looked up under a device id that has passed the checks above.
  if (c.writeLimits && !c.writeLimits->allow(w.device, nowOf(c)))
    return refuse(429, "操作太頻繁，請稍後再試");
  return w;
}

// The hash a code is kept by: keyed with the server's secret.
std::string codeHash(const ApiContext& c, const std::string& code) {
  // The fixed prefix keeps these hashes apart from hashes of other texts made with the same key.
  // Changing the prefix or the key makes codes already handed out impossible to find.
  const std::string message = "transfer-code\x1f" + code;
  const Sha256Digest d =
      c.transferKey.empty() ? sha256(message) : hmacSha256(c.transferKey, message);
  return hexOf(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

Response answer(const json& j) {
  Response r;
  r.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

}  // namespace

std::optional<std::string> transferCodeFrom(std::string_view random) {
  // Bytes from 248 up are skipped so that each letter comes from equally many byte values. With 31
  // letters, 247 maps to index 30 and 248 would start again at 0, favouring the first eight
  // letters.
  constexpr unsigned kTop = 248;  // 8 * 31
  static_assert(kTop % kTransferAlphabet.size() == 0);
  std::string code;
  for (unsigned char byte : random) {
    if (byte >= kTop) continue;
    code.push_back(kTransferAlphabet[byte % kTransferAlphabet.size()]);
    if (code.size() == kTransferCodeLength) return code;
  }
  // Too many bytes were skipped to fill a code; the caller draws new ones.
  return std::nullopt;
}

// Accepts a code as people type it: spaces and hyphens are dropped and lower case is raised. Any
// other character outside the alphabet refuses the whole input, as does a wrong length.
std::optional<std::string> typedTransferCode(std::string_view typed) {
  std::string code;
  for (char ch : typed) {
    if (ch == ' ' || ch == '-') continue;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (kTransferAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    code.push_back(upper);
    // Stops at the first surplus letter, so a very long input is not copied.
    if (code.size() > kTransferCodeLength) return std::nullopt;
  }
  if (code.size() != kTransferCodeLength) return std::nullopt;
  return code;
}

Response newTransferCode(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  // The body may be empty when the query names the device.
  if (!req.body.empty()) in.readBody();
  if (in.failed()) return errorResponse(400, in.failure().msg);
  const Writer w = writer(req, in, c);
  if (w.refused) return *w.refused;
  const std::string& device = w.device;
  const std::int64_t now = nowOf(c);
  const std::int64_t expires = now + kTransferCodeSeconds;
  // A try is used up when the random bytes yield no code or when saveCode refuses the hash; each
  // new try draws a fresh code.
  for (int attempt = 0; attempt < kCodeTries; ++attempt) {
    // Twice the bytes a code needs: the rare bytes above 247 are skipped.
    auto code = transferCodeFrom(randomBytes(2 * kTransferCodeLength));
    if (!code) continue;
    if (!storage.transfers().saveCode(codeHash(c, *code), device, now, expires)) continue;
    // The only place where the readable code leaves the server; it cannot be shown again later, as
    // only the hash was saved.
    return answer({{"error", false},
                   {"msg", ""},
                   {"code", *code},
                   {"expires_at", expires},
                   {"expires", taiwanTime(expires)},
                   {"valid_minutes", kTransferCodeSeconds / 60}});
  }
  throw StorageError("no free transfer code after several tries");
}

Response useTransferCode(const Request& req, AppStorage& storage, const ApiContext& c) {
  RequestFields in(req);
  in.readBody();
  if (in.failed()) return errorResponse(400, in.failure().msg);
  const Writer w = writer(req, in, c);
  if (w.refused) return *w.refused;
  const std::string& device = w.device;
  const std::string typed = in.text("code");
  if (in.failed()) return errorResponse(400, in.failure().msg);
  const auto code = typedTransferCode(typed);
  if (!code) return errorResponse(400, "移轉代碼是 8 個英文字母或數字，請確認後再輸入");
  // The client's address goes along with the device; whether a proxy stands in front is read from
  // the console's options, and without a console the answer is no.
  const TransferMove move = storage.transfers().useCode(
      codeHash(c, *code), device, clientAddress(req, c.console && c.console->options().behindProxy),
      nowOf(c));
  // Each refusal returns its own status and message, so only a completed move reaches the answer
  // below.
  switch (move.outcome) {
    case TransferOutcome::TooManyMisses:
      return errorResponse(429, "輸入錯誤的次數太多，請 10 分鐘後再試");
    case TransferOutcome::Unknown:
      return errorResponse(404, "移轉代碼不正確，請確認後再輸入");
    case TransferOutcome::Used:
      return errorResponse(409, "這組移轉代碼已經用過了，請在舊手機重新產生");
    case TransferOutcome::OwnCode:
      return errorResponse(409, "這是本機產生的移轉代碼，請在新手機輸入");
    case TransferOutcome::Expired:
      return errorResponse(410, "這組移轉代碼已過期，請在舊手機重新產生");
    case TransferOutcome::Moved:
      break;
  }
  return answer({{"error", false},
                 {"msg", "已移入 " + std::to_string(move.favourites) + " 家店"},
                 {"favourites", move.favourites},
                 {"proposals", move.proposals}});
}

}  // namespace qinghe::server
