#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/pg/pg_db.h"

namespace qinghe::server::pg {

// Connections to one database for callers on any thread: each takes one for a statement or two
// and gives it back. It opens a connection when none is free, so it holds as many as were ever
// in use at once.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::string url) : url_(std::move(url)) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // A connection taken from the pool until it goes out of scope.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
    ~Lease() { pool_.giveBack(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() const { return *c_; }
    Connection* operator->() const { return c_.get(); }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> c_;
  };

  // A free connection, or a new one. Throws StorageError when a new one cannot connect.
  Lease take();

 private:
  void giveBack(std::unique_ptr<Connection> c);

  std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> free_;
};

}  // namespace qinghe::server::pg
