#include "devices/printing/receipt_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

#include "records/order_records.hpp"
#include "records/user_records.hpp"
#include "records/device_config_entity.hpp"

namespace dorvant::printing {
namespace {

using records::DeviceConfigEntity;
using records::FuelingOrderEntity;
using records::OrderEntity;
using records::OrderItemDiscountEntity;
using records::OrderItemEntity;
using records::OrderItemTaxEntity;
using records::PaymentEntity;
using records::PaymentType;
using types::Decimal;
using types::UtcTime;

Decimal dec(std::string_view text) { return Decimal::parse_plain(text).value(); }

UtcTime at(std::int64_t year, unsigned month, unsigned day, unsigned h, unsigned m, unsigned s) {
  return UtcTime::from_date_time(*types::CalendarDate::from_ymd(year, month, day), h, m, s).value();
}

// Receipts print in the station's zone; Tashkent keeps +05:00 all year.
class StationZone {
 public:
  StationZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "Asia/Tashkent", 1);
  }
  ~StationZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }
  StationZone(const StationZone&) = delete;
  StationZone& operator=(const StationZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

OrderItemEntity item(std::optional<std::string> name, std::string_view count, std::string_view price,
                     std::string_view cost) {
  OrderItemEntity it;
  if (name) {
    records::ProductEntity p;
    p.name = *name;
    it.product = p;
  }
  it.count = dec(count);
  it.price = dec(price);
  it.cost = dec(cost);
  return it;
}

records::UnitEntity unit(std::string short_name) {
  records::UnitEntity u;
  u.short_name = std::move(short_name);
  return u;
}

PaymentEntity payment(PaymentType type, std::string_view summ) {
  PaymentEntity p;
  p.payment_type = type;
  p.summ = dec(summ);
  return p;
}

// A station with a two-line sale: 10 l of fuel and two bottles of water with discount and tax.
struct Sale {
  DeviceConfigEntity config;
  OrderEntity order;
  records::UserEntity cashier;
  std::string order_id = "0f8fad5b-d9cb-469f-a165-70867728950e";

  Sale() {
    config.company_name = "АЗС Дорвант";
    config.company_address = "ул. Навои, 1";
    config.company_phone = "+998 71 200 00 00";
    config.company_tax_code = "301234567";
    config.receipt_footer = "Ждём вас снова";
    order.d_created = at(2025, 3, 10, 9, 5, 7);
    auto fuel = item("АИ-92", "10.000", "12500", "125000");
    fuel.product->unit = unit("л");
    auto water = item("Вода", "2", "5000.00", "10000.00");
    water.product->bar_code = "4780000000017";
    water.discount = dec("500.00");
    water.tax = dec("1071.43");
    order.items = {fuel, water};
    order.summ = dec("134500.00");
    order.tax = dec("1071.43");
    order.payments = {payment(PaymentType::Cash, "134500.00")};
    cashier.full_name = "Иванов И.";
  }

  std::string render(std::string_view width = "80mm", ReceiptItemForm form = ReceiptItemForm::Escpos,
                     bool logged_in = true) const {
    return render_receipt_text(order, config, logged_in ? &cashier : nullptr, order_id, width, form);
  }
};

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

TEST(ReceiptText, BuiltInTemplatesHaveTheirShape) {
  struct Case {
    Paper paper;
    std::size_t lines, bytes, rule_length;
  };
  const std::vector<Case> cases = {{Paper::mm80, 34, 851, 39}, {Paper::mm58, 46, 886, 28}};
  for (const auto& c : cases) {
    const auto& text = builtin_receipt_template(c.paper);
    EXPECT_EQ(text.size(), c.bytes);
    EXPECT_EQ(count_of(text, "\r\n"), c.lines);
    EXPECT_EQ(count_of(text, "\n"), c.lines) << "a bare line feed";
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_NE(text.find("\r\n" + std::string(c.rule_length, '-') + "\r\n"), std::string::npos);
  }
}

TEST(ReceiptText, FillsTheBuiltIn80mmTemplate) {
  StationZone zone;
  const std::string want =
      "\r\n"
      "           АЗС Дорвант\r\n"
      "=======================================\r\n"
      "\r\n"
      "ул. Навои, 1\r\n"
      "Тел: +998 71 200 00 00\r\n"
      "ИНН: 301234567\r\n"
      "---------------------------------------\r\n"
      "\r\n"
      "Чек №: 7728950e\r\n"
      "2025-03-10 14:05:07\r\n"
      "Кассир: Иванов И.\r\n"
      "Клиент: -\r\n"
      "---------------------------------------\r\n"
      "\r\n"
      "1. АИ-92\n   10.000 л x 12500 = 125000\n2. Вода\n   Ш.К: 4780000000017\n   2 шт x 5000.00 = 10000.00\n   "
      "Скидка: -500.00\n   Налог: +1071.43\r\n"
      "---------------------------------------\r\n"
      "\r\n"
      "\r\n"
      "Сумма:                      135000.00\r\n"
      "Скидка:                     500.00\r\n"
      "Налог:                      1071.43\r\n"
      "---------------------------------------\r\n"
      "\r\n"
      "ИТОГО:                         134500.00\r\n"
      "---------------------------------------\r\n"
      "\r\n"
      "Оплата:\r\n"
      "Наличные: 134500.00\r\n"
      "---------------------------------------\r\n"
      "\r\n"
      "       СПАСИБО ЗА ВАШУ ПОКУПКУ!\r\n"
      "Ждём вас снова\r\n"
      "\r\n";
  EXPECT_EQ(Sale().render(), want);
}

TEST(ReceiptText, WidthTextChoosesTemplate) {
  StationZone zone;
  Sale sale;
  sale.config.receipt_template_58mm = "58:{{total}}";
  sale.config.receipt_template_80mm = "80:{{total}}";
  struct Case {
    std::string width, want;
  };
  const std::vector<Case> cases = {
      {"58mm", "58:134500.00"}, {"80mm", "80:134500.00"},  {"", "80:134500.00"},
      {"58MM", "80:134500.00"}, {"58mm ", "80:134500.00"}, {"58", "80:134500.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(sale.render(c.width), c.want) << "'" << c.width << "'";
}

TEST(ReceiptText, ConfiguredTemplateWithoutPlaceholdersFallsBackToTheBuiltIn) {
  StationZone zone;
  Sale sale;
  struct Case {
    std::optional<std::string> configured;
    bool builtin;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true}, {"", true}, {"Итого: {total}", true}, {"{ {total}}", true}, {"{{", false},
  };
  for (const auto& c : cases) {
    sale.config.receipt_template_58mm = c.configured;
    const auto text = sale.render("58mm");
    if (c.builtin) {
      EXPECT_NE(text.find("        КАССОВЫЙ ЧЕК\r\n"), std::string::npos) << c.configured.value_or("<none>");
      EXPECT_NE(text.find("ИТОГО:           134500.00\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(text, *c.configured);
    }
  }
}

TEST(ReceiptText, PlaceholdersFillInOrder) {
  StationZone zone;
  struct Case {
    const char* what;
    std::string templ;
    std::function<void(Sale&)> setup;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"total alone", "{{total}}", [](Sale&) {}, "134500.00"},
      {"every occurrence", "{{tax}}|{{tax}}", [](Sale&) {}, "1071.43|1071.43"},
      {"company name is filled before the date", "{{company_name}}",
       [](Sale& s) { s.config.company_name = "АЗС {{date}}"; }, "АЗС 2025-03-10"},
      {"footer comes after the date", "{{footer_message}}", [](Sale& s) { s.config.receipt_footer = "до {{date}}"; },
       "до {{date}}"},
      {"qr link keeps its order id", "{{qr_code_url}}",
       [](Sale& s) { s.config.qr_code_url = "https://check.example/?id={{order_id}}"; },
       "https://check.example/?id={{order_id}}"},
      {"unknown placeholders stay", "{{unknown}} {{ total }}", [](Sale&) {}, "{{unknown}} {{ total }}"},
      {"fixed empties", "[{{payment_method}}][{{qr_code}}]", [](Sale&) {}, "[][]"},
      {"company fields", "{{company_email}}/{{company_website}}/{{station_name}}/{{shop_name}}",
       [](Sale& s) {
         s.config.company_email = "a@b.uz";
         s.config.company_website = "b.uz";
         s.config.station_name = "№3";
         s.config.shop_name = "Маркет";
       },
       "a@b.uz/b.uz/№3/Маркет"},
      {"unset texts are empty", "[{{company_email}}{{footer_message}}]",
       [](Sale& s) { s.config.receipt_footer.reset(); }, "[]"},
      {"short id whole", "{{order_id}}", [](Sale& s) { s.order_id = "A-17"; }, "A-17"},
      {"short id of eight bytes", "{{order_id}}", [](Sale& s) { s.order_id = "12345678"; }, "12345678"},
      {"short id of a uuid", "{{order_id}}", [](Sale&) {}, "7728950e"},
      {"client name", "{{customer_name}}",
       [](Sale& s) {
         records::ClientEntity c;
         c.name = "ООО Ромашка";
         s.order.client = c;
       },
       "ООО Ромашка"},
      {"no items", "[{{items}}|{{subtotal}}|{{discount}}]", [](Sale& s) { s.order.items.clear(); }, "[|0|0]"},
      {"sums carry the widest scale", "{{subtotal}} {{discount}}",
       [](Sale& s) {
         s.order.items[0].cost = dec("1.50");
         s.order.items[1].cost = dec("2.000");
         s.order.items[0].discount = dec("0.1");
       },
       "3.500 500.10"},
      {"no payments", "Оплата:\n{{payment_details}}\n", [](Sale& s) { s.order.payments.clear(); }, "Оплата:\n\n"},
      {"payments joined", "{{payment_details}}",
       [](Sale& s) { s.order.payments.push_back(payment(PaymentType::CashlessCard, "5")); },
       "Наличные: 134500.00\nБезналичная карта: 5"},
      {"time in the station's zone", "{{date}} {{time}}",
       [](Sale& s) { s.order.d_created = at(2025, 12, 31, 21, 30, 0); }, "2026-01-01 02:30:00"},
  };
  for (const auto& c : cases) {
    Sale sale;
    sale.config.receipt_template_80mm = c.templ;
    c.setup(sale);
    EXPECT_EQ(sale.render(), c.want) << c.what;
  }
}

TEST(ReceiptText, CashierIsEmptyWhenNobodyIsLoggedIn) {
  StationZone zone;
  Sale sale;
  sale.config.receipt_template_80mm = "[{{cashier_name}}]";
  EXPECT_EQ(sale.render("80mm", ReceiptItemForm::Escpos, true), "[Иванов И.]");
  EXPECT_EQ(sale.render("80mm", ReceiptItemForm::Escpos, false), "[]");
}

TEST(ReceiptText, ItemFormsJoinDifferently) {
  StationZone zone;
  Sale sale;
  sale.config.receipt_template_80mm = "{{items}}";
  EXPECT_EQ(sale.render("80mm", ReceiptItemForm::Escpos),
            format_receipt_item(sale.order.items[0], 1) + "\n" + format_receipt_item(sale.order.items[1], 2));
  EXPECT_EQ(sale.render("80mm", ReceiptItemForm::Named), format_named_receipt_item(sale.order.items[0], 1) + "\n\n" +
                                                             format_named_receipt_item(sale.order.items[1], 2));
}

TEST(ReceiptText, LogoTitle) {
  StationZone zone;
  const auto dir = std::filesystem::temp_directory_path() / ("receipt_logo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto logo = dir / "logo.png";
  std::FILE* f = std::fopen(logo.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);

  const std::string eq32(32, '='), eq48(48, '=');
  std::string bars32;
  for (int i = 0; i < 32; ++i) bars32 += "═";
  struct Case {
    const char* what;
    std::optional<std::string> logo_path;
    std::optional<std::string> company;
    std::string width, want;
  };
  const std::vector<Case> cases = {
      {"existing file, even undecodable", logo.string(), "АЗС", "80mm",
       eq48 + "\n     [LOGO: Text printing cannot display image_paths]\n     Company: АЗС\n" + eq48},
      {"a folder counts", dir.string(), "АЗС", "58mm",
       eq32 + "\n     [LOGO: Text printing cannot display image_paths]\n     Company: АЗС\n" + eq32},
      {"existing logo without a company", logo.string(), std::nullopt, "58mm",
       eq32 + "\n     [LOGO: Text printing cannot display image_paths]\n     Company: \n" + eq32},
      // Eight Cyrillic letters and two ASCII: 18 bytes, (32 - 18) / 2 = 7 blanks.
      {"missing file: centred name", (dir / "none.png").string(), "ЗаправкаA1", "58mm",
       bars32 + "\n       ЗаправкаA1\n" + bars32},
      {"empty path", "", "ЗаправкаA1", "58mm", bars32 + "\n       ЗаправкаA1\n" + bars32},
      {"no logo, no company", std::nullopt, std::nullopt, "80mm", ""},
      {"no logo, empty company", std::nullopt, "", "80mm", ""},
  };
  for (const auto& c : cases) {
    Sale sale;
    sale.config.logo_path = c.logo_path;
    sale.config.company_name = c.company;
    sale.config.receipt_template_58mm = "{{logo}}";
    sale.config.receipt_template_80mm = "{{logo}}";
    EXPECT_EQ(sale.render(c.width), c.want) << c.what;
  }
  std::filesystem::remove_all(dir);
}

TEST(ReceiptText, CenterText) {
  auto bars = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "═";
    return s;
  };
  struct Case {
    std::string text;
    std::size_t width;
    std::size_t blanks;
  };
  const std::vector<Case> cases = {
      {"ЗаправкаA1", 32, 7},  // 18 bytes
      {"AB", 48, 23},        {"ABC", 48, 22}, {std::string(32, 'x'), 32, 0}, {std::string(40, 'x'), 32, 0},
      {"Ё", 3, 0},  // 2 bytes: (3 - 2) / 2
      {"x", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(center_text(c.text, c.width),
              bars(c.width) + "\n" + std::string(c.blanks, ' ') + c.text + "\n" + bars(c.width))
        << c.text << " at " << c.width;
  }
  EXPECT_EQ(center_text("", 32), "");
}

TEST(ReceiptText, ReceiptItemLines) {
  struct Case {
    const char* what;
    OrderItemEntity item;
    std::size_t position;
    std::string want;
  };
  auto with = [](OrderItemEntity it, auto change) {
    change(it);
    return it;
  };
  const auto base = item("АИ-92", "1.500", "12500", "18750.000");
  const std::vector<Case> cases = {
      {"two lines, unit fallback", base, 1, "1. АИ-92\n   1.500 шт x 12500 = 18750.000"},
      {"no product", item(std::nullopt, "2", "3", "6"), 3, "3. -\n   2 шт x 3 = 6"},
      {"unit, bar code, discount, tax",
       with(base,
            [](OrderItemEntity& i) {
              i.product->unit = unit("л");
              i.product->bar_code = "123";
              i.discount = dec("0.50");
              i.tax = dec("2.25");
            }),
       12, "12. АИ-92\n   Ш.К: 123\n   1.500 л x 12500 = 18750.000\n   Скидка: -0.50\n   Налог: +2.25"},
      {"zero and negative discount and tax are left out",
       with(base,
            [](OrderItemEntity& i) {
              i.discount = dec("0.00");
              i.tax = dec("-1");
            }),
       1, "1. АИ-92\n   1.500 шт x 12500 = 18750.000"},
      {"unit with an empty short name", with(base, [](OrderItemEntity& i) { i.product->unit = unit(""); }), 1,
       "1. АИ-92\n   1.500  x 12500 = 18750.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_receipt_item(c.item, c.position), c.want) << c.what;
}

OrderItemTaxEntity tax(std::string name, std::string_view value, std::optional<std::string_view> rate = {}) {
  OrderItemTaxEntity t;
  t.name = std::move(name);
  t.value = dec(value);
  if (rate) t.rate = dec(*rate);
  return t;
}

OrderItemDiscountEntity discount(std::string name, std::string_view value) {
  OrderItemDiscountEntity d;
  d.name = std::move(name);
  d.value = dec(value);
  return d;
}

TEST(ReceiptText, NamedReceiptItemLines) {
  auto with = [](OrderItemEntity it, auto change) {
    change(it);
    return it;
  };
  const auto base = item("Вода", "1.500", "2.125", "3.1875");
  struct Case {
    const char* what;
    OrderItemEntity item;
    std::size_t position;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"two decimals, ties to even, two empty lines", base, 1,
       " 1. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n\n"},
      {"fewer places kept, two-digit position",
       with(base,
            [](OrderItemEntity& i) {
              i.count = dec("2");
              i.price = dec("5.5");
              i.cost = dec("11");
              i.product->unit = unit("бут");
            }),
       10, "10. Вода\n   Кол-во: 2 бут\n   Цена: 5.5 x 2 = 11\n\n"},
      {"taxes with and without rate, zero left out",
       with(base,
            [](OrderItemEntity& i) {
              i.taxes = {tax("НДС", "0.3214", "12"), tax("Акциз", "0"), tax("Сбор", "1.005")};
            }),
       2, " 2. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n налоги: \n НДС 12%: 0.32 | Сбор: 1.00\n"},
      {"all taxes zero: no part", with(base, [](OrderItemEntity& i) { i.taxes = {tax("НДС", "0", "12")}; }), 2,
       " 2. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n\n"},
      {"discount entries",
       with(base,
            [](OrderItemEntity& i) {
              i.discounts = {discount("Карта", "0.255"), discount("Ноль", "0"), discount("Акция", "1")};
              i.discount = dec("9");
            }),
       1, " 1. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n\n (скидки: Карта: -0.26; Акция: -1)"},
      {"entries all zero hide the item discount",
       with(base,
            [](OrderItemEntity& i) {
              i.discounts = {discount("Ноль", "0")};
              i.discount = dec("9");
            }),
       1, " 1. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n\n"},
      {"item discount without entries", with(base, [](OrderItemEntity& i) { i.discount = dec("0.125"); }), 1,
       " 1. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n\n (скидка -0.12)"},
      {"item discount rounding to zero", with(base, [](OrderItemEntity& i) { i.discount = dec("0.004"); }), 1,
       " 1. Вода\n   Кол-во: 1.50 шт\n   Цена: 2.12 x 1.50 = 3.19\n\n"},
      {"no product", item(std::nullopt, "1", "2", "2"), 4, " 4. -\n   Кол-во: 1 шт\n   Цена: 2 x 1 = 2\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_named_receipt_item(c.item, c.position), c.want) << c.what;
}

TEST(ReceiptText, SystemReceiptItemLines) {
  auto with = [](OrderItemEntity it, auto change) {
    change(it);
    return it;
  };
  const auto base = item("Вода", "1.500", "2.125", "3.1875");
  struct Case {
    const char* what;
    OrderItemEntity item;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no unit: two blanks", base, "1. Вода\n   1.500  x 2.12 = 3.19"},
      {"no product", item(std::nullopt, "2", "3", "6"), "1. -\n   2  x 3 = 6"},
      {"unit, every entry unrounded",
       with(base,
            [](OrderItemEntity& i) {
              i.product->unit = unit("л");
              i.discounts = {discount("Карта", "0.255"), discount("Ноль", "0")};
              i.taxes = {tax("НДС", "0.3214", "12")};
            }),
       "1. Вода\n   1.500 л x 2.12 = 3.19\n  - Карта: -0.255\n  - Ноль: -0\n  + НДС: +0.3214"},
      {"taxes only",
       with(base,
            [](OrderItemEntity& i) {
              i.taxes = {tax("НДС", "0", "12"), tax("Сбор", "1")};
            }),
       "1. Вода\n   1.500  x 2.12 = 3.19\n  + НДС: +0\n  + Сбор: +1"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_system_receipt_item(c.item, 1), c.want) << c.what;
}

TEST(ReceiptText, PaymentCaptions) {
  struct Case {
    std::string type, caption;
  };
  const std::vector<Case> cases = {
      {"Cash", "Наличные"},
      {"CashlessCard", "Безналичная карта"},
      {"CashlessContract", "По договору"},
      {"CashlessTicket", "Талон"},
      {"CashlessIdCard", "ID карта"},
      {"CashlessBonus", "Бонусы"},
      {"CashlessFuel", "Топливная карта"},
      {"CashlessYandex", "Yandex"},
      {"CASHLESSCARD", "Безналичная карта"},
      {"cash", "Наличные"},
      {"Unknown", "-"},
      {"Card", "-"},
      {"", "-"},
      {" Cash", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(payment_type_caption(c.type), c.caption) << c.type;
  EXPECT_EQ(format_payment_line(payment(PaymentType::CashlessFuel, "70.500")), "Топливная карта: 70.500");
  EXPECT_EQ(format_payment_line(payment(PaymentType::Unknown, "1")), "-: 1");
}

TEST(ReceiptText, EvChargingBlock) {
  StationZone zone;
  const std::string rule(28, '-');
  const auto start = at(2025, 3, 10, 9, 5, 0);  // 14:05 at the station
  auto ev_order = [&](auto change) {
    OrderEntity order;
    order.items = {item("Вода", "1", "1", "1"), item("Электроэнергия", "1", "1", "1")};
    FuelingOrderEntity f;
    f.d_created = start;
    change(f);
    order.items[1].fueling_order = f;
    return order;
  };
  const std::string head = "\n  ⚡ ЗАРЯДКА ЭЛЕКТРОМОБИЛЯ\n" + rule + "\nНачало:   10.03.2025 14:05\n";
  const std::string tail = rule + "\n";
  struct Case {
    const char* what;
    OrderEntity order;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ended after 1 h 5 min", ev_order([&](FuelingOrderEntity& f) {
         f.energy_kwh = 22.456;
         f.d_move = start + std::chrono::minutes(65);
         f.power_kw = 11.0;
         f.soc_start = 20;
         f.soc_percent = 80;
         f.preset_soc = 90;
         f.csms_transaction_id = 4711;
       }),
       head +
           "Конец:    10.03.2025 15:10\nВремя:    1 ч 5 мин\n\nБатарея:  20% → 80%\nЦель SOC: 90%\n"
           "Энергия:  22.46 кВт·ч\nТранзакция: #4711\n" +
           tail},
      {"59 min 59 s: minutes only", ev_order([&](FuelingOrderEntity& f) {
         f.energy_kwh = 1.0;
         f.d_move = start + std::chrono::seconds(3599);
       }),
       head + "Конец:    10.03.2025 15:04\nВремя:    59 мин\n\nЭнергия:  1.00 кВт·ч\n" + tail},
      {"end before start", ev_order([&](FuelingOrderEntity& f) {
         f.csms_transaction_id = 1;
         f.d_move = start - std::chrono::minutes(3);
       }),
       head + "Конец:    10.03.2025 14:02\nВремя:    -3 мин\n\nТранзакция: #1\n" + tail},
      {"still charging shows power", ev_order([&](FuelingOrderEntity& f) {
         f.energy_kwh = 3.0;
         f.power_kw = 11.04;
         f.soc_start = 35;
       }),
       head + "\nБатарея (нач.): 35%\nЭнергия:  3.00 кВт·ч\nМощность: 11.0 кВт\n" + tail},
      {"zero power is not shown", ev_order([&](FuelingOrderEntity& f) {
         f.csms_transaction_id = 9;
         f.power_kw = 0.0;
         f.soc_percent = 55;
       }),
       head + "\nБатарея:  55%\nТранзакция: #9\n" + tail},
      {"fuel pour without energy or transaction", ev_order([](FuelingOrderEntity& f) { f.soc_start = 1; }), ""},
      {"no items", OrderEntity{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ev_charging_receipt_block(c.order, rule), c.want) << c.what;
}

TEST(ReceiptText, EvBlockInTheReceiptUsesTheWidthsRule) {
  StationZone zone;
  Sale sale;
  FuelingOrderEntity f;
  f.d_created = sale.order.d_created;
  f.csms_transaction_id = 5;
  sale.order.items[1].fueling_order = f;
  sale.config.receipt_template_58mm = "{{ev_charging_details}}";
  sale.config.receipt_template_80mm = "{{ev_charging_details}}";
  EXPECT_EQ(sale.render("58mm"), ev_charging_receipt_block(sale.order, std::string(28, '-')));
  EXPECT_EQ(sale.render("80mm"), ev_charging_receipt_block(sale.order, std::string(39, '-')));
}

}  // namespace
}  // namespace dorvant::printing
