#pragma once
// The raw floor of a read: the statements a call runs on a connection, caught once by a
// statement trace with their values filled in, then prepared once and stepped again and again
// with every column of every row read, and nothing else.
//
//   auto replay = StatementReplay::capture(db, [&] { repo::order_items_detail_page(conn, f); });
//   for (auto _ : state) benchmark::DoNotOptimize(replay.run());
//
// The floor of a write path takes the texts alone, transaction control kept, and runs them again
// on a fresh copy of the database with `run_texts`.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dorvant::bench {

class StatementReplay {
 public:
  // Runs `call` with the trace on `db` and keeps the statements it stepped (a trigger's
  // statements and transaction control left out), prepared on the same connection.
  static StatementReplay capture(SQLite::Database& db, const std::function<void()>& call) {
    StatementReplay out;
    out.texts_ = statement_texts(db, call, false);
    for (const auto& text : out.texts_) out.statements_.push_back(std::make_unique<SQLite::Statement>(db, text));
    return out;
  }

  // The texts of the statements `call` stepped on `db`, values filled in, a trigger's statements
  // left out; transaction control and pragmas kept when `with_control`.
  static std::vector<std::string> statement_texts(SQLite::Database& db, const std::function<void()>& call,
                                                  bool with_control) {
    Trace trace{{}, with_control};
    sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, &StatementReplay::on_statement, &trace);
    call();
    sqlite3_trace_v2(db.getHandle(), 0, nullptr, nullptr);
    return std::move(trace.texts);
  }

  // Runs `texts` one after the other as they stand.
  static void run_texts(SQLite::Database& db, const std::vector<std::string>& texts) {
    for (const auto& text : texts) db.exec(text);
  }

  // Steps every statement to its end reading every column; the number of values read.
  std::size_t run() {
    std::size_t values = 0;
    for (auto& st : statements_) {
      while (st->executeStep()) {
        const int columns = st->getColumnCount();
        for (int c = 0; c < columns; ++c) {
          const auto column = st->getColumn(c);
          if (column.isText()) {
            values += column.getText()[0] != '\0' ? 1 : 0;  // the text as the row reader reads it
          } else {
            values += column.getInt64() != 0 ? 1 : 0;
          }
        }
      }
      st->reset();
    }
    return values;
  }

  const std::vector<std::string>& texts() const { return texts_; }

 private:
  struct Trace {
    std::vector<std::string> texts;
    bool with_control = false;
  };

  static int on_statement(unsigned, void* context, void* statement, void* text) {
    // A trigger's step is announced by a comment naming it in place of the statement's own text
    // (a statement of ours may start with a comment too).
    const char* own = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (own == nullptr || std::strcmp(static_cast<const char*>(text), own) != 0) return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (!expanded) return 0;
    std::string kept(expanded);
    sqlite3_free(expanded);
    const bool control = kept.rfind("BEGIN", 0) == 0 || kept.rfind("COMMIT", 0) == 0 ||
                         kept.rfind("ROLLBACK", 0) == 0 || kept.rfind("SAVEPOINT", 0) == 0 ||
                         kept.rfind("RELEASE", 0) == 0 || kept.rfind("PRAGMA", 0) == 0;
    auto* trace = static_cast<Trace*>(context);
    if (trace->with_control || !control) trace->texts.push_back(std::move(kept));
    return 0;
  }

  std::vector<std::string> texts_;
  std::vector<std::unique_ptr<SQLite::Statement>> statements_;
};

}  // namespace dorvant::bench
