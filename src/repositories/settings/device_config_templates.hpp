#pragma once
// The built-in print templates: the label template and the 58 mm and 80 mm receipt templates.
// Every line ends in CR LF; placeholders stand in double braces.

#include <string>

namespace dorvant::repositories {

const std::string& default_label_template();
const std::string& default_receipt_template_58mm();
const std::string& default_receipt_template_80mm();

}  // namespace dorvant::repositories
