/*
 * Parses a message into a tree of nodes and walks that tree, either to collect the parameters'
 * names or to build the finished text. A plural's branches are lists of nodes themselves, so the
 * parser and both walks recurse, and each walk hands the enclosing plural down for # to refer to.
 * Comparing two catalogues rests on the collected names alone, not on the wording. Nothing is kept
 * between calls: a message is parsed anew each time. One that does not parse is refused with a
 * reason when its parameters are asked for, but comes back unchanged when it is formatted.
 */
#include "messages/message_format.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>

namespace messages {

namespace {

// One piece of a parsed message. A kCount node carries no name; which value it shows depends on
// the plural around it, known only while the tree is walked.
struct Node {
  enum class Kind { kText, kParameter, kPlural, kCount };
  Kind kind = Kind::kText;
  std::string text;  // kText: the text; kParameter, kPlural: the name
  // The key is kept as the message writes it, with the equals sign for an exact count: "=0",
  // "one", "other".
  std::vector<std::pair<std::string, std::vector<Node>>> branches;  // kPlural
};

// Plain comparisons, so the locale has no say and the bytes of UTF-8 letters are never part of a
// name.
bool IsNameStart(char c) { return c >= 'a' && c <= 'z'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '_'; }

const std::set<std::string_view> kCategories = {"zero", "one", "two", "few", "many", "other"};

// A recursive descent over one message, good for a single Parse because at_ only moves forward. It
// holds a view, so the message's text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // On failure the reason ends with the byte where parsing stopped: "{count" gives "{count not
  // closed (at byte 6)". The nodes may then be partly filled and are not to be used.
  bool Parse(std::vector<Node>* nodes, std::string* reason) {
    if (!Nodes(false, nodes)) {
      *reason = reason_ + " (at byte " + std::to_string(at_) + ")";
      return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    reason_ = reason;
    return false;
  }

  void Spaces() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }

  // Takes the longest name at the current place, or returns an empty string and moves nothing when
  // no lowercase letter is there. Parameters, the word plural and the categories are all read with
  // it.
  std::string Name() {
    const std::size_t from = at_;
    if (at_ < text_.size() && IsNameStart(text_[at_])) {
      while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    }
    return std::string(text_.substr(from, at_ - from));
  }

  /// Nodes up to the end, or in a branch up to its closing brace (which
  /// is taken).
  bool Nodes(bool in_branch, std::vector<Node>* nodes) {
    std::string text;
    // Called before any other node is added, so that text and nodes keep the message's order.
    // Empty text makes no node, and the clear is needed because a moved-from string has no
    // promised content.
    const auto flush = [&] {
      if (!text.empty()) nodes->push_back({Node::Kind::kText, std::move(text), {}});
      text.clear();
    };
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '}') {
        if (!in_branch) return Fail("a closing brace with no opening one");
        ++at_;
        flush();
        return true;
      }
      // Outside a branch # is ordinary text and falls through to the case below.
      if (c == '#' && in_branch) {
        ++at_;
        flush();
        nodes->push_back({Node::Kind::kCount, "", {}});
        continue;
      }
      if (c != '{') {
        text += c;
        ++at_;
        continue;
      }
      flush();
      ++at_;
      Spaces();
      Node node;
      node.text = Name();
      if (node.text.empty()) return Fail("a brace with no parameter's name after it");
      Spaces();
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        node.kind = Node::Kind::kParameter;
        nodes->push_back(std::move(node));
        continue;
      }
      if (at_ >= text_.size() || text_[at_] != ',') return Fail("{" + node.text + " not closed");
      ++at_;
      Spaces();
      if (Name() != "plural") return Fail("{" + node.text + ", ...} is not a plural");
      Spaces();
      if (at_ >= text_.size() || text_[at_] != ',') return Fail("a plural with no branches");
      ++at_;
      node.kind = Node::Kind::kPlural;
      bool other = false;
      for (;;) {
        Spaces();
        if (at_ >= text_.size()) return Fail("a plural not closed");
        if (text_[at_] == '}') {
          ++at_;
          break;
        }
        std::string key;
        if (text_[at_] == '=') {
          // The key starts at the equals sign, so "=0" has size 2 and a lone "=" has size 1 and is
          // refused.
          const std::size_t from = at_++;
          while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
          key = std::string(text_.substr(from, at_ - from));
          if (key.size() < 2) return Fail("an exact branch with no number");
        } else {
          key = Name();
          if (kCategories.count(key) == 0) return Fail("\"" + key + "\" is no plural category");
        }
        other = other || key == "other";
        Spaces();
        if (at_ >= text_.size() || text_[at_] != '{') return Fail("a branch with no text");
        ++at_;
        std::vector<Node> branch;
        // The inner call also takes the branch's closing brace, so the loop goes on right after
        // it. When it fails it has already set reason_, which must not be overwritten here.
        if (!Nodes(true, &branch)) return false;
        node.branches.emplace_back(std::move(key), std::move(branch));
      }
      // Put falls back on "other", so requiring it here means that every count finds a branch.
      if (!other) return Fail("a plural with no \"other\" branch");
      nodes->push_back(std::move(node));
    }
    if (in_branch) return Fail("a branch not closed");
    flush();
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string reason_;
};

/// The names the nodes use, in order; and those whose value they show
/// (as {name}, or as # in the name's own plural), not only choose by.
void Collect(const std::vector<Node>& nodes, const std::string& plural,
             std::vector<std::string>* names, std::set<std::string>* shown) {
  for (const Node& node : nodes) {
    if (node.kind == Node::Kind::kParameter || node.kind == Node::Kind::kPlural) {
      // A search in the vector rather than a set, since the order of first appearance becomes the
      // order of the generated functions' parameters.
      if (std::find(names->begin(), names->end(), node.text) == names->end()) {
        names->push_back(node.text);
      }
    }
    if (node.kind == Node::Kind::kParameter) shown->insert(node.text);
    // The name is never empty here, because the parser makes kCount nodes only inside a branch.
    // "{count, plural, one {# face} other {# faces}}" shows count; with branches of plain words it
    // would only choose by it.
    if (node.kind == Node::Kind::kCount) shown->insert(plural);
    for (const auto& branch : node.branches) Collect(branch.second, node.text, names, shown);
  }
}

// Returns a pointer into the arguments, good while they are unchanged, or null when the name is
// not among them. The first of two equal names wins.
const Value* Find(const Arguments& arguments, const std::string& name) {
  for (const auto& [key, value] : arguments) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::string Shown(const Value& value) {
  return value.is_number ? std::to_string(value.number) : value.text;
}

// Appends the nodes' text to out. The count is the value of the innermost plural around these
// nodes, null at the top level or when that plural's argument is lacking; # then puts nothing.
void Put(const std::vector<Node>& nodes, const Arguments& arguments, PluralRule plural,
         const Value* count, std::string* out) {
  for (const Node& node : nodes) {
    switch (node.kind) {
      case Node::Kind::kText:
        *out += node.text;
        break;
      case Node::Kind::kCount:
        if (count != nullptr) *out += Shown(*count);
        break;
      case Node::Kind::kParameter: {
        const Value* value = Find(arguments, node.text);
        if (value != nullptr) {
          *out += Shown(*value);
        } else {
          out->append(1, '{').append(node.text).append(1, '}');
        }
        break;
      }
      case Node::Kind::kPlural: {
        const Value* value = Find(arguments, node.text);
        // A lacking argument, or one that holds text, chooses the branch as 0 would.
        const int64_t n = value != nullptr ? value->number : 0;
        // (Appended, not "=" + text: GCC 12's -Wrestrict warns falsely of
        // that at -O2.)
        const std::string exact = std::string(1, '=').append(std::to_string(n));
        const std::string category = plural(n);
        const std::vector<Node>* chosen = nullptr;
        // Three passes give the order of preference, whatever order the branches are written in:
        // the exact count, the category, then "other". A count of 1 takes "=1" even if "one"
        // stands before it.
        for (const auto& [key, branch] : node.branches) {
          if (key == exact) chosen = &branch;
        }
        for (const auto& [key, branch] : node.branches) {
          if (chosen == nullptr && key == category) chosen = &branch;
        }
        for (const auto& [key, branch] : node.branches) {
          if (chosen == nullptr && key == "other") chosen = &branch;
        }
        if (chosen != nullptr) Put(*chosen, arguments, plural, value, out);
        break;
      }
    }
  }
}

}  // namespace

bool MessageParameters(std::string_view message, std::vector<std::string>* parameters,
                       std::string* reason, std::set<std::string>* shown) {
  std::vector<Node> nodes;
  if (!Parser(message).Parse(&nodes, reason)) return false;
  // Cleared only after the parse, so a message that fails leaves the caller's list as it was.
  parameters->clear();
  std::set<std::string> values;
  Collect(nodes, "", parameters, &values);
  if (shown != nullptr) *shown = std::move(values);
  return true;
}

std::string FormatMessage(std::string_view message, const Arguments& arguments, PluralRule plural) {
  std::vector<Node> nodes;
  std::string reason;
  if (!Parser(message).Parse(&nodes, &reason)) return std::string(message);
  std::string out;
  Put(nodes, arguments, plural, nullptr, &out);
  return out;
}

std::vector<std::string> CatalogueProblems(const std::map<std::string, std::string>& reference,
                                           const std::map<std::string, std::string>& language,
                                           const std::string& language_name) {
  std::vector<std::string> problems;
  for (const auto& [code, message] : reference) {
    const bool named =
        !code.empty() && IsNameStart(code[0]) && std::all_of(code.begin(), code.end(), IsNameChar);
    // No continue here: a badly named code still has its messages compared, so one run can report
    // both problems.
    if (!named) problems.push_back(code + ": not a code's name ([a-z][a-z0-9_]*)");
    const auto found = language.find(code);
    if (found == language.end()) {
      problems.push_back(code + ": no message in " + language_name);
      continue;
    }
    std::vector<std::string> expected, given;
    std::set<std::string> expected_shown, given_shown;
    std::string reason;
    if (!MessageParameters(message, &expected, &reason, &expected_shown)) {
      problems.push_back(code + ": the reference's message is not well formed: " + reason);
      // Without both lists of parameters there is nothing to compare, so a message that does not
      // parse yields this one problem and the next code is taken.
      continue;
    }
    if (!MessageParameters(found->second, &given, &reason, &given_shown)) {
      problems.push_back(code + ": the " + language_name +
                         " message is not well formed: " + reason);
      continue;
    }
    // A language may leave out a count that the reference only chooses its
    // words by (Japanese has no plural), never a value that it shows.
    for (const std::string& name : given) {
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        problems.push_back(code + ": the " + language_name + " message has {" + name +
                           "}, which the code has not");
      }
    }
    // Goes through the shown names, not all the expected ones, which is what lets a count that
    // only chooses words be left out.
    for (const std::string& name : expected_shown) {
      if (std::find(given.begin(), given.end(), name) == given.end()) {
        problems.push_back(code + ": the " + language_name + " message leaves out {" + name + "}");
      }
    }
  }
  // The first loop sees the reference's codes alone, so this one finds the extra codes. Their
  // problems come last in the list.
  for (const auto& [code, message] : language) {
    if (reference.count(code) == 0) {
      problems.push_back(code + ": in " + language_name + " but no code of the reference");
    }
  }
  return problems;
}

}  // namespace messages
