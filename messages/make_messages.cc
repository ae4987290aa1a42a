// Makes the catalogues into the programs, once they pass their checks
// (messages::CatalogueProblems):
//
//   make_messages EN.json JA.json OUT_DIR
//
// writes OUT_DIR/messages_data.cc (messages/messages_data.h's entries) and
// OUT_DIR/messages/message_codes.h: a function a code, in namespace msg,
// whose parameters are the message's in the order English names them, each
// a messages::Value:
//
//   inline messages::Message export_writing(messages::Value folder) {...}
//
// Exits 1, naming every problem, when the catalogues do not pass.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "messages/message_format.h"

namespace {

// Fills the catalogue from the JSON's key and string pairs. A failure partway returns false and
// leaves the pairs added so far in the map, so a caller must not use it then; main exits.
bool Read(const char* path, std::map<std::string, std::string>* catalogue) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "make_messages: " << path << ": cannot be read\n";
    return false;
  }
  // The parser reports bad JSON by throwing, so the catch below turns that into a printed line and
  // a false return, like the other failures.
  try {
    const nlohmann::json json = nlohmann::json::parse(in);
    for (const auto& [code, message] : json.items()) {
      if (!message.is_string()) {
        std::cerr << "make_messages: " << path << ": " << code << ": not a string\n";
        return false;
      }
      catalogue->emplace(code, message.get<std::string>());
    }
  } catch (const nlohmann::json::exception& error) {
    std::cerr << "make_messages: " << path << ": " << error.what() << "\n";
    return false;
  }
  return true;
}

/// The text as a C++ string literal.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A quote would end the literal early and a backslash would start an escape, so both get a
    // backslash before them.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Octal, which (unlike hex) never swallows the digits after it.
      char escaped[8];
      // Padding to three digits matters because an octal escape takes at most three: byte 0x01
      // followed by the text "7" gives \0017, still two characters. UTF-8 goes out byte by byte,
      // so 顔 (E9 A1 94) becomes \351\241\224.
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool Write(const std::string& path, const std::string& text) {
  // An ofstream makes no directories, so the folder of the path has to exist beforehand; otherwise
  // the stream fails and the result is false.
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_messages EN.json JA.json OUT_DIR\n";
    return 2;
  }
  std::map<std::string, std::string> english, japanese;
  if (!Read(argv[1], &english) || !Read(argv[2], &japanese)) return 1;
  const std::vector<std::string> problems =
      messages::CatalogueProblems(english, japanese, "Japanese");
  for (const std::string& problem : problems) std::cerr << "make_messages: " << problem << "\n";
  // The loop below leans on this exit: japanese.at finds each code, each code has the form of a
  // function's name, and each message parses, which is why the result of MessageParameters is not
  // looked at.
  if (!problems.empty()) return 1;

  std::ostringstream data, codes;
  data << "// Made by messages/make_messages.cc from messages/en.json and ja.json.\n"
          "#include \"messages/messages_data.h\"\n\n"
          "namespace messages::data {\n\nconst Entry kEntries[] = {\n";
  codes << "// Made by messages/make_messages.cc from messages/en.json: a function a\n"
           "// code (messages/messages.h).\n"
           "#pragma once\n\n#include \"messages/messages.h\"\n\nnamespace msg {\n";
  // The map gives the codes in byte order, the order of strcmp, and the entries must be written in
  // it because Find in messages.cc searches them by halves.
  for (const auto& [code, message] : english) {
    data << "    {" << Literal(code) << ", " << Literal(message) << ", "
         << Literal(japanese.at(code)) << "},\n";
    std::vector<std::string> parameters;
    std::string reason;
    messages::MessageParameters(message, &parameters, &reason);
    codes << "\ninline messages::Message " << code << "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      codes << (i > 0 ? ", " : "") << "messages::Value " << parameters[i];
    }
    // For export_writing with the parameter folder the body becomes: return {"export_writing",
    // {{"folder", std::move(folder)}}}; the name is a string literal because Arguments keeps a
    // bare pointer to it.
    codes << ") {\n  return {\"" << code << "\", {";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      codes << (i > 0 ? ", " : "") << "{\"" << parameters[i] << "\", std::move(" << parameters[i]
            << ")}";
    }
    codes << "}};\n}\n";
  }
  data << "};\n\nconst std::size_t kEntryCount = sizeof kEntries / sizeof kEntries[0];\n\n"
          "}  // namespace messages::data\n";
  codes << "\n}  // namespace msg\n";
  const std::string out = argv[3];
  if (!Write(out + "/messages_data.cc", data.str()) ||
      !Write(out + "/messages/message_codes.h", codes.str())) {
    std::cerr << "make_messages: cannot write into " << out << "\n";
    return 1;
  }
  return 0;
}
