#include "records/movement_report_reply.hpp"

#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace dorvant::types {

namespace {

// Writes a record as its own writer does, member by member, except the members `special`
// writes itself (it answers whether it wrote the value of the member whose key it is given);
// `more` writes members of its own after the record's.
template <class T, class Special, class More = void (*)(JsonWriter&)>
void write_record_with(
    JsonWriter& w, const T& v, const Special& special, const More& more = [](JsonWriter&) {}) {
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        (
            [&](const auto& field) {
              w.key(field.key);
              if (field.null_written) {
                w.null();
              } else if (!special(w, field.key)) {
                FieldKind<typename std::remove_cvref_t<decltype(field)>::Member>::write(w, v.*(field.member),
                                                                                        field.opts);
              }
            }(f),
            ...);
      },
      RecordCodec<T>::kDef.fields);
  more(w);
  w.end_object();
}

// The page's products in the order the lines first name them, each once.
class PageProducts {
 public:
  // Writes the line's product as its id, keeping the record for the page's list; a product
  // without an id is written whole.
  void write_line_product(JsonWriter& w, const std::optional<records::ProductEntity>& product) {
    if (!product || !product->id) {
      FieldKind<std::optional<records::ProductEntity>>::write(w, product, {});
      return;
    }
    w.begin_object();
    w.key("id");
    w.string(*product->id);
    w.end_object();
    if (seen_.insert(*product->id).second) products_.push_back(&*product);
  }

  void write_list(JsonWriter& w) const {
    w.begin_array();
    for (const auto* product : products_) {
      w.element();
      FieldKind<records::ProductEntity>::write(w, *product, {});
    }
    w.end_array();
  }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<const records::ProductEntity*> products_;
};

void write_line(JsonWriter& w, const records::OrderItemEntity& line, PageProducts& products) {
  write_record_with(w, line, [&](JsonWriter& out, std::string_view key) {
    if (key != "product") return false;
    products.write_line_product(out, line.product);
    return true;
  });
}

void write_order(JsonWriter& w, const records::OrderEntity& order, PageProducts& products) {
  write_record_with(w, order, [&](JsonWriter& out, std::string_view key) {
    if (key != "items") return false;
    out.begin_array();
    for (const auto& line : order.items) {
      out.element();
      write_line(out, line, products);
    }
    out.end_array();
    return true;
  });
}

}  // namespace

JsonStatus FieldKind<records::MovementReportReply>::read(JsonReader& r, records::MovementReportReply& out, FieldOpts) {
  out.products_by_page = false;
  return FieldKind<records::MovementReportPage>::read(r, out.page, {});
}

void FieldKind<records::MovementReportReply>::write(JsonWriter& w, const records::MovementReportReply& v, FieldOpts) {
  if (!v.products_by_page) {
    FieldKind<records::MovementReportPage>::write(w, v.page, {});
    return;
  }
  PageProducts products;
  write_record_with(
      w, v.page,
      [&](JsonWriter& out, std::string_view key) {
        if (key != "items") return false;
        out.begin_array();
        for (const auto& order : v.page.items) {
          out.element();
          write_order(out, order, products);
        }
        out.end_array();
        return true;
      },
      [&](JsonWriter& out) {
        out.key("products");
        products.write_list(out);
      });
}

Json FieldKind<records::MovementReportReply>::to_value(const records::MovementReportReply& v, FieldOpts) {
  return FieldKind<records::MovementReportPage>::to_value(v.page, {});
}

void FieldKind<records::MovementReportReply>::debug(std::string& out, const records::MovementReportReply& v,
                                                    FieldOpts) {
  FieldKind<records::MovementReportPage>::debug(out, v.page, {});
}

}  // namespace dorvant::types
