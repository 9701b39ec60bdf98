#pragma once

#include <string>

#include "app/state/one_based.h"

namespace qinghe::app {

// The operations on the scene history `reSce` (oldest first, the current screen as a rule
// last, no name twice) that the shell and the screens' ways back are made of. They edit the
// list only; the scenes are the caller's.
namespace history {

using List = OneBased<std::string>;

// addToBack: moves name to the end, or appends it.
void enter(List& list, const std::string& name);
// Drops the last entry, whatever it names; nothing when the list is empty.
void dropLast(List& list);
// Drops the last entry only when it names name.
void dropIfLast(List& list, const std::string& name);
// The last entry; fallback when the list is empty.
std::string lastOr(const List& list, const std::string& fallback = {});
// Where a screen leaving the history for its previous one goes: the last entry once the
// screen's own entry (when last) is set aside; empty when there is none.
std::string before(const List& list, const std::string& name);

}  // namespace history
}  // namespace qinghe::app
