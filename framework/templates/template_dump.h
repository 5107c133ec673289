// A readable dump of a parsed template, one node a line, nested by indent,
// for the template checker and for tests that compare whole trees.
//
//   page                               the root block
//     text "<h1>\n"                    literal text, C-escaped
//     ref "user.Name"                  a "$" reference
//     statement 2 set: "set" "$a" "=" "null"
//     block 4 if: "if" "$a" "=" "1"    a block, its kind and its line
//       condition eq("$a", "1")
//       ...nodes...
//       case block 7 case: ...         the cases of a "select"
//       else block 5 else: "else"     the else branch ("elif", "else", "default")
//     include "menu.html"              an include, with the file's nodes below it
//   subs
//     block 9 sub: "sub" "row" "$item"
//
// Conditions print as operator(children): one, eq, ne, lt, le, gt, ge,
// and, or, sum; a leaf is its quoted token; "not", "minus" and "paren"
// mark negated, subtracted and parenthesised parts. "signs" after a
// statement's tokens marks a lone "+" or "-" among them.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATE_DUMP_H_
#define FRAMEWORK_TEMPLATES_TEMPLATE_DUMP_H_

#include <string>

class CConditionOperand;
class CTemplate;
class CTemplateBlock;

std::string DumpTemplate(const CTemplate& page);
std::string DumpBlock(const CTemplateBlock& block);
std::string DumpCondition(const CConditionOperand& condition);

#endif  // FRAMEWORK_TEMPLATES_TEMPLATE_DUMP_H_
