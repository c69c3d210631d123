#include "shared/types/json_value_reader.hpp"

namespace dorvant::types {
namespace {

JsonError no_value() { return JsonError{"expected value"}; }

}  // namespace

const Json* JsonValueReader::take() {
  const Json* v = cur_;
  cur_ = nullptr;
  return v;
}

JsonValueReader::Frame& JsonValueReader::push(const Json* container) {
  if (frames_.size() <= depth_) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  f.container = container;
  f.next = 0;
  return f;
}

JsonResult<JsonToken> JsonValueReader::peek() {
  if (cur_ == nullptr) return std::unexpected(no_value());
  switch (cur_->kind()) {
    case Json::Kind::Null:
      return JsonToken::Null;
    case Json::Kind::Bool:
      return JsonToken::Bool;
    case Json::Kind::Int:
    case Json::Kind::UInt:
    case Json::Kind::Double:
      return JsonToken::Number;
    case Json::Kind::String:
      return JsonToken::String;
    case Json::Kind::Array:
      return JsonToken::Array;
    case Json::Kind::Object:
      return JsonToken::Object;
  }
  return JsonToken::Null;
}

JsonStatus JsonValueReader::read_null() {
  if (cur_ == nullptr || !cur_->is_null()) return std::unexpected(wrong_kind(*this, "unit"));
  take();
  return {};
}

JsonResult<bool> JsonValueReader::read_bool() {
  if (cur_ == nullptr || !cur_->is_bool()) return std::unexpected(wrong_kind(*this, "a boolean"));
  return *take()->as_bool();
}

JsonResult<JsonNumber> JsonValueReader::read_number() {
  JsonNumber n;
  if (cur_ == nullptr || !cur_->as_number(n)) return std::unexpected(wrong_kind(*this, "a number"));
  take();
  return n;
}

JsonResult<std::string_view> JsonValueReader::read_string() {
  if (cur_ == nullptr || !cur_->is_string()) return std::unexpected(wrong_kind(*this, "a string"));
  return std::string_view(*take()->as_string());
}

JsonStatus JsonValueReader::begin_array() {
  if (cur_ == nullptr || !cur_->is_array()) return std::unexpected(wrong_kind(*this, "a sequence"));
  push(take());
  return {};
}

JsonResult<bool> JsonValueReader::next_element() {
  Frame& f = frames_[depth_ - 1];
  const JsonArray& items = *f.container->as_array();
  if (f.next < items.size()) {
    cur_ = &items[f.next++];
    return true;
  }
  --depth_;
  return false;
}

JsonStatus JsonValueReader::end_fixed_array(std::size_t) {
  Frame& f = frames_[depth_ - 1];
  const std::size_t size = f.container->as_array()->size();
  --depth_;
  if (f.next < size) return std::unexpected(invalid_length(size, "fewer elements in array"));
  return {};
}

JsonStatus JsonValueReader::begin_object() {
  if (cur_ == nullptr || !cur_->is_object()) return std::unexpected(wrong_kind(*this, "a map"));
  const Json* obj = take();
  sorted_members(*obj->as_object(), push(obj).members);
  return {};
}

JsonResult<bool> JsonValueReader::next_key(std::string_view& key) {
  Frame& f = frames_[depth_ - 1];
  if (f.next < f.members.size()) {
    const JsonMember* m = f.members[f.next++];
    key = m->key;
    cur_ = &m->value;
    return true;
  }
  --depth_;
  return false;
}

JsonStatus JsonValueReader::skip() {
  if (cur_ == nullptr) return std::unexpected(no_value());
  take();
  return {};
}

JsonResult<Json> JsonValueReader::capture() {
  if (cur_ == nullptr) return std::unexpected(no_value());
  return *take();
}

JsonError JsonValueReader::syntax_error(std::string_view what) { return JsonError{std::string(what)}; }

}  // namespace dorvant::types
