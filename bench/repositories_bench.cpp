// Repository-heavy reads on a migrated station database with 25 users (one to three roles
// each), the store shared as the running core shares it:
//   - list_user: every live user with roles (one user query plus one role query per user);
//   - find_user_by_id: one user with its roles;
//   - find_open_shift: the open shift look-up every shift command starts with.
// These repeat the same few statement texts many times on the pooled connections, which is
// what the per-connection prepared-statement cache is for. The argument is the cache's capacity
// per connection: 0 prepares every statement anew, 128 is the pool's default. The floor of each
// is the same SQL as raw prepared statements (prepared once, every column read); the ratios
// (repository / raw) are printed after the table.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "usecases/users/user_usecases.hpp"
#include "database/connection_pool.hpp"
#include "database/sqlite_url.hpp"
#include "repositories/shifts/shift_repository.hpp"
#include "repositories/users/user_repository.hpp"
#include "migration/migrator.hpp"
#include "ratio_report.hpp"
#include "tests/tools/support/child_process.hpp"

namespace {

namespace database = dorvant::database;
namespace records = dorvant::records;
namespace repo = dorvant::repositories;
using dorvant::testing::TempDir;

constexpr int kUsers = 25;

struct Station {
  TempDir dir;
  std::shared_ptr<database::DataStore> store;
  std::vector<std::string> user_ids;

  explicit Station(benchmark::State& state) {
    database::PoolOptions options;
    options.statement_cache_capacity = static_cast<std::size_t>(state.range(0));
    auto pool = database::ConnectionPool::connect(database::database_url(dir.path() / "station.db"), options);
    if (!pool) {
      state.SkipWithError("no database");
      return;
    }
    store = std::make_shared<database::DataStore>(*pool, std::nullopt);
    auto lease = store->acquire();
    if (!lease || !dorvant::migration::run_pending(lease->db())) {
      state.SkipWithError("migration failed");
      store.reset();
      return;
    }
    auto tx = store->begin();
    if (!tx) {
      state.SkipWithError("no transaction");
      store.reset();
      return;
    }
    const records::RoleType kinds[] = {records::RoleType::Seller, records::RoleType::Operator,
                                       records::RoleType::Manager};
    for (int i = 0; i < kUsers; ++i) {
      records::CreateUserDTO dto;
      dto.full_name = "User " + std::to_string(i);
      dto.username = "user" + std::to_string(i);
      dto.phone_number = "+99890000" + std::to_string(1000 + i);
      dto.roles.assign(kinds, kinds + 1 + i % 3);
      auto row = repo::insert_user_with_roles(tx->db(), dto, "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA",
                                              {"bench-device", "2026-01-01T00:00:00Z"});
      if (!row) {
        state.SkipWithError("seeding failed");
        store.reset();
        return;
      }
      user_ids.push_back(row->id);
    }
    if (!tx->commit()) {
      state.SkipWithError("seeding commit failed");
      store.reset();
    }
  }
};

void BM_ListUsers(benchmark::State& state) {
  Station station(state);
  if (!station.store) return;
  for (auto _ : state) {
    auto users = dorvant::usecases::list_user(*station.store);
    if (!users || users->size() < kUsers) {
      state.SkipWithError("list failed");
      return;
    }
    benchmark::DoNotOptimize(users);
  }
  state.counters["lists_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListUsers)->Arg(0)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FindUserById(benchmark::State& state) {
  Station station(state);
  if (!station.store) return;
  std::size_t i = 0;
  for (auto _ : state) {
    auto user = repo::find_user_by_id(*station.store, station.user_ids[i++ % station.user_ids.size()]);
    if (!user) {
      state.SkipWithError("look-up failed");
      return;
    }
    benchmark::DoNotOptimize(user);
  }
}
BENCHMARK(BM_FindUserById)->Arg(0)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FindOpenShift(benchmark::State& state) {
  Station station(state);
  if (!station.store) return;
  for (auto _ : state) {
    auto shift = repo::find_open_shift(*station.store);
    if (!shift) {
      state.SkipWithError("look-up failed");
      return;
    }
    benchmark::DoNotOptimize(shift);
  }
}
BENCHMARK(BM_FindOpenShift)->Arg(0)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Floor: the same statements prepared once on one connection to the same file, every column of
// every row read (texts copied, numbers as they are), no records built.
struct RawReads {
  SQLite::Database db;
  SQLite::Statement users{db, "SELECT * FROM \"users\" WHERE \"users\".\"deleted_at\" IS NULL"};
  SQLite::Statement user{db, "SELECT * FROM \"users\" WHERE \"users\".\"id\" = ? AND \"users\".\"deleted_at\" IS NULL"};
  SQLite::Statement roles{db,
                          "SELECT \"roles\".\"name\" FROM \"user_to_role\" JOIN \"roles\" ON \"roles\".\"id\" = "
                          "\"user_to_role\".\"role_id\" WHERE \"user_to_role\".\"user_id\" = ? ORDER BY "
                          "\"user_to_role\".\"rowid\""};
  SQLite::Statement open_shift{db,
                               "SELECT * FROM \"shifts\" WHERE \"shifts\".\"d_close\" IS NULL ORDER BY "
                               "\"shifts\".\"d_open\" DESC LIMIT 1"};

  explicit RawReads(const Station& station)
      : db((station.dir.path() / "station.db").string(), SQLite::OPEN_READWRITE) {}

  // Steps a statement to its end, copying every column (the first one's also to `firsts` when
  // given); the rows read.
  static std::size_t read_rows(SQLite::Statement& st, std::vector<std::string>& texts,
                               std::vector<std::string>* firsts = nullptr) {
    std::size_t rows = 0;
    while (st.executeStep()) {
      ++rows;
      if (firsts) firsts->emplace_back(st.getColumn(0).getText());
      for (int c = 0; c < st.getColumnCount(); ++c) {
        const auto column = st.getColumn(c);
        if (column.isText())
          texts.emplace_back(column.getText());
        else
          benchmark::DoNotOptimize(column.getInt64());
      }
    }
    st.reset();
    return rows;
  }
  std::size_t user_with_roles(const std::string& id, std::vector<std::string>& texts) {
    user.bind(1, id);
    const auto found = read_rows(user, texts);
    roles.bind(1, id);
    read_rows(roles, texts);
    return found;
  }
};

void BM_ListUsersRawFloor(benchmark::State& state) {
  Station station(state);
  if (!station.store) return;
  RawReads raw(station);
  for (auto _ : state) {
    std::vector<std::string> texts;
    std::vector<std::string> ids;
    RawReads::read_rows(raw.users, texts, &ids);
    for (const auto& id : ids) {
      raw.roles.bind(1, id);
      RawReads::read_rows(raw.roles, texts);
    }
    if (ids.size() < kUsers) {
      state.SkipWithError("list failed");
      return;
    }
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_ListUsersRawFloor)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FindUserByIdRawFloor(benchmark::State& state) {
  Station station(state);
  if (!station.store) return;
  RawReads raw(station);
  std::size_t i = 0;
  for (auto _ : state) {
    std::vector<std::string> texts;
    if (raw.user_with_roles(station.user_ids[i++ % station.user_ids.size()], texts) != 1) {
      state.SkipWithError("look-up failed");
      return;
    }
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_FindUserByIdRawFloor)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FindOpenShiftRawFloor(benchmark::State& state) {
  Station station(state);
  if (!station.store) return;
  RawReads raw(station);
  for (auto _ : state) {
    std::vector<std::string> texts;
    benchmark::DoNotOptimize(RawReads::read_rows(raw.open_shift, texts));
  }
}
BENCHMARK(BM_FindOpenShiftRawFloor)->Arg(128)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return dorvant::bench::run_with_ratios(
      argc, argv,
      {{"list_user", "BM_ListUsers/128", "BM_ListUsersRawFloor/128"},
       {"find_user_by_id", "BM_FindUserById/128", "BM_FindUserByIdRawFloor/128"},
       {"find_open_shift", "BM_FindOpenShift/128", "BM_FindOpenShiftRawFloor/128"},
       {"list_user without the statement cache", "BM_ListUsers/0", "BM_ListUsers/128"}});
}
