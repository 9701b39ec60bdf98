#include "server/admin.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "server/api.h"
#include "server/data_place.h"
#include "server/geo.h"
#include "server/store_csv.h"
#include "server/text_fold.h"

namespace qinghe::server {
namespace {

constexpr const char* kAdminUsage =
    "usage: qinghe-server admin COMMAND [--database URL] [--data DIR]\n"
    "  proposals                   list proposed stores with likely duplicates among listed ones\n"
    "  approve KEY [--reason R]    list a proposed store\n"
    "  reject KEY --reason R       reject a proposed store\n"
    "  reports [--store KEY]       list the reports, per store\n"
    "  import FILE                 import stores from CSV (all rows or none)\n"
    "  export [--output FILE]      export every store as CSV (default: standard output)\n"
    "  set-version N               set the newest Android version code answered by /v1/version\n"
    "CSV columns: key,name,types,phone,address,county,town,lat,lon,opening_hours,rest_days,url,\n"
    "directions,cards,state,videos (types and videos separated by \"|\"; cards 是/否; state\n"
    "listed/proposed/rejected, empty for listed; an empty key makes a new store, an existing key\n"
    "replaces that store).\n";

std::string digitsOf(const std::string& phone) {
  std::string out;
  for (char c : phone) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

struct AdminArgs {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  bool help = false;
};

AdminArgs parseAdmin(const std::vector<std::string>& args, std::size_t from) {
  AdminArgs a;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (s == "--help" || s == "-h") {
      a.help = true;
    } else if (s.rfind("--", 0) == 0) {
      std::string name = s.substr(2);
      std::string value;
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        throw AdminUsageError("option --" + name + " needs a value");
      }
      static const char* kKnown[] = {"database", "data", "reason", "store", "output"};
      bool known = false;
      for (const char* k : kKnown)
        known = known || name == k;
      if (!known) throw AdminUsageError("unknown option --" + name);
      a.values[name] = value;
    } else if (a.command.empty()) {
      a.command = s;
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

void expectArgs(const AdminArgs& a, std::size_t count, const char* what) {
  if (a.positional.size() != count)
    throw AdminUsageError(std::string("usage: admin ") + a.command + " " + what);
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

int listReports(Storage& storage, const std::optional<std::string>& key, std::ostream& out) {
  auto reports = storage.reports(key);
  if (reports.empty()) {
    out << "no reports\n";
    return 0;
  }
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

int importCsv(Storage& storage, const std::string& file, std::ostream& out, std::ostream& err) {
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

std::vector<LikelyDuplicate> likelyDuplicates(const Store& proposal,
                                              const std::vector<StoreRow>& listed) {
  std::vector<LikelyDuplicate> out;
  const std::string name = foldForSearch(proposal.name);
  const std::string phone = digitsOf(proposal.phone);
  for (const auto& row : listed) {
    const Store& s = row.store;
    if (s.key == proposal.key) continue;
    LikelyDuplicate d;
    d.metres = distanceMetres(proposal.lat, proposal.lon, s.lat, s.lon);
    d.sameName = d.metres <= 200 && foldForSearch(s.name) == name;
    d.samePhone = phone.size() >= 6 && digitsOf(s.phone) == phone;
    if (d.sameName || d.samePhone) {
      d.store = row;
      out.push_back(std::move(d));
    }
  }
  return out;
}

int runAdmin(const std::vector<std::string>& args, std::size_t from, std::ostream& out,
             std::ostream& err) {
  AdminArgs a = parseAdmin(args, from);
  if (a.help || a.command.empty()) {
    (a.help ? out : err) << kAdminUsage;
    return a.help ? 0 : 2;
  }
  static const char* kCommands[] = {"proposals", "approve", "reject",     "reports",
                                    "import",    "export",  "set-version"};
  bool known = false;
  for (const char* c : kCommands)
    known = known || a.command == c;
  if (!known) throw AdminUsageError("unknown command \"" + a.command + "\"");
  StorePlace place;
  try {
    place = resolvePlace(a.values);
  } catch (const std::invalid_argument& e) {
    throw AdminUsageError(e.what());
  }
  if (a.command == "approve") expectArgs(a, 1, "KEY [--reason R]");
  if (a.command == "reject") {
    expectArgs(a, 1, "KEY --reason R");
    if (a.values["reason"].empty()) throw AdminUsageError("reject needs --reason");
  }
  if (a.command == "import" || a.command == "set-version")
    expectArgs(a, 1, a.command == "import" ? "FILE" : "N");
  if (a.command == "proposals" || a.command == "reports" || a.command == "export")
    expectArgs(a, 0, "");
  if (a.command == "set-version") {
    const std::string& v = a.positional[0];
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
      throw AdminUsageError("set-version needs a whole number, not \"" + v + "\"");
    }
  }
  prepareDataDir(place);
  auto db = openDatabase(place.databaseUrl);
  auto storage = db->connect();
  if (a.command == "proposals") return listProposals(*storage, out);
  if (a.command == "approve" || a.command == "reject") {
    const StoreState verdict = a.command == "approve" ? StoreState::Listed : StoreState::Rejected;
    if (!storage->review(a.positional[0], verdict, a.values["reason"])) {
      err << "no proposal with key " << a.positional[0] << "\n";
      return 1;
    }
    out << (verdict == StoreState::Listed ? "approved " : "rejected ") << a.positional[0] << "\n";
    return 0;
  }
  if (a.command == "reports") {
    std::optional<std::string> key;
    if (a.values.count("store")) key = a.values["store"];
    return listReports(*storage, key, out);
  }
  if (a.command == "import") return importCsv(*storage, a.positional[0], out, err);
  if (a.command == "export") {
    const std::string csv = writeStoreCsv(storage->allStores(std::nullopt));
    if (a.values.count("output")) {
      std::ofstream file(a.values["output"], std::ios::binary);
      if (!(file << csv)) {
        err << "cannot write " << a.values["output"] << "\n";
        return 1;
      }
    } else {
      out << csv;
    }
    return 0;
  }
  // Without leading zeros, so /v1/version answers a valid JSON number.
  const std::string version = std::to_string(std::stoll(a.positional[0]));
  storage->setSetting("android_version", version);
  out << "android version set to " << version << "\n";
  return 0;
}

}  // namespace qinghe::server
