#include "commands/catalogue/product_image_commands.hpp"

#include <cstdint>
#include <filesystem>

#include "commands/command.hpp"
#include "usecases/catalogue/product_image_migration.hpp"
#include "records/catalogue_records.hpp"
#include "records/print_records.hpp"
#include "usecases/catalogue/product_image_usecases.hpp"
#include "usecases/catalogue/product_label_usecases.hpp"

namespace dorvant::commands {

template <class T>
using Result = types::Result<T>;

namespace {

using Ctx = station::CommandContext;
using records::CopyProductImageDTO;
using records::DeleteProductImageDTO;
using records::ResolveProductImageDTO;
using records::StoreProductImageDTO;

}  // namespace

void register_product_image_commands(commands::Router& router) {
  // Audited under its own action name, with the product id and the source path.
  command<CopyProductImageDTO>(router, {"copy_product_image", station::kAdministratorOrManager, kNoAudit},
                               [](const Ctx& c, const CopyProductImageDTO& dto) {
                                 station::log_action_with_data(c, "upload_product_image",
                                                               station::debug_group(dto.product_id, dto.source_path));
                                 return usecases::copy_product_image(c.app().data_dir, dto);
                               });
  // The page's own picture bytes (a browser has no path to give); audited like a copy, with the
  // file name in place of the path and never the bytes.
  command<StoreProductImageDTO>(router, {"store_product_image", station::kAdministratorOrManager, kNoAudit},
                                [](const Ctx& c, const StoreProductImageDTO& dto) {
                                  station::log_action_with_data(c, "upload_product_image",
                                                                station::debug_group(dto.product_id, dto.file_name));
                                  return usecases::store_product_image(c.app().data_dir, dto);
                                });
  command<ResolveProductImageDTO>(router, {"resolve_product_image_url", station::kLoggedIn, kNoAudit},
                                  [](const Ctx& c, const ResolveProductImageDTO& dto) {
                                    station::log_action(c, "get_product_image");
                                    return usecases::resolve_product_image_url(c.app().data_dir, dto.image_path);
                                  });
  command<DeleteProductImageDTO>(router, {"delete_product_image", station::kAdministratorOrManager, kAuditData},
                                 [](const Ctx& c, const DeleteProductImageDTO& dto) {
                                   return usecases::delete_product_image(c.app().data_dir, dto.image_path);
                                 });
  command(router, {"migrate_product_images", station::kLoggedIn, kNoAudit}, [](const Ctx& c) -> Result<std::uint32_t> {
    DORVANT_TRY(usecases::product_images_dir(c.app().data_dir));
    return static_cast<std::uint32_t>(usecases::migrate_product_image_paths(c.store(), c.app().data_dir));
  });
  // A login, as every other print command: the label goes to a printer of this computer, and
  // waits on it on the print lane.
  command<records::PrintProductLabelDTO>(
      router,
      {.name = "print_product_label", .access = station::kLoggedIn, .audit = kNoAudit, .peer = Peer::PrintScheduler},
      [](const Ctx& c, const records::PrintProductLabelDTO& dto) {
        const auto printer = c.app().state.try_get<usecases::LabelPrinter>();
        std::error_code ec;
        auto folder = std::filesystem::temp_directory_path(ec);
        if (ec) folder = "/tmp";
        return usecases::print_product_label(dto, folder, printer.get());
      });
}

}  // namespace dorvant::commands
