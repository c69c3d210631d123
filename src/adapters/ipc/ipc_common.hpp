#pragma once
// The steps every command module shares: build the command context (its failure is the reply),
// then run the command's body on it.

#include <utility>

#include "app/command_args.hpp"
#include "app/invocation.hpp"
#include "app/reply.hpp"
#include "shared/ctx/command_context.hpp"

namespace dorvant::ipc {

// The body's reply, or the envelope of the context's failure ("app_starting").
template <class F>
app::Reply with_context(app::Invocation& inv, F&& body) {
  auto ctx = ctx::build_command_context(*inv.app);
  if (!ctx) return app::envelope_error(ctx.error());
  return std::forward<F>(body)(*ctx);
}

// The row stamp text of the context's clock.
std::string stamp_now(const ctx::CommandContext& ctx);

}  // namespace dorvant::ipc
