// A small JSON writer for the answers programs read (adc786 info --format
// json): objects, arrays, strings with their escapes, whole and finite
// numbers, two blanks of indent a level. The caller pairs Begin and End.
#pragma once

#include <cstdint>
#include <string>

class JsonWriter {
 public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value in an object.
  void Key(const std::string& key);
  void String(const std::string& value);
  void Number(int64_t value);
  // Finite numbers with digits enough to read back the same double; a NaN
  // or an infinity, which JSON cannot hold, is written as null.
  void Number(double value);
  void Bool(bool value);
  // A key and its value, in an object.
  void Field(const std::string& key, const std::string& value) {
    Key(key);
    String(value);
  }
  void Field(const std::string& key, int64_t value) {
    Key(key);
    Number(value);
  }
  void Field(const std::string& key, double value) {
    Key(key);
    Number(value);
  }

  // The text so far, with a final newline once the outermost value ended.
  const std::string& Text() const { return out_; }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void NewLine();

  std::string out_;
  int depth_ = 0;
  bool first_ = true;      // no value yet at this level
  bool afterKey_ = false;  // a key waits for its value
};

// value as a JSON string, quotes included: control characters and the
// non-ASCII bytes of no valid UTF-8 escaped.
std::string JsonQuoted(const std::string& value);
