/*
 * Checks parsing by comparing dumps of the tree, and evaluation by running parsed conditions
 * against a map-backed engine. Parsed keeps a condition together with its tokens, and ParseResult
 * turns a thrown error code into text, so good and bad input can be checked in the same way. The
 * fixture's Truth and Sum parse a text afresh on each call but share one engine, so variables and
 * the evaluation count carry over between calls within a test.
 */
#include "framework/templates/condition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "framework/templates/template_dump.h"
#include "framework/templates/token_list.h"
#include "store/objects/locale.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

namespace {

// Variables by name (without "$"), objects by path; other tokens are
// literals read with CValue::Parse, as the template engine reads them.
class FakeEngine : public CTokenEvaluator {
 public:
  const CValue& EvaluateToken(const std::string& token) override {
    // Counted for references and literals alike, which lets a test see whether an operand was
    // skipped.
    ++evaluations;
    if (IsReferenceToken(token)) {
      auto kept = kept_values.find(token.substr(1));
      if (kept != kept_values.end()) return *kept->second;
      auto it = variables.find(token.substr(1));
      return it != variables.end() ? it->second : CValue::Null;
    }
    // All literals share this one object, so a second literal overwrites the first; a comparison
    // of two works only because it copies its operands.
    literal.Parse(token.c_str(), static_cast<int>(token.size()));
    return literal;
  }
  CScriptObject* ResolveObject(const char* path) override {
    auto it = objects.find(path);
    return it != objects.end() ? it->second : nullptr;
  }
  CValue& GetResult() override { return result; }

  std::map<std::string, CValue> variables;
  // Values handed out as they are, as a property getter does: a copy would
  // turn a narrow text into wide text.
  std::map<std::string, const CValue*> kept_values;
  std::map<std::string, CScriptObject*> objects;
  CValue literal;
  CValue result;
  int evaluations = 0;
};

// A condition with the token list it points into.
struct Parsed {
  explicit Parsed(const char* text) {
    std::string line = text;
    tokens.Tokenize(line, 0, "page");
    int32_t position = 0;
    condition.Parse(tokens, &position);
  }
  // Declared before the condition, and so destroyed after it, because the leaves point at these
  // tokens.
  CTokenList tokens;
  CCondition condition;
};

// The dump of the parsed condition, or "301".
std::string ParseResult(const char* text) {
  try {
    Parsed parsed(text);
    return DumpCondition(parsed.condition);
  } catch (int code) {
    return std::to_string(code);
  }
}

CValue Int(int32_t n) { return CValue(n); }

CValue Wide(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

class ConditionTest : public ::testing::Test {
 protected:
  // Gives each test the same default locale and no current locale object left over from another
  // test.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
  }

  int32_t Truth(const char* text) {
    Parsed parsed(text);
    return parsed.condition.Evaluate(engine);
  }
  int32_t Sum(const char* text) {
    Parsed parsed(text);
    return parsed.condition.EvaluateInt(engine);
  }

  FakeEngine engine;
};

// The rows also pin down token handling: a quoted "And" still acts as an operator, "-5" is one
// operand, and "$a<1" without spaces is a single operand rather than a comparison. Two "!" cancel
// out, so the dump shows no negation.
TEST_F(ConditionTest, ParsesTheFlatGrammar) {
  const struct {
    const char* text;
    const char* dump;
  } cases[] = {
      {"$a", "one(\"$a\")"},
      {"! $a", "one(not \"$a\")"},
      {"! ! $a", "one(\"$a\")"},
      {"$a = 1", "eq(\"$a\", \"1\")"},
      {"$a == 1", "eq(\"$a\", \"1\")"},
      {"$a != \"\"", "ne(\"$a\", \"\")"},
      {"$a <= $b", "le(\"$a\", \"$b\")"},
      {"-5 > $a", "gt(\"-5\", \"$a\")"},
      {"$a >= 0", "ge(\"$a\", \"0\")"},
      {"$a and $b and ! $c", "and(\"$a\", \"$b\", not \"$c\")"},
      {"$a AND $b \"And\" $c", "and(\"$a\", \"$b\", \"$c\")"},
      {"$a Or $b", "or(\"$a\", \"$b\")"},
      {"($a and $b) or $c", "or(paren and(\"$a\", \"$b\"), \"$c\")"},
      {"($a < $b) and $c", "and(paren lt(\"$a\", \"$b\"), \"$c\")"},
      {"! ($a = 1)", "one(not paren eq(\"$a\", \"1\"))"},
      {"($a != 1) or ($b)", "or(paren ne(\"$a\", \"1\"), paren one(\"$b\"))"},
      {"$a + 2 - $b", "sum(\"$a\", \"2\", minus \"$b\")"},
      {"$a - ($b + 1)", "sum(\"$a\", minus paren sum(\"$b\", \"1\"))"},
      {"$a<1", "one(\"$a<1\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseResult(c.text), c.dump);
  }
}

TEST_F(ConditionTest, RefusesMalformedSequences) {
  const char* const cases[] = {
      "",                     // an empty condition
      "$a and $b or $c",      // and/or mixed without parentheses
      "$a < $b and $c",       // a comparison is the whole of its node
      "$a < $b < $c",
      "$a = 1 and $b",        // nothing may follow a complete equality
      "$a = 1 + 2",
      "$a + 1 = 2",
      "$a = ! $b",            // no "!" after a comparison
      "! $a = 1",             // nor a negated left side
      "! $a + 1",
      "$a + ! $b",
      "- 5",                  // a leading "-" is no sign
      "$a + + 1",
      "$a $b",
      "$a and",
      "( $a = 1",             // unclosed
      "$a = 1 )",             // closed at the top level
      "$a )",
      "( )",
      "(",
      "$a (",
      "and $a",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // A sequence that is wrongly accepted shows up here as its dump, which names the tree that was
    // built.
    EXPECT_EQ(ParseResult(text), "301");
  }
}

TEST_F(ConditionTest, TruthOfAnOperandByType) {
  CDate date;
  date.Set(2004, 3, 2);
  CValue valid_date;
  valid_date.SetDate(date);
  CValue null_date;
  null_date.SetDate(CDate());
  CValue bad_time;
  // Hour 24 is out of range, so this time is invalid and counts as false.
  bad_time.SetTime(CTimeOfDay{24, 10, 0, 0});
  CValue noon;
  noon.SetTime(CTimeOfDay{12, 0, 0, 0});
  CValue half;
  half.SetDouble(0.5);
  CValue stamp;
  stamp.SetTimeStamp(0);
  CValue narrow;
  narrow.SetNarrowText("1", 1);
  // Wide "0" is true because it is not empty, while the integer 0 and the time stamp 0 are false.
  const struct {
    CValue value;
    int32_t truth;
  } cases[] = {
      {Int(1), 1},       {Int(0), 0},       {Wide("0"), 1},     {Wide(""), 0},
      {CValue(), 0},     {null_date, 0},    {valid_date, 1},    {half, 1},
      {stamp, 0},        {bad_time, 0},     {noon, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.AsText());
    engine.variables["a"] = c.value;
    EXPECT_EQ(Truth("$a"), c.truth);
    EXPECT_EQ(Truth("! $a"), 1 - c.truth);
    EXPECT_EQ(Truth("! ! $a"), c.truth);
  }
  // Handed out by pointer, because a copy in the variables map would become wide text, and a
  // non-empty wide text is true.
  engine.kept_values["narrow"] = &narrow;
  EXPECT_EQ(Truth("$narrow"), 0);
  EXPECT_EQ(Truth("! $narrow"), 1);
}

TEST_F(ConditionTest, AnOperandThatNamesAnObjectIsTrueAndGivesAReference) {
  CScriptObject list;
  // The key has no "$": the operand drops the first byte of its token before asking for the
  // object. The name is not in the variables, so its value is null and the object lookup is
  // reached.
  engine.objects["Command.List"] = &list;
  Parsed parsed("$Command.List");
  EXPECT_EQ(parsed.condition.Evaluate(engine), 1);
  const CValue& value = parsed.condition.GetValue(engine);
  EXPECT_EQ(value.GetType(), CValue::kObjectRef);
  EXPECT_EQ(value.AsObject(), &list);
  // The reference is built in the engine's result slot, not in storage of its own.
  EXPECT_EQ(&value, &engine.result);
  EXPECT_EQ(Truth("$Command.Missing"), 0);
}

// Unquoted and quoted 1 both read as the integer 1, so neither equals the wide text "1". In "$five
// < x" both sides are text, so the order is decided by content. Two missing names are both null
// and compare equal, but null differs from 0.
TEST_F(ConditionTest, ComparisonsRespectTypeCodes) {
  engine.variables["one"] = Int(1);
  engine.variables["text"] = Wide("1");
  engine.variables["five"] = Wide("5");
  const struct {
    const char* text;
    int32_t truth;
  } cases[] = {
      {"$one = 1", 1},       {"$text = 1", 0},       {"$text != 1", 1},
      {"$text = \"1\"", 0},  {"$text = x1", 0},      {"$text = $text", 1},
      {"$one < 10", 1},      {"$one >= 1", 1},       {"$one > 1", 0},
      {"$five < 10", 0},     {"$five > 10", 0},      {"$five < x", 1},
      {"$missing = $none", 1}, {"$missing = 0", 0},  {"$missing != 0", 1},
      {"! ($one = 1)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Truth(c.text), c.truth);
  }
}

TEST_F(ConditionTest, AndOrStopAtTheFirstDecidingChild) {
  engine.variables["t"] = Int(1);
  engine.variables["f"] = Int(0);
  EXPECT_EQ(Truth("$f and $t and $t"), 0);
  // The first child is false and settles the "and", so the two after it are not evaluated.
  EXPECT_EQ(engine.evaluations, 1);
  // The engine is shared by the calls, so the count must start again from zero.
  engine.evaluations = 0;
  EXPECT_EQ(Truth("$t or $f or $f"), 1);
  EXPECT_EQ(engine.evaluations, 1);
  EXPECT_EQ(Truth("($f or $t) and ! $f"), 1);
  EXPECT_EQ(Truth("! ($t and $f)"), 1);
}

TEST_F(ConditionTest, SumsCountOnlyIntegers) {
  engine.variables["a"] = Int(5);
  engine.variables["b"] = Int(7);
  CValue half;
  half.SetDouble(2.5);
  engine.variables["d"] = half;
  engine.variables["digits"] = Wide("12");
  EXPECT_EQ(Sum("$a + 2 - $b"), 0);
  EXPECT_EQ(Truth("$a + 2 - $b"), 0);
  // 5 - (7 + 1) is -3, and the next line shows that a negative sum is true like any other non-zero
  // one.
  EXPECT_EQ(Sum("$a - ($b + 1)"), -3);
  EXPECT_EQ(Truth("$a - ($b + 1)"), 1);
  // Only $a adds to the sum: the double, the digits held as text and the missing name each count
  // as 0.
  EXPECT_EQ(Sum("$a + $d + $digits + $missing"), 5);
  EXPECT_EQ(Sum("$a"), 5);
  EXPECT_EQ(Sum("$a = 5"), 0);  // a comparison has no sum

  Parsed parsed("$b - 10");
  const CValue& value = parsed.condition.GetValue(engine);
  EXPECT_EQ(value.GetType(), CValue::kInt);
  EXPECT_EQ(value.AsInt(), -3);
}

// A lone operand gives its own value, which can be matched against a case, while a comparison or
// an "and" gives one of the shared constants. The addresses are compared to show that no copy is
// made.
TEST_F(ConditionTest, ValuesForSelectAndCase) {
  engine.variables["kind"] = Wide("memo");
  Parsed single("$kind");
  EXPECT_EQ(single.condition.GetValue(engine).Compare(Wide("memo")), 0);
  Parsed literal("2");
  EXPECT_EQ(literal.condition.GetValue(engine).Compare(Int(2)), 0);
  Parsed test("$kind = memo");
  EXPECT_EQ(&test.condition.GetValue(engine), &CValue::True);
  Parsed negated("! $kind");
  // The "!" does not affect GetValue, so this is the very object held in the map.
  EXPECT_EQ(&negated.condition.GetValue(engine), &engine.variables["kind"]);
  Parsed both("$kind and $none");
  EXPECT_EQ(&both.condition.GetValue(engine), &CValue::False);
}

}  // namespace
