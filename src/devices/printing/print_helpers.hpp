#pragma once
// Small conversions shared by every print path: paper width in millimetres, the ESC/POS cut,
// the short order number on receipts and the code page 866 text of serial receipt printers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvant::printing {

// Paper width settings. Exactly "58mm" selects 58 mm paper; every other width text (letter
// case, blanks, empty) selects 80 mm paper.
enum class Paper { mm58, mm80 };
Paper paper_of_width_text(std::string_view printer_width);

// Printer dots across the paper: 384 for 58 mm, 576 for 80 mm.
std::uint32_t paper_dots(Paper paper);

// White space (Unicode) around the number and around "mm" is dropped.
// " 58mm " -> 58, "80" -> 80, "58mmmm" -> 58 (every trailing "mm" goes), "+58" -> 58.
// None for "", "mm", "58 cm", a lone sign or a value above 4294967295.
std::optional<std::uint32_t> parse_width_mm(std::string_view text);

// GS V 0: full cut, the bytes 1D 56 00.
std::string escpos_full_cut();

// The order number printed on receipts: the id itself when it is at most 8 bytes long, else
// its last 8 characters (characters, not bytes).
std::string short_order_number(std::string_view order_id);

// One byte per character in code page 866: ASCII as is, А..п 80..AF, р..я E0..EF, Ё F0, ё F1,
// № FC; every other character, and every byte that is no well-formed UTF-8, becomes "?" (3F).
std::string encode_cp866(std::string_view text);

// Replaces every occurrence of `from` (not empty) in `text` by `to`; a `to` that contains `from`
// is not replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

}  // namespace dorvant::printing
