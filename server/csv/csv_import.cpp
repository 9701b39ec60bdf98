#include "server/csv/csv_import.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "server/csv/store_csv.h"

namespace qinghe::server {
namespace {

// Stores per batch: a multiple of the rows of one write.
constexpr std::size_t kBatch = 4096;
// Batches read ahead of the writes.
constexpr std::size_t kAhead = 4;

// The batches that the reading thread hands to the writing one.
class BatchQueue {
 public:
  // Reading thread: false when the writer no longer wants batches.
  bool push(std::vector<Store> batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return batches_.size() < kAhead || abandoned_; });
    if (abandoned_) return false;
    batches_.push_back(std::move(batch));
    changed_.notify_all();
    return true;
  }

  // Reading thread: there are no more batches; `failure` is why, when the reading failed.
  void close(std::exception_ptr failure = nullptr) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failure_ = failure;
    changed_.notify_all();
  }

  // Writing thread: the next batch into `batch`; false after the last. Rethrows a failure of the
  // reading thread.
  bool pop(std::vector<Store>& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !batches_.empty() || closed_; });
    if (batches_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return false;
    }
    batch = std::move(batches_.front());
    batches_.pop_front();
    changed_.notify_all();
    return true;
  }

  // Writing thread: takes no more batches.
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    batches_.clear();
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Store>> batches_;
  bool closed_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
};

// A thread running `read`, which is stopped from handing over more batches and joined when
// this goes.
class ReadingThread {
 public:
  template <typename Read>
  ReadingThread(BatchQueue& queue, Read read) : queue_(queue), thread_(std::move(read)) {}
  ~ReadingThread() {
    queue_.abandon();
    thread_.join();
  }
  ReadingThread(const ReadingThread&) = delete;
  ReadingThread& operator=(const ReadingThread&) = delete;

 private:
  BatchQueue& queue_;
  std::thread thread_;
};

// Stores read from a CSV file of the base columns only keep the record fields (created_at,
// created_by, owner, review_note) of the stores they replace.
void keepRecordFields(ConsoleStorage& storage, std::vector<Store>& stores) {
  for (auto& store : stores) {
    const auto before = store.key.empty() ? std::nullopt : storage.store(store.key);
    if (!before) continue;
    store.createdAt = before->createdAt;
    store.createdBy = before->createdBy;
    store.ownerProposed = before->ownerProposed;
    store.reviewNote = before->reviewNote;
  }
}

// Thrown into the import when a row is bad, so that it rolls back.
struct BadRows {};

}  // namespace

CsvImport importStoreCsv(ConsoleStorage& storage, std::string_view text, std::int64_t now,
                         const ActionBy& by) {
  StoreCsvReader reader(text, now);
  const bool recordColumns = reader.recordColumns();
  CsvImport out;
  {
    BatchQueue queue;
    // Reads every row, for all the errors, but hands over batches only while none is bad.
    ReadingThread reading(queue, [&] {
      try {
        for (bool more = true; more;) {
          std::vector<Store> batch;
          batch.reserve(kBatch);
          more = reader.next(batch, kBatch);
          if (reader.errors().empty() && !queue.push(std::move(batch))) break;
        }
        queue.close();
      } catch (...) {
        queue.close(std::current_exception());
      }
    });
    std::vector<Store> batch;
    try {
      out.keys = storage.importStores(
          [&]() -> const std::vector<Store>* {
            if (!queue.pop(batch)) {
              // The reading is through, and with it the errors.
              if (!reader.errors().empty()) throw BadRows{};
              return nullptr;
            }
            if (!recordColumns) keepRecordFields(storage, batch);
            return &batch;
          },
          by);
    } catch (const BadRows&) {
    }
  }
  out.errors = reader.errors();
  return out;
}

}  // namespace qinghe::server
