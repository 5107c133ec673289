/*
 * Turns a parsed template tree, or one condition, into indented text for reading and comparison.
 * Block and Node call each other down the tree with a growing depth, and whatever they print
 * passes through Line into one string held by the Dumper. DumpTemplate walks the root block and
 * then the subs, while DumpBlock starts from a given block. DumpCondition keeps no state and
 * builds its string by recursion, which Block then places on a line.
 */
#include "framework/templates/template_dump.h"

#include <cstdio>

#include "framework/templates/condition.h"
#include "framework/templates/include_node.h"
#include "framework/templates/template.h"
#include "framework/templates/template_block.h"

namespace {

// The loop variable is unsigned, so bytes from 0x80 up stay above the control range and pass
// through unchanged. Escaping line breaks is what keeps a node on a single line.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Remaining control bytes become a backslash, x and two hex digits: byte 0x1B prints as
        // \x1B.
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* StatementName(int32_t kind) {
  static const char* const kNames[] = {"empty", "reference", "set",  "init", "toggle", "inc",
                                       "options", "view",    "call", "exit", "continue", "break"};
  // The kind indexes the table directly, so the names must stay in the order of the kind values. A
  // kind outside the range prints as "?" instead of reading past the array.
  return kind >= 0 && kind <= kStatementBreak ? kNames[kind] : "?";
}

const char* BlockName(int32_t kind) {
  static const char* const kNames[] = {"list", "?",      "for-to", "for-each", "if",
                                       "else", "select", "case",   "default",  "sub"};
  return kind >= 0 && kind <= kBlockSub ? kNames[kind] : "?";
}

const char* CodeName(int32_t code) {
  switch (code) {
    case kConditionEqual: return "eq";
    case kConditionNotEqual: return "ne";
    case kConditionLess: return "lt";
    case kConditionLessEqual: return "le";
    case kConditionGreater: return "gt";
    case kConditionGreaterEqual: return "ge";
    case kConditionAnd: return "and";
    case kConditionOr: return "or";
    case kConditionSum: return "sum";
    default: return "one";
  }
}

std::string Tokens(const CTokenList& tokens) {
  std::string out;
  for (const std::string& token : tokens.tokens()) out += " " + Quote(token);
  if (tokens.HasSignTokens()) out += " signs";
  return out;
}

class Dumper {
 public:
  void Block(const CTemplateBlock& block, int depth, const char* role) {
    std::string line = role;
    // An include is itself a block, so it must be recognised before the kind is looked at, or it
    // would print as an ordinary block or page.
    if (const auto* include = dynamic_cast<const CIncludeNode*>(&block)) {
      line += "include " + Quote(include->GetFileName());
    } else if (block.GetKind() == kBlockList) {
      line += "page";
    } else {
      line += "block " + std::to_string(block.GetKind()) + " " + BlockName(block.GetKind()) +
              ":" + Tokens(block.GetTokens());
    }
    Line(depth, line);
    if (block.GetCondition() != nullptr) {
      Line(depth + 1, "condition " + DumpCondition(*block.GetCondition()));
    }
    // Child nodes come first, then cases, then the else branch. Dumps are compared as text, so
    // changing this order changes the expected output of whole trees.
    for (const CTemplateNode* node : block.GetNodes().items()) Node(*node, depth + 1);
    for (const CTemplateBlock* branch : block.GetCases().items()) {
      Block(*branch, depth + 1, "case ");
    }
    if (block.GetElse() != nullptr) Block(*block.GetElse(), depth + 1, "else ");
  }

  void Node(const CTemplateNode& node, int depth) {
    // Blocks are tested first because they recurse; a node that matches none of the three casts is
    // printed as literal text.
    if (const auto* block = dynamic_cast<const CTemplateBlock*>(&node)) {
      Block(*block, depth, "");
    } else if (const auto* statement = dynamic_cast<const CStatement*>(&node)) {
      Line(depth, "statement " + std::to_string(statement->GetKind()) + " " +
                      StatementName(statement->GetKind()) + ":" +
                      Tokens(statement->GetTokens()));
    } else if (dynamic_cast<const CVariableNode*>(&node) != nullptr) {
      Line(depth, "ref " + Quote(node.GetText()));
    } else {
      Line(depth, "text " + Quote(node.GetText()));
    }
  }

  void Line(int depth, const std::string& text) {
    // Two spaces a level. The depth must not be negative, since the cast would turn it into a huge
    // count.
    out_.append(static_cast<size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }

  std::string& out() { return out_; }

 private:
  std::string out_;
};

}  // namespace

std::string DumpBlock(const CTemplateBlock& block) {
  Dumper dumper;
  dumper.Block(block, 0, "");
  return dumper.out();
}

std::string DumpTemplate(const CTemplate& page) {
  Dumper dumper;
  dumper.Block(page.GetRootBlock(), 0, "");
  // The heading is left out when there are no subs, so such a template dumps as its root block
  // alone.
  if (!page.GetSubs().IsEmpty()) {
    dumper.Line(0, "subs");
    for (const CSubStatement* sub : page.GetSubs().items()) dumper.Block(*sub, 1, "");
  }
  return dumper.out();
}

std::string DumpCondition(const CConditionOperand& condition) {
  std::string out;
  // Marks are written before the operand in a fixed order, so a negated, parenthesised "or" of two
  // leaves reads: not paren or("$a", "$b").
  if (condition.GetMode() == kModeNegated) out += "not ";
  if (condition.GetMode() == kModeSubtracted) out += "minus ";
  const auto* inner = dynamic_cast<const CCondition*>(&condition);
  // An operand that is not a CCondition is a leaf and ends the recursion. Its token is
  // dereferenced without a check, so a leaf must have one.
  if (inner == nullptr) return out + Quote(*condition.GetToken());
  if (inner->IsParenthesised() != 0) out += "paren ";
  out += CodeName(inner->GetCode());
  out += "(";
  const char* separator = "";
  for (const auto& child : inner->GetChildren()) {
    out += separator + DumpCondition(*child);
    separator = ", ";
  }
  return out + ")";
}
