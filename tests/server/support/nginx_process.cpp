/*
 * Runs a real nginx as a child process on a configuration written into a test's directory, and
 * supplies the port and certificate such a test needs. The constructor writes the files, gives the
 * directory to nobody when run as root, then forks and execs; the destructor stops and reaps the
 * child. Files the site refers to in that directory, such as the certificate, must be there before
 * construction, because the change of owner happens once.
 */
#include "support/nginx_process.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>  // before asio, whose awaitable.hpp uses std::exchange
#include <vector>

#include <boost/asio.hpp>

namespace qinghe::server::test {

namespace fs = std::filesystem;

std::string nginxProgram() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

unsigned short freeFixedPort() {
  namespace net = boost::asio;
  net::io_context ioc;
  std::mt19937 random(std::random_device{}());
  // Both ends are included. Linux takes ephemeral ports from 32768 up by default, so 32000 stays
  // below them.
  std::uniform_int_distribution<int> ports(20000, 32000);
  // Handed out before: perhaps not bound yet.
  static std::mutex mutex;
  static std::set<unsigned short> given;
  std::lock_guard lock(mutex);
  for (int i = 0; i < 1000; ++i) {
    const auto port = static_cast<unsigned short>(ports(random));
    // The port is recorded before it is probed, so one found busy is not probed again; a repeat
    // still uses up one of the 1000 tries.
    if (!given.insert(port).second) continue;
    net::ip::tcp::acceptor probe(ioc);
    boost::system::error_code ec;
    probe.open(net::ip::tcp::v4(), ec);
    // Binding is enough to learn whether the port is taken. The probe closes when it goes out of
    // scope, which frees the port for the caller.
    if (!ec) probe.bind({net::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) return port;
  }
  throw std::runtime_error("no free port between 20000 and 32000");
}

bool makeCertificate(const fs::path& dir) {
  // -nodes leaves the key without a passphrase, so a server can load it unattended. The
  // subjectAltName is there because current TLS clients match the host name against it and not
  // against the CN.
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' 2> /dev/null";
  return std::system(command.c_str()) == 0;
}

NginxProcess::NginxProcess(const fs::path& dir, const std::string& site) : dir_(dir) {
  const std::string program = nginxProgram();
  if (program.empty()) throw std::runtime_error("nginx is not installed");
  {
    // This stream closes at the end of the statement and conf at the end of the block, so both
    // files are written out before nginx reads them.
    std::ofstream(dir / "site.conf") << site;
    std::ofstream conf(dir / "nginx.conf");
    const std::string d = dir.string();
    // With "daemon off" nginx does not fork away from the child started here, so pid_ stays the
    // process to signal and wait for. The temporary paths replace built-in ones that an
    // unprivileged user may be unable to write.
    conf << "daemon off;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events {}\nhttp {\n  access_log off;\n"
         << "  client_body_temp_path " << d << "/client_body;\n"
         << "  proxy_temp_path " << d << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/uwsgi;\n  scgi_temp_path " << d << "/scgi;\n"
         << "  include " << d << "/site.conf;\n}\n";
  }
  std::vector<std::string> argv;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (!nobody || !nogroup) throw std::runtime_error("no user nobody or group nogroup");
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (chown(entry.path().c_str(), nobody->pw_uid, nogroup->gr_gid) != 0)
        throw std::runtime_error("cannot hand " + entry.path().string() + " to nobody");
    }
    // The directory itself must change hands too, since nginx creates its pid file and temporary
    // directories in it.
    if (chown(dir.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0)
      throw std::runtime_error("cannot hand " + dir.string() + " to nobody");
    // setpriv changes user and group and then execs nginx in the same process, so pid_ is still
    // right.
    argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  // -e names the log for messages from before nginx has read error_log in the configuration.
  for (const std::string& arg :
       {program, std::string("-p"), dir.string(), std::string("-c"), (dir / "nginx.conf").string(),
        std::string("-e"), (dir / "error.log").string()})
    argv.push_back(arg);
  // The pointers refer to the strings in argv, which must not change from here to execv; the null
  // marks the end of the list.
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    execv(cargv[0], cargv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers the child
    // copied from the test process.
    _exit(127);
  }
}

NginxProcess::~NginxProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string NginxProcess::errorLog() const {
  std::ifstream in(dir_ / "error.log");
  std::ostringstream text;
  // A missing or empty log inserts nothing and the result is "".
  text << in.rdbuf();
  return text.str();
}

}  // namespace qinghe::server::test
