// The statement builder: quoted, checked identifiers; values always bound; SELECT with joins
// and prefixes, INSERT of several rows, UPDATE, DELETE; the prepared-statement cache. The
// tables are the tests' own, so their rows go in as SQL.

#include "database/statement.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/statement_exec.hpp"
#include "tests/support/scoped_env.hpp"

namespace dorvant::database {
namespace {

// Builds statements from small table descriptions, runs them on SQLite databases made for each
// test, and checks both the SQL text and the rows that come back. The fixture creates tables that
// match the descriptions, and its helpers go from the builder through execute or run to typed
// reads by column name. Later tests pass handwritten SQL through the same run path to watch how
// prepared statements are cached and taken again. A statement goes back to its cache when its rows
// object is destroyed, so the inner braces in those tests decide when that happens and must stay.
constexpr ColumnInfo item_columns[] = {
    {"id", ValueKind::Text, {}},
    {"name", ValueKind::Text, {}},
    {"qty", ValueKind::I32, {DeclType::Integer, true}},
    {"odd\"col", ValueKind::Text, {DeclType::Text, true}},
};
// A position in the column list, not a name. It is 0, "id", in both tables, which is why tags can
// share it; moving id in either list would need a second array.
constexpr std::size_t item_key[] = {0};
// Tests address columns by position in this list: ColumnRef(items, 1) is name, 2 is qty, 3 is the
// one with a quote in its name. Reordering the list shifts all of those references.
constexpr TableInfo items{"items", item_columns, item_key};

constexpr ColumnInfo tag_columns[] = {
    {"id", ValueKind::Text, {}},
    {"item_id", ValueKind::Text, {}},
    {"label", ValueKind::Text, {}},
};
constexpr TableInfo tags{"tags", tag_columns, item_key};

// Each test gets a new database and an empty cache, so no rows or prepared statements carry over
// from one test to the next.
class StatementTest : public ::testing::Test {
 protected:
  StatementTest() : db(":memory:", SQLite::OPEN_READWRITE) {
    // The escaped name reads "odd""col" in SQL, which is a column called odd"col, the same as in
    // item_columns. It and qty accept NULL; insert_items depends on that, since it leaves the
    // fourth column out.
    db.exec("CREATE TABLE items (id TEXT PRIMARY KEY, name TEXT NOT NULL, qty INTEGER, \"odd\"\"col\" TEXT)");
    db.exec("CREATE TABLE tags (id TEXT PRIMARY KEY, item_id TEXT NOT NULL, label TEXT NOT NULL)");
  }
  // Every row must hold id, name and qty in that order. A failed ASSERT returns from this helper
  // only, so the test itself goes on without the rows and its later failures may just follow from
  // this one.
  void insert_items(std::vector<std::vector<Value>> rows) {
    const std::size_t cols[] = {0, 1, 2};
    auto stmt = insert_statement(items, cols, rows);
    ASSERT_TRUE(stmt) << stmt.error().text;
    ASSERT_TRUE(execute(conn(), *stmt));
  }
  // Gives the name column in the order the query returns it, so a test that expects several names
  // has to set order_by. The column is looked up as plain "name", which a select with a prefix
  // would not offer.
  std::vector<std::string> names(const Select& select) {
    auto built = select.build();
    EXPECT_TRUE(built) << built.error().text;
    std::vector<std::string> out;
    auto rows = run(conn(), *built);
    EXPECT_TRUE(rows);
    // The star unwraps the result of the step; the bool inside it ends the loop once no row is
    // left.
    while (*rows->next())
      out.push_back(*FieldReader<std::string>::read(rows->stmt(), rows->column_index("name"), "name"));
    return out;
  }
  // A new Conn on each call, but always over the same cache, so a statement prepared through one
  // call can be reused through the next.
  Conn conn() { return Conn(db, &cache); }

  // Members are destroyed in reverse order, so the cache goes first, while the connection its
  // statements belong to is still open. Keep db declared before it.
  SQLite::Database db;
  StatementCache cache;
};

TEST_F(StatementTest, IdentifiersAreQuotedWithInnerQuotesDoubled) {
  EXPECT_EQ(quote_identifier("orders"), "\"orders\"");
  EXPECT_EQ(quote_identifier("a\"b"), "\"a\"\"b\"");
  auto built = Select(items).where(is_null(ColumnRef(items, 3))).build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->sql,
            "SELECT \"items\".\"id\", \"items\".\"name\", \"items\".\"qty\", \"items\".\"odd\"\"col\" "
            "FROM \"items\" WHERE \"items\".\"odd\"\"col\" IS NULL");
  // Running the query proves the quoting as well as the text. SQLite may take an unknown
  // double-quoted word for a string, but not one that follows a table name, so a wrongly quoted
  // column would fail here.
  EXPECT_TRUE(run(conn(), *built));
}

TEST_F(StatementTest, UnknownColumnsAreRefusedWherever) {
  // Making a reference to an unknown column does not fail by itself. The reference carries the
  // name along, valid() tells it apart, and the error appears when a statement is built from it.
  const auto bad = ColumnRef::named(items, "name; DROP TABLE items");
  const std::string text = "Query Error: unknown column \"name; DROP TABLE items\" of table \"items\"";
  EXPECT_EQ(Select(items).where(eq(bad, Value("x"))).build().error().text, text);
  EXPECT_EQ(Select(items).order_by(bad).build().error().text, text);
  // The bad column sits in the second branch, beside an empty list that matches no row whatever
  // the column is. It must still be checked.
  EXPECT_EQ(Select(items).where(any_of({is_null(ColumnRef(items, 0)), is_in(bad, {})})).build().error().text, text);
  EXPECT_EQ(Select(items).join(JoinKind::Left, tags, bad, ColumnRef(tags, 1)).build().error().text, text);
  EXPECT_EQ(delete_statement(items, is_not_null(bad)).error().text, text);
  EXPECT_TRUE(ColumnRef::named(items, "qty").valid());
  EXPECT_FALSE(ColumnRef::named(items, "QTY").valid()) << "names compare exactly";
}

TEST_F(StatementTest, ValuesAreBoundNeverSpliced) {
  const std::string hostile = "x'); DROP TABLE items; --";
  insert_items({{Value("1"), Value(hostile), Value(std::int32_t{3})}});
  auto built = Select(items).where(eq(ColumnRef(items, 1), Value(hostile))).build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->sql.find("DROP"), std::string::npos);
  // The row is found by the same text and comes back unchanged, so the quote and the semicolons
  // went in and out as plain data.
  EXPECT_EQ(names(Select(items).where(eq(ColumnRef(items, 1), Value(hostile)))), std::vector<std::string>{hostile});
}

TEST_F(StatementTest, SelectFiltersOrdersAndPages) {
  insert_items({{Value("1"), Value("a"), Value(std::int32_t{3})},
                {Value("2"), Value("b"), Value::null(ValueKind::I32)},
                {Value("3"), Value("c"), Value(std::int32_t{7})},
                {Value("4"), Value("d"), Value(std::int32_t{9})}});
  const ColumnRef qty(items, 2), name(items, 1);
  // Quantities are 3, NULL, 7 and 9. Comparing NULL with 3 is not true, so "b" drops out and the
  // rest come as 9, 7, 3.
  EXPECT_EQ(names(Select(items).where(ge(qty, Value(std::int32_t{3}))).order_by(qty, Order::Desc)),
            (std::vector<std::string>{"d", "c", "a"}));
  EXPECT_EQ(names(Select(items).where(is_null(qty))), std::vector<std::string>{"b"});
  EXPECT_EQ(names(Select(items).where(is_in(name, {Value("a"), Value("c")})).order_by(name)),
            (std::vector<std::string>{"a", "c"}));
  // An empty list matches no row; it is neither an error nor a condition left out.
  EXPECT_TRUE(names(Select(items).where(is_in(name, {}))).empty());
  // "a" passes by name. For the others NOT (qty < 8) decides: 7 fails, 9 passes, and for "b" the
  // negation of NULL is still NULL, so negate does not bring back rows without a quantity.
  EXPECT_EQ(
      names(
          Select(items).where(any_of({eq(name, Value("a")), negate(lt(qty, Value(std::int32_t{8})))})).order_by(name)),
      (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(names(Select(items).order_by(name).limit(2).offset(1)), (std::vector<std::string>{"b", "c"}));
  // SQLite's grammar takes OFFSET only after a LIMIT, so an offset given alone still has to build
  // a query that runs. Skipping three of four rows leaves "d".
  EXPECT_EQ(names(Select(items).order_by(name).offset(3)), (std::vector<std::string>{"d"}));
  EXPECT_EQ(*query_integer(conn(), *Select(items).where(is_not_null(qty)).build_count()), 3);
}

TEST_F(StatementTest, LeftJoinSelectsBothTablesUnderPrefixes) {
  insert_items({{Value("1"), Value("a"), Value(std::int32_t{1})}, {Value("2"), Value("b"), Value(std::int32_t{2})}});
  // Only item 1 gets a tag; item 2 is there for the unmatched side of the join.
  db.exec("INSERT INTO tags VALUES ('t1', '1', 'red')");
  auto built = Select(items, "A_")
                   .join(JoinKind::Left, tags, ColumnRef(items, 0), ColumnRef(tags, 1), "B_")
                   .order_by(ColumnRef(items, 0))
                   .build();
  ASSERT_TRUE(built) << built.error().text;
  auto rows = run(conn(), *built);
  ASSERT_TRUE(rows);
  ASSERT_TRUE(*rows->next());
  EXPECT_EQ(*FieldReader<std::string>::read(rows->stmt(), rows->column_index("B_label"), "B_label"), "red");
  // The prefix goes before the raw column name, with no quoting in it. The four columns of items
  // come first, so the last of them stands at 3.
  EXPECT_EQ(rows->column_index("A_odd\"col"), 3);
  ASSERT_TRUE(*rows->next());
  // Item 2 has no tag, yet the left join keeps its row and fills the tag columns with NULL.
  EXPECT_TRUE(column_is_null(rows->stmt(), rows->column_index("B_id")));
  EXPECT_FALSE(*rows->next());
}

TEST_F(StatementTest, InsertUpdateDelete) {
  insert_items({{Value("1"), Value("a"), Value(std::int32_t{1})}, {Value("2"), Value("b"), Value(std::int32_t{2})}});
  const std::size_t cols[] = {0, 1};
  const std::vector<std::vector<Value>> uneven = {{Value("3"), Value("c")}, {Value("4")}};
  // The second row has one value for two columns. The refusal comes from the builder, before the
  // database is involved.
  EXPECT_FALSE(insert_statement(items, cols, uneven));

  const std::pair<std::size_t, Value> sets[] = {{1, Value("renamed")}, {2, Value::null(ValueKind::I32)}};
  auto upd = update_statement(items, sets, eq(ColumnRef(items, 0), Value("2")));
  ASSERT_TRUE(upd);
  // The placeholders are filled in the order they are written: "renamed", NULL, then "2" for the
  // condition. Values gathered in another order would change the wrong row or none.
  EXPECT_EQ(upd->sql, "UPDATE \"items\" SET \"name\" = ?, \"qty\" = ? WHERE \"items\".\"id\" = ?");
  // execute gives the number of rows changed, here the one with id 2.
  EXPECT_EQ(*execute(conn(), *upd), 1);
  EXPECT_EQ(names(Select(items).where(is_null(ColumnRef(items, 2)))), std::vector<std::string>{"renamed"});

  auto del = delete_statement(items, eq(ColumnRef(items, 0), Value("1")));
  ASSERT_TRUE(del);
  EXPECT_EQ(*execute(conn(), *del), 1);
  EXPECT_EQ(names(Select(items)), std::vector<std::string>{"renamed"});
}

TEST_F(StatementTest, DatabaseFailuresAreErrorsAndTheCacheReusesStatements) {
  insert_items({{Value("1"), Value("a"), Value(std::int32_t{1})}});
  const std::size_t cols[] = {0, 1};
  const std::vector<std::vector<Value>> dup = {{Value("1"), Value("again")}};
  auto again = execute(conn(), *insert_statement(items, cols, dup));
  ASSERT_FALSE(again);
  // The constraint is broken only when the insert runs, and SQLite's own message follows the
  // prefix.
  EXPECT_EQ(again.error().text, "Execution Error: UNIQUE constraint failed: items.id");

  const BuiltStatement count{"SELECT COUNT(*) FROM items WHERE qty = ?", {Value(std::int32_t{1})}};
  // Kept only to compare addresses later; the statement itself is given back at the end of the
  // block below.
  sqlite3_stmt* first = nullptr;
  {
    auto rows = run(conn(), count);
    ASSERT_TRUE(rows);
    first = rows->stmt();
  }
  auto rows = run(conn(), count);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->stmt(), first) << "the prepared statement comes back from the cache";
  ASSERT_TRUE(*rows->next());
  EXPECT_EQ(*FieldReader<std::int64_t>::read(rows->stmt(), 0, "n"), 1);
}

// A cached statement outlives schema changes, a failed run and a read left half-way: the next
// run of its text sees the table as it is now and leaves nothing open.
TEST_F(StatementTest, CachedStatementsFollowSchemaChangesAndFailures) {
  insert_items({{Value("1"), Value("a"), Value(std::int32_t{1})}, {Value("2"), Value("b"), Value(std::int32_t{2})}});
  const BuiltStatement all{"SELECT * FROM items ORDER BY id", {}};
  {
    auto rows = run(conn(), all);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(*rows->next());  // one row of two read, then given back
  }
  // A statement given back half-way must hold no read: the table can be changed at once.
  db.exec("ALTER TABLE items ADD COLUMN note TEXT DEFAULT 'n'");
  {
    auto rows = run(conn(), all);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(*rows->next());
    EXPECT_EQ(rows->column_count(), 5) << "the added column is selected";
    EXPECT_EQ(*FieldReader<std::string>::read(rows->stmt(), 4, "note"), "n");
  }
  db.exec("DROP TABLE items");
  db.exec("CREATE TABLE items (id TEXT PRIMARY KEY, name TEXT NOT NULL)");
  db.exec("INSERT INTO items VALUES ('9', 'z')");
  {
    auto rows = run(conn(), all);
    ASSERT_TRUE(rows) << "a table made anew is read through the same text";
    ASSERT_TRUE(*rows->next());
    EXPECT_EQ(rows->column_count(), 2);
    EXPECT_EQ(*FieldReader<std::string>::read(rows->stmt(), 1, "name"), "z");
    EXPECT_FALSE(*rows->next());
  }
  db.exec("DROP TABLE items");
  {
    auto gone = run(conn(), all);
    // The failure may come from run or from the first step, so either is accepted. next() is
    // tested for an error, not for a row: an empty result would count as success and fail this
    // line.
    EXPECT_TRUE(!gone || !gone->next()) << "a statement over a dropped table fails, cached or not";
  }

  // A run that failed leaves its statement reusable, with none of its values left bound.
  const BuiltStatement add{"INSERT INTO tags (id, item_id, label) VALUES (?, ?, ?)",
                           {Value("t1"), Value("i1"), Value("first")}};
  ASSERT_TRUE(execute(conn(), add));
  EXPECT_FALSE(execute(conn(), add)) << "the same id twice";
  // The text equals that of add, so the cached statement is taken again, now with two values for
  // three placeholders. An unbound placeholder is NULL, which label refuses; had "first" stayed
  // bound, t2 would have gone in.
  const BuiltStatement missing_label{"INSERT INTO tags (id, item_id, label) VALUES (?, ?, ?)",
                                     {Value("t2"), Value("i1")}};
  EXPECT_FALSE(execute(conn(), missing_label)) << "a value of the failed run was left bound";
  const BuiltStatement next{add.sql, {Value("t2"), Value("i1"), Value("second")}};
  EXPECT_TRUE(execute(conn(), next));
  EXPECT_EQ(*query_integer(conn(), BuiltStatement{"SELECT COUNT(*) FROM tags", {}}), 2);
  const BuiltStatement labels{"SELECT label FROM tags WHERE item_id = ? UNION ALL SELECT NULL ORDER BY 1 DESC",
                              {Value("i1")}};
  // SQLite sorts NULL below every text, so in descending order it comes last.
  EXPECT_EQ(*query_texts(conn(), labels), (std::vector<std::string>{"second", "first", ""}))
      << "each row's first column in order, NULL as empty";
  EXPECT_TRUE(query_texts(conn(), BuiltStatement{"SELECT label FROM tags WHERE id = ?", {Value("none")}})->empty());
}

// A cached statement taken before a schema change is prepared again by SQLite at its first step:
// positions asked for before that step follow the statement's new columns, wherever they stand.
TEST_F(StatementTest, ColumnPositionsFollowAStatementPreparedAgain) {
  insert_items({{Value("1"), Value("a"), Value(std::int32_t{7})}});
  const BuiltStatement all{"SELECT * FROM items", {}};
  { ASSERT_TRUE(run(conn(), all)); }  // prepared once and cached

  // Not stepped yet, so it holds no read on items and the DROP TABLE below is not blocked by it.
  auto rows = run(conn(), all);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->column_index("note"), -1);
  const int layout = rows->layout();
  // The same columns in other places, plus note: name moves from 1 to 2, qty from 2 to 1, and id
  // from 0 to 3. A position remembered from the old table would read the wrong column.
  db.exec(
      "CREATE TABLE items_new (note TEXT DEFAULT 'n', qty INTEGER, name TEXT NOT NULL, id TEXT PRIMARY KEY, "
      "\"odd\"\"col\" TEXT)");
  db.exec("INSERT INTO items_new (qty, name, id) SELECT qty, name, id FROM items");
  db.exec("DROP TABLE items");
  db.exec("ALTER TABLE items_new RENAME TO items");
  ASSERT_TRUE(*rows->next());
  EXPECT_NE(rows->layout(), layout) << "the statement was prepared again";
  // This was -1 before the step, so "no such column" must be looked up anew as well, not only the
  // positions that were found.
  EXPECT_EQ(rows->column_index("note"), 0);
  EXPECT_EQ(*FieldReader<std::string>::read(rows->stmt(), rows->column_index("name"), "name"), "a");
  EXPECT_EQ(*FieldReader<std::int64_t>::read(rows->stmt(), rows->column_index("qty"), "qty"), 7);
}

// The cache keeps at most its capacity of idle statements and finalizes the one given back
// longest ago first; a text run again while it still runs gets a statement of its own, and both
// come back to the cache.
TEST(StatementCacheCapacity, TheLeastRecentlyGivenBackGoFirstAndATextRunTwiceAtOnceHasTwo) {
  SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
  db.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
  StatementCache cache(2);
  const Conn conn(db, &cache);
  // The statements the connection holds: the cache's idle ones and any still running.
  const auto prepared = [&] {
    std::vector<std::string> texts;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.getHandle(), nullptr); s; s = sqlite3_next_stmt(db.getHandle(), s))
      texts.emplace_back(sqlite3_sql(s));
    // Sorted, so the expected lists do not depend on the order in which SQLite walks its
    // statements.
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  const BuiltStatement a{"SELECT 1", {}}, b{"SELECT 2", {}}, c{"SELECT 3", {}};
  // Each result is a temporary that ends with its own check, so the statements are given back in
  // the order 1, 2, 3. The third makes three idle ones where two fit, and "SELECT 1" is finalized.
  for (const auto* statement : {&a, &b, &c}) ASSERT_TRUE(run(conn, *statement));
  EXPECT_EQ(prepared(), (std::vector<std::string>{"SELECT 2", "SELECT 3"})) << "the first one given back went";
  ASSERT_TRUE(run(conn, b));  // given back last now: "SELECT 3" is the oldest
  ASSERT_TRUE(run(conn, a));
  EXPECT_EQ(prepared(), (std::vector<std::string>{"SELECT 1", "SELECT 2"}));

  {
    // This takes the idle "SELECT 1" out of the cache, so the inner run has to prepare another. At
    // the end of the block inner goes back first, then outer; that makes three idle statements,
    // and "SELECT 2", idle the longest, is dropped.
    auto outer = run(conn, a);
    ASSERT_TRUE(outer);
    auto inner = run(conn, a);
    ASSERT_TRUE(inner);
    EXPECT_NE(outer->stmt(), inner->stmt()) << "a running statement is never handed out twice";
    ASSERT_TRUE(*outer->next());
    ASSERT_TRUE(*inner->next());
  }
  EXPECT_EQ(prepared(), (std::vector<std::string>{"SELECT 1", "SELECT 1"})) << "both back, the oldest idle one gone";

  const BuiltStatement broken{"SELECT FROM nowhere", {}};
  EXPECT_FALSE(run(conn, broken)) << "a text that does not prepare";
  EXPECT_EQ(prepared(), (std::vector<std::string>{"SELECT 1", "SELECT 1"})) << "and leaves nothing behind";
}

// Every connection prepares through its own cache: the same text on two connections to one file
// is two statements, each on its connection, and one connection's end leaves the other working.
TEST(StatementCacheConnections, EachConnectionKeepsItsOwnStatements) {
  dorvant::testing::TempDir dir;
  // A real file, because a plain in-memory database belongs to one connection and could not be
  // opened by the second.
  const auto file = (dir.path() / "two.db").string();
  SQLite::Database first(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  first.exec("PRAGMA journal_mode = WAL");
  first.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL)");
  // Ties a cache to the connection for as long as this object lives, so that Conn(first) finds it
  // without being given one.
  ConnectionStatements first_cache(first);
  const BuiltStatement count{"SELECT COUNT(*) FROM notes", {}};
  const BuiltStatement add{"INSERT INTO notes (text) VALUES (?)", {Value("from the first")}};
  sqlite3_stmt* first_stmt = nullptr;
  {
    auto rows = run(Conn(first), count);
    ASSERT_TRUE(rows);
    first_stmt = rows->stmt();
  }
  {
    // The second connection and its cache end with this block, the cache first. The checks after
    // the block show that the first connection's statement is still there.
    SQLite::Database second(file, SQLite::OPEN_READWRITE);
    ConnectionStatements second_cache(second);
    ASSERT_NE(Conn(second).cache(), Conn(first).cache());
    {
      auto rows = run(Conn(second), count);
      ASSERT_TRUE(rows);
      EXPECT_NE(rows->stmt(), first_stmt);
      EXPECT_EQ(sqlite3_db_handle(rows->stmt()), second.getHandle());
    }
    ASSERT_TRUE(execute(Conn(first), add));
    EXPECT_EQ(*query_integer(Conn(second), count), 1) << "the second connection sees the first one's write";
  }
  ASSERT_TRUE(execute(Conn(first), add));
  auto rows = run(Conn(first), count);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->stmt(), first_stmt);
  ASSERT_TRUE(*rows->next());
  // Both inserts went through the first connection, one during the second's life and one after it.
  EXPECT_EQ(*FieldReader<std::int64_t>::read(rows->stmt(), 0, "n"), 2);

  SQLite::Database unbound(file, SQLite::OPEN_READONLY);
  EXPECT_EQ(Conn(unbound).cache(), nullptr) << "a connection opened elsewhere prepares anew";
}

}  // namespace
}  // namespace dorvant::database
