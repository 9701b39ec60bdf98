/*
 * Runs the whole server inside the test process, on a temporary directory and a fresh database,
 * and provides clients to talk to it. TestServer seeds the database, lets the test adjust options
 * and context, and only then starts the HttpServer. httpRequest() sends well-formed requests,
 * whereas rawExchange() sends bytes as they are. smallSeed() builds the same data on every call,
 * so tests can count on its keys, order and distances.
 */
#include "support/test_server.h"
#include "support/http_exchange.h"
#include "support/test_database.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fstream>
#include <random>
#include <sstream>

#include "server/cli/cli.h"

namespace qinghe::server::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::string fileText(const std::filesystem::path& path) {
  std::ostringstream text;
  // Binary mode keeps line ends as they are. A file that cannot be opened gives "" and no
  // exception.
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() /
          ("qinghe-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw when a file cannot be removed, which matters in
  // a destructor.
  std::filesystem::remove_all(path_, ec);
}

CommandRun runServerCommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

nlohmann::json Reply::json() const {
  // The false turns exceptions off: a body that is not JSON gives a discarded value.
  return nlohmann::json::parse(body, nullptr, false);
}

std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    // HTTP header names ignore case. With a repeated header, such as Set-Cookie, the first one is
    // returned.
    if (beast::iequals(k, name)) return v;
  }
  return "";
}

Reply httpRequest(unsigned short port, const std::string& method, const std::string& target,
                  const std::string& body, const std::map<std::string, std::string>& headers) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  stream.expires_after(std::chrono::seconds(10));
  http::write(stream, requestOf(method, target, "127.0.0.1", body, headers));
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 MiB, since Beast's own limit for a response is 8 MB and larger bodies would fail.
  parser.body_limit(64 * 1024 * 1024);
  // An answer to HEAD can state a Content-Length without a body; unless told, the parser would
  // wait for those bytes.
  if (method == "HEAD") parser.skip(true);
  http::read(stream, buffer, parser);
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return replyOf(parser.release());
}

std::string rawExchange(unsigned short port, const std::string& bytes) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  beast::error_code ec;
  // The error is ignored because the server may answer and close before it has taken all the
  // bytes; the loop below still collects that answer.
  net::write(socket, net::buffer(bytes), ec);
  std::string out;
  char buf[4096];
  // One limit for the whole exchange. If the server keeps the connection open, the call takes the
  // full 5 s and returns what has come by then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  socket.non_blocking(true);
  while (std::chrono::steady_clock::now() < deadline) {
    std::size_t n = socket.read_some(net::buffer(buf), ec);
    if (ec == net::error::would_block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

std::string urlencode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned matters: a negative char from UTF-8 text would make c >> 4 a negative index into
  // kHex.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The byte 0xE5 gives 14 and 5, so "%E5".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

SeedData smallSeed() {
  SeedData s;
  s.areas = {{"台北市", {"中正區", "大同區"}}, {"高雄市", {"左營區", "鼓山區"}}};
  s.restaurantTypes = {"全素", "蛋奶素", "中式", "西式"};
  for (int i = 1; i <= 25; ++i) {
    Store st;
    char key[8];
    // Two digits make text order the same as number order: k02 sorts before k10.
    std::snprintf(key, sizeof key, "k%02d", i);
    st.key = key;
    st.name = "測試素食" + std::to_string(i) + "號店";
    // Odd i gives 全素 and every third 西式, so k06 is 蛋奶素 and 西式. Of the 25 stores, 13 are 全素 and 8
    // are 西式.
    st.types = {i % 2 ? "全素" : "蛋奶素", i % 3 ? "中式" : "西式"};
    st.phone = "07-55500" + std::to_string(10 + i);
    st.address = "高雄市左營區測試路" + std::to_string(i) + "號";
    st.county = "高雄市";
    // 20 stores fall in 左營區 and 5 in 鼓山區.
    st.town = i <= 20 ? "左營區" : "鼓山區";
    st.lat = kOriginLat + 0.001 * i;  // about 111 m further for each
    st.lon = kOriginLon;
    // Creation times rise with i, and the Taipei stores below start at 1600000101, later than all
    // of these.
    st.createdAt = 1600000000 + i;
    s.stores.push_back(st);
  }
  // Index 4 is k05. Its letters are full-width, so a search for plain "ABC" matches only if it
  // treats both widths alike.
  s.stores[4].name = "臺灣ＡＢＣ蔬食館";
  for (int i = 1; i <= 3; ++i) {
    Store st;
    st.key = "t" + std::to_string(i);
    st.name = "台北測試" + std::to_string(i);
    st.types = {"全素"};
    st.county = "台北市";
    st.town = "中正區";
    st.lat = 25.04 + 0.001 * i;
    st.lon = 121.51;
    st.createdAt = 1600000100 + i;
    s.stores.push_back(st);
  }
  // Must equal the id that the format "vid%08d" below gives for i = 1.
  s.stores[0].videoIds = {"vid00000001"};
  for (int i = 1; i <= 12; ++i) {
    Activity a;
    a.id = i;
    a.name = "測試活動" + std::to_string(i);
    a.image = "act" + std::to_string(i) + ".png";
    char date[16];
    std::snprintf(date, sizeof date, "2025-01-%02d", i);
    // Each activity lasts one day: number 7 starts and ends on 2025-01-07.
    a.startDate = date;
    a.endDate = date;
    s.activities.push_back(a);
  }
  const char* categories[] = {"料理食譜", "健康資訊"};
  for (int i = 1; i <= 14; ++i) {
    Video v;
    char id[16];
    std::snprintf(id, sizeof id, "vid%08d", i);
    v.id = id;
    v.title = i == 3 ? "Ｖegan 臺式便當" : "測試影片" + std::to_string(i);
    v.presenter = "老師" + std::to_string(i);
    v.duration = "PT3M" + std::to_string(i) + "S";
    // Odd i takes 健康資訊 and even i 料理食譜, 7 videos each.
    v.category = categories[i % 2];
    v.tags = {"素食", v.category};
    char published[32];
    std::snprintf(published, sizeof published, "2020-01-%02dT08:00:00.000Z", i);
    v.publishedAt = published;
    s.videos.push_back(v);
  }
  return s;
}

TestServer::TestServer(const SeedData& seed, const TestServerSetup& setup) {
  url_ = testDatabaseUrl(dir_.path(), "test.db");
  db_ = openDatabase(url_);
  direct_ = db_->connect();
  // Seeded before the server starts, so the first request already finds the data.
  direct_->maintenance().seed(seed);
  std::filesystem::create_directories(dir_.path() / "images");
  context_ = std::make_shared<ApiContext>();
  context_->tokens = PageTokenSigner("test-secret-0123456789abcdef0123456789");
  context_->transferKey = "test-transfer-key-0123456789abcdef";
  context_->imagesDir = dir_.path() / "images";
  // Requests take the time from clock_ and not from the system. The lambda points to this object,
  // which therefore has to outlive the server's threads.
  context_->now = [this] { return clock_.load(); };
  ServerOptions options;
  // Port 0 lets the system choose a free one; start() returns it.
  options.port = 0;
  options.threads = 2;
  options.log = false;
  options.handleSignals = false;
  options.readTimeout = std::chrono::milliseconds(1500);
  options.blocking = mayBlock;  // as the server's command line sets it
  // Comes after the defaults, so a test can override any of them, and before HttpServer receives
  // the options.
  if (setup) setup(options, *context_);
  auto db = db_;
  auto context = context_;
  // Each call opens a storage connection for the Handler it returns. The Handler shares ownership
  // of that connection and of the context, so both last as long as it does.
  server_ = std::make_unique<HttpServer>(options, [db, context]() -> Handler {
    std::shared_ptr<Storage> storage = db->connect();
    return [storage, context](const Request& r) { return handleRequest(r, *storage, *context); };
  });
  port_ = server_->start();
}

TestServer::~TestServer() {
  // Done in the body, before any member is destroyed, because requests still running use clock_.
  server_->stop();
  server_->wait();
}

}  // namespace qinghe::server::test
