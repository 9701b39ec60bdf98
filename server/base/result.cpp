/*
 * Maps each Failure::Kind to fixed lower-case words.
 */
#include "server/base/result.h"

namespace qinghe::server {

std::string_view kindName(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::BadRequest:
      return "bad request";
    case Failure::Kind::TooMany:
      return "too many";
    case Failure::Kind::UnknownStore:
      return "unknown store";
    case Failure::Kind::WrongState:
      return "wrong state";
    case Failure::Kind::UnknownTarget:
      return "unknown target";
    case Failure::Kind::Duplicate:
      return "duplicate";
    case Failure::Kind::UnknownOperator:
      return "unknown operator";
    case Failure::Kind::Taken:
      // Leaves the switch for the return below, so every path returns. There is no default, which
      // lets compilers warn when a new kind is not handled.
      break;
  }
  return "taken";
}

}  // namespace qinghe::server
