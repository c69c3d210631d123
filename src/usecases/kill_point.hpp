#pragma once
// Named points of the use cases where a test run ends the process at once, as SIGKILL or a power
// cut would, to prove that what was written up to there is enough to carry on from after a
// restart. DORVANT_TEST_KILL_AT=<name> in the environment ends the process the first time the
// point of that name is passed; without it (always, outside those tests) a point does nothing.
//
//   kill_point("sale armed");   // the sale and its arming committed, its preset not yet sent

#include <signal.h>

#include <cstdlib>
#include <string_view>

namespace dorvant::usecases {

inline void kill_point(std::string_view name) {
  static const char* const wanted = std::getenv("DORVANT_TEST_KILL_AT");
  if (wanted == nullptr || name != wanted) return;
  ::raise(SIGKILL);
}

}  // namespace dorvant::usecases
