#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvant::migration {

// The shapes `nozzles` takes along the list.
enum class NozzleShape {
  Global,              // address unique over all rows, tank optional
  GlobalTankRequired,  // as Global, tank required
  PerDispenser,        // UNIQUE(dispenser_id, address) over all rows
  Final,               // no address rule in the table, nozzle_no last
};

// The twelve columns every nozzle rebuild copies; `nozzle_no` is not among them.
std::string_view nozzle_copy_columns();
// The thirteen columns of the final shape, `nozzle_no` last.
std::string_view nozzle_final_columns();
// The thirteen columns of the rebuilt `dispensers`.
std::string_view dispenser_copy_columns();

std::string create_nozzles_sql(NozzleShape shape);
std::string create_dispensers_sql(bool port_required);

// CREATE TABLE [IF NOT EXISTS] "<backup>" AS SELECT <columns> FROM <table>;
std::string backup_table_sql(std::string_view backup, std::string_view table, std::string_view columns,
                             bool if_not_exists = true);
// INSERT INTO <table> (<columns>) SELECT <columns> FROM "<backup>";
std::string copy_back_sql(std::string_view table, std::string_view columns, std::string_view backup);

// The statements that move `table` through `backup` into the shape made by
// `create_sql`, backup created only when missing and every drop conditional.
std::vector<std::string> rebuild_statements(std::string_view table, std::string_view backup, std::string_view columns,
                                            std::string create_sql);

}  // namespace dorvant::migration
