/*
 * Carries out one operator command on an opened database and answers its exit status. runAdmin
 * prepares the data folder, opens the database, and then picks a branch by the command's name; the
 * helpers before it do the reading, writing and messages of the longer commands. Results go to
 * `out` with status 0, refusals to `err` with status 1, and exceptions pass on to the caller. The
 * listings send stored user text through shown(), so that it cannot steer the operator's terminal.
 */
#include "server/cli/admin.h"

#include <fcntl.h>
#include <unistd.h>
#include <utf8.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>

#include "server/api/api.h"
#include "server/cli/data_place.h"
#include "server/console/console.h"
#include "server/csv/csv_import.h"
#include "server/csv/store_csv.h"
#include "server/geo/geo.h"
#include "server/stores/duplicates.h"
#include "server/stores/taiwan_time.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

// Writes exactly `digits` hexadecimal digits after `prefix`, highest first, and drops higher bits.
// For 0x1B with 2 digits the shifts 4 and 0 give "1" and "B".
void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(value >> shift) & 15]);
}

// Kept is for text that has lines of its own, such as a CSV block. Escaped holds a value on one
// line, so a line feed in a remark cannot look like a further entry of a listing.
enum class LineFeeds { Escaped, Kept };

// User text as it may go to a terminal: control characters (C0, DEL, C1), the bidirectional
// controls and bytes that are not UTF-8 are written as \xNN or \uNNNN escapes, and "\" as "\\";
// line feeds too unless `lineFeeds` keeps them.
std::string shown(std::string_view text, LineFeeds lineFeeds = LineFeeds::Escaped) {
  std::string out;
  const char* const end = text.data() + text.size();
  for (const char* it = text.data(); it != end;) {
    const char* start = it;
    std::uint32_t cp = 0;
    try {
      cp = utf8::next(it, end);
    } catch (const utf8::exception&) {
      // Go on one byte after the start, wherever the failed read left `it`. A broken sequence then
      // costs a single byte: E9 41 becomes \xE9 followed by a plain A.
      it = start + 1;
      appendHex(out, "\\x", static_cast<unsigned char>(*start), 2);
      continue;
    }
    if (cp == '\n' && lineFeeds == LineFeeds::Kept) {
      out.push_back('\n');
    } else if (cp < 0x20 || cp == 0x7F) {
      appendHex(out, "\\x", cp, 2);
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
               (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) {
      appendHex(out, "\\u", cp, 4);
    } else if (cp == '\\') {
      // Doubled, so that a backslash the user typed can be told from the start of an escape.
      out += "\\\\";
    } else {
      out.append(start, it);
    }
  }
  return out;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The comma depends on whether `out` is still empty, not on the position, so empty entries at the
// front add none.
std::string joinTypes(const std::vector<std::string>& types) {
  std::string out;
  for (const auto& t : types)
    out += (out.empty() ? "" : ",") + t;
  return out;
}

int listProposals(MaintenanceStorage& storage, std::ostream& out) {
  auto proposals = storage.allStores(StoreState::Proposed);
  if (proposals.empty()) {
    out << "no proposals awaiting review\n";
    return 0;
  }
  // Read once, after the check for an empty queue, so that all proposals are compared with the
  // same list.
  auto listed = storage.allStores(StoreState::Listed);
  for (const auto& p : proposals) {
    const Store& s = p.store;
    out << shown(s.key) << "  " << taiwanTime(s.createdAt) << "  " << shown(s.name) << "\n"
        << "    " << shown(s.address) << " (" << shown(s.county) << shown(s.town) << ")  phone "
        << (s.phone.empty() ? "-" : shown(s.phone)) << "  types " << shown(joinTypes(s.types))
        << "  at " << formatPosition(s.lat, s.lon) << "\n"
        << "    hours " << shown(s.openingHours) << "  rest " << shown(s.restDays) << "  url "
        << shown(s.url) << (s.ownerProposed ? "  (sent by the owner)" : "") << "  device "
        << shown(s.createdBy) << "\n";
    for (const auto& d : likelyDuplicates(s, listed)) {
      out << "    likely duplicate: " << shown(d.store.store.key) << " "
          << shown(d.store.store.name) << " (" << d.metres << " m";
      if (d.sameName) out << ", same name";
      if (d.samePhone) out << ", same phone";
      out << ")\n";
    }
  }
  return 0;
}

// A heading is printed whenever the store key differs from that of the report before. One heading
// per store therefore relies on the storage answering a store's reports next to each other.
int listReports(ConsoleStorage& storage, const std::optional<std::string>& key, std::ostream& out) {
  auto reports = storage.reports(key);
  if (reports.empty()) {
    out << "no reports\n";
    return 0;
  }
  // Indexed by the report's kind, 1 to 3; slot 0 only fills the place. Another kind is printed as
  // its number without a label.
  static const char* kKinds[] = {"", "電話或地址錯誤", "歇業", "修正店家資訊"};
  std::string current;
  for (const auto& r : reports) {
    if (r.storeKey != current) {
      current = r.storeKey;
      out << shown(r.storeKey) << "  " << shown(r.storeName) << "\n";
    }
    out << "    " << taiwanTime(r.time) << "  " << r.kind << " "
        << (r.kind >= 1 && r.kind <= 3 ? kKinds[r.kind] : "") << "  \"" << shown(r.remark)
        << "\"  device " << shown(r.device) << "\n";
  }
  return 0;
}

// Writes all of `text` to `fd`; the system's reason when a write fails.
std::optional<std::string> writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  // write() may take fewer bytes than asked. Of 100000 bytes it may take 65536, and the next round
  // then offers the remaining 34464.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure, as the loop could otherwise spin without getting further.
    if (n <= 0) return n < 0 ? std::strerror(errno) : "nothing was written";
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Every store as CSV, handed to `write` in blocks of about 64 KiB as the stores are read, so the
// memory used does not grow with the number of stores. Stops at the first block that `write`
// answers false for, and answers false then.
bool writeExport(MaintenanceStorage& storage, const std::function<bool(std::string_view)>& write) {
  constexpr std::size_t kBlock = 64 * 1024;
  // The header opens the first block, so an export without stores still has its header line.
  std::string block = storeCsvHeader();
  bool written = true;
  storage.eachStore(std::nullopt, [&](const StoreRow& row) {
    appendStoreCsvLine(block, row.store);
    // Tested after the line is added: a block ends with a whole line and may pass 64 KiB by part
    // of one.
    if (block.size() < kBlock) return true;
    written = write(block);
    block.clear();
    return written;
  });
  // The rest that did not fill a block. It may be empty when the last store completed one, and it
  // is not tried after a failed write.
  return written && write(block);
}

// Exports to `file` (created or emptied) or, without one, to `out`, escaped as shown() escapes
// when `out` is a terminal; every write and the close are checked, and a failure is reported
// with the system's reason.
int exportCsv(MaintenanceStorage& storage, const std::optional<std::string>& file,
              std::ostream& out, bool outIsTerminal, std::ostream& err) {
  if (!file) {
    const bool written = writeExport(storage, [&](std::string_view block) {
      // A block holds whole lines, so no character is cut in two.
      const std::string escaped = outIsTerminal ? shown(block, LineFeeds::Kept) : std::string();
      const std::string_view text = outIsTerminal ? std::string_view(escaped) : block;
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      return static_cast<bool>(out);
    });
    // A buffered stream may notice a full disk or a closed pipe only when it is flushed, so
    // success is claimed after that.
    if (written && out.flush()) return 0;
    err << "cannot write the export to standard output\n";
    return 1;
  }
  std::optional<std::string> failure;
  // An existing file loses its content here, before the first store is read. The mode applies to a
  // new file only, less the process's umask.
  const int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = std::strerror(errno);
  } else {
    try {
      writeExport(storage, [&](std::string_view block) {
        // Each block overwrites `failure`. A failing block also ends the walk, so the reason that
        // remains is the one that stopped it.
        failure = writeAll(fd, block);
        return !failure;
      });
    } catch (...) {
      ::close(fd);
      // Reading the stores may throw halfway; the descriptor is closed before the exception goes
      // on.
      throw;
    }
    // close() can report a write error that came late. An earlier failure keeps its own reason.
    if (::close(fd) != 0 && !failure) failure = std::strerror(errno);
  }
  if (!failure) return 0;
  err << "cannot write " << *file << ": " << *failure << "\n";
  return 1;
}

// Everything `in` holds from where it is.
std::string wholeText(std::istream& in) {
  std::string text;
  // The last read usually comes up short and fails, yet gcount() still tells what it brought. The
  // read after it brings nothing and ends the loop.
  for (char buffer[1 << 16]; in.read(buffer, sizeof buffer) || in.gcount() > 0;)
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  return text;
}

int importCsv(ConsoleStorage& storage, const std::string& file, std::ostream& out,
              std::ostream& err) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "cannot read " << file << "\n";
    return 1;
  }
  const std::string text = wholeText(in);
  const auto done = importStoreCsv(storage, text, nowSeconds(),
                                   {kCommandLineOperator, "import " + file, nowSeconds()});
  // All errors are printed, each with the file's name, so that the operator can mend them in one
  // pass.
  if (!done.errors.empty()) {
    for (const auto& e : done.errors)
      err << file << ": " << e << "\n";
    err << "nothing was imported\n";
    return 1;
  }
  out << "imported " << done.keys.size() << " stores from " << file << "\n";
  return 0;
}

}  // namespace

int runAdmin(const AdminCommand& command, const StorePlace& place, std::ostream& out,
             std::ostream& err) {
  // Comes before the database is opened, as the default SQLite file lies in this folder.
  prepareDataDir(place);
  auto db = openDatabase(place.databaseUrl);
  auto storage = db->connect();
  const std::string& name = command.name;
  if (name == "proposals") return listProposals(storage->maintenance(), out);
  if (name == "approve" || name == "reject") {
    const StoreState verdict = name == "approve" ? StoreState::Listed : StoreState::Rejected;
    const ActionBy by{kCommandLineOperator, command.reason, nowSeconds()};
    if (!storage->console().review(command.argument, verdict, by)) {
      err << "no proposal with key " << command.argument << "\n";
      return 1;
    }
    out << (verdict == StoreState::Listed ? "approved " : "rejected ") << command.argument << "\n";
    return 0;
  }
  if (name == "reports") return listReports(storage->console(), command.store, out);
  if (name == "import") return importCsv(storage->console(), command.argument, out, err);
  if (name == "export")
    return exportCsv(storage->maintenance(), command.output, out, command.toTerminal, err);
  // The command line lets through only digits up to 999999999. std::stoll throws when another
  // caller passes text that does not begin with a number.
  if (name == "set-version") {
    // Without leading zeros, so /v1/version answers a valid JSON number.
    const std::string version = std::to_string(std::stoll(command.argument));
    storage->console().setAndroidVersion(version, {kCommandLineOperator, "", nowSeconds()});
    out << "android version set to " << version << "\n";
    return 0;
  }
  if (name == "add-operator") {
    const auto password =
        issueOneTimePassword(storage->console(), command.argument, command.reset, nowSeconds());
    // No password means that the name does not fit the request: with --reset nobody has it,
    // without --reset somebody already does.
    if (!password) {
      err << (command.reset ? "no operator named " : "an operator is already named ")
          << command.argument << (command.reset ? "" : " (--reset gives it a new password)")
          << "\n";
      return 1;
    }
    out << "operator " << command.argument << (command.reset ? " reset" : " added")
        << "; one-time password: " << *password
        << "\nIt is good for one sign-in at /admin/, which sets the operator's own password.\n";
    return 0;
  }
  // Backup, restore and copy are handled before runAdmin is called, so a new command needs a
  // branch above or there.
  err << "unknown admin command " << name << "\n";
  return 1;
}

}  // namespace qinghe::server
