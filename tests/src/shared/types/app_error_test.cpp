/*
 * Pins the three text forms of AppError, its equality, and the Result type that carries it. The
 * forms come from fmt_app_error for the code, app_error_json_text for the JSON value and
 * app_error_diagnostic for the quoted text. The helpers half, check_even and quarter call one
 * another through DORVANT_TRY, so that an error has both value and void steps to travel through.
 * The tests share no state and can run in any order.
 */
#include "shared/types/app_error.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace dorvant::types {
namespace {

// One error with the exact output expected from each of the three formatters. The strings are
// compared whole, so a change of prefix, quoting or spelling shows up here.
struct FormCase {
  AppError error;
  std::string code;
  std::string json;
  std::string diagnostic;
};

TEST(AppErrorTest, EveryVariantHasItsThreeForms) {
  // A variant with text gives prefix, dot and text as its code and a one-key object as its JSON;
  // one without gives a bare code and a bare JSON string. Database("") shows that empty text still
  // counts as text, since the code keeps its trailing dot. The code does not follow from the
  // variant name: CtxFail gives ctx_fail, but DataAccess gives data_access_error.
  const std::vector<FormCase> cases = {
      {AppError::Dispenser("nozzle_is_lifted"), "dispenser_error.nozzle_is_lifted",
       R"({"Dispenser":"nozzle_is_lifted"})", R"(Dispenser("nozzle_is_lifted"))"},
      {AppError::CtxFail(), "ctx_fail", R"("CtxFail")", "CtxFail"},
      {AppError::AppStarting(), "app_starting", R"("AppStarting")", "AppStarting"},
      {AppError::RecordNotFound(), "record_not_found", R"("RecordNotFound")", "RecordNotFound"},
      {AppError::StoreFailToCreate("x"), "store_fail_to_create.x", R"({"StoreFailToCreate":"x"})",
       R"(StoreFailToCreate("x"))"},
      {AppError::DBDataNotFound("client_not_found"), "db_data_not_found.client_not_found",
       R"({"DBDataNotFound":"client_not_found"})", R"(DBDataNotFound("client_not_found"))"},
      {AppError::DBConnection(), "db_connection_error", R"("DBConnection")", "DBConnection"},
      {AppError::Unknown(), "unknown_error", R"("Unknown")", "Unknown"},
      {AppError::ClosedShiftErrror(), "closed_shift_errror", R"("ClosedShiftErrror")", "ClosedShiftErrror"},
      {AppError::Authentication(), "authentication", R"("Authentication")", "Authentication"},
      {AppError::NotAuthorized(), "not_authorized", R"("NotAuthorized")", "NotAuthorized"},
      {AppError::NotLoggedIn(), "not_logged_in", R"("NotLoggedIn")", "NotLoggedIn"},
      {AppError::NotAdministrator(), "not_administrator", R"("NotAdministrator")", "NotAdministrator"},
      {AppError::DataAccess(), "data_access_error", R"("DataAccess")", "DataAccess"},
      {AppError::OpenedShiftErrror(), "opened_shift_errror", R"("OpenedShiftErrror")", "OpenedShiftErrror"},
      {AppError::Database(""), "database_error.", R"({"Database":""})", R"(Database(""))"},
      {AppError::General("invalid_hash"), "general_error.invalid_hash", R"({"General":"invalid_hash"})",
       R"(General("invalid_hash"))"},
      {AppError::Validation("income_date_in_future"), "validation_error.income_date_in_future",
       R"({"Validation":"income_date_in_future"})", R"(Validation("income_date_in_future"))"},
  };
  // Adding or dropping a row means changing this number too; the assert stops the test before the
  // loop if they disagree.
  ASSERT_EQ(cases.size(), 18u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(fmt_app_error(c.error), c.code);
    EXPECT_EQ(app_error_json_text(c.error), c.json);
    EXPECT_EQ(app_error_diagnostic(c.error), c.diagnostic);
  }
}

TEST(AppErrorTest, TextIsAppendedUnchanged) {
  // The text may hold dots, spaces and non-ASCII letters itself, so only the first dot of a code
  // separates the prefix from the text.
  EXPECT_EQ(fmt_app_error(AppError::General("a.b c. Ошибка")), "general_error.a.b c. Ошибка");
  EXPECT_EQ(fmt_app_error(AppError::Validation("say \"hi\"")), "validation_error.say \"hi\"");
}

TEST(AppErrorTest, DiagnosticFormEscapesText) {
  // The text with a NUL is built with an explicit length of 5, because construction from a plain
  // literal would stop at the NUL and lose the x.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b", R"(Dispenser("a\"b"))"},
      {"back\\slash", R"(Dispenser("back\\slash"))"},
      {"t\tr\rn\n", R"(Dispenser("t\tr\rn\n"))"},
      {std::string("nul\0x", 5), R"(Dispenser("nul\0x"))"},
      {"bell\x07", R"(Dispenser("bell\u{7}"))"},
      {"del\x7f", R"(Dispenser("del\u{7f}"))"},
      {"zw\u200bj", R"(Dispenser("zw\u{200b}j"))"},
      {"Колонка 'A'", R"(Dispenser("Колонка 'A'"))"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(app_error_diagnostic(AppError::Dispenser(text)), expected);
  }
}

TEST(AppErrorTest, JsonValueFormEscapesText) {
  EXPECT_EQ(app_error_json_text(AppError::Database("a\"b\\c\n")), R"({"Database":"a\"b\\c\n"})");
}

TEST(AppErrorTest, NotFoundConstructors) {
  const std::vector<std::pair<AppError, std::string>> cases = {
      {err_client_not_found(), "db_data_not_found.client_not_found"},
      {err_nozzle_not_found(), "db_data_not_found.nozzle_not_found"},
      {err_contract_not_found(), "db_data_not_found.contract_not_found"},
      {err_discount_not_found(), "db_data_not_found.discount_not_found"},
      {err_dispenser_not_found(), "db_data_not_found.dispenser_not_found"},
      {err_camera_not_found(), "db_data_not_found.camera_not_found"},
      {err_product_not_found(), "db_data_not_found.product_not_found"},
      {err_dispenser_port_not_found(), "db_data_not_found.dispenser_port_not_found"},
      {err_contract_product_not_found(), "db_data_not_found.contract_product_not_found"},
  };
  for (const auto& [error, code] : cases) {
    // The kind is checked apart from the code, so that callers may branch on it without parsing
    // text.
    EXPECT_EQ(error.kind(), AppErrorKind::DBDataNotFound);
    EXPECT_EQ(fmt_app_error(error), code);
  }
}

TEST(AppErrorTest, UnitVariantsDropText) {
  // Text handed to a variant that carries none is dropped on construction. Otherwise two
  // NotLoggedIn errors could differ by a text that no output shows.
  EXPECT_EQ(AppError(AppErrorKind::NotLoggedIn, "ignored").text(), "");
  EXPECT_EQ(AppError(AppErrorKind::NotLoggedIn, "ignored"), AppError::NotLoggedIn());
}

Result<int> half(int v) {
  // Comparing with 0 rather than 1 also catches negative odd numbers, as -3 % 2 is -1.
  if (v % 2 != 0) return std::unexpected(AppError::Validation("odd"));
  return v / 2;
}

Result<void> check_even(int v) {
  if (v % 2 != 0) return std::unexpected(AppError::Validation("odd"));
  // An empty initializer is the success value of a Result<void>.
  return {};
}

Result<int> quarter(int v) {
  // The macro also takes a result without a value, used here as a plain statement that either
  // returns the error or goes on.
  DORVANT_TRY(check_even(v));
  // Here the macro is an expression that yields the unwrapped int. For 8, h is 4 and the last step
  // gives 2.
  const int h = DORVANT_TRY(half(v));
  return DORVANT_TRY(half(h));
}

TEST(AppErrorTest, TryMacroPropagatesTheFirstError) {
  EXPECT_EQ(quarter(8), 2);
  // 3 is stopped by check_even, before half is called.
  EXPECT_EQ(quarter(3).error(), AppError::Validation("odd"));
  // 6 passes check_even and the first half, which gives 3; the second half then refuses 3.
  EXPECT_EQ(quarter(6).error(), AppError::Validation("odd"));
}

// Results compare as std::expected does: values with values, errors with errors, never a value
// with an error (a result on the right is not taken for a value).
TEST(AppErrorTest, ResultsCompareByValueOrError) {
  const Result<int> two = 2;
  const Result<int> odd = std::unexpected(AppError::Validation("odd"));
  const Result<int> other = std::unexpected(AppError::Validation("other"));
  struct ResultPair {
    Result<int> a, b;
    bool equal;
  };
  // The bare 3 converts to a Result<int>. The last two rows mix a value with an error, once on
  // each side.
  const std::vector<ResultPair> pairs{{two, two, true},    {two, 3, false},   {odd, odd, true},
                                      {odd, other, false}, {odd, two, false}, {two, odd, false}};
  for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].a == pairs[i].b, pairs[i].equal) << "pair " << i;
  EXPECT_TRUE(odd == std::unexpected(AppError::Validation("odd")));
  EXPECT_FALSE(two == std::unexpected(AppError::Validation("odd")));
  EXPECT_TRUE(two == 2);
  // Comparing an error with a plain value gives false and doesn't try to read the value that is
  // absent.
  EXPECT_FALSE(odd == 2);
  const Result<void> done;
  EXPECT_TRUE(done == Result<void>());
  EXPECT_FALSE(done == Result<void>(std::unexpected(AppError::Unknown())));
}

// A std::expected with the AppError converts both ways, so code written against either compiles.
TEST(AppErrorTest, ResultConvertsFromAndToTheExpected) {
  const std::expected<int, AppError> plain = std::unexpected(AppError::General("x"));
  const Result<int> wrapped = plain;
  EXPECT_EQ(wrapped.error(), AppError::General("x"));
  const std::expected<int, AppError> back = wrapped;
  EXPECT_EQ(back.error(), AppError::General("x"));
  // The value type may change on the way, here from int to long.
  const Result<long> widened = Result<int>(7);
  EXPECT_EQ(widened, 7L);
}

}  // namespace
}  // namespace dorvant::types
