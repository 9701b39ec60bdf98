#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "server/cli/data_place.h"
#include "server/storage/storage.h"

namespace qinghe::server {

// One operator command of `qinghe-server admin`, as read from a well-formed command line.
struct AdminCommand {
  std::string name;      // proposals, approve, reject, reports, import, export, set-version or
                         // add-operator
  std::string argument;  // the KEY of approve and reject, the FILE of import, the N of
                         // set-version, the NAME of add-operator
  std::string reason;    // approve and reject
  bool reset = false;    // add-operator: a new one-time password for an existing operator
  std::optional<std::string> store;   // reports: only this store's
  std::optional<std::string> output;  // export: this file instead of `out`
  // `out` is a terminal: export writes the control characters of user text as escapes.
  bool toTerminal = false;
};

// Runs `command` on the database of `place`. Returns the exit status: 0 success, 1 failure.
int runAdmin(const AdminCommand& command, const StorePlace& place, std::ostream& out,
             std::ostream& err);

}  // namespace qinghe::server
