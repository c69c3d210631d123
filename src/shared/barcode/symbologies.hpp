#pragma once
// Our own encoders of the linear symbologies that labels carry. Each one turns a text into its
// modules, left to right, one entry per module: 1 a dark bar module, 0 a light one. Quiet zones
// are not part of the result: the picture around the bars provides them.
//
//   auto bars = barcode::encode_ean13("4006381333931");   // 95 modules
//   if (!bars) return bars.error();                       // "Invalid checksum", ...
//   auto png = barcode::bars_png(*bars, 100);             // barcode_png.hpp
//
// Every encoder fails with one of the four texts below; callers put them after their own
// prefix ("Failed to create Code93 barcode: Barcode data is invalid").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dorvant::barcode {

// A character outside the symbology's set.
inline constexpr std::string_view kDataInvalid = "Barcode data is invalid";
// Too few or too many characters.
inline constexpr std::string_view kLengthInvalid = "Barcode data length is invalid";
// Characters that are each valid but leave nothing to encode, or cannot be encoded in the code
// set selected for them (a lone digit in Code 128 set C).
inline constexpr std::string_view kNoData = "Could not generate barcode data";
// An EAN-13 text whose 13th digit is not its check digit.
inline constexpr std::string_view kChecksum = "Invalid checksum";

using Modules = std::vector<std::uint8_t>;
using Encoded = std::expected<Modules, std::string>;

// EAN-13 of 12 digits (the check digit is added) or 13 digits (the 13th must be the check
// digit): guards, six left digits in the parity pattern of the first digit, six right digits.
// 95 modules.
Encoded encode_ean13(std::string_view digits);

// The UPC-A check digit ('0'..'9') of the first 11 characters: odd positions (1st, 3rd, ...
// 11th) weigh 3, even ones 1, a character that is no digit counts 0; (10 - sum mod 10) mod 10.
// upc_check_digit("03600029145") == '2'.
char upc_check_digit(std::string_view digits);

// Code 128 of ASCII text. The characters À, Ɓ and Ć (U+00C0, U+0181, U+0106) select code set
// A, B or C where they stand and are no data; a text that begins with none of them starts in
// the set that suits its first characters (C for a run of at least four digits, or a text of
// exactly two; A when a control character comes before any small letter; otherwise B), and a
// text without any of them switches sets on its own: to C for runs of at least four digits at
// the end or six in the middle, with a shift for a single character of the other letter set.
// Fails with kLengthInvalid for a text shorter than 2 bytes, kDataInvalid for a character
// outside ASCII (or outside the selected set), kNoData when nothing is left to encode or a
// lone digit stands in set C.
Encoded encode_code128(std::string_view text);

// Code 93 of 1 to 256 characters of its set (digits, capital letters, space and - . $ / + %),
// with both check characters and the termination bar. Small letters are refused.
Encoded encode_code93(std::string_view text);

// Codabar of 1 to 256 characters of "0123456789-$:/.+ABCD" (start and stop characters are the
// caller's: nothing is added); wide elements are three modules, narrow ones one, characters
// are separated by one narrow space. Small letters are refused.
Encoded encode_codabar(std::string_view text);

}  // namespace dorvant::barcode
