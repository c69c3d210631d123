#include "tools/headless/lines_mode.hpp"

#include <condition_variable>

#include "commands/reply_room.hpp"
#include "tools/headless/wire.hpp"

namespace dorvant::headless {

void LineWriter::line(Pieces pieces) {
  std::lock_guard lock(mutex_);
  if (write_pieces_) {
    write_pieces_(pieces);
    return;
  }
  if (pieces.size() == 1) {
    write_(pieces.front());
    return;
  }
  std::string joined;
  for (const auto piece : pieces) joined += piece;
  write_(joined);
}

namespace {

// Counts the calls still waiting for their answer.
class Outstanding {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

void run_lines(app::Core& core, std::istream& in, LineWriter& out) {
  Outstanding outstanding;
  std::string text;
  while (std::getline(in, text)) {
    if (blank(text)) continue;
    auto request = parse_request(text);
    if (!request) {
      out.line(invalid_request_text(request.error()));
      continue;
    }
    outstanding.add();
    core.invoke(std::move(request->cmd), std::move(request->args_json),
                [&out, &outstanding, id = std::move(request->id_json)](commands::Reply reply) {
                  const std::string head = answer_head(reply, id);
                  const std::string_view pieces[] = {head, answer_body(reply), kAnswerTail};
                  out.line(pieces);
                  commands::give_back_reply_room(std::move(reply.json));
                  outstanding.done();
                });
  }
  outstanding.wait_idle();
}

}  // namespace dorvant::headless
