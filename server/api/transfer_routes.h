#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/api/api.h"

namespace qinghe::server {

// The characters of transfer codes: digits and capital letters without the look-alikes 0, O,
// 1, I and L (31 characters, so a code of kTransferCodeLength holds about 40 bits).
inline constexpr std::string_view kTransferAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kTransferCodeLength = 8;

// A code made of `random` bytes, each byte below 248 giving one character (a multiple of 31,
// so every character is as likely); nullopt when the bytes give fewer than kTransferCodeLength.
std::optional<std::string> transferCodeFrom(std::string_view random);

// The code as typed, upper-cased, without spaces and dashes; nullopt when that is not
// kTransferCodeLength characters of kTransferAlphabet.
std::optional<std::string> typedTransferCode(std::string_view typed);

// Both name the device as the login does, by `device` in the JSON body, or by the `User` query
// value as the other requests do (given both, they must agree).
//
// POST /v1/user/transfer/new {"device"}: a fresh code of the device, good for
// kTransferCodeSeconds: {"error": false, "msg": "", "code", "expires_at" (unix seconds),
// "expires" (Taiwan time), "valid_minutes"}. A write.
Response newTransferCode(const Request& request, AppStorage& storage, const ApiContext& context);

// POST /v1/user/transfer/use {"device", "code"}: the code's device gives its favourites
// and proposals to this one: {"error": false, "msg": "已移入 N 家店", "favourites": N,
// "proposals": M}. Refusals say why in `msg`: a malformed code 400, a wrong one 404, a used
// one or the device's own 409, an expired one 410, too many wrong codes lately 429. A write.
Response useTransferCode(const Request& request, AppStorage& storage, const ApiContext& context);

}  // namespace qinghe::server
