#include "sync/sync_log.hpp"

#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

namespace dorvant::sync {

std::shared_ptr<spdlog::logger> sync_logger(std::string_view target) {
  static std::mutex lock;
  const std::string name(target);
  std::lock_guard guard(lock);
  if (auto found = spdlog::get(name)) return found;
  auto base = spdlog::default_logger();
  auto made = std::make_shared<spdlog::logger>(name, base->sinks().begin(), base->sinks().end());
  made->set_level(base->level());
  spdlog::register_logger(made);
  return made;
}

}  // namespace dorvant::sync
