#include "json_shape.h"

#include <algorithm>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace vk::sim::json_shape {
namespace {

using Json = nlohmann::json;

// Events of the parse, keeping the key path of the value being read. Each
// open object or array keeps only its own step of the path, so deep nesting
// costs no more than its length.
class ShapeEvents {
 public:
  explicit ShapeEvents(std::string_view text, std::string_view source) : text_(text), source_(source) {}

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(Json::number_integer_t) { return Value(); }
  bool number_unsigned(Json::number_unsigned_t) { return Value(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Value(); }
  bool string(Json::string_t&) { return Value(); }
  bool binary(Json::binary_t&) { return Value(); }
  bool start_object(std::size_t) { return Push(false); }
  bool start_array(std::size_t) { return Push(true); }
  bool end_object() { return Pop(); }
  bool end_array() { return Pop(); }
  bool key(Json::string_t& name) {
    if (frames_.empty()) return true;
    Frame& f = frames_.back();
    f.key = name;
    if (!f.keys.insert(name).second && error_.empty()) error_ = Line(0, Path(), "key given twice");
    return true;
  }
  bool parse_error(std::size_t position, const std::string& token, const Json::exception& e) {
    if (!error_.empty()) return false;
    if (e.id == 406) {  // a number beyond what a double holds
      error_ = Line(position, Path(), "number too large: " + token);
    } else {
      // The library's message reads "[json...] parse error at line L, column C: what".
      std::string what = e.what();
      const auto column = what.find("column ");
      const auto colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
      if (colon != std::string::npos) what = what.substr(colon + 2);
      error_ = Line(position, "", what);
    }
    return false;
  }

  const std::string& Error() const { return error_; }

 private:
  struct Frame {
    bool array = false;
    std::string step;      // ".key" or "[i]" from the parent to this value
    std::size_t next = 0;  // arrays: index of the next element
    std::string key;       // objects: the key being read
    std::set<std::string> keys;
  };

  // The step to the value that starts now; `take` moves an array on.
  std::string Step(bool take) {
    if (frames_.empty()) return "";
    Frame& f = frames_.back();
    if (!f.array) return "." + f.key;
    return "[" + std::to_string(take ? f.next++ : f.next) + "]";
  }
  bool Value() {
    Step(true);
    return true;
  }
  bool Push(bool array) {
    Frame f;
    f.array = array;
    f.step = Step(true);
    frames_.push_back(std::move(f));
    return true;
  }
  bool Pop() {
    if (!frames_.empty()) frames_.pop_back();
    return true;
  }
  // The key path of the value being read now.
  std::string Path() {
    std::string path;
    for (const Frame& f : frames_) path += f.step;
    path += Step(false);
    return path.empty() || path[0] != '.' ? path : path.substr(1);
  }
  // "file:line: path: what"; the line of the byte before `position`
  // (0: no line, the key path says where).
  std::string Line(std::size_t position, const std::string& path, const std::string& what) const {
    std::string line(source_);
    if (position > 0 || path.empty()) {
      const std::size_t end = std::min(position > 0 ? position - 1 : 0, text_.size());
      line += ":" + std::to_string(1 + std::count(text_.begin(), text_.begin() + end, '\n'));
    }
    if (!path.empty()) line += ": " + path;
    return line + ": " + what;
  }

  std::string_view text_;
  std::string_view source_;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace

std::string Check(std::string_view text, std::string_view source) {
  ShapeEvents events(text, source);
  try {
    Json::sax_parse(text.begin(), text.end(), &events);
  } catch (const std::exception& e) {  // the reader reports through the events; this is a last guard
    return std::string(source) + ":1: " + e.what();
  }
  return events.Error();
}

}  // namespace vk::sim::json_shape
