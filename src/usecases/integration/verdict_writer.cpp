#include "usecases/integration/verdict_writer.hpp"

#include <exception>
#include <string>
#include <utility>

namespace dorvant::usecases {

VerdictWriter::VerdictWriter() : thread_([this] { loop(); }) {}

VerdictWriter::~VerdictWriter() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !in_hand_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

types::Result<void> VerdictWriter::hand_over(std::vector<std::int32_t> ids,
                                             std::function<types::Result<void>()> write) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !in_hand_; });
    if (failure_) {
      auto failure = std::move(*failure_);
      failure_.reset();
      return std::unexpected(std::move(failure));
    }
    ids_ = std::move(ids);
    write_ = std::move(write);
    in_hand_ = true;
  }
  changed_.notify_all();
  return {};
}

types::Result<void> VerdictWriter::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !in_hand_; });
  if (!failure_) return {};
  auto failure = std::move(*failure_);
  failure_.reset();
  return std::unexpected(std::move(failure));
}

std::vector<std::int32_t> VerdictWriter::rows_in_writing() const {
  const std::lock_guard lock(mutex_);
  return in_hand_ ? ids_ : std::vector<std::int32_t>{};
}

void VerdictWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return in_hand_ || stopping_; });
    if (!in_hand_) return;
    auto write = std::move(write_);
    lock.unlock();
    types::Result<void> written;
    try {
      written = write();
    } catch (const std::exception& e) {
      written = std::unexpected(types::AppError::General(std::string("verdict write: ") + e.what()));
    }
    lock.lock();
    if (!written) failure_ = std::move(written.error());
    ids_.clear();
    in_hand_ = false;
    changed_.notify_all();
  }
}

}  // namespace dorvant::usecases
