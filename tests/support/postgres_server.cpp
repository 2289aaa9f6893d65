/*
 * Runs a throwaway PostgreSQL cluster for tests. The constructor finds initdb and pg_ctl, makes a
 * temporary folder, runs initdb (through runuser as `postgres` when the process is root) and
 * starts the server listening only on a socket in that folder; the destructor stops it and deletes
 * the folder. Every shell step goes through RunStep, which stores the failing command, its status
 * and up to 8 KiB of its output in whyNot_. CreateDatabase connects over libpq to the `postgres`
 * database and creates a uniquely named one. Stop and Start can cycle the same cluster because its
 * data folder is kept.
 */
#include "postgres_server.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vk::test_pg {
namespace {

// Reads at most 8192 bytes; a missing or unreadable file gives an empty string because gcount is
// then 0.
std::string ReadSmall(const std::string& path) {
  std::ifstream in(path);
  std::string text(8192, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Where this machine's initdb and pg_ctl are.
std::string FindBinFolder() {
  // pg_config is tried first: the first line of its output, stripped of line endings, is used only
  // if initdb exists there.
  if (FILE* pipe = ::popen("pg_config --bindir 2>/dev/null", "r")) {
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    std::string bin = got ? line : "";
    while (!bin.empty() && (bin.back() == '\n' || bin.back() == '\r')) bin.pop_back();
    if (!bin.empty() && std::filesystem::exists(bin + "/initdb")) return bin;
  }
  // The error code keeps a missing /usr/lib/postgresql from throwing; the loop then runs zero
  // times and the result is empty.
  std::error_code error;
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string bin = entry.path().string() + "/bin";
    // Among the versioned folders holding initdb, the greatest path in plain string order wins.
    if (std::filesystem::exists(bin + "/initdb") && bin > best) best = bin;
  }
  return best;
}

}  // namespace

bool PostgresRequired() {
  const char* value = std::getenv("VK_REQUIRE_POSTGRES");
  // Counts as set only when the variable is present, non-empty and not exactly "0".
  return value && *value && std::string(value) != "0";
}

PostgresServer& PostgresServer::Shared() {
  // Built on the first call and destroyed at program exit, which stops the server and removes its
  // folder.
  static PostgresServer server;
  return server;
}

PostgresServer::PostgresServer() {
  // Start runs only after a successful Setup; otherwise whyNot_ keeps Setup's reason.
  if (Setup()) Start();
}

PostgresServer::~PostgresServer() {
  // The server is stopped before its folder is removed because its data and socket live there.
  if (running_) Stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool PostgresServer::RunStep(const std::string& what, const std::string& command) {
  const std::string log = folder_ + "/step.log";
  // Output of each step overwrites step.log in the cluster folder; `status` is the raw value from
  // std::system.
  const int status = std::system((command + " >" + log + " 2>&1").c_str());
  if (status == 0) return true;
  whyNot_ = what + " failed (" + command + ", status " + std::to_string(status) + "): " + ReadSmall(log);
  return false;
}

bool PostgresServer::Setup() {
  bin_ = FindBinFolder();
  if (bin_.empty()) {
    whyNot_ = "no PostgreSQL server programs (initdb, pg_ctl): install Debian's postgresql package (scripts/setup.sh does)";
    return false;
  }
  // mkdtemp replaces the XXXXXX in place, so `pattern` becomes the new folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "vk-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    whyNot_ = "cannot make a temporary folder for the cluster";
    return false;
  }
  folder_ = pattern;
  if (::geteuid() == 0) {
    // initdb refuses to run as root: the cluster belongs to `postgres`.
    const passwd* user = ::getpwnam("postgres");
    if (!user) {
      whyNot_ = "running as root and there is no `postgres` user to own the cluster (Debian's postgresql package makes it)";
      return false;
    }
    if (::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      whyNot_ = "cannot give " + folder_ + " to the postgres user";
      return false;
    }
    // This prefix goes before every later initdb and pg_ctl command.
    asUser_ = "runuser -u postgres -- ";
  }
  // Trust authentication means connections need no password.
  return RunStep("initdb", asUser_ + bin_ + "/initdb --no-sync -A trust -U postgres -E UTF8 --locale=C -D " + folder_ +
                               "/data");
}

bool PostgresServer::Start() {
  if (running_) return true;
  // PG_VERSION exists only after initdb succeeded, so Start refuses a folder that was never
  // initialized.
  if (bin_.empty() || !std::filesystem::exists(folder_ + "/data/PG_VERSION")) return false;
  // No network listener, the socket in our own folder, no fsync (a test
  // cluster lives for one program).
  const std::string options = "-k " + folder_ + " -c listen_addresses='' -F";
  // `-w -t 60` makes pg_ctl wait up to 60 seconds until the server accepts connections.
  running_ = RunStep("starting the server", asUser_ + bin_ + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
                                                "/server.log -w -t 60 -o \"" + options + "\" start");
  // A successful restart clears the reason left by an earlier failure.
  if (running_) whyNot_.clear();
  return running_;
}

bool PostgresServer::Stop() {
  if (!running_) return true;
  const bool stopped = RunStep("stopping the server", asUser_ + bin_ + "/pg_ctl -D " + folder_ + "/data -m fast -w -t 60 stop");
  // If stopping fails, running_ stays true, so the destructor tries again.
  if (stopped) running_ = false;
  return stopped;
}

std::string PostgresServer::Address(const std::string& database) const {
  return "host=" + folder_ + " user=postgres dbname=" + database;
}

std::string PostgresServer::CreateDatabase() {
  if (!running_) return {};
  // The process ID and a per-server counter keep names distinct within one program and between
  // concurrent programs on one host.
  const std::string name = "ledger_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
  PGconn* conn = PQconnectdb(Address("postgres").c_str());
  std::string made;
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    if (PQresultStatus(result) == PGRES_COMMAND_OK) made = Address(name);
    else whyNot_ = "CREATE DATABASE failed: " + std::string(PQresultErrorMessage(result));
    PQclear(result);
  } else {
    whyNot_ = "cannot connect to the test server: " + std::string(PQerrorMessage(conn));
  }
  // Runs on both paths; libpq returns a connection object even when connecting fails.
  PQfinish(conn);
  return made;
}

}  // namespace vk::test_pg
