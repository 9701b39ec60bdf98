// The server's pure request handler on any request, against a SQLite database of the demo
// data in a temporary folder (on /dev/shm when there is one, so the durable writes stay
// cheap). An input is "METHOD TARGET", a line feed, then the body. Every request is answered
// below 500, and every refusal of the API is its JSON error.
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "server/api/api.h"
#include "server/api/webapp_files.h"
#include "server/demo/demo_data.h"
#include "server/demo/demo_seed.h"
#include "server/http/http_message.h"
#include "server/storage/storage.h"

namespace {

using namespace qinghe::server;

// The members are declared so that storage, which comes from database->connect(), would be
// destroyed before the database. In practice backend() keeps its one instance until the process
// ends.
struct Backend {
  std::filesystem::path dir;
  std::unique_ptr<Database> database;
  std::unique_ptr<Storage> storage;
  ApiContext context;
};

// The error_code overload turns a missing /dev/shm into a plain false instead of an exception, and
// the system's temporary folder is used then.
std::filesystem::path scratchRoot() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// Builds the backend on the first call and returns the same one afterwards. Rows written by one
// request therefore stay for the later inputs of the same process. The instance is held by a raw
// pointer that is not deleted, so it is still usable when the exit handler runs.
Backend& backend() {
  static Backend* b = [] {
    auto* made = new Backend;
    made->dir = scratchRoot() / ("qinghe-fuzz-" + std::to_string(getpid()));
    // An earlier process may have had the same process id; its folder is removed so that seeding
    // starts from an empty database.
    std::filesystem::remove_all(made->dir);
    std::filesystem::create_directories(made->dir / "images");
    std::ofstream(made->dir / "images" / "act1.png", std::ios::binary) << "\x89PNG\r\n";
    made->database = openDatabase("sqlite:" + (made->dir / "fuzz.db").string());
    made->storage = made->database->connect();
    made->storage->maintenance().seed(seedFromDemo(demo::makeDemoData()));
    made->context.tokens = PageTokenSigner("fuzz-secret");
    made->context.imagesDir = made->dir / "images";
    made->context.devServices = true;
    // A fixed clock keeps the answers from depending on when an input is run.
    made->context.now = [] { return std::int64_t{1700000000}; };
    std::filesystem::create_directories(made->dir / "webapp" / "fonts");
    std::ofstream(made->dir / "webapp" / "index.html") << "<!doctype html><title>青禾坊</title>";
    std::ofstream(made->dir / "webapp" / "qinghe.0123abcd.js") << "console.log('qinghe');";
    std::ofstream(made->dir / "webapp" / "fonts" / "a.woff2") << "wOF2";
    made->context.webApp = std::make_shared<const WebAppFiles>(made->dir / "webapp");
    // std::atexit takes a plain function, so the lambda can capture nothing and reaches the folder
    // through backend(). The error_code keeps a failed deletion from throwing during exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(backend().dir, ec);
    });
    return made;
  }();
  return *b;
}

// Paths answered by the stand-ins of the outside services, in those services' layouts.
bool isStandInPath(std::string_view target) {
  return target.starts_with("/maps/") || target.starts_with("/youtube/") ||
         target.starts_with("/vi/");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Builds the database and files before the first input, so that input is not charged for the
  // setup.
  backend();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  // Without a line feed lineEnd is npos, and substr then takes the whole input as the line, with
  // an empty body.
  const std::string_view line = input.substr(0, lineEnd);
  const std::string_view body =
      lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
  const std::size_t space = line.find(' ');
  // "POST /a b" splits at the first space into the method "POST" and the target "/a b". A line
  // without a space is a GET whose target is the whole line.
  const std::string method(space == std::string_view::npos ? "GET" : line.substr(0, space));
  const std::string target(space == std::string_view::npos ? line : line.substr(space + 1));

  Backend& b = backend();
  const Request request = makeRequest(method, target, std::string(body));
  const Response response = handleRequest(request, *b.storage, b.context);
  FUZZ_CHECK(response.status >= 200 && response.status < 500);
  if (response.status >= 400 && !isStandInPath(target)) {
    // With exceptions off, a malformed body gives a discarded value, which fails the is_object()
    // check below. That check has to come first, as value() throws on anything but an object.
    const auto answer = nlohmann::json::parse(response.body, nullptr, false);
    FUZZ_CHECK(answer.is_object());
    FUZZ_CHECK(answer.value("error", false) == true);
    FUZZ_CHECK(answer.contains("msg") && answer["msg"].is_string());
  }
  if (response.contentType.starts_with("application/json")) {
    FUZZ_CHECK(!nlohmann::json::parse(response.body, nullptr, false).is_discarded());
  }
  // The results are dropped: these two calls only run the functions over arbitrary text, whatever
  // the request was answered.
  redactedTarget(target);
  parseFormQuery(body);
  return 0;
}
