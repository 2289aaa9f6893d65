#pragma once
// A private PostgreSQL server for the tests and the bench: a new cluster in a
// temporary folder (initdb, run as the `postgres` user when we are root),
// listening only on a Unix socket in that folder, never on the network.
#include <string>

namespace vk::test_pg {

class PostgresServer {
 public:
  // One per program, started on first use and stopped when the program ends.
  static PostgresServer& Shared();

  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool Running() const { return running_; }
  // Why the server could not be set up or started (the exact step and its output).
  const std::string& WhyNot() const { return whyNot_; }

  // Stops (as an operator would: "fast") and starts the same cluster again.
  bool Stop();
  bool Start();

  // A new, empty database; its libpq address ("host=<socket folder> ..."),
  // empty (WhyNot says why) when it cannot be made.
  std::string CreateDatabase();
  std::string Address(const std::string& database) const;

 private:
  bool Setup();
  bool RunStep(const std::string& what, const std::string& command);

  std::string folder_;   // the cluster's data, its socket and its log
  std::string bin_;      // initdb and pg_ctl
  std::string asUser_;   // "runuser -u postgres -- " when we are root
  bool running_ = false;
  int databases_ = 0;
  std::string whyNot_;
};

// Set (to 1) where PostgreSQL must be there (CI): a test that cannot start
// the server fails instead of skipping.
bool PostgresRequired();

}  // namespace vk::test_pg
