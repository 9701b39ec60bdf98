/*
 * Carries out one admin command on the store database and reports the result as text. runAdmin()
 * prepares the data directory, connects, and picks the action by the command's name; results go to
 * `out`, failure messages to `err`, and the return value is 0 for success and 1 for a reported
 * failure. likelyDuplicates() compares a proposal with the listed stores, but its findings are
 * only printed with the proposals: approving does not consult them.
 */
#include "server/admin.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>

#include "server/api.h"
#include "server/data_place.h"
#include "server/geo.h"
#include "server/store_csv.h"
#include "server/text_fold.h"

namespace qinghe::server {
namespace {

// Reduces a phone number to its digits, so that spelling does not matter in comparisons: "(02)
// 123-4567" and "02-1234567" both become "021234567".
std::string digitsOf(const std::string& phone) {
  std::string out;
  for (char c : phone) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string joinTypes(const std::vector<std::string>& types) {
  std::string out;
  for (const auto& t : types)
    out += (out.empty() ? "" : ",") + t;
  return out;
}

int listProposals(Storage& storage, std::ostream& out) {
  auto proposals = storage.allStores(StoreState::Proposed);
  if (proposals.empty()) {
    out << "no proposals awaiting review\n";
    return 0;
  }
  // Read once and compared with every proposal below; skipped altogether when there is nothing to
  // review.
  auto listed = storage.allStores(StoreState::Listed);
  for (const auto& p : proposals) {
    const Store& s = p.store;
    out << s.key << "  " << taiwanTime(s.createdAt) << "  " << s.name << "\n"
        << "    " << s.address << " (" << s.county << s.town << ")  phone "
        << (s.phone.empty() ? "-" : s.phone) << "  types " << joinTypes(s.types) << "  at "
        << formatPosition(s.lat, s.lon) << "\n"
        << "    hours " << s.openingHours << "  rest " << s.restDays << "  url " << s.url
        << (s.ownerProposed ? "  (sent by the owner)" : "") << "  device " << s.createdBy << "\n";
    for (const auto& d : likelyDuplicates(s, listed)) {
      out << "    likely duplicate: " << d.store.store.key << " " << d.store.store.name << " ("
          << d.metres << " m";
      if (d.sameName) out << ", same name";
      if (d.samePhone) out << ", same phone";
      out << ")\n";
    }
  }
  return 0;
}

// Prints a store's heading whenever the key differs from that of the report before, so reports of
// one store share a heading only if storage returns them next to each other.
int listReports(Storage& storage, const std::optional<std::string>& key, std::ostream& out) {
  auto reports = storage.reports(key);
  if (reports.empty()) {
    out << "no reports\n";
    return 0;
  }
  // The empty entry at 0 lets kinds 1 to 3 index the table directly. A kind outside that range is
  // printed as its number without a label.
  static const char* kKinds[] = {"", "電話或地址錯誤", "歇業", "修正店家資訊"};
  std::string current;
  for (const auto& r : reports) {
    if (r.storeKey != current) {
      current = r.storeKey;
      out << r.storeKey << "  " << r.storeName << "\n";
    }
    out << "    " << taiwanTime(r.time) << "  " << r.kind << " "
        << (r.kind >= 1 && r.kind <= 3 ? kKinds[r.kind] : "") << "  \"" << r.remark << "\"  device "
        << r.device << "\n";
  }
  return 0;
}

// All or nothing: the whole file is parsed before storage is touched, and a single bad record
// means that no store is imported. Every error is listed, so the file can be corrected in one go.
int importCsv(Storage& storage, const std::string& file, std::ostream& out, std::ostream& err) {
  // Binary mode hands the bytes to the parser unchanged, without line-end conversion on any
  // platform.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "cannot read " << file << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto read = readStoreCsv(text.str(), nowSeconds());
  if (!read.errors.empty()) {
    for (const auto& e : read.errors)
      err << file << ": " << e << "\n";
    err << "nothing was imported\n";
    return 1;
  }
  storage.importStores(read.stores);
  out << "imported " << read.stores.size() << " stores from " << file << "\n";
  return 0;
}

}  // namespace

// Reports a listed store when the name matches nearby or the phone matches at any distance. The
// proposal's name and phone are normalised once, before the loop; each listed store is normalised
// the same way, as the comparison needs both sides in the same form.
std::vector<LikelyDuplicate> likelyDuplicates(const Store& proposal,
                                              const std::vector<StoreRow>& listed) {
  std::vector<LikelyDuplicate> out;
  const std::string name = foldForSearch(proposal.name);
  const std::string phone = digitsOf(proposal.phone);
  for (const auto& row : listed) {
    const Store& s = row.store;
    // A store is not its own duplicate, should the proposal's key also be among the listed ones.
    if (s.key == proposal.key) continue;
    LikelyDuplicate d;
    d.metres = distanceMetres(proposal.lat, proposal.lon, s.lat, s.lon);
    // The distance limit keeps branches of a chain apart: the same folded name 150 m away counts,
    // 5 km away it does not. Exactly 200 m still counts.
    d.sameName = d.metres <= 200 && foldForSearch(s.name) == name;
    // Without the minimum of six digits, two stores with no phone would match, since both reduce
    // to "".
    d.samePhone = phone.size() >= 6 && digitsOf(s.phone) == phone;
    if (d.sameName || d.samePhone) {
      d.store = row;
      out.push_back(std::move(d));
    }
  }
  return out;
}

int runAdmin(const AdminCommand& command, const StorePlace& place, std::ostream& out,
             std::ostream& err) {
  prepareDataDir(place);
  auto db = openDatabase(place.databaseUrl);
  auto storage = db->connect();
  const std::string& name = command.name;
  if (name == "proposals") return listProposals(*storage, out);
  if (name == "approve" || name == "reject") {
    const StoreState verdict = name == "approve" ? StoreState::Listed : StoreState::Rejected;
    // A false result is reported as an unknown key, with status 1 and nothing written to `out`.
    if (!storage->review(command.argument, verdict, command.reason)) {
      err << "no proposal with key " << command.argument << "\n";
      return 1;
    }
    out << (verdict == StoreState::Listed ? "approved " : "rejected ") << command.argument << "\n";
    return 0;
  }
  if (name == "reports") return listReports(*storage, command.store, out);
  if (name == "import") return importCsv(*storage, command.argument, out, err);
  if (name == "export") {
    const std::string csv = writeStoreCsv(storage->allStores(std::nullopt));
    if (command.output) {
      std::ofstream file(*command.output, std::ios::binary);
      // One test covers both failures: writing to a stream whose file could not be opened fails
      // just as a failed write does.
      if (!(file << csv)) {
        err << "cannot write " << *command.output << "\n";
        return 1;
      }
    } else {
      out << csv;
    }
    return 0;
  }
  if (name == "set-version") {
    // Without leading zeros, so /v1/version answers a valid JSON number.
    const std::string version = std::to_string(std::stoll(command.argument));
    storage->setSetting("android_version", version);
    out << "android version set to " << version << "\n";
    return 0;
  }
  err << "unknown admin command " << name << "\n";
  return 1;
}

}  // namespace qinghe::server
