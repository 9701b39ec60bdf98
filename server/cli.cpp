/*
 * Runs the program's command line: runCommandLine picks the command, and the command parses its
 * own options before it touches any data. Both commands here resolve the data place, prepare its
 * folder and only then open the database; serve goes on to build the shared context and run the
 * HTTP server until it stops. Mistakes in the arguments travel as exceptions to runCommandLine,
 * which alone turns them into messages and exit codes.
 */
#include "server/cli.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "server/admin.h"
#include "server/api.h"
#include "server/data_place.h"
#include "server/demo/demo_data.h"
#include "server/demo_seed.h"
#include "server/http_server.h"
#include "server/server_secret.h"
#include "server/storage.h"

namespace qinghe::server {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMainUsage =
    "usage: qinghe-server [serve] [options]     run the HTTP server (the default)\n"
    "       qinghe-server seed-demo [options]   load the demo data into an empty database\n"
    "       qinghe-server admin COMMAND ...     operator commands (qinghe-server admin --help)\n"
    "Every command takes --help.\n";

constexpr const char* kServeUsage =
    "usage: qinghe-server serve [options]\n"
    "  --address A          listen address (default 127.0.0.1)\n"
    "  --port N             port, 0 for any free one (default 8818)\n"
    "  --database URL       sqlite:PATH (default sqlite:DIR/qinghe.db; env QINGHE_DATABASE)\n"
    "  --data DIR           database, activity images and server secret (default ./data; env "
    "QINGHE_DATA)\n"
    "  --threads N          worker threads (default: the number of cores)\n"
    "  --max-connections N  open connections at most (default 512)\n"
    "  --read-timeout S     seconds a client has to send one request (default 10)\n"
    "  --dev-services       answer the local stand-ins for geocoding and YouTube\n"
    "  --seed-demo-if-empty load the demo data when the database holds no store\n"
    "  --quiet              no request log\n";

constexpr const char* kSeedUsage =
    "usage: qinghe-server seed-demo [--database URL] [--data DIR]\n"
    "Loads the demo areas, types, stores, activities (with pictures) and videos into an empty\n"
    "database; does nothing when it already holds stores.\n";

// What one command accepts, with names written without the leading dashes: options that take a
// value, options that do not, and how many plain arguments.
struct Spec {
  std::set<std::string> valued;
  std::set<std::string> flags;
  std::size_t maxPositional = 0;
};

struct Parsed {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> positional;
  bool help = false;
};

// A mistake in the arguments. runCommandLine answers it with exit code 2 and a pointer to the
// help, where other exceptions give 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Parsed parse(const std::vector<std::string>& args, std::size_t from, const Spec& spec) {
  Parsed p;
  for (std::size_t i = from; i < args.size(); ++i) {
    std::string a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a wrong option beside --help is still an error.
      p.help = true;
      continue;
    }
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2);
      std::optional<std::string> inlineValue;
      // Splits at the first "=", so "--database=sqlite:a=b" gives the value "sqlite:a=b".
      if (auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      if (spec.valued.count(name)) {
        if (inlineValue) {
          p.values[name] = *inlineValue;
        } else if (i + 1 < args.size()) {
          // Takes the next argument as it stands, even one that starts with dashes, and moves past
          // it. A repeated option keeps its last value.
          p.values[name] = args[++i];
        } else {
          throw UsageError("option --" + name + " needs a value");
        }
      } else if (spec.flags.count(name) && !inlineValue) {
        p.flags.insert(name);
      } else {
        throw UsageError("unknown option " + a);
      }
      continue;
    }
    if (p.positional.size() >= spec.maxPositional)
      throw UsageError("unexpected argument \"" + a + "\"");
    p.positional.push_back(a);
  }
  return p;
}

long long number(const Parsed& p, const std::string& name, long long min, long long max,
                 long long fallback) {
  // The fallback is returned without a range check, so a caller can use a value outside min and
  // max to mean that the option was not given.
  auto it = p.values.find(name);
  if (it == p.values.end()) return fallback;
  const std::string& text = it->second;
  std::size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(text, &used);
  } catch (const std::exception&) {
    // std::stoll throws on text without a number and on one too large for long long; both then
    // fail the test below like any other bad value.
    used = 0;
  }
  // `used` is how many characters were read: "80x" gives 2 of 3 and is refused, where the number
  // alone would pass as 80.
  if (used == 0 || used != text.size() || v < min || v > max) {
    throw UsageError("--" + name + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + text + "\"");
  }
  return v;
}

bool isIpAddress(const std::string& text) {
  // Large enough for either family: an IPv6 address takes 16 bytes and an IPv4 address 4. Host
  // names are not looked up, so "localhost" is refused.
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// The data folder and database of the options; a malformed --database is a usage error.
StorePlace placeOf(const Parsed& p) {
  try {
    return resolvePlace(p.values);
  } catch (const std::invalid_argument& e) {
    // Changes the type so that a malformed URL counts as wrong usage, exit code 2, and not as a
    // failure while running.
    throw UsageError(e.what());
  }
}

}  // namespace

namespace {

int serve(const std::vector<std::string>& args, std::size_t from, std::ostream& out,
          std::ostream& err) {
  Spec spec{{"address", "port", "database", "data", "threads", "max-connections", "read-timeout"},
            {"dev-services", "quiet", "seed-demo-if-empty"},
            0};
  Parsed p = parse(args, from, spec);
  if (p.help) {
    out << kServeUsage;
    return 0;
  }
  ServerOptions options;
  if (auto it = p.values.find("address"); it != p.values.end()) options.address = it->second;
  // Checked here, before the data folder is prepared, so that a bad address leaves nothing behind
  // on disk.
  if (!isIpAddress(options.address)) {
    throw UsageError("--address must be an IPv4 or IPv6 address, not \"" + options.address + "\"");
  }
  options.port = static_cast<unsigned short>(number(p, "port", 0, 65535, 8818));
  // The 0 lies outside the range a user may give, so it reaches the server only when --threads is
  // absent.
  options.threads = static_cast<int>(number(p, "threads", 1, 1024, 0));
  options.maxConnections = static_cast<std::size_t>(number(p, "max-connections", 1, 100000, 512));
  options.readTimeout = std::chrono::seconds(number(p, "read-timeout", 1, 3600, 10));
  options.log = !p.flags.count("quiet");
  const StorePlace place = placeOf(p);
  // Must come before openDatabase and loadOrCreateSecret, which by default both keep their files
  // in this folder.
  prepareDataDir(place);
  std::shared_ptr<Database> db = openDatabase(place.databaseUrl);
  // Runs before the server starts, so no request sees a half-loaded database. The connection is
  // closed at the end of this block.
  if (p.flags.count("seed-demo-if-empty")) {
    auto storage = db->connect();
    if (seedDemo(*storage, place)) out << "loaded the demo data into " << place.databaseUrl << "\n";
  }
  auto context = std::make_shared<ApiContext>();
  context->tokens = PageTokenSigner(loadOrCreateSecret(place.dataDir));
  context->imagesDir = fs::path(place.dataDir) / "images";
  context->devServices = p.flags.count("dev-services") > 0;
  // Each call of this factory opens a connection of its own, and the handler it returns keeps that
  // connection alive. The context is one object shared by all handlers.
  HttpServer server(options, [db, context]() -> Handler {
    std::shared_ptr<Storage> storage = db->connect();
    return [storage, context](const Request& r) { return handleRequest(r, *storage, *context); };
  });
  // Printed below in place of options.port, since with --port 0 the real port is known only after
  // the start.
  const unsigned short port = server.start();
  out << "qinghe-server listening on http://" << options.address << ":" << port << "/v1/"
      << std::endl;
  server.wait();
  out << "qinghe-server stopped" << std::endl;
  (void)err;
  return 0;
}

int seedCommand(const std::vector<std::string>& args, std::size_t from, std::ostream& out) {
  Parsed p = parse(args, from, Spec{{"database", "data"}, {}, 0});
  if (p.help) {
    out << kSeedUsage;
    return 0;
  }
  const StorePlace place = placeOf(p);
  prepareDataDir(place);
  auto db = openDatabase(place.databaseUrl);
  auto storage = db->connect();
  // Counted before seeding, for the message when the database turns out not to be empty.
  const auto before = storage->storeCount();
  if (!seedDemo(*storage, place)) {
    out << "the database already holds " << before << " stores; the demo data was not loaded\n";
    return 0;
  }
  out << "loaded the demo data: " << storage->storeCount() << " stores\n";
  return 0;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    // Without a command the options start at index 0, as they do below when the first argument is
    // an option; after a command word they start at 1.
    if (args.empty()) return serve(args, 0, out, err);
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
      out << kMainUsage << "\n" << kServeUsage;
      return 0;
    }
    if (command == "serve") return serve(args, 1, out, err);
    if (command == "seed-demo") return seedCommand(args, 1, out);
    if (command == "admin") return runAdmin(args, 1, out, err);
    if (command.rfind("--", 0) == 0) return serve(args, 0, out, err);
    err << "qinghe-server: unknown command \"" << command << "\"\n" << kMainUsage;
    return 2;
  } catch (const UsageError& e) {
    err << "qinghe-server: " << e.what() << "\n(see qinghe-server --help)\n";
    return 2;
  } catch (const AdminUsageError& e) {
    err << "qinghe-server admin: " << e.what() << "\n(see qinghe-server admin --help)\n";
    return 2;
  } catch (const std::exception& e) {
    err << "qinghe-server: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace qinghe::server
