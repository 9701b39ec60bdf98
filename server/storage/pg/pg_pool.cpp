/*
 * Keeps idle connections in a mutex-guarded list, newest reused first; a lease's destructor brings
 * its connection back through giveBack.
 */
#include "server/storage/pg/pg_pool.h"

namespace qinghe::server::pg {

ConnectionPool::Lease ConnectionPool::take() {
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      std::unique_ptr<Connection> c = std::move(free_.back());
      free_.pop_back();
      return Lease(*this, std::move(c));
    }
  }
  // Connecting happens after the lock is released, so a slow connect holds up no other caller.
  return Lease(*this, std::make_unique<Connection>(url_));
}

void ConnectionPool::giveBack(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mutex_);
  free_.push_back(std::move(c));
}

}  // namespace qinghe::server::pg
