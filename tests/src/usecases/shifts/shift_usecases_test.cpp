/*
 * Checks the life of a shift on one till: opening, closing, listing, finding by time and deleting.
 * Each call gets a ShiftScope that carries the database, the user, the time and a callback through
 * which the use case reports the new current shift, or none after a close. The fixture keeps that
 * report in current_, as a running program would, and tests pass its id back when closing. Results
 * are checked in the returned records, in the shifts table and in the queue of changes to be sent
 * on. Ownership rests on a separate table of shifts opened by this till, not on the device id.
 */
#include "usecases/shifts/shift_usecases.hpp"

#include <gtest/gtest.h>

#include "usecases/shifts/close_blockers.hpp"
#include "repositories/users/user_repository.hpp"
#include "tests/src/repositories/store_fixture.hpp"

namespace dorvant::usecases {
namespace {

using records::ShiftData;
using repositories::testing::StationStore;
using types::AppError;
using namespace std::chrono_literals;

types::UtcTime at(std::chrono::sys_seconds t) { return types::UtcTime::from_sys(t); }
// 08:00 UTC on a fixed day. Times are given as offsets from it, so expected timestamps can be
// written out in full.
const auto kMorning = std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + 8h;

// Keeps one store per test, a seller who is really in the database, and the current shift as last
// reported.
class Shifts : public ::testing::Test {
 protected:
  Shifts() {
    db_.put_user("s1", "seller1", "", {"Seller"});
    auto user = repositories::find_user_by_id(db_.store(), "s1");
    EXPECT_TRUE(user);
    seller_ = *user;
  }
  // A missing user is replaced by the seller, so this helper cannot build a scope with nobody
  // logged in. The callback captures the fixture, so a scope must not outlive its test.
  ShiftScope scope(std::chrono::sys_seconds now, std::optional<records::UserEntity> user = std::nullopt) {
    return ShiftScope{db_.handle(), user ? user : seller_, at(now),
                      [this](std::optional<ShiftEntity> s) { current_ = std::move(s); }};
  }
  // One tank reading; the number is what tells one snapshot from another in the checks.
  static std::vector<ShiftData> tank(int number) {
    ShiftData d;
    d.number = number;
    d.gas = "A-92";
    d.volume_current = 1500;
    return {d};
  }
  std::string row(const std::string& column, const std::string& id) {
    return db_.text("SELECT " + column + " FROM shifts WHERE id = '" + id + "'");
  }
  StationStore db_;
  records::UserEntity seller_;
  std::optional<ShiftEntity> current_;
};

TEST_F(Shifts, OpenThenCloseStoresBothSnapshotsAndQueuesEachVersion) {
  auto opened = open_shift(scope(kMorning), {});
  ASSERT_TRUE(opened) << types::fmt_app_error(opened.error());
  const auto id = *opened->id;
  EXPECT_EQ(row("data_open", id), "[]");
  // The column holds the JSON text null, which differs from the SQL NULL seen in user_close_id on
  // the next line.
  EXPECT_EQ(row("data_close", id), "null") << "the text null while open";
  EXPECT_EQ(row("user_close_id", id), "<null>");
  EXPECT_EQ(row("device_id", id), "dev-x") << "the opening user's device";
  EXPECT_EQ(opened->version, 1);
  EXPECT_FALSE(opened->d_close || opened->user_close || opened->data_close);
  EXPECT_EQ(opened->user_open.username, "seller1");
  ASSERT_TRUE(current_);
  EXPECT_EQ(current_->id, id);
  EXPECT_EQ(db_.queued_versions("shifts", id), std::vector<std::string>{"1"});

  // Refused because the first shift is still open; the row count below shows that nothing was
  // inserted before the refusal.
  auto second = open_shift(scope(kMorning + 1h), tank(1));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), AppError::OpenedShiftErrror());
  EXPECT_EQ(types::fmt_app_error(second.error()), "opened_shift_errror");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM shifts"), 1);

  auto closed = close_shift(scope(kMorning + 8h), current_->id, tank(2), {});
  ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  // Closing reports an empty current shift through the callback.
  EXPECT_FALSE(current_);
  EXPECT_EQ(closed->version, 2);
  EXPECT_EQ(closed->d_close, at(kMorning + 8h));
  ASSERT_TRUE(closed->user_close);
  EXPECT_EQ(closed->user_close->id, "s1");
  ASSERT_TRUE(closed->data_close);
  EXPECT_EQ(closed->data_close->at(0).number, 2);
  EXPECT_EQ(row("data_open", id), "[]");
  // Only the first 25 characters are compared, which reach to the end of the gas name, so the
  // remaining fields do not matter here.
  EXPECT_EQ(row("data_close", id).substr(0, 25), R"([{"number":2,"gas":"A-92")");
  // Closing at 08:00 + 8 h moves updated_at to 16:00 and leaves created_at at the opening time.
  EXPECT_EQ(row("created_at", id), "2026-05-01T08:00:00+00:00");
  EXPECT_EQ(row("updated_at", id), "2026-05-01T16:00:00+00:00");
  // The queue now holds version 2 alone: the closing change has taken the place of the opening
  // one.
  EXPECT_EQ(db_.queued_versions("shifts", id), std::vector<std::string>{"2"});

  // No current id is given and no open shift is left to fall back to.
  EXPECT_EQ(close_shift(scope(kMorning + 9h), std::nullopt, {}, {}).error(), repositories::err_shift_not_found());
  EXPECT_TRUE(open_shift(scope(kMorning + 10h), {})) << "a closed shift lets the next one open";
}

TEST_F(Shifts, RefusalsChangeNothing) {
  struct Case {
    std::optional<records::UserEntity> user;
    std::string code;
  };
  // A user without an id and a user whose id is not stored fail with different messages, both
  // before any row is written.
  auto no_id = seller_;
  no_id.id.reset();
  auto unknown = seller_;
  unknown.id = "u-404";
  for (const auto& c : std::vector<Case>{{no_id, "dispenser_error.User ID is None"},
                                         {unknown, "dispenser_error.User with ID u-404 not found in database"}}) {
    auto opened = open_shift(scope(kMorning, c.user), {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(types::fmt_app_error(opened.error()), c.code);
  }
  // Built by hand because scope() would put the seller in place of the missing user.
  ShiftScope nobody{db_.handle(), std::nullopt, at(kMorning), nullptr};
  EXPECT_EQ(types::fmt_app_error(open_shift(nobody, {}).error()), "dispenser_error.User is not logged in");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM shifts"), 0);

  ASSERT_TRUE(open_shift(scope(kMorning), {}));
  // The caller passes the blockers in. This one has only its reason filled, and its presence in
  // the list is enough to refuse.
  records::ShiftCloseBlocker pouring;
  pouring.reason = "Pouring";
  auto blocked = close_shift(scope(kMorning + 1h), current_->id, {}, {pouring});
  EXPECT_EQ(types::fmt_app_error(blocked.error()), "validation_error.shift_has_open_orders");
  // A refused close must not clear the current shift, or the till would lose track of one that is
  // still open in the table.
  EXPECT_TRUE(current_);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM shifts WHERE d_close IS NULL"), 1);
}

TEST_F(Shifts, CloseTakesTheCurrentShiftElseTheLatestOpenAndKeepsAnUnreadableOpeningText) {
  // Two open rows left behind by an older program (one with opening data that is not JSON),
  // written as SQL as that program wrote them.
  db_.exec(
      "INSERT INTO shifts (id, d_open, data_open, user_open_id, d_close, data_close, user_close_id, device_id, "
      "created_at, updated_at, deleted_at, version) VALUES "
      "('old', '2026-04-01T08:00:00+00:00', 'garbage', 's1', NULL, 'null', NULL, 'd', 'x', 'x', NULL, 1), "
      "('new', '2026-04-02T08:00:00+00:00', '[]', 's1', NULL, 'null', NULL, 'd', 'x', 'x', NULL, 1)");
  // Both this till's, as the upgrade that brought the till's own mark took the open shifts.
  db_.exec("INSERT INTO till_opened_shifts (shift_id, opened_at) SELECT id, d_open FROM shifts");
  // The given id decides here, although the other open shift began a day later.
  auto closed = close_shift(scope(kMorning), std::string("old"), {}, {});
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->id, "old");
  // The garbage text reads as an empty list in the record while the column itself keeps it.
  EXPECT_TRUE(closed->data_open.empty());
  EXPECT_EQ(row("data_open", "old"), "garbage") << "closing writes only the closing columns";
  EXPECT_EQ(row("data_close", "old"), "[]");
  auto latest = close_shift(scope(kMorning + 1h), std::string("old"), {}, {});
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, "new") << "a current shift that is closed already falls back to the open one";
}

// Tills that share a central server hold each other's shifts, each carrying the shared user's
// device id. Before, another till's open shift stood for this till's own: this till could not open
// its shift ("opened_shift_errror"), a start took the other till's shift as the current one and a
// close without a current shift closed the other till's.
TEST_F(Shifts, AnotherTillsOpenShiftIsNotThisTills) {
  // As the central server brings it: the same user, the same device id, no mark of this till.
  db_.exec(
      "INSERT INTO shifts (id, d_open, data_open, user_open_id, d_close, data_close, user_close_id, device_id, "
      "created_at, updated_at, deleted_at, version) VALUES "
      "('next-till', '2026-05-01T07:00:00+00:00', '[]', 's1', NULL, 'null', NULL, 'dev-x', 'x', 'x', NULL, 1)");
  auto at_start = repositories::find_open_shift(db_.store());
  ASSERT_TRUE(at_start);
  EXPECT_FALSE(*at_start) << "a start takes no shift of another till";
  // The only open row belongs to another till, so the fallback finds nothing to close.
  EXPECT_EQ(close_shift(scope(kMorning), std::nullopt, {}, {}).error(), repositories::err_shift_not_found());

  // The other till's open row must not count as an already open shift.
  auto opened = open_shift(scope(kMorning), {});
  ASSERT_TRUE(opened) << types::fmt_app_error(opened.error());
  ASSERT_TRUE(current_);
  EXPECT_EQ(current_->id, opened->id);
  EXPECT_EQ(open_shift(scope(kMorning + 1h), {}).error(), AppError::OpenedShiftErrror()) << "this till's own refuses";
  at_start = repositories::find_open_shift(db_.store());
  ASSERT_TRUE(at_start && *at_start);
  EXPECT_EQ((*at_start)->id, opened->id);

  auto closed = close_shift(scope(kMorning + 3h), std::nullopt, {}, {});
  ASSERT_TRUE(closed) << types::fmt_app_error(closed.error());
  EXPECT_EQ(closed->id, opened->id) << "a close without a current shift closes this till's";
  // The foreign shift is neither closed nor queued for sending, which would carry a change to the
  // till that owns it.
  EXPECT_EQ(row("d_close", "next-till"), "<null>");
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM sync_queue WHERE entity_id = 'next-till'"), 0);
  EXPECT_EQ(close_shift(scope(kMorning + 4h), std::nullopt, {}, {}).error(), repositories::err_shift_not_found());
  opened = open_shift(scope(kMorning + 5h), {});
  ASSERT_TRUE(opened);
  // The callback may be null. The till's mark goes together with the shift, so no mark is left
  // pointing to a deleted one.
  EXPECT_EQ(delete_shift(db_.store(), *opened->id, nullptr), 1);
  EXPECT_EQ(db_.number("SELECT COUNT(*) FROM till_opened_shifts WHERE shift_id = '" + *opened->id + "'"), 0);
}

TEST_F(Shifts, PagingCountsAllMatchingRows) {
  // Opens ten shifts two hours apart and closes all but the last, so exactly one has no closing
  // time.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(open_shift(scope(kMorning + std::chrono::hours(2 * i)), tank(i)));
    if (i < 9) {
      ASSERT_TRUE(close_shift(scope(kMorning + std::chrono::hours(2 * i + 1)), std::nullopt, {}, {}));
    }
  }
  // Matches only the first shift: the later ones start at 10:00, 12:00 and so on up to 02:00 the
  // next day.
  db_.exec("UPDATE shifts SET deleted_at = 'x' WHERE d_open LIKE '%T08:00:00%'");
  records::ShiftTableRequest request;
  request.rows = 3;
  request.sort_field = records::ShiftColumn::DOpen;
  struct Case {
    std::uint64_t page;
    std::uint32_t served, items;
  };
  // Ten rows at three a page make four pages, the last with one row. Page 0 is served as page 1,
  // while page 5 is past the end and keeps its number with no items.
  for (const auto& c : std::vector<Case>{{0, 1, 3}, {1, 1, 3}, {4, 4, 1}, {5, 5, 0}}) {
    request.page = c.page;
    auto page = get_shifts(db_.store(), request);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->count, 10u) << "soft-deleted rows are listed";
    EXPECT_EQ(page->pageCount, 4u);
    EXPECT_EQ(page->limit, 3u);
    EXPECT_EQ(page->page, c.served);
    EXPECT_EQ(page->items.size(), c.items) << "page " << c.page;
  }
  request.page = 1;
  request.sort_field = records::ShiftColumn::DClose;
  request.sort_order = records::SortOrder::Asc;
  // An open shift has no closing time, and the missing value sorts below any date: first when
  // ascending, last when descending.
  EXPECT_FALSE(get_shifts(db_.store(), request)->items.front().d_close) << "the open shift sorts first";
  request.sort_order = records::SortOrder::Desc;
  EXPECT_TRUE(get_shifts(db_.store(), request)->items.front().d_close);
  // The range runs from 10:00 to 12:00 and holds the shifts opened at exactly those two times.
  request.filters.d_open = records::DateRange{at(kMorning + 2h), at(kMorning + 4h)};
  EXPECT_EQ(get_shifts(db_.store(), request)->count, 2u) << "both ends included";
}

// Three shifts follow one another without a gap: 08:00 to 16:00, 16:00 to midnight, and one still
// open.
TEST_F(Shifts, ClosedShiftAtAnInstant) {
  ASSERT_TRUE(open_shift(scope(kMorning), {}));
  auto first = close_shift(scope(kMorning + 8h), std::nullopt, {}, {});
  ASSERT_TRUE(open_shift(scope(kMorning + 8h), {}));
  auto second = close_shift(scope(kMorning + 16h), std::nullopt, {}, {});
  ASSERT_TRUE(open_shift(scope(kMorning + 16h), {}));
  struct Case {
    std::chrono::sys_seconds at;
    std::optional<std::string> expect;
  };
  // The start belongs to a shift and the end does not, so 16:00, where two shifts meet, gives the
  // second. An hour into the open shift and an hour before the first give none.
  for (const auto& c : std::vector<Case>{{kMorning, first->id},
                                         {kMorning + 8h, second->id},
                                         {kMorning + 12h, second->id},
                                         {kMorning + 17h, std::nullopt},
                                         {kMorning - 1h, std::nullopt}}) {
    auto found = get_closed_shift_at(db_.store(), at(c.at));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found ? (*found)->id : std::nullopt, c.expect);
  }
  // Unlike the paged list, this lookup skips soft-deleted shifts.
  db_.exec("UPDATE shifts SET deleted_at = 'x' WHERE id = '" + *first->id + "'");
  EXPECT_FALSE(*get_closed_shift_at(db_.store(), at(kMorning)));
}

TEST_F(Shifts, DeletingTheOpenShiftForgetsItAndLetsANewOneOpen) {
  auto opened = open_shift(scope(kMorning), {});
  ASSERT_TRUE(opened);
  // The id is compared so that deleting some other shift leaves the current one in place.
  auto forget = [this](const std::string& id) {
    if (current_ && current_->id == id) current_.reset();
  };
  // The result is the number of shifts deleted; an unknown id gives 0 and leaves the current shift
  // set.
  EXPECT_EQ(delete_shift(db_.store(), "none", forget), 0);
  EXPECT_TRUE(current_);
  EXPECT_EQ(delete_shift(db_.store(), *opened->id, forget), 1);
  EXPECT_FALSE(current_);
  // A shift that is already deleted is not counted again.
  EXPECT_EQ(delete_shift(db_.store(), *opened->id, forget), 0);
  EXPECT_TRUE(open_shift(scope(kMorning + 1h), {}));
}

TEST_F(Shifts, UsersThatCannotBeReadBecomePlaceholders) {
  // Inserted as a row because open_shift refuses a user who is not in the database.
  dorvant::testing::rows::shift("x")
      .opened("2026-04-01T08:00:00+00:00", "u-404")
      .closed("2026-04-01T09:00:00+00:00")
      .closed_by("s1", "[]")
      .device("d")
      .stamped("x")
      .version(2)
      .insert(db_.store());
  auto found = get_closed_shift_at(db_.store(), at(std::chrono::sys_days{std::chrono::year{2026} / 4 / 1} + 8h));
  ASSERT_TRUE(found && *found);
  const auto& shift = **found;
  EXPECT_EQ(shift.user_open.full_name, "Unknown User");
  EXPECT_EQ(shift.user_open.id, "u-404");
  EXPECT_TRUE(shift.data_open.empty()) << "an object is no list";
  // Closed with an empty list, so the snapshot is present but has no entries; an open shift has no
  // snapshot at all.
  ASSERT_TRUE(shift.data_close);
  EXPECT_TRUE(shift.data_close->empty());
  EXPECT_EQ(shift.user_close->username, "seller1");
}

}  // namespace
}  // namespace dorvant::usecases
