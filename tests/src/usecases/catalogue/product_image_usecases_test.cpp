/*
 * Exercises copying, storing, resolving and deleting product pictures below a data folder, with
 * real files in a temporary directory. Pictures come in from a path on disk or as base64 bytes,
 * and both ways answer with a relative and an absolute path; the relative one is what resolving
 * and deleting take. Accepted pictures are checked by name pattern and content, refused ones
 * mostly by exact error text and by what is left on disk. The size bound is tested on both sides,
 * and once more for a file that grows after it was opened.
 */
#include "usecases/catalogue/product_image_usecases.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "shared/keystore/keystore.hpp"
#include "shared/types/app_error.hpp"
#include "shared/types/bytes.hpp"
#include "support/file_text.hpp"
#include "support/scoped_env.hpp"

namespace dorvant::usecases {
namespace {

namespace fs = std::filesystem;

// Must be a full UUID: the refusal cases below show that a short id such as p1 is turned down by
// copy_product_image.
constexpr std::string_view kProduct = "0b7f9d2e-4c1a-4e8b-9f3d-2a6c5e8b1d40";
// The explicit length of 16 keeps the zero bytes; without it the string would end at the first of
// them, after 8 bytes. This is only the start of a picture, which is enough for the content check.
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

using testing::file_text;

class ProductImages : public ::testing::Test {
 protected:
  // product_images is left unmade on purpose of the tests: the first call that needs it has to
  // create it.
  ProductImages() {
    fs::create_directories(data_);
    fs::create_directories(outside_);
  }
  // Writes by length in binary mode, so zero bytes inside the content survive. The stream is a
  // temporary and closes before the path is returned, so the file is complete for the next call.
  static fs::path write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  records::CopyProductImageDTO copy_args(const fs::path& source, std::string_view product = kProduct) const {
    return {source.string(), std::string(product)};
  }
  // Gives an empty list both for an empty images folder and for a missing one, and leaves
  // directories out. A test that must also rule out new folders has to look at the images folder
  // itself.
  std::vector<fs::path> stored_files() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data_ / "product_images", ec);
         !ec && it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_directory()) out.push_back(it->path());
    }
    return out;
  }

  // Comes first because the two paths below are computed from it.
  dorvant::testing::TempDir dir_;
  fs::path data_ = dir_.path() / "data";
  fs::path outside_ = dir_.path() / "pictures";
};

TEST_F(ProductImages, PathRules) {
  // Case is kept, and jpg stands in when the last name has no dot or only a leading one. A dot at
  // the end gives an empty extension, not jpg, and a dot in a folder's name does not count:
  // /srv/dir.d/file gives jpg.
  const std::vector<std::pair<std::string, std::string>> extensions = {
      {"photo.PNG", "PNG"},       {"photo", "jpg"},       {".hidden", "jpg"}, {"/srv/pics/a.png", "png"},
      {"a.JPG", "JPG"},           {"a.tar.gz", "gz"},     {"name.", ""},      {"/srv/dir.d/file", "jpg"},
      {"C:\\pics\\a.bmp", "bmp"}, {"/srv/pics/.x", "jpg"}};
  for (const auto& [path, ext] : extensions) EXPECT_EQ(image_extension_or_jpg(path), ext) << path;

  // managed is the looser answer, about how the path starts; safe asks more. In the table each
  // safe path is also managed, while managed paths with dot parts, empty parts, backslashes, a
  // drive part or a zero byte are not safe.
  struct Case {
    std::string path;
    bool managed, safe;
  };
  // The one entry built with a length does so to keep the zero byte in the text; from a plain
  // literal the string would stop after product_images/a and test nothing new.
  const std::vector<Case> paths = {
      {"product_images/p/a.png", true, true},
      {"product_images/a.png", true, true},
      {"product_image_paths/p/a.png", true, false},
      {"product_images", false, false},
      {"product_images/", true, false},
      {"product_images\\p\\a.png", false, false},
      {"/var/data/product_images/p/a.png", false, false},
      {"product_images/../korvane_station.db", true, false},
      {"product_images/p/../../.drvt_keystore", true, false},
      {"product_images/./a.png", true, false},
      {"product_images//a.png", true, false},
      {"product_images/p/", true, false},
      {"product_images/p\\..\\..\\x", true, false},
      {"product_images/C:/x.png", true, false},
      {std::string("product_images/a\0b.png", 23), true, false},
      {"logos/x.png", false, false},
      {"", false, false},
  };
  for (const auto& c : paths) {
    EXPECT_EQ(is_managed_image_path(c.path), c.managed) << c.path;
    EXPECT_EQ(is_safe_image_path(c.path), c.safe) << c.path;
  }
}

TEST_F(ProductImages, TheImagesFolderIsMadeOnceAndPrivate) {
  const auto images = product_images_dir(data_);
  ASSERT_TRUE(images);
  EXPECT_EQ(*images, data_ / "product_images");
  struct stat st {};
  ASSERT_EQ(::stat(images->c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: 0700 gives the owner full access
  // and group and others none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  write(*images / "keep.txt", "x");
  // The second call must return the same path and leave the folder's content alone.
  EXPECT_EQ(product_images_dir(data_), images);
  EXPECT_TRUE(fs::exists(*images / "keep.txt"));

  // An empty data folder is an error with its own text, so no folder is made relative to the
  // working directory.
  const auto none = product_images_dir({});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().text().starts_with("Failed to resolve app data directory: "));
  // A plain file as parent makes the creation fail for any user, whereas removed write permission
  // would not stop a test run as root.
  write(dir_.path() / "plain-file", "x");
  const auto blocked = product_images_dir(dir_.path() / "plain-file" / "data");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().text().starts_with("Failed to create product_images directory: "))
      << blocked.error().text();
}

TEST_F(ProductImages, CopiesAPictureUnderANewName) {
  // Copying one source twice must give two names, so the second copy does not replace the first.
  const auto source = write(outside_ / "photo.PNG", kPng + "pixels");
  const auto first = copy_product_image(data_, copy_args(source));
  const auto second = copy_product_image(data_, copy_args(source));
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second);
  // The 4 marks the UUID version and [89ab] its variant. The extension keeps the source's upper
  // case here, whereas the migration's test expects it lowered.
  const std::regex form("product_images/" + std::string(kProduct) +
                        "/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.PNG");
  for (const auto& paths : {*first, *second}) {
    EXPECT_TRUE(std::regex_match(paths.relative_path, form)) << paths.relative_path;
    EXPECT_EQ(paths.absolute_path, (data_ / paths.relative_path).string());
    EXPECT_EQ(file_text(paths.absolute_path), kPng + "pixels");
  }
  EXPECT_NE(first->relative_path, second->relative_path);
  EXPECT_TRUE(fs::exists(source)) << "the source stays";

  // Every picture kind by its first bytes, the extension in any case.
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"a.jpg", "\xFF\xD8\xFF\xE0"},
      {"a.JPEG", "\xFF\xD8\xFF\xDB"},
      {"a.gif", "GIF89a.."},
      {"a.Gif", "GIF87a.."},
      {"a.bmp", std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18)},
      {"a.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
      {"mislabelled.jpg", kPng + "data"}};
  // The extensions are all accepted ones, so the content must be the reason: a RIFF header cut
  // short, a RIFF file of another kind, and two texts that merely begin like a bitmap.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"short.webp", "RIFF\x10"},
           {"riff.webp", std::string("RIFF\x10\0\0\0AVI LIST", 16)},
           {"notes.bmp", "BMW service notes: oil changed"},  // two bytes make no picture
           {"short.bmp", "BM"}}) {
    const auto copied = copy_product_image(data_, copy_args(write(outside_ / name, bytes)));
    ASSERT_FALSE(copied) << name;
    EXPECT_EQ(types::fmt_app_error(copied.error()), "validation_error.not_an_image_file") << name;
  }
  // The last kind holds PNG bytes under a .jpg name and is still copied: the start must be that of
  // some known picture, not the one its extension names.
  for (const auto& [name, bytes] : kinds) {
    const auto copied = copy_product_image(data_, copy_args(write(outside_ / name, bytes)));
    EXPECT_TRUE(copied) << name << ": " << (copied ? "" : copied.error().text());
  }
}

// A picture file is copied only up to the bound the page's bytes have: before, a 300 MB file went
// into the data folder whole.
TEST_F(ProductImages, CopiedPicturesAreBoundedInSize) {
  // Both files start with accepted picture bytes, so the size alone can be refused.
  const auto huge = write(outside_ / "huge.png", kPng);
  fs::resize_file(huge, std::uintmax_t{300} << 20);  // sparse: no disk used
  const auto over = write(outside_ / "over.jpg", "\xFF\xD8\xFF\xE0");
  // The first size past the bound; full.png below covers the last one allowed.
  fs::resize_file(over, kMaxProductImageBytes + 1);
  for (const auto& source : {huge, over}) {
    const auto copied = copy_product_image(data_, copy_args(source));
    ASSERT_FALSE(copied) << source;
    EXPECT_EQ(types::fmt_app_error(copied.error()), "validation_error.image_too_large") << source;
  }
  EXPECT_TRUE(stored_files().empty());

  const auto at_bound = write(outside_ / "full.png", kPng);
  fs::resize_file(at_bound, kMaxProductImageBytes);
  const auto copied = copy_product_image(data_, copy_args(at_bound));
  ASSERT_TRUE(copied) << copied.error().text();
  EXPECT_EQ(fs::file_size(copied->absolute_path), kMaxProductImageBytes);

  // A file that grows past the bound after it was opened stops the copy, which leaves nothing.
  const auto growing = write(outside_ / "growing.png", kPng);
  // The file is opened at 16 bytes and grows to 4096 afterwards, so a size taken at opening cannot
  // catch it. copy_to has to hold its own limit while it reads.
  const auto picture = PictureFile::open(growing, data_, /*check_content=*/true);
  ASSERT_TRUE(picture);
  fs::resize_file(growing, 4096);
  const auto target = dir_.path() / "copy.png";
  // A value in the result is the error text and an empty result means success, which is why the
  // failing copy is asserted true and the good one below expected false.
  const auto failed = picture->copy_to(target, 1024);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "the file holds more than 1024 bytes");
  EXPECT_FALSE(fs::exists(target));
  // The same opened picture is copied again after a failure and yields all 4096 bytes, so copy_to
  // must start from the beginning of the file on each call.
  EXPECT_FALSE(picture->copy_to(target, 4096)) << "at the bound it copies";
  EXPECT_EQ(fs::file_size(target), 4096u);
}

// The page's own bytes (a browser gives no path): stored under a new name whose extension the
// picture's first bytes give, whatever the file was called; anything else is refused and
// nothing is left behind.
TEST_F(ProductImages, StoresThePagesBytesAsAPicture) {
  // The product id comes last so that it can have a default, though the DTO takes it first.
  // Content is encoded here because the DTO carries base64 text.
  const auto bytes_of = [](std::string_view name, std::string_view content, std::string_view product = kProduct) {
    return records::StoreProductImageDTO{std::string(product), std::string(name), types::base64_encode(content)};
  };
  // The third value is the extension expected from the content: camera.jpeg ends as jpg and
  // mislabelled.gif, which holds PNG bytes, as png. The name ../../escape has no extension and
  // still gives gif, and no part of it reaches the stored path.
  for (const auto& [name, content, ext] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"photo.PNG", kPng + "pixels", "png"},
           {"camera.jpeg", "\xFF\xD8\xFF\xE0jpeg", "jpg"},
           {"mislabelled.gif", kPng + "png", "png"},
           {"../../escape", "GIF89a..", "gif"},
           {"a.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"}}) {
    const auto stored = store_product_image(data_, bytes_of(name, content));
    ASSERT_TRUE(stored) << name << ": " << stored.error().text();
    const std::regex form("product_images/" + std::string(kProduct) + "/[0-9a-f-]{36}\\." + ext);
    EXPECT_TRUE(std::regex_match(stored->relative_path, form)) << name << " -> " << stored->relative_path;
    EXPECT_EQ(file_text(stored->absolute_path), content) << name;
  }
  // Taken after the accepted pictures, so any file added by a refusal below changes the count.
  const auto stored_before = stored_files().size();

  struct Refusal {
    records::StoreProductImageDTO dto;
    std::string error;
  };
  // Text that is not base64 gets the same error as bytes that are no picture. big.png is the 16
  // bytes of kPng plus the full bound, hence 16 over it. The last entry has good bytes, so only
  // its id can be refused.
  const std::vector<Refusal> refusals = {
      {bytes_of("notes.png", "just some text"), "validation_error.not_an_image_file"},
      {{std::string(kProduct), "a.png", "not base64!"}, "validation_error.not_an_image_file"},
      {bytes_of("big.png", kPng + std::string(kMaxProductImageBytes, 'x')), "validation_error.image_too_large"},
      {bytes_of("a.png", kPng, "../../etc"), "validation_error.invalid_product_id"},
  };
  for (const auto& r : refusals) {
    const auto stored = store_product_image(data_, r.dto);
    ASSERT_FALSE(stored) << r.dto.file_name;
    EXPECT_EQ(types::fmt_app_error(stored.error()), r.error) << r.dto.file_name;
  }
  EXPECT_EQ(stored_files().size(), stored_before) << "a refused picture leaves no file";
}

// The folder the page reads must never receive anything but pictures from outside the data
// folder: before, any file, the keystore among them, could be copied there.
TEST_F(ProductImages, HostileSourcesAndIdsAreRefused) {
  const auto keystore = write(data_ / keystore::kKeystoreFileName, std::string(32, 'k'));
  const auto database = write(data_ / "korvane_station.db", "SQLite format 3");
  // Real picture bytes and a .png name, so lying inside the data folder must be enough for a
  // refusal.
  const auto inside_picture = write(data_ / "logos" / "logo.png", kPng);
  const auto text_png = write(outside_ / "notes.png", "just some text");
  // image_extension_or_jpg would answer jpg for this name, yet a source without an extension must
  // not be copied even when its bytes are a picture's.
  const auto no_extension = write(outside_ / "picture", kPng);
  const auto svg = write(outside_ / "vector.svg", "<svg/>");
  const auto empty = write(outside_ / "empty.png", "");
  const auto link_to_keystore = outside_ / "innocent.png";
  fs::create_symlink(keystore, link_to_keystore);
  // A source with nothing wrong. The link to it below is refused all the same, and the id cases
  // use it so that the id is the only possible reason.
  const auto real = write(outside_ / "real.png", kPng);
  const auto link_to_picture = outside_ / "linked.png";
  fs::create_symlink(real, link_to_picture);
  fs::create_directories(outside_ / "folder.png");
  const auto fifo = outside_ / "pipe.png";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. The time
  // check in the loop guards against a slow answer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Written through the pictures folder but ending in the data folder; comparing the start of the
  // text alone would take it for an outside file.
  const auto via_dots = outside_ / ".." / "data" / "logos" / "logo.png";

  struct Case {
    std::string source;
    std::string product;
    std::string error;
  };
  const std::string refused = "validation_error.not_an_image_file";
  // A missing source has its own error that names the path, and an empty source gets the same text
  // with nothing after the colon. The id p1 is a plain path part and still refused, so the id has
  // to be a UUID here, unlike in the migration.
  const std::vector<Case> cases = {
      {keystore.string(), std::string(kProduct), refused},
      {database.string(), std::string(kProduct), refused},
      {inside_picture.string(), std::string(kProduct), refused},
      {via_dots.string(), std::string(kProduct), refused},
      {text_png.string(), std::string(kProduct), refused},
      {no_extension.string(), std::string(kProduct), refused},
      {svg.string(), std::string(kProduct), refused},
      {empty.string(), std::string(kProduct), refused},
      {link_to_keystore.string(), std::string(kProduct), refused},
      {link_to_picture.string(), std::string(kProduct), refused},
      {(outside_ / "folder.png").string(), std::string(kProduct), refused},
      {fifo.string(), std::string(kProduct), refused},
      {(outside_ / "gone.png").string(), std::string(kProduct),
       "general_error.Source image file not found: " + (outside_ / "gone.png").string()},
      {"", std::string(kProduct), "general_error.Source image file not found: "},
      {real.string(), "..", "validation_error.invalid_product_id"},
      {real.string(), "../../escaped", "validation_error.invalid_product_id"},
      {real.string(), "a/b", "validation_error.invalid_product_id"},
      {real.string(), "/tmp", "validation_error.invalid_product_id"},
      {real.string(), "", "validation_error.invalid_product_id"},
      {real.string(), "p1", "validation_error.invalid_product_id"},
      {real.string(), std::string(kProduct) + "/..", "validation_error.invalid_product_id"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const auto copied = copy_product_image(data_, {c.source, c.product});
    ASSERT_FALSE(copied) << c.source << " " << c.product;
    EXPECT_EQ(types::fmt_app_error(copied.error()), c.error) << c.source << " " << c.product;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "never waits on a FIFO";
  }
  EXPECT_TRUE(stored_files().empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
  // Equal to the end iterator means no entries at all, so not even an empty product folder was
  // left. The iterator's constructor throws if product_images is missing, so the folder itself
  // must exist by now.
  EXPECT_EQ(fs::directory_iterator(data_ / "product_images"), fs::directory_iterator())
      << "refused sources and ids make no folder";

  // The product's folder is a link planted to elsewhere: nothing is carried there.
  const auto elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Named exactly as the product, so the copy meets this link where its own folder would be.
  fs::create_directory_symlink(elsewhere, data_ / "product_images" / kProduct);
  const auto linked = copy_product_image(data_, copy_args(real));
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().text().starts_with("Failed to create product directory: ")) << linked.error().text();
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ProductImages, ResolveAndDeleteOnlyStoredPaths) {
  // A real copy comes first: it supplies one valid path and a product folder from which the ".."
  // paths below could climb.
  const auto copied = copy_product_image(data_, copy_args(write(outside_ / "a.png", kPng)));
  ASSERT_TRUE(copied);
  const auto database = write(data_ / "korvane_station.db", "db");
  const auto keystore = write(data_ / keystore::kKeystoreFileName, "key");
  const auto outside_file = write(outside_ / "victim.png", kPng);

  EXPECT_EQ(resolve_product_image_url(data_, copied->relative_path), data_.string() + "/" + copied->relative_path);
  // Several of these lead to files that exist, such as product_images/../korvane_station.db, which
  // is the database written above. A delete that wrongly went ahead would show up in the loop over
  // the kept files.
  const std::vector<std::string> hostile = {
      "product_images/../korvane_station.db",
      "product_images/" + std::string(kProduct) + "/../../" + std::string(keystore::kKeystoreFileName),
      "product_images\\..\\korvane_station.db",
      outside_file.string(),
      "/etc/passwd",
      "C:/Windows/win.ini",
      "product_image_paths/a.png",
      "product_images//a.png",
      "product_images/./a.png",
      "product_images/",
      "korvane_station.db",
      "",
  };
  for (const auto& path : hostile) {
    const auto resolved = resolve_product_image_url(data_, path);
    ASSERT_FALSE(resolved) << path;
    EXPECT_EQ(types::fmt_app_error(resolved.error()), "validation_error.invalid_image_path") << path;
    const auto deleted = delete_product_image(data_, path);
    ASSERT_FALSE(deleted) << path;
    EXPECT_EQ(types::fmt_app_error(deleted.error()), "validation_error.invalid_image_path") << path;
  }
  for (const auto& kept : {database, keystore, outside_file, fs::path(copied->absolute_path)}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  const auto folder = delete_product_image(data_, "product_images/" + std::string(kProduct));
  // Only the refusal and the folder's survival are checked, not the error text.
  ASSERT_FALSE(folder);
  EXPECT_TRUE(fs::is_directory(data_ / "product_images" / kProduct)) << "a folder is never removed";

  // A product folder that is a link to elsewhere: nothing there is removed.
  fs::create_directory_symlink(outside_, data_ / "product_images" / "planted");
  // The text looks like any stored path and victim.png does exist behind the link, so deleting by
  // the path's form alone would remove the outside file.
  const auto planted = delete_product_image(data_, "product_images/planted/victim.png");
  ASSERT_FALSE(planted);
  EXPECT_TRUE(fs::exists(outside_file));

  // Comparing with true fails for an error as well as for false. Deleting may be repeated: a
  // picture already gone, or one in a folder that never existed, also answers true.
  EXPECT_EQ(delete_product_image(data_, copied->relative_path), true);
  EXPECT_FALSE(fs::exists(copied->absolute_path));
  EXPECT_EQ(delete_product_image(data_, copied->relative_path), true) << "already gone";
  EXPECT_EQ(delete_product_image(data_, "product_images/never/was.png"), true);
}

}  // namespace
}  // namespace dorvant::usecases
