#pragma once
// The built-in print templates: the label template and the 58 mm and 80 mm receipt templates.
// Every line ends in CR LF; placeholders stand in double braces. A new device configuration
// takes them, the printer falls back on them, and the settings screen offers them again.

#include <string>

namespace dorvant::print_templates {

const std::string& default_label_template();
const std::string& default_receipt_template_58mm();
const std::string& default_receipt_template_80mm();

}  // namespace dorvant::print_templates
