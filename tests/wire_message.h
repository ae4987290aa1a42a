// A message as the studio sends it to the page, {"code", "params"}: checked
// against the English catalogue, and worded from it as the page words it
// (studio/page/messages.js), for the tests to compare with a sentence.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "messages/messages.h"

namespace wire {

/// What is wrong with a message of the wire: "" when its code is one of
/// the English catalogue's and its params are exactly the parameters that
/// the English message names, each a number, a text, a list of those, or
/// (a reason) such a message, right in turn.
inline std::string Problem(const nlohmann::json& message) {
  static const std::map<std::string, std::string> english =
      messages::Catalogue(messages::Language::kEnglish);
  if (!message.is_object() || !message.contains("code") || !message["code"].is_string() ||
      !message.contains("params") || !message["params"].is_object()) {
    return "no {code, params}: " + message.dump();
  }
  const std::string code = message["code"].get<std::string>();
  const auto found = english.find(code);
  if (found == english.end()) return code + ": no code of the catalogue";
  std::vector<std::string> parameters;
  std::string reason;
  if (!messages::MessageParameters(found->second, &parameters, &reason))
    return code + ": " + reason;
  const std::set<std::string> wanted(parameters.begin(), parameters.end());
  std::set<std::string> given;
  for (const auto& [name, value] : message["params"].items()) {
    given.insert(name);
    const std::vector<nlohmann::json> values =
        value.is_array() ? value.get<std::vector<nlohmann::json>>() : std::vector{value};
    for (const nlohmann::json& item : values) {
      if (item.is_object()) {
        const std::string inner = Problem(item);
        if (!inner.empty()) return code + "." + name + ": " + inner;
      } else if (!item.is_number_integer() && !item.is_string()) {
        return code + "." + name + ": neither a whole number, a text nor a message";
      }
    }
  }
  if (given != wanted)
    return code + ": params " + message["params"].dump() + " against \"" + found->second + "\"";
  return "";
}

/// A value of a message's params as the English page shows it.
inline std::string EnglishValue(const nlohmann::json& value);

/// The message worded in English as the page words it; the problem, in
/// brackets, for a message that is not right (Problem).
inline std::string English(const nlohmann::json& message) {
  const std::string problem = Problem(message);
  if (!problem.empty()) return "[" + problem + "]";
  const std::string code = message["code"].get<std::string>();
  messages::Message worded{code.c_str(), {}};
  std::vector<std::string> names;  // alive while the arguments point at them
  for (const auto& [name, value] : message["params"].items()) names.push_back(name);
  for (const std::string& name : names) {
    const nlohmann::json& value = message["params"][name];
    if (value.is_number_integer()) {
      worded.arguments.emplace_back(name.c_str(), value.get<int64_t>());
    } else {
      worded.arguments.emplace_back(name.c_str(), EnglishValue(value));
    }
  }
  return messages::Text(messages::Language::kEnglish, worded);
}

inline std::string EnglishValue(const nlohmann::json& value) {
  if (value.is_object()) return English(value);
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) return value.dump();
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string item = EnglishValue(value[i]);
    text = i == 0 ? item : i + 1 == value.size() ? text + " and " + item : text + ", " + item;
  }
  return text;
}

}  // namespace wire
