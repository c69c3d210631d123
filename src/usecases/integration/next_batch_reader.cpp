#include "usecases/integration/next_batch_reader.hpp"

#include <exception>
#include <string>
#include <utility>

namespace dorvant::usecases {

namespace {

NextBatchReader::Batch run_read(const std::function<NextBatchReader::Batch()>& read) {
  try {
    return read();
  } catch (const std::exception& e) {
    return std::unexpected(types::AppError::General(std::string("next batch read: ") + e.what()));
  }
}

}  // namespace

NextBatchReader::NextBatchReader() : thread_([this] { loop(); }) {}

NextBatchReader::~NextBatchReader() {
  {
    std::unique_lock lock(mutex_);
    wait_for_result(lock);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::optional<NextBatchReader::Batch> NextBatchReader::wait_for_result(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !started_ || result_.has_value(); });
  started_ = false;
  auto out = std::move(result_);
  result_.reset();
  return out;
}

void NextBatchReader::start(std::function<Batch()> read) {
  {
    std::unique_lock lock(mutex_);
    wait_for_result(lock);
    read_ = std::move(read);
    started_ = true;
  }
  changed_.notify_all();
}

std::optional<PassEvents> NextBatchReader::take() {
  std::optional<Batch> done;
  {
    std::unique_lock lock(mutex_);
    done = wait_for_result(lock);
  }
  if (!done || !*done || (*done)->events.empty()) return std::nullopt;
  return std::move(**done);
}

void NextBatchReader::drop() {
  std::optional<Batch> dropped;
  {
    std::unique_lock lock(mutex_);
    dropped = wait_for_result(lock);
  }
  // The events are freed here, outside the lock.
}

void NextBatchReader::drop_settings() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !started_ || result_.has_value(); });
  if (result_ && *result_) {
    (*result_)->settings.reset();
    (*result_)->client.reset();
  }
}

void NextBatchReader::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return (started_ && !running_ && !result_) || stopping_; });
    if (stopping_) return;
    auto read = std::move(read_);
    read_ = nullptr;
    running_ = true;
    lock.unlock();
    Batch batch = run_read(read);
    lock.lock();
    running_ = false;
    result_ = std::move(batch);
    changed_.notify_all();
  }
}

}  // namespace dorvant::usecases
