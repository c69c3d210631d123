#pragma once
// The desktop as the runner stands in for it: one window "main" without a screen, events
// handed to a sink, message boxes written to standard error and closed at once.

#include <functional>
#include <mutex>
#include <string>

#include "app/core_api.hpp"

namespace dorvant::headless {

class HeadlessDesktop final : public app::Desktop {
 public:
  using EventSink = std::function<void(std::string_view event, std::string_view payload_json)>;

  explicit HeadlessDesktop(EventSink sink) : sink_(std::move(sink)) {}

  void emit(std::string_view event, std::string_view payload_json) override;
  bool set_title(std::string_view window_label, std::string_view title, std::string& error) override;
  std::vector<std::string> windows() override;
  void show_message(std::string_view title, std::string_view text) override;

  std::string title() const;

 private:
  EventSink sink_;
  mutable std::mutex mutex_;
  std::string title_ = "Dorvant";
};

}  // namespace dorvant::headless
