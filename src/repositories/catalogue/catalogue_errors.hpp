#pragma once
// Error codes of the catalogue area: products, their references and pictures.
// The reply shows the kind's prefix and the code ("dispenser_error.order_not_found"); each
// code says the kind it is raised with.

namespace dorvant::error_codes {

// DBDataNotFound: no unit row has the id.
inline constexpr char kUnitNotFound[] = "unit_not_found";
// DBDataNotFound: no mark row has the id.
inline constexpr char kMarkNotFound[] = "mark_not_found";
// DBDataNotFound: no tax row has the id.
inline constexpr char kTaxNotFound[] = "tax_not_found";
// DBDataNotFound: no group row has the id.
inline constexpr char kGroupNotFound[] = "group_not_found";
// Validation: a product saved without its unit.
inline constexpr char kProductUnitRequired[] = "product_unit_required";
// Validation: a product saved without its group.
inline constexpr char kProductGroupRequired[] = "product_group_required";
// Validation: a product saved with a bar code another product (a deleted one too) holds.
inline constexpr char kProductBarCodeExists[] = "product_bar_code_exists";
// Validation: a product saved with an article another product (a deleted one too) holds.
inline constexpr char kProductArticleExists[] = "product_article_exists";
// Validation: a product id that is not a UUID (it names the picture's file).
inline constexpr char kInvalidProductId[] = "invalid_product_id";
// Validation: the file is not a picture.
inline constexpr char kNotAnImageFile[] = "not_an_image_file";
// Validation: the picture is larger than allowed.
inline constexpr char kImageTooLarge[] = "image_too_large";
// Validation: a picture path outside the pictures folder, or a folder.
inline constexpr char kInvalidImagePath[] = "invalid_image_path";

}  // namespace dorvant::error_codes
