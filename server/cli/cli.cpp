/*
 * Turns a command line into one run of the server or one operator command, and the outcome into an
 * exit status: 0 for success, 1 for a failure, 2 for a malformed command line. runCommandLine
 * declares the options, parses, lets the config file fill what is still unset, resolves the data
 * folder and the database, and only then starts the chosen command. That order gives the command
 * line and the environment precedence over the file. CLI11 writes the values into local structs
 * and strings, which therefore have to outlive the parse.
 */
#include "server/cli/cli.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>

#include "server/api/api.h"
#include "server/api/watching.h"
#include "server/api/webapp_files.h"
#include "server/cli/admin.h"
#include "server/cli/backup_commands.h"
#include "server/cli/console_mount.h"
#include "server/cli/data_place.h"
#include "server/console/console.h"
#include "server/crypto/server_secret.h"
#include "server/http/hangup_signal.h"
#include "server/http/http_server.h"
#include "server/http/problem_log.h"
#include "server/storage/open/database_copy.h"
#include "server/storage/storage.h"
#include "server/stores/text_rules.h"
#include "server/text/text_trim.h"

namespace qinghe::server {
namespace {

namespace fs = std::filesystem;

// Also the name of the CLI11 app, so the command words in usage messages begin with it.
constexpr const char* kProgram = "qinghe-server";

// The data folder and database options every command takes; empty when not given.
struct PlaceArgs {
  // No default is filled in here: an empty string goes on to resolvePlace as it is.
  std::string data;
  std::string database;
};

// The initial values are the defaults, and the help texts below repeat many of them, so change
// both together. The validators of the options set the ranges that the casts in serve() rely on,
// such as 0 to 65535 for the port.
struct ServeArgs {
  PlaceArgs place;
  std::string address = "127.0.0.1";
  int port = 8818;
  // The option itself accepts 1 to 1024, so 0 can only mean that it was not given.
  int threads = 0;          // 0: the number of cores
  int blockingThreads = 0;  // 0: as many as threads
  int maxConnections = 512;
  int readTimeout = 10;
  int headerTimeout = 5;
  int bodyTimeout = 5;
  int minBodyRate = 1024;  // bytes a second; 0: no floor
  int bodyMemory = 64;     // MiB
  int maxConnectionsPerClient = 32;
  int writesPerMinute = 60;  // 0: no limit
  bool devServices = false;
  bool seedDemo = false;
  bool quiet = false;
  std::string consoleDir;  // empty: found beside the program or in the source tree
  std::string webDir;      // empty: found beside the program or in the build tree
  bool behindProxy = false;
  int staleDays = 180;
  std::vector<std::string> metricsFrom;  // networks besides loopback that may read /metrics
  std::string accessLog;                 // a file, "-" for standard error; empty: none
};

// Takes numeric addresses only, no host names. The buffer has the size of an IPv6 address, which
// leaves room for the four bytes of an IPv4 one.
bool isIpAddress(const std::string& text) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// Accepts decimal digits from `min` to `max` and rewrites them without leading zeros (CLI11 would
// read "010" as octal).
CLI::Validator wholeNumber(long long min, long long max) {
  return CLI::Validator(
      [min, max](std::string& text) {
        // Eighteen digits always fit a long long, so the std::stoll below cannot throw. Signs,
        // spaces and the empty text fail the test.
        const bool digits = !text.empty() && text.size() <= 18 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        // -1 is never used as a number: the condition below looks at `digits` first.
        const long long v = digits ? std::stoll(text) : -1;
        if (!digits || v < min || v > max) {
          return "must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not \"" + text + "\"";
        }
        text = std::to_string(v);
        return std::string();
      },
      std::to_string(min) + "-" + std::to_string(max));
}

// Only checks the text, which stays a string in ServeArgs. serve() parses it again and relies on
// this check having passed.
CLI::Validator ipNetwork() {
  return CLI::Validator(
      [](std::string& text) {
        return parseIpNetwork(text)
                   ? std::string()
                   : "must be an IPv4 or IPv6 network (ADDRESS/BITS), not \"" + text + "\"";
      },
      "CIDR");
}

CLI::Validator ipAddress() {
  return CLI::Validator(
      [](std::string& text) {
        return isIpAddress(text) ? std::string()
                                 : "must be an IPv4 or IPv6 address, not \"" + text + "\"";
      },
      "IP");
}

// Whether a reason may be left blank: approving allows it, rejecting does not.
enum class Blank { Allowed, Refused };

// An operator's reason by the rule of reasons; with Blank::Refused it must show something too.
CLI::Validator reasonText(Blank blank) {
  return CLI::Validator(
      [blank](std::string& text) {
        // Comes before the general rule, so that a blank reason gets the plainer message.
        if (blank == Blank::Refused && isBlank(text)) return std::string("must not be empty");
        const auto fault = textFault(TextField::Reason, text);
        return fault ? faultText(TextField::Reason, *fault) : std::string();
      },
      "");
}

// isValidOperatorName holds the rule and the message only puts it into words, so a change to the
// rule needs both.
CLI::Validator operatorName() {
  return CLI::Validator(
      [](std::string& text) {
        return isValidOperatorName(text)
                   ? std::string()
                   : "must be 1 to 32 ASCII letters, digits, \".\", \"_\" or \"-\", not \"" + text +
                         "\"";
      },
      "NAME");
}

// Binds the options to `place` by reference, so it has to live until the parse is over. A value
// from the environment is taken when the command line gives none, and then counts as given, which
// keeps applyConfigFile from replacing it.
void addPlaceOptions(CLI::App& command, PlaceArgs& place) {
  command
      .add_option("--database", place.database,
                  "the database: sqlite:PATH or postgresql://USER@HOST:PORT/DB (default "
                  "sqlite:DIR/qinghe.db)")
      ->type_name("URL")
      ->envname("QINGHE_DATABASE");
  command
      .add_option("--data", place.data,
                  "database, activity images and server secret (default ./data)")
      ->type_name("DIR")
      ->envname("QINGHE_DATA");
}

// Sets the options of `command` that the command line and the environment left unset from the
// `key = value` lines of `file` (CLI11's TOML/INI reader; a key is an option's long name). Returns
// the problem, naming the file, or "" when every line was applied.
std::string applyConfigFile(CLI::App& command, const std::string& file) {
  std::error_code error;
  // With the error code the test answers false instead of throwing, so a missing path and a
  // directory both end here.
  if (!fs::is_regular_file(file, error)) return file + ": no such file";
  std::vector<CLI::ConfigItem> items;
  try {
    items = command.get_config_formatter()->from_file(file);
  } catch (const CLI::Error&) {
    return file + ": cannot be read";
  }
  for (const CLI::ConfigItem& item : items) {
    if (item.name == "--") continue;  // the end of a section, whose start is refused
    if (item.name == "++")
      return file + ": unknown section [" + CLI::detail::join(item.parents, ".") + "]";
    // A key with parents, as from a dotted name, is not looked up at all and is reported like an
    // unknown one.
    CLI::Option* option =
        item.parents.empty() ? command.get_option_no_throw("--" + item.name) : nullptr;
    // Help and the options that CLI11 marks as not configurable are refused too, since a line for
    // them could not do what it says.
    if (option == nullptr || !option->get_configurable() || option == command.get_help_ptr())
      return file + ": unknown option \"" + item.fullname() + "\"";
    // Already set by the command line or the environment. An option that an earlier item of the
    // file has set is skipped as well, so the first one wins.
    if (option->count() > 0) continue;
    try {
      // An option that needs no value is a flag. "quiet = true" goes this way and has its word
      // turned into a flag value; "port = 80" goes the other way with its inputs as they are.
      if (option->get_expected_min() == 0) {
        option->add_result(
            option->get_flag_value(item.name, command.get_config_formatter()->to_flag(item)));
      } else {
        option->add_result(item.inputs);
      }
      // The parse is over by now, so the new result would stay inside CLI11. Running the callback
      // validates it, converts it and stores it in the bound variable; a refused value throws and
      // is reported with the file's name.
      option->run_callback();
    } catch (const CLI::Error& e) {
      return file + ": " + e.what();
    }
  }
  return "";
}

// Builds all that the handlers share, starts the server and stays until it stops. The options, the
// context and the observer must be complete before the HttpServer is made from them. Failures of
// the database or of the start leave as exceptions, which runCommandLine turns into status 1.
int serve(const ServeArgs& args, const StorePlace& place, std::ostream& out) {
  ServerOptions options;
  options.address = args.address;
  options.port = static_cast<unsigned short>(args.port);
  options.threads = args.threads;
  options.blockingThreads = args.blockingThreads;
  options.blocking = mayBlock;
  options.maxConnections = static_cast<std::size_t>(args.maxConnections);
  options.readTimeout = std::chrono::seconds(args.readTimeout);
  options.headerTimeout = std::chrono::seconds(args.headerTimeout);
  options.bodyTimeout = std::chrono::seconds(args.bodyTimeout);
  options.minBodyRate = static_cast<std::size_t>(args.minBodyRate);
  // Cast before multiplying, as the product outgrows an int: the default 64 gives 67108864 bytes,
  // and the largest value, 65536, gives 2 to the power of 36.
  options.bodyBudget = static_cast<std::size_t>(args.bodyMemory) * 1024 * 1024;
  options.maxConnectionsPerClient = static_cast<std::size_t>(args.maxConnectionsPerClient);
  options.log = !args.quiet;
  prepareDataDir(place);
  std::shared_ptr<Database> db = openDatabase(place.databaseUrl);
  if (args.seedDemo) {
    // This connection serves the seeding alone and is given up at the end of the block; the
    // handlers open their own.
    auto storage = db->connect();
    if (seedDemo(*storage, place)) out << "loaded the demo data into " << place.databaseUrl << "\n";
  }
  auto context = std::make_shared<ApiContext>();
  auto shared = db->sharedSecret();
  // A secret that the database shares goes before the one in the data folder, so that processes on
  // one database read each other's page tokens. The same value is also the transfer key and the
  // base of the device tags in the access log.
  const std::string secret = shared ? *shared : loadOrCreateSecret(place.dataDir);
  context->tokens = PageTokenSigner(secret);
  context->transferKey = secret;
  context->imagesDir = fs::path(place.dataDir) / "images";
  context->devServices = args.devServices;
  // On a database that several processes share, each honours the others' sessions, sign-in
  // failures and writes.
  const auto writesPerMinute = static_cast<std::size_t>(std::max(args.writesPerMinute, 0));
  // Holds a value only for a database that several processes share. Otherwise the limiter, the
  // sessions and the throttle live in this process.
  std::optional<SharedStores> sharedStores = db->sharedStores(writesPerMinute);
  if (sharedStores) {
    context->writeLimits = sharedStores->writeLimits;
  } else if (writesPerMinute > 0) {
    // Made only for a limit above 0, because 0 means that writes are not limited.
    context->writeLimits = std::make_shared<WriteLimiter>(writesPerMinute);
  }
  ConsoleOptions console;
  console.filesDir = consoleRoot(consolePlaces(
      args.consoleDir.empty() ? std::nullopt : std::optional<std::string>(args.consoleDir)));
  console.behindProxy = args.behindProxy;
  console.staleAfterDays = args.staleDays;
  // Is handed both `options` and the context, so it has to run before the server is built from
  // them.
  mountConsole(sharedStores ? std::make_shared<Console>(console, sharedStores->sessions,
                                                        sharedStores->throttle)
                            : std::make_shared<Console>(console),
               options, *context);
  options.bodyFileDir = place.dataDir;
  auto webApp = std::make_shared<const WebAppFiles>(consoleRoot(
      webAppPlaces(args.webDir.empty() ? std::nullopt : std::optional<std::string>(args.webDir))));
  // A missing web app does not stop the start: the message says so, and the rest is served.
  if (webApp->empty()) {
    out << "no web app in " << webApp->dir().string()
        << ": /app/ answers 404 until it is built (make web)" << std::endl;
  } else {
    out << "the web app at /app/: " << webApp->size() << " files from " << webApp->dir().string()
        << std::endl;
  }
  // Moved last, since the messages above still read its folder and size.
  context->webApp = std::move(webApp);
  WatchingOptions watching;
  // Dereferenced without a test: ipNetwork() has accepted each entry, whether it came from the
  // command line or the config file.
  for (const auto& network : args.metricsFrom)
    watching.metricsFrom.push_back(*parseIpNetwork(network));
  // Declared at this level so that it lasts until server.wait() returns. It stays empty when there
  // is no access log to reopen.
  std::optional<HangupSignal> reopenLog;  // logrotate moves the log, then sends SIGHUP
  if (!args.accessLog.empty()) {
    watching.accessLog = std::make_shared<AccessLog>(args.accessLog);
    watching.deviceTags = std::make_shared<DeviceTags>(secret);
    watching.behindProxy = args.behindProxy;
    // The lambda keeps its own shared pointer to the log, so it still works after `watching` is
    // moved from below.
    reopenLog.emplace([log = watching.accessLog] { log->reopen(); });
  }
  context->watching = std::make_shared<Watching>(std::move(watching));
  // The same object as in the context, so the server and the request handlers report to one place.
  options.observer = context->watching;
  // The lists load before the server listens, so that no request waits for them (a proposal's
  // county check would wait for the whole load); if the database fails here, /readyz says so
  // and the first request that reads the lists tries again.
  try {
    db->connect()->app().findStores(StoreQuery{});
  } catch (const std::exception& e) {
    logProblem(Severity::Warning, std::string("cannot load the store lists yet: ") + e.what());
  }
  // Each call of this factory opens a connection of its own, which the handler it returns keeps
  // for its lifetime. The context is one object for all handlers, held alive by their shared
  // pointers.
  HttpServer server(options, [db, context]() -> Handler {
    std::shared_ptr<Storage> storage = db->connect();
    return [storage, context](const Request& r) { return handleRequest(r, *storage, *context); };
  });
  // With --port 0 the system picks the port, so the message prints the one start() answers and not
  // the option.
  const unsigned short port = server.start();
  // Flushed at once, so that a program waiting for this line to learn the port sees it.
  out << "qinghe-server listening on http://" << options.address << ":" << port << "/v1/"
      << std::endl;
  server.wait();
  out << "qinghe-server stopped" << std::endl;
  return 0;
}

// Finding stores already there is not a failure: it answers 0, so the command can be run again
// without harm to a script.
int runSeedDemo(const StorePlace& place, std::ostream& out) {
  prepareDataDir(place);
  auto db = openDatabase(place.databaseUrl);
  auto storage = db->connect();
  // Counted before seeding, for the message that nothing was loaded.
  const auto before = storage->maintenance().storeCount();
  if (!seedDemo(*storage, place)) {
    out << "the database already holds " << before << " stores; the demo data was not loaded\n";
    return 0;
  }
  out << "loaded the demo data: " << storage->maintenance().storeCount() << " stores\n";
  return 0;
}

// The deepest command parsed so far, and its words ("qinghe-server admin approve").
const CLI::App* parsedCommand(const CLI::App& app, std::string& path) {
  // Without arguments get_subcommands() answers the parsed subcommands only. For "admin approve K"
  // the loop goes from the app to admin and on to approve; after a failed parse it stops at the
  // last command that was recognised.
  path = app.get_name();
  const CLI::App* at = &app;
  while (!at->get_subcommands().empty()) {
    at = at->get_subcommands().front();
    path += " " + at->get_name();
  }
  return at;
}

// The message of a malformed command line; a missing command after an unknown word names it.
std::string usageProblem(const CLI::ParseError& e, const CLI::App& command) {
  // CLI11 reports a missing subcommand without naming the stray word. For "admin aprove" the
  // deepest command is admin, which needs a subcommand and has "aprove" left over, so the answer
  // is: unknown command "aprove". A missing --reason is also a RequiredError, but reject needs no
  // subcommand and keeps CLI11's message.
  const auto rest = command.remaining();
  if (e.get_name() == "RequiredError" && command.get_require_subcommand_min() > 0 && !rest.empty())
    return "unknown command \"" + rest.front() + "\"";
  return e.what();
}

// Without a command the server serves: "qinghe-server --port 0" is "qinghe-server serve --port 0".
std::vector<std::string> withCommand(std::vector<std::string> args) {
  // Only as the first word, so a later argument that happens to be "help" is left alone.
  if (!args.empty() && args[0] == "help") args[0] = "--help";
  const bool option = !args.empty() && args[0].rfind("-", 0) == 0;
  // These belong to the program itself; with "serve" put before them they would reach that command
  // instead.
  const bool ownOption =
      option && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version");
  // No words at all become "serve", and "--quiet" becomes "serve --quiet". A first word without a
  // dash is taken as a command and left for CLI11 to judge.
  if (args.empty() || (option && !ownOption)) args.insert(args.begin(), "serve");
  return args;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app("The backend of 青禾坊: HTTP with JSON on an SQLite database.", kProgram);
  app.set_version_flag("--version", std::string(kProgram) + " " + QINGHE_SERVER_VERSION,
                       "print the version and exit");
  // Exactly one command; withCommand has already supplied "serve" where none was written.
  app.require_subcommand(1);
  app.footer("Without a command qinghe-server serves (qinghe-server serve --help).");
  // As before CLI11, an option given twice keeps its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  ServeArgs serveArgs;
  // Added after the policy above is set, because CLI11 hands the option defaults to a subcommand
  // at the moment it is added.
  CLI::App* serveCommand = app.add_subcommand("serve", "run the HTTP server (the default)");
  // Here the option only takes the file's name. applyConfigFile reads the file after the parse,
  // when it is known which options are still unset.
  CLI::Option* configOption =
      serveCommand
          ->set_config("--config", "",
                       "read options from FILE, one \"name = value\" a line with the names "
                       "below without \"--\"; the command line and QINGHE_DATA or "
                       "QINGHE_DATABASE win over it")
          ->type_name("FILE");
  serveCommand->add_option("--address", serveArgs.address, "listen address (default 127.0.0.1)")
      ->type_name("A")
      ->check(ipAddress());
  serveCommand->add_option("--port", serveArgs.port, "port, 0 for any free one (default 8818)")
      ->type_name("N")
      ->check(wholeNumber(0, 65535));
  addPlaceOptions(*serveCommand, serveArgs.place);
  serveCommand
      ->add_option("--threads", serveArgs.threads, "worker threads (default: the number of cores)")
      ->type_name("N")
      ->check(wholeNumber(1, 1024));
  serveCommand
      ->add_option("--blocking-threads", serveArgs.blockingThreads,
                   "threads for the requests that write or may take long, 0 for as many as "
                   "--threads (default 0)")
      ->type_name("N")
      ->check(wholeNumber(0, 1024));
  serveCommand
      ->add_option("--max-connections", serveArgs.maxConnections,
                   "open connections at most (default 512)")
      ->type_name("N")
      ->check(wholeNumber(1, 100000));
  serveCommand
      ->add_option("--read-timeout", serveArgs.readTimeout,
                   "seconds a client has to send one request (default 10)")
      ->type_name("S")
      ->check(wholeNumber(1, 3600));
  serveCommand
      ->add_option("--header-timeout", serveArgs.headerTimeout,
                   "seconds a client has to send a request header (default 5)")
      ->type_name("S")
      ->check(wholeNumber(1, 3600));
  serveCommand
      ->add_option("--body-timeout", serveArgs.bodyTimeout,
                   "seconds a client may pause while it sends a request body (default 5)")
      ->type_name("S")
      ->check(wholeNumber(1, 3600));
  serveCommand
      ->add_option("--min-body-rate", serveArgs.minBodyRate,
                   "bytes a second a request body must keep up with after its first "
                   "--body-timeout, 0 for no floor (default 1024)")
      ->type_name("N")
      ->check(wholeNumber(0, 1000000000));
  serveCommand
      ->add_option("--body-memory", serveArgs.bodyMemory,
                   "MiB that the request bodies kept in memory may hold together (default 64)")
      ->type_name("MIB")
      ->check(wholeNumber(1, 65536));
  serveCommand
      ->add_option("--max-connections-per-client", serveArgs.maxConnectionsPerClient,
                   "open connections from one address at most (default 32)")
      ->type_name("N")
      ->check(wholeNumber(1, 100000));
  serveCommand
      ->add_option("--writes-per-minute", serveArgs.writesPerMinute,
                   "writes one device may make a minute, 0 for no limit (default 60)")
      ->type_name("N")
      ->check(wholeNumber(0, 100000));
  serveCommand->add_flag("--dev-services", serveArgs.devServices,
                         "answer the local stand-ins for geocoding and YouTube");
  serveCommand->add_flag("--seed-demo-if-empty", serveArgs.seedDemo,
                         "load the demo data when the database holds no store");
  serveCommand->add_flag("--quiet", serveArgs.quiet, "no request log");
  serveCommand
      ->add_option("--console-dir", serveArgs.consoleDir,
                   "the web console's files (default: share/qinghe/console beside the program, "
                   "else the source tree's)")
      ->type_name("DIR");
  serveCommand
      ->add_option(
          "--web-dir", serveArgs.webDir,
          "the web app's built files, served at /app/ and read once at start (default: "
          "share/qinghe/webapp beside the program, else the build tree's build/web/webapp)")
      ->type_name("DIR");
  serveCommand->add_flag("--behind-proxy", serveArgs.behindProxy,
                         "behind a reverse proxy: client addresses from X-Forwarded-For, a "
                         "Secure console cookie when X-Forwarded-Proto is https");
  // Keeps all the networks given; under the app's policy of the last value a second --metrics-from
  // would replace the first.
  serveCommand
      ->add_option("--metrics-from", serveArgs.metricsFrom,
                   "a network besides loopback that may read /metrics, as ADDRESS/BITS "
                   "(repeatable)")
      ->type_name("CIDR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(ipNetwork());
  serveCommand
      ->add_option("--access-log", serveArgs.accessLog,
                   "one JSON line per request to this file, or - for standard error; reopened "
                   "on SIGHUP")
      ->type_name("FILE|-");
  serveCommand
      ->add_option("--stale-days", serveArgs.staleDays,
                   "days without a confirmation, rating or favourite before a store counts as "
                   "stale (default 180)")
      ->type_name("N")
      ->check(wholeNumber(1, 3650));

  // Serve, seed-demo and admin each fill a struct of their own, and the one of the parsed command
  // is picked after the parse.
  PlaceArgs seedArgs;
  CLI::App* seedDemoCommand = app.add_subcommand(
      "seed-demo", "load the demo data into an empty database (nothing when it holds stores)");
  addPlaceOptions(*seedDemoCommand, seedArgs);

  PlaceArgs adminPlace;
  // Several operations bind their positional argument to the same field. That is no conflict,
  // since one command line runs a single operation.
  AdminCommand adminCommand;
  CLI::App* admin = app.add_subcommand("admin", "operator commands");
  // "admin" alone is an error; this also guarantees the one subcommand whose name is read further
  // down.
  admin->require_subcommand(1);
  addPlaceOptions(*admin, adminPlace);
  admin->footer(
      "CSV columns: key,name,types,phone,address,county,town,lat,lon,opening_hours,rest_days,"
      "url,\ndirections,cards,state,videos,created_at,created_by,owner,review_note (types and\n"
      "videos separated by \"|\"; cards and owner 是/否; state listed/proposed/rejected, empty\n"
      "for listed; created_at YYYY-MM-DD HH:MM:SS in Taiwan time; the last four may be left\n"
      "out). An empty key makes a new store, an existing key replaces that store. Import drops a\n"
      "leading ' of a cell; export puts one before a cell a spreadsheet would run as a formula.");
  // The admin commands also take --database and --data after their own arguments.
  auto operation = [&](const char* name, const char* description) {
    CLI::App* command = admin->add_subcommand(name, description);
    // Options the operation does not know go up to admin, so "admin approve K --database URL" is
    // read like "admin --database URL approve K".
    command->fallthrough();
    return command;
  };
  operation("proposals", "list proposed stores with likely duplicates among listed ones");
  CLI::App* approve = operation("approve", "list a proposed store");
  approve->add_option("KEY", adminCommand.argument, "the proposal")->required();
  approve->add_option("--reason", adminCommand.reason, "kept with the verdict")
      ->type_name("R")
      ->check(reasonText(Blank::Allowed));
  CLI::App* reject = operation("reject", "reject a proposed store");
  reject->add_option("KEY", adminCommand.argument, "the proposal")->required();
  // required() catches a missing option, Blank::Refused one that is given without visible text.
  reject->add_option("--reason", adminCommand.reason, "kept with the verdict")
      ->type_name("R")
      ->required()
      ->check(reasonText(Blank::Refused));
  // Kept apart from adminCommand, whose field is optional: the option's count decides later
  // whether it is set, which tells "not given" from an empty value. The export's --output works
  // the same way.
  std::string store;
  CLI::Option* storeOption = operation("reports", "list the reports, per store")
                                 ->add_option("--store", store, "only this store's")
                                 ->type_name("KEY");
  operation("import", "import stores from CSV (all rows or none)")
      ->add_option("FILE", adminCommand.argument, "the CSV file")
      ->required();
  std::string output;
  CLI::Option* outputOption =
      operation("export", "export every store as CSV")
          ->add_option("--output", output, "this file (default: standard output)")
          ->type_name("FILE");
  CLI::App* addOperator = operation(
      "add-operator", "create an operator of the web console and print its one-time password");
  addOperator->add_option("NAME", adminCommand.argument, "1-32 letters, digits, . _ or -")
      ->required()
      ->check(operatorName());
  addOperator->add_flag("--reset", adminCommand.reset,
                        "give an existing operator a new one-time password (ends its sessions)");
  // Without a check here; the two URLs are tested when the copy is about to run.
  std::string copyFrom, copyTo;
  CLI::App* copy =
      operation("copy", "copy a whole database into an empty one (SQLite to PostgreSQL or back)");
  copy->add_option("--from", copyFrom, "the database to copy")->type_name("URL")->required();
  copy->add_option("--to", copyTo, "an empty database (created when missing)")
      ->type_name("URL")
      ->required();
  std::string backupTo, restoreFrom;
  operation("backup", "copy the SQLite database while the server serves, with its page-token key")
      ->add_option("--to", backupTo, "the copy; the key goes to FILE.key")
      ->type_name("FILE")
      ->required();
  operation("restore", "put a backup (and FILE.key) into an empty data folder")
      ->add_option("--from", restoreFrom, "the backup")
      ->type_name("FILE")
      ->required();
  operation("set-version", "set the newest Android version code answered by /v1/version")
      ->add_option("N", adminCommand.argument, "the version code")
      ->required()
      ->check(wholeNumber(0, 999999999));

  // A malformed command line: the message and where to find help, exit status 2.
  auto usageError = [&app, &err](const std::string& message) {
    // Works out the command from what was parsed so far, so the hint names the help page nearest
    // to the mistake, such as "qinghe-server admin approve --help".
    std::string path;
    parsedCommand(app, path);
    err << path << ": " << message << "\n(see " << path << " --help)\n";
    return 2;
  };
  try {
    // CLI11 takes a vector of arguments last word first: "serve --port 0" is handed over as "0",
    // "--port", "serve".
    std::vector<std::string> reversed = withCommand(args);
    std::reverse(reversed.begin(), reversed.end());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // CLI11 also uses an exception to end the parse for --help and --version. Its exit code is
    // that of success; app.exit prints the text to `out` and answers 0.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
      return app.exit(e, out, err);
    std::string path;
    return usageError(usageProblem(e, *parsedCommand(app, path)));
  }
  // Has to follow the parse and come before resolvePlace, because the file may set the data folder
  // and the database as well.
  if (configOption->count() > 0) {
    const std::string problem = applyConfigFile(*serveCommand, configOption->as<std::string>());
    if (!problem.empty()) return usageError(problem);
  }

  // The database URL is checked here, not by CLI11, which also checks the environment's value
  // for the commands that were not given.
  const PlaceArgs& placeArgs = serveCommand->parsed()      ? serveArgs.place
                               : seedDemoCommand->parsed() ? seedArgs
                                                           : adminPlace;
  // A data folder or database that cannot be understood counts as a mistake on the command line,
  // so it ends with status 2 and not 1.
  StorePlace place;
  try {
    place = resolvePlace(placeArgs.data, placeArgs.database);
  } catch (const std::invalid_argument& e) {
    return usageError(e.what());
  }

  // From here on the command line is accepted, and whatever throws is a failure of the work
  // itself, with status 1.
  try {
    if (serveCommand->parsed()) return serve(serveArgs, place, out);
    if (seedDemoCommand->parsed()) return runSeedDemo(place, out);
    if (copy->parsed()) {
      // Both URLs are tested before the copy begins, so a mistyped --to is found while nothing has
      // been opened or created. This command works on its own two databases and not on `place`.
      for (const auto& [option, url] : {std::pair{"--from", &copyFrom}, {"--to", &copyTo}}) {
        if (!isDatabaseUrl(*url)) {
          return usageError(std::string(option) +
                            " must be sqlite:PATH or postgresql://USER@HOST:PORT/DB, not \"" +
                            *url + "\"");
        }
      }
      const CopyCounts copied = copyDatabase(copyFrom, copyTo);
      out << "copied " << copied.stores << " stores (" << copied.rows << " rows) from " << copyFrom
          << " to " << copyTo << "\n";
      return 0;
    }
    // The name given to operation() is what runAdmin compares with, so a renamed command has to
    // change in both.
    adminCommand.name = admin->get_subcommands().front()->get_name();
    // These two take the SQLite file itself, so they run before runAdmin, which would open the
    // database.
    if (adminCommand.name == "backup") return runBackup(place, backupTo, out);
    if (adminCommand.name == "restore") return runRestore(place, restoreFrom, out, err);
    if (storeOption->count() > 0) adminCommand.store = store;
    if (outputOption->count() > 0) adminCommand.output = output;
    // Only the process's own standard output can be a terminal.
    adminCommand.toTerminal = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
    return runAdmin(adminCommand, place, out, err);
  } catch (const std::exception& e) {
    err << problemLine(Severity::Error, e.what());
    return 1;
  }
}

}  // namespace qinghe::server
