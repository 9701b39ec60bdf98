#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qinghe::server {

// Why something asked of the server is not done. A database that fails is no Failure: storage
// throws StorageError for it.
struct Failure {
  enum class Kind {
    // The request is malformed or a value in it is out of bounds; msg names the field.
    BadRequest,
    // The client asked too often.
    TooMany,
    // No store of that key, or not in a state the call sees.
    UnknownStore,
    // The store is in a state the call does not change.
    WrongState,
    // The second store a call names is not there (the target of a merge).
    UnknownTarget,
    // The same was done a moment ago (a repeated report).
    Duplicate,
    // No operator of that name.
    UnknownOperator,
    // The name is taken (by another operator).
    Taken,
  };

  Kind kind = Kind::BadRequest;
  // For people: what is wrong, naming the field; "" when the kind says it all.
  std::string msg;

  friend bool operator==(const Failure&, const Failure&) = default;
};

// "bad request", "too many", "unknown store", "wrong state", "unknown target", "duplicate",
// "unknown operator" or "taken".
std::string_view kindName(Failure::Kind kind);

// The value, or the Failure that says why there is none. It has the members of
// std::expected<T, Failure> that the server uses, so it can become one.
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

// The value of a call that gives nothing back but whether it was done.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};

// A failure of `kind` with `msg`.
inline Failure failure(Failure::Kind kind, std::string msg = {}) {
  return Failure{kind, std::move(msg)};
}

}  // namespace qinghe::server
