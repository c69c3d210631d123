#pragma once
// The base of the report tests that seed their rows as entity models into one migrated store.

#include <gtest/gtest.h>

#include <utility>

#include "database/statement_exec.hpp"
#include "entity/crud.hpp"
#include "support/migrated_store.hpp"

namespace dorvant::repositories::testing {

class ModelRowsTest : public ::testing::Test {
 protected:
  ModelRowsTest() : lease_(*station_.store().acquire()), conn_(lease_.db()) {}

  template <class E>
  void put(typename E::Model row) {
    auto done = entity::insert<E>(conn_, entity::ActiveModel<E>::from_model(std::move(row)));
    ASSERT_TRUE(done) << done.error().text;
  }

  dorvant::testing::MigratedStore station_;
  database::PooledConnection lease_;
  database::Conn conn_;
};

}  // namespace dorvant::repositories::testing
