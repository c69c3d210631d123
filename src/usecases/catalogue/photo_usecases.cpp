/*
 * A thin layer between the callers and the photo repository. Listing and deletion work on a leased
 * connection, while a save runs inside a store transaction and turns the stored row into the
 * reply.
 */
#include "usecases/catalogue/photo_usecases.hpp"

#include <SQLiteCpp/Database.h>

#include "repositories/catalogue/photo_repository.hpp"

namespace dorvant::usecases {

namespace repo = repositories;

types::Result<std::vector<records::PhotoEntity>> get_photos(const database::DataStore& store) {
  // `lease` stays a named local because the Conn built from its database must not outlive it.
  auto lease = DORVANT_TRY(store.acquire());
  return repo::list_photos(database::Conn(lease.db()));
}

types::Result<records::PhotoEntity> save_photo(const database::DataStore& store, const records::PhotoEntity& photo,
                                               const types::UtcTime& now) {
  auto row = DORVANT_TRY(store.in_transaction([&](SQLite::Database& tx) {
    return repo::save_photo_row(database::Conn(tx), photo, database::datetime_to_text(now));
  }));
  // Built from the row the repository returned, so id, version and times are the stored ones.
  return repo::photo_from_model(std::move(row));
}

types::Result<std::int64_t> delete_photo(const database::DataStore& store, std::string_view id) {
  auto lease = DORVANT_TRY(store.acquire());
  return repo::delete_photo_row(database::Conn(lease.db()), id);
}

}  // namespace dorvant::usecases
