/*
 * Runs migrate_product_image_paths over a small SQLite database and a temporary directory tree,
 * then checks both the rewritten image_paths text and the files on disk. The fixture keeps two
 * sibling folders: the data folder handed to the migration, and one for pictures that lie outside
 * it. Rows go in through insert, the migration runs, and paths_of reads the text back. The
 * returned number is compared with how many rows were rewritten. Cases range from a plain copy and
 * its repeat run to rows that must keep their exact text, ids unfit as folder names, and symbolic
 * links.
 */
#include "usecases/catalogue/product_image_migration.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "support/scoped_env.hpp"
#include "usecases/catalogue/product_image_usecases.hpp"

namespace dorvant::usecases {
namespace {

namespace fs = std::filesystem;

class ProductImageMigrationTest : public ::testing::Test {
 protected:
  ProductImageMigrationTest() {
    fs::create_directories(data_);
    fs::create_directories(outside_);
    auto pool = database::ConnectionPool::connect(database::database_url(data_ / "korvane_station.db"));
    store_ = std::make_unique<database::DataStore>(*pool, std::nullopt);
    store_->acquire()->db().exec("CREATE TABLE products (id TEXT PRIMARY KEY, image_paths TEXT, version INTEGER)");
  }
  // The content is the same three bytes whatever the extension, so the copies expected below rest
  // on the file's name and place, not on a picture signature. The temporary stream closes at the
  // end of its statement, so the file is complete before the path is returned.
  fs::path touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "img";
    return p;
  }
  // A row of the reduced products table above, so SQL.
  void insert(const std::string& id, const std::optional<std::string>& paths) {
    // Declared before the statement, so the statement is finalised first when both leave scope and
    // the lease ends with no statement open on its connection.
    auto lease = store_->acquire();
    SQLite::Statement s(lease->db(), "INSERT INTO products (id, image_paths, version) VALUES (?, ?, 1)");
    s.bind(1, id);
    // SQLite treats a parameter left unbound as NULL, so nullopt stores a real NULL and not an
    // empty string.
    if (paths) s.bind(2, *paths);
    s.exec();
  }
  // SQL NULL comes back as the word NULL, which RowsLeftAlone matches with value_or("NULL"). The
  // id must belong to an inserted row.
  std::string paths_of(const std::string& id) {
    auto lease = store_->acquire();
    SQLite::Statement s(lease->db(), "SELECT image_paths FROM products WHERE id = ?");
    s.bind(1, id);
    s.executeStep();
    return s.getColumn(0).isNull() ? "NULL" : s.getColumn(0).getString();
  }

  // Member order matters: data_ and outside_ are computed from dir_, and store_, declared last, is
  // destroyed before the directory object.
  testing::TempDir dir_;
  fs::path data_ = dir_.path() / "data";
  fs::path outside_ = dir_.path() / "pictures";
  std::unique_ptr<database::DataStore> store_;
};

TEST_F(ProductImageMigrationTest, CopiesOutsidePicturesAndRewritesTheList) {
  const auto picture = touch(outside_ / "A.PNG");
  // The second entry is already a stored path. It must pass through unchanged and keep its place,
  // although no such file exists on disk.
  insert("p1", R"([")" + picture.string() + R"(","product_images/x.jpg"])");
  EXPECT_EQ(migrate_product_image_paths(*store_, data_), 1u);
  const std::string paths = paths_of("p1");
  // The folder is the row's id, the name is a version 4 UUID, and the extension is lower case
  // though the source was A.PNG.
  const std::regex expected(
      R"(\["product_images/p1/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\.png","product_images/x\.jpg"\])");
  EXPECT_TRUE(std::regex_match(paths, expected)) << paths;
  EXPECT_TRUE(fs::exists(picture));  // the source stays
  // The text opens with [" so the first path starts at offset 2. Its closing quote is found at 60,
  // and 60 - 2 gives the 58 characters of product_images/p1/, the UUID and .png.
  const std::string copied = paths.substr(2, paths.find('"', 2) - 2);
  EXPECT_TRUE(fs::exists(data_ / copied));
  // A second run finds nothing to do.
  EXPECT_EQ(migrate_product_image_paths(*store_, data_), 0u);
  EXPECT_EQ(paths_of("p1"), paths);
}

TEST_F(ProductImageMigrationTest, RowsLeftAlone) {
  const auto keystore = touch(data_ / ".drvt_keystore");
  // Has a picture's extension, so only its place inside the data folder can keep it from being
  // copied.
  const auto inside_picture = touch(data_ / "logos" / "logo.png");
  const auto no_extension = touch(outside_ / "picture");
  const auto text_file = touch(outside_ / "notes.txt");
  const auto oversized = touch(outside_ / "huge.png");
  // One byte over the bound is the smallest size that must be left alone.
  fs::resize_file(oversized, kMaxProductImageBytes + 1);  // sparse: no disk used
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"null", std::nullopt},
      {"empty", "[]"},
      {"not-json", "not json"},
      {"not-strings", "[1,2]"},
      {"stored", R"(["product_images/a.png","product_image_paths/b.png"])"},
      {"missing", R"([")" + (outside_ / "gone.png").string() + R"("])"},
      {"keystore", R"([")" + keystore.string() + R"("])"},
      {"inside", R"([")" + inside_picture.string() + R"("])"},
      {"no-extension", R"([")" + no_extension.string() + R"("])"},
      {"text", R"([")" + text_file.string() + R"("])"},
      {"folder", R"([")" + outside_.string() + R"("])"},
      {"oversized", R"([")" + oversized.string() + R"("])"},
  };
  for (const auto& [id, paths] : rows) insert(id, paths);
  EXPECT_EQ(migrate_product_image_paths(*store_, data_), 0u);
  for (const auto& [id, paths] : rows) EXPECT_EQ(paths_of(id), paths.value_or("NULL")) << id;
  // The row's folder is made even when nothing ends up in it. fs::is_empty without an error code
  // throws for a path that does not exist, so the next two checks also prove that those folders
  // are there.
  EXPECT_TRUE(fs::is_directory(data_ / "product_images" / "missing"));
  EXPECT_TRUE(fs::is_empty(data_ / "product_images" / "keystore"));
  EXPECT_TRUE(fs::is_empty(data_ / "product_images" / "oversized"));
}

TEST_F(ProductImageMigrationTest, MissingEntriesDropOutWhenAnotherIsCopied) {
  const auto picture = touch(outside_ / "b.JPEG");
  // One dead entry and one good one: the list shrinks to the copied picture. In RowsLeftAlone the
  // same dead path stays, because nothing in that row was copied. JPEG is lowered to jpeg but not
  // shortened to jpg.
  insert("p2", R"([")" + (outside_ / "gone.png").string() + R"(",")" + picture.string() + R"("])");
  EXPECT_EQ(migrate_product_image_paths(*store_, data_), 1u);
  const std::string paths = paths_of("p2");
  EXPECT_TRUE(std::regex_match(paths, std::regex(R"(\["product_images/p2/[0-9a-f-]{36}\.jpeg"\])"))) << paths;
}

// A missing folder gives an empty list, because the error code stops the loop before its first
// step. A link to a directory is neither entered nor listed: the iterator doesn't follow it, and
// is_directory looks at its target.
std::vector<fs::path> files_below(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) out.push_back(it->path());
  }
  return out;
}

// Rows soon come from the central server: an id picks a folder only when it is one plain
// path part. Before, "../.." and absolute ids copied pictures outside the data folder.
TEST_F(ProductImageMigrationTest, HostileIdsCopyNothingAnywhere) {
  const auto picture = touch(outside_ / "a.png");
  const auto list = R"([")" + picture.string() + R"("])";
  const fs::path absolute = dir_.path() / "abs";
  // Each id would pick a wrong place if simply joined to a path. An absolute right-hand side
  // replaces the left one in fs::path, ".." climbs, and "" or "." means the shared product_images
  // folder itself.
  const std::vector<std::string> ids = {
      "..", "../..", "../../escaped", "a/b", "/" + absolute.string(), absolute.string(), ".", "", "a\\b", "line\nfeed"};
  for (const auto& id : ids) insert(id, list);
  EXPECT_EQ(migrate_product_image_paths(*store_, data_), 0u);
  for (const auto& id : ids) EXPECT_EQ(paths_of(id), list) << id;
  EXPECT_TRUE(files_below(data_ / "product_images").empty());
  std::vector<fs::path> outside_data;
  for (const auto& f : files_below(dir_.path())) {
    // The database lies directly in data_, so files with that parent are skipped; anything deeper
    // still counts. What remains must be the source picture alone.
    if (f.parent_path() != data_) outside_data.push_back(f);
  }
  EXPECT_EQ(outside_data, (std::vector<fs::path>{picture})) << "nothing written anywhere";
  EXPECT_FALSE(fs::exists(absolute));
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
}

// A link named .png pointed at a private file, which was then copied into the folder the page
// reads. A link in place of the row's folder would carry the copy elsewhere.
TEST_F(ProductImageMigrationTest, LinksAreNeverFollowed) {
  const auto secret = touch(data_ / ".drvt_keystore");
  const auto outside_secret = touch(dir_.path() / "private" / "id_rsa");
  // Both links have a .png name and lie outside the data folder, one aimed into it and one not, so
  // the entry being a link has to be reason enough.
  const auto link_to_secret = outside_ / "innocent.png";
  fs::create_symlink(secret, link_to_secret);
  const auto link_outside = outside_ / "other.png";
  fs::create_symlink(outside_secret, link_outside);
  insert("p-link", R"([")" + link_to_secret.string() + R"(",")" + link_outside.string() + R"("])");

  const auto picture = touch(outside_ / "real.png");
  const auto elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(data_ / "product_images");
  // Takes the place of the folder the migration would use for the id p-folder. The source in that
  // row is an ordinary outside picture, which leaves the folder as the one thing wrong.
  fs::create_symlink(elsewhere, data_ / "product_images" / "p-folder");
  insert("p-folder", R"([")" + picture.string() + R"("])");

  EXPECT_EQ(migrate_product_image_paths(*store_, data_), 0u);
  EXPECT_EQ(paths_of("p-link"), R"([")" + link_to_secret.string() + R"(",")" + link_outside.string() + R"("])");
  EXPECT_EQ(paths_of("p-folder"), R"([")" + picture.string() + R"("])");
  // files_below does not enter linked folders, so a copy carried through the link would not show
  // here; the next check looks into the link's target itself.
  EXPECT_TRUE(files_below(data_ / "product_images").empty());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace dorvant::usecases
