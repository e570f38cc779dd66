// SPDX-License-Identifier: GPL-3.0-or-later
// A PostgreSQL server of the test's own: initdb into a temporary folder, started with pg_ctl on
// a free loopback port, stopped and removed again. The server refuses to run as the
// super-user, so under root its programs run as the account nobody, in a child.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace pm::testing {

class PgServer {
 public:
  // The folder of the server's programs, or empty when none is installed.
  static std::string binDir() {
    namespace fs = std::filesystem;
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
      const fs::path initdb = e.path() / "bin" / "initdb";
      if (fs::exists(initdb) && (best.empty() || e.path().string() > best)) best = e.path().string();
    }
    return best.empty() ? best : best + "/bin";
  }

  // Creates the cluster with the role `user` whose password is `password`.
  PgServer(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {
    bin_ = binDir();
    char tmpl[] = "/tmp/pm-pg-XXXXXX";
    if (bin_.empty() || !::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    ::chmod(dir_.c_str(), 0755);
    if (::geteuid() == 0 && ::chown(dir_.c_str(), 65534, 65534) != 0) return;
    port_ = freePort();
    const std::string pw = dir_ + "/pw";
    if (!asServerAccount([&] {
          std::ofstream(pw) << password_ << "\n";
          return 0;
        }))
      return;
    ready_ = asServerAccount([&] {
      return run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", user_, "-E", "UTF8",
                  "--auth=scram-sha-256", "--pwfile=" + pw, "--no-sync", "--no-instructions"},
                 dir_ + "/initdb.log");
    });
  }
  ~PgServer() {
    if (running_) stop();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& dir() const { return dir_; }
  std::string log() const {
    std::ifstream f(dir_ + "/server.log");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // pg_ctl -w waits until the server accepts connections.
  bool start() {
    running_ = asServerAccount([&] {
      return run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-o",
                  "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ +
                      " -c fsync=off -c max_connections=40",
                  "start"},
                 dir_ + "/pg_ctl.log");
    });
    return running_;
  }
  bool stop() {
    const bool ok = asServerAccount([&] {
      return run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"},
                 dir_ + "/pg_ctl.log");
    });
    if (ok) running_ = false;
    return ok;
  }

  // Runs psql as the role and returns what it printed (unaligned, tuples only).
  std::string psql(const std::string& database, const std::string& sql) const {
    const std::string out = dir_ + "/psql.out";
    ::unlink(out.c_str());
    const std::string passfile = dir_ + "/pgpass-psql";
    {
      std::ofstream f(passfile);
      f << "127.0.0.1:" << port_ << ":*:" << user_ << ":" << password_ << "\n";
    }
    ::chmod(passfile.c_str(), 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("PGPASSFILE", passfile.c_str(), 1);
      run({bin_ + "/psql", "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", user_, "-d",
           database, "-qAt", "-v", "ON_ERROR_STOP=1", "-c", sql},
          out, true);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream f(out);
    std::string text(std::istreambuf_iterator<char>(f), {});
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

 private:
  // Runs fn in a child acting as the server's account; true when it exits 0.
  template <typename Fn>
  static bool asServerAccount(Fn fn) {
    const auto [code, text] = runInChild([&](int) {
      if (!actAsOrdinaryAccount()) return kChildSetupFailed;
      return fn();
    });
    return code == 0;
  }

  // Runs a program with its output into `logPath`; the exit code. With `replace` the calling
  // process becomes the program.
  static int run(const std::vector<std::string>& argv, const std::string& logPath,
                 bool replace = false) {
    const auto exec = [&] {
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      // The server outlives this child: it must not hold the test's pipes open.
      for (int other = 3; other < 1024; ++other) ::close(other);
      ::execv(a[0], a.data());
      ::_exit(127);
    };
    if (replace) exec();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) exec();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }

  std::string user_, password_, bin_, dir_;
  int port_ = 0;
  bool ready_ = false;
  bool running_ = false;
};

}  // namespace pm::testing
