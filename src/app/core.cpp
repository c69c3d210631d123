#include "app/core.hpp"

#include <atomic>
#include <mutex>

#include "adapters/ipc/ipc_auth.hpp"
#include "adapters/ipc/ipc_catalogue.hpp"
#include "adapters/ipc/ipc_contract.hpp"
#include "adapters/ipc/ipc_photo.hpp"
#include "adapters/ipc/ipc_device_config.hpp"
#include "adapters/ipc/ipc_discount.hpp"
#include "adapters/ipc/ipc_dispenser.hpp"
#include "adapters/ipc/ipc_fueling.hpp"
#include "adapters/ipc/ipc_product_image.hpp"
#include "adapters/ipc/ipc_equipment.hpp"
#include "adapters/ipc/ipc_product.hpp"
#include "adapters/ipc/ipc_print.hpp"
#include "adapters/ipc/ipc_order_item_report.hpp"
#include "adapters/ipc/ipc_order.hpp"
#include "adapters/ipc/ipc_shift.hpp"
#include "adapters/ipc/ipc_user.hpp"
#include "adapters/ipc/ipc_card.hpp"
#include "adapters/ipc/ipc_client.hpp"
#include "adapters/ipc/ipc_pairing.hpp"
#include "adapters/ipc/ipc_sync.hpp"
#include "shared/host/app_handle.hpp"
#include "app/allocator_bounds.hpp"
#include "app/inline_commands.hpp"
#include "shared/logging/logging.hpp"
#include "app/reply.hpp"
#include "app/setup_hook.hpp"

namespace dorvant::app {

namespace {

// The log is installed once per process, by the first core that starts.
void ensure_logging() {
  static std::once_flag once;
  std::call_once(once, [] { logging::init_logging(logging::logging_options_from_env()); });
}

class CoreImpl final : public Core {
 public:
  CoreImpl(const CoreOptions& options, InitHooks hooks) : hooks_(std::make_shared<InitHooks>(std::move(hooks))) {
    app_.executor = &executor_;
    app_.desktop = options.desktop;
    app_.data_dir = options.data_dir;
    register_all_commands(router_);
  }

  ~CoreImpl() override { shutdown(); }

  void start() { setup_hook(app_, hooks_); }

  void invoke(std::string name, std::string args_json, std::function<void(Reply)> done) override {
    invoke_from("main", std::move(name), std::move(args_json), std::move(done));
  }

  void invoke_from(std::string window_label, std::string name, std::string args_json,
                   std::function<void(Reply)> done) override {
    const Command* command = router_.find(name);
    executor_.post([this, command, label = std::move(window_label), name = std::move(name), args = std::move(args_json),
                    done = std::move(done)]() mutable {
      if (!command) {
        done(reject_text(command_not_found_text(name)));
        return;
      }
      Invocation inv{std::move(name), std::move(args), false, std::move(label), &app_};
      done(Router::run(*command, inv));
    });
  }

  void shutdown() override {
    if (stopped_.exchange(true)) return;
    executor_.stop();
  }

 private:
  std::shared_ptr<InitHooks> hooks_;
  host::Executor executor_;
  host::AppHandle app_;
  Router router_;
  std::atomic<bool> stopped_{false};
};

}  // namespace

void register_all_commands(Router& router) {
  register_inline_commands(router);
  ipc::register_auth_commands(router);
  ipc::register_device_config_commands(router);
  ipc::register_discount_commands(router);
  ipc::register_dispenser_commands(router);
  ipc::register_fueling_commands(router);
  ipc::register_product_image_commands(router);
  ipc::register_equipment_commands(router);
  ipc::register_print_commands(router);
  ipc::register_order_item_report_commands(router);
  ipc::register_shift_commands(router);
  ipc::register_order_commands(router);
  ipc::register_user_commands(router);
  ipc::register_catalogue_commands(router);
  ipc::register_photo_commands(router);
  ipc::register_product_commands(router);
  ipc::register_contract_commands(router);
  ipc::register_client_commands(router);
  ipc::register_card_commands(router);
  ipc::register_pairing_commands(router);
  ipc::register_sync_commands(router);
}

std::unique_ptr<Core> start_core_with(const CoreOptions& options, InitHooks hooks) {
  bound_allocator_arenas();  // before the executor's threads allocate
  ensure_logging();
  auto core = std::make_unique<CoreImpl>(options, std::move(hooks));
  core->start();
  return core;
}

std::unique_ptr<Core> start_core(const CoreOptions& options) { return start_core_with(options, InitHooks{}); }

}  // namespace dorvant::app
