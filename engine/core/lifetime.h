#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace engine {

// A weak reference to an owner's life. Callbacks hold a Token and are dropped
// once the owner has gone. A default Token belongs to nobody and is always alive.
class Token {
 public:
  Token() = default;
  bool alive() const { return !owned_ || !alive_.expired(); }

 private:
  friend class Lifetime;
  explicit Token(std::weak_ptr<void> alive) : alive_(std::move(alive)), owned_(true) {}
  std::weak_ptr<void> alive_;
  bool owned_ = false;
};

// Marks the life of an owner (a scene, a display object, a service). Everything
// bound to its token stops running when the Lifetime is destroyed or reset.
class Lifetime {
 public:
  Lifetime() : alive_(std::make_shared<char>(0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  Token token() const { return Token(alive_); }
  // Drops every callback bound so far; later tokens are alive again.
  void reset() { alive_ = std::make_shared<char>(0); }

  // Wraps fn so that it does nothing once this Lifetime has gone.
  template <typename... Args>
  std::function<void(Args...)> bind(std::function<void(Args...)> fn) const {
    return [t = token(), fn = std::move(fn)](Args... args) {
      if (t.alive()) fn(std::forward<Args>(args)...);
    };
  }

 private:
  std::shared_ptr<void> alive_;
};

}  // namespace engine
