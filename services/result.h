#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

#include "engine/net/http_client.h"

namespace qinghe::services {

// Why a request failed.
struct Failure {
  enum class Kind {
    // The transfer failed: no connection, a time-out. msg is the client's message.
    Network,
    // The server answered with a status outside 200-299 and a body that is no refusal.
    HttpStatus,
    // The server refused: the body is {"error": true, "msg": …}, whatever the status.
    Refused,
    // The body is not what the caller expects (or names nothing usable).
    BadBody,
  };

  Kind kind = Kind::Network;
  // The HTTP status of the answer; 0 when there was none.
  int status = 0;
  // The server's `msg` for Refused, the client's message for Network, else a short note.
  std::string msg;

  // One line for logs and tips, such as "refused (HTTP 409): 已重覆回報唷".
  std::string describe() const;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// "network", "HTTP status", "refused" or "bad body".
std::string_view kindName(Failure::Kind kind);

// The failure that response stands for once its body has been found unusable: Network for a
// failed transfer, Refused for a refusal envelope, HttpStatus for any other answer outside
// 200-299, BadBody otherwise. Whether an answer is usable is decided by its body alone.
Failure failureOf(const engine::HttpResponse& response);

// The outcome of a request: the value, or the Failure that says why there is none. It has
// the members of std::expected<T, Failure> that the app uses, so it can become one.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; only when has_value().
  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }
  T&& operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

  // The failure; only when !has_value().
  const Failure& error() const {
    assert(!has_value());
    return std::get<1>(v_);
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  T& checked() {
    assert(has_value());
    return std::get<0>(v_);
  }
  const T& checked() const {
    assert(has_value());
    return std::get<0>(v_);
  }

  std::variant<T, Failure> v_;
};

// The value of a request whose answer carries nothing the app reads.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};

}  // namespace qinghe::services
