// Running statement lines: assignments and calls, "set", "init", "inc",
// "toggle", "call", "exit", "continue" and "break", and the calling of subs. The
// method-call built-ins, "options" and "view" are in template_builtins.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/templates/condition.h"
#include "framework/templates/reference_name.h"
#include "framework/templates/statement.h"
#include "framework/templates/sub_statement.h"
#include "framework/templates/template.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/values/value_list.h"

namespace {

bool HasDot(const std::string& token) { return token.find('.') != std::string::npos; }

// The object and member a "$a.b" target names; false unless there is such
// an object and the member is not empty and does not begin with "$".
bool SplitPlainMember(CTemplate& page, const std::string& token, CScriptObject** object,
                      std::string* member) {
  *object = CStatement::SplitObjectMember(page, token, member);
  // A member chosen by a variable, as in $a.$b, is no plain member, so an assignment does not go
  // through it.
  return *object != nullptr && !member->empty() && (*member)[0] != '$';
}

}  // namespace

// The last three kinds change nothing themselves: they only return a result, and whoever runs the
// node list acts on it. An empty line goes on like any other statement.
int32_t CStatement::Run(CTemplate& page) {
  switch (kind_) {
    case kStatementReference:
      RunReference(page);
      break;
    case kStatementSet:
      RunSet(page);
      break;
    case kStatementInit:
      RunInit(page);
      break;
    case kStatementToggle:
      RunToggle(page);
      break;
    case kStatementInc:
      RunInc(page);
      break;
    case kStatementOptions:
      RunOptions(page);
      break;
    case kStatementView:
      RunView(page);
      break;
    case kStatementCall:
      RunCall(page);
      break;
    case kStatementExit:
      return kRunExit;
    case kStatementContinue:
      return kRunContinue;
    case kStatementBreak:
      return kRunBreak;
    default:
      break;
  }
  return kRunGoOn;
}

// Values win over objects: the object is looked up only when the name resolves to null, and out is
// cleared when neither exists. Unlike CTemplate::EvaluateToken, which knows only values and
// literals, this can yield an object reference and replaces names inside a text.
void CStatement::EvaluateArgument(CTemplate& page, const std::string& token, CValue& out) {
  if (IsReferenceToken(token)) {
    const CValue& value = page.ResolveVariable(token.c_str() + 1);
    if (value.GetType() != CValue::kNull) {
      out = value;
      return;
    }
    CScriptObject* object = page.ResolveObject(token.c_str() + 1);
    if (object != nullptr) {
      out.SetObjectRef(object);
    } else {
      out.Clear();
    }
    return;
  }
  if (token.find('$') == std::string::npos) {
    out.Parse(token.c_str(), static_cast<int>(token.size()));
    return;
  }
  // A text with references: each name is replaced by its value's text.
  std::string text;
  size_t i = 0;
  while (i < token.size()) {
    // A "$" at the end of the token, or before a byte that cannot start a name, stays as text, as
    // in "cost $5".
    if (token[i] != '$' || i + 1 >= token.size() || !IsReferenceStart(token[i + 1])) {
      text += token[i++];
      continue;
    }
    bool after_dot = i > 0 && token[i - 1] == '.';
    size_t next = 0;
    size_t end = ScanReferenceName(token.data(), token.size(), i + 1, after_dot, &next);
    std::string name = token.substr(i + 1, end - i - 1);
    text += page.ResolveVariable(name.c_str()).AsText();
    // Resuming at next drops a terminating "$". In "x-$a$b" the scan from 3 stops at 4 and sets
    // next to 5, so the result is "x-", the value of a, then the letter b.
    i = next;
  }
  out.SetText(text.c_str());
}

CScriptObject* CStatement::SplitObjectMember(CTemplate& page, const std::string& token,
                                             std::string* member) {
  member->clear();
  size_t dot = token.rfind('.');
  // Refuses a token with no dot, with an empty object name ("$.x", dot at 1) or with nothing after
  // the last dot. For "$a.b.c" the dot is at 4, so the object path is the three bytes "a.b" and
  // the member is "c".
  if (dot == std::string::npos || dot <= 1 || dot + 1 >= token.size()) return nullptr;
  CScriptObject* object = page.ResolveObject(token.substr(1, dot - 1).c_str());
  if (object != nullptr) *member = token.substr(dot + 1);
  return object;
}

// Tries an object's method first. A name with a dot never falls back to a sub, so a method call on
// an unknown object quietly gives null.
const CValue& CStatement::CallNamed(CTemplate& page, const std::string& name,
                                    int32_t first_argument) {
  std::string member;
  CScriptObject* object = SplitObjectMember(page, name, &member);
  if (object != nullptr && !member.empty()) {
    return InvokeMethod(page, object, member, first_argument);
  }
  if (HasDot(name) || name.empty()) return CValue::Null;
  // Drops the first byte unchecked, so an undotted name must come with its "$".
  std::string sub_name = name.substr(1);
  CSubStatement* sub = page.FindSub(sub_name.c_str());
  if (sub == nullptr) {
    // A variable may hold the name of the sub to call.
    if (const CNameValuePair* pair = page.FindVariable(sub_name.c_str())) {
      sub = page.FindSub(pair->value.AsText());
    }
  }
  if (sub != nullptr) CallSub(page, *sub, first_argument);
  return CValue::Null;
}

void CStatement::CallSub(CTemplate& page, CSubStatement& sub, int32_t first_argument) {
  // Counts this call against the depth limit, so a sub that keeps calling itself ends in error
  // 301. It comes before the arguments are evaluated.
  CTemplate::CallScope scope(page);
  CValueList arguments;
  // All arguments are evaluated before any parameter is bound. Parameters are ordinary page
  // variables, so a sub with parameters $a $b called with $b $a would otherwise read a value it
  // had just overwritten.
  for (int32_t i = first_argument; i < tokens_->GetCount(); ++i) {
    CValue value;
    EvaluateArgument(page, tokens_->GetToken(i), value);
    arguments.Add(value);
  }
  const CTokenList& line = sub.GetTokens();
  // Tokens 0 and 1 of the sub's line are "sub" and its name, so parameter token i takes argument i
  // - 2.
  for (int32_t i = 2; i < line.GetCount(); ++i) {
    const std::string& parameter = line.GetToken(i);
    if (!IsReferenceToken(parameter)) continue;  // still uses up its argument
    const char* name = parameter.c_str() + 1;
    const CValue& argument = arguments.GetAt(i - 2);
    // An empty argument removes both the variable and the object variable of that name, so the
    // body does not see a leftover from an earlier call or from the caller.
    if (argument.IsEmpty()) {
      page.RemoveVariable(name);
      page.RemoveObjectVariable(name);
    } else if (argument.GetType() == CValue::kObjectRef) {
      if (argument.AsObject() != nullptr) {
        page.SetObjectVariable(name, argument.AsObject());
      } else {
        page.RemoveObjectVariable(name);
      }
    } else {
      page.SetVariable(name, argument);
    }
  }
  // "exit" in a sub ends the sub; the caller goes on.
  sub.RunNodes(page);
}

void CStatement::RunReference(CTemplate& page) {
  const std::string& target = tokens_->GetToken(0);
  // Without "=" the line is a call, and its arguments start right after the name.
  if (tokens_->GetToken(1) != "=") {
    CallNamed(page, target, 1);
    return;
  }
  const std::string& source = tokens_->GetToken(2);
  CValue value;
  bool has_value = false;
  // The token count picks the reading: three tokens are one plain value, more with sign tokens are
  // an integer sum, and more with a dotted source are a method call with arguments. Anything else
  // leaves has_value false, which clears the target below.
  if (tokens_->GetCount() == 3) {
    value = page.EvaluateToken(source);
    has_value = true;
    // A property that reads as null may be a method called without arguments.
    if (value.GetType() == CValue::kNull && HasDot(source)) value = CallNamed(page, source, 3);
  } else if (tokens_->HasSignTokens()) {
    try {
      CCondition sum;
      int32_t position = 2;
      sum.Parse(*tokens_, &position);
      value.SetInt(sum.EvaluateInt(page));
      has_value = true;
    } catch (int code) {
      if (code != kErrorTemplate) throw;  // a malformed sum gives no value
    }
  } else if (HasDot(source)) {
    value = CallNamed(page, source, 3);
    has_value = true;
  }

  if (HasDot(target)) {
    CScriptObject* object = nullptr;
    std::string member;
    if (SplitPlainMember(page, target, &object, &member)) {
      // No value, or an object reference, resets the property; objects are attached with "set",
      // not with "=".
      if (!has_value || value.GetType() == CValue::kObjectRef) {
        object->ResetProperty(member.c_str());
      } else {
        object->SetProperty(member.c_str(), value);
      }
      return;
    }
    // No such object: the target is a variable whose name holds a dot
    // (a parameter such as d.Year).
  }
  const char* name = target.c_str() + 1;
  // A null value or an object reference removes the variable, so $x = $y with an unknown y leaves
  // no x behind.
  if (has_value && value.GetType() != CValue::kNull && value.GetType() != CValue::kObjectRef) {
    page.SetVariable(name, value);
  } else {
    page.RemoveVariable(name);
  }
}

// The source is resolved before the target is looked at, so a method call on the right runs even
// when the target names no object.
void CStatement::RunSet(CTemplate& page) {
  const std::string& target = tokens_->GetToken(1);
  const std::string& source_token = tokens_->GetToken(3);
  CScriptObject* source = nullptr;
  if (!TokenEquals(source_token, "null")) {
    // Exactly four tokens may name an object directly. With more tokens, or when no such object is
    // found, the source is tried as a method call with arguments from token 4 on, and only an
    // object reference as its result counts.
    if (tokens_->GetCount() == 4) source = page.ResolveObject(source_token.c_str() + 1);
    if (source == nullptr) {
      const CValue& result = CallNamed(page, source_token, 4);
      if (result.GetType() == CValue::kObjectRef) source = result.AsObject();
    }
  }
  CScriptObject* object = nullptr;
  std::string member;
  if (HasDot(target)) {
    if (!SplitPlainMember(page, target, &object, &member)) return;
    if (source == nullptr) {
      object->RemoveObject(member.c_str());
    } else if (source->GetInterface(kInterfaceRelation) == nullptr) {
      object->SetObject(member.c_str(), source);
    }
    return;
  }
  const char* name = target.c_str() + 1;
  if (source == nullptr) {
    page.RemoveObjectVariable(name);
  } else {
    page.SetObjectVariable(name, source);
  }
}

void CStatement::RunInit(CTemplate& page) {
  const char* name = tokens_->GetToken(1).c_str() + 1;
  // GetBuiltinVariable is more than a test: when it finds parts such as d.Year, it stores the
  // composed d, and that value is kept instead of the default.
  if (page.FindVariable(name) != nullptr || page.GetBuiltinVariable(name) != nullptr) return;
  page.SetVariable(name, page.EvaluateToken(tokens_->GetToken(3)));
}

void CStatement::RunInc(CTemplate& page) {
  const char* name = tokens_->GetToken(1).c_str() + 1;
  if (page.FindVariable(name) == nullptr) return;
  int32_t step = tokens_->GetToken(2).empty() ? 1 : IntOfToken(page, 2);
  // Looked up only now, because evaluating the step can itself add variables through
  // GetBuiltinVariable.
  CNameValuePair* pair = page.FindVariable(name);
  // Wraps as a 32-bit sum does, without undefined behaviour.
  uint32_t sum = static_cast<uint32_t>(pair->value.AsInt()) + static_cast<uint32_t>(step);
  pair->value.SetInt(static_cast<int32_t>(sum));
}

void CStatement::RunToggle(CTemplate& page) {
  const char* name = tokens_->GetToken(1).c_str() + 1;
  // The constructor has made sure that token 2 is not empty, so the list holds at least one value
  // and listed[0] below exists.
  std::vector<CValue> listed(static_cast<size_t>(tokens_->GetCount() - 2));
  for (size_t i = 0; i < listed.size(); ++i) {
    EvaluateArgument(page, tokens_->GetToken(static_cast<int32_t>(i) + 2), listed[i]);
  }
  if (CNameValuePair* pair = page.FindVariable(name)) {
    // The last value is left out of the comparison, since it wraps to the first just as an
    // unlisted value does. With "odd even", odd matches at 0 and becomes even; even matches
    // nothing and becomes odd. When a value is listed twice, its first place decides the
    // successor.
    for (size_t i = 0; i + 1 < listed.size(); ++i) {
      if (listed[i].Compare(pair->value) == 0) {
        pair->value = listed[i + 1];
        return;
      }
    }
    pair->value = listed[0];
    return;
  }
  if (page.GetBuiltinVariable(name) == nullptr) page.SetVariable(name, listed[0]);
}

void CStatement::RunCall(CTemplate& page) {
  std::string name = tokens_->GetToken(1);
  if (IsReferenceToken(name)) name = page.ResolveVariable(name.c_str() + 1).AsText();
  // An unknown sub is skipped without an error, and the arguments are then not evaluated.
  if (CSubStatement* sub = page.FindSub(name.c_str())) CallSub(page, *sub, 2);
}

int32_t CStatement::IntOfToken(CTemplate& page, int32_t n) {
  return page.EvaluateToken(tokens_->GetToken(n)).AsInt();
}
