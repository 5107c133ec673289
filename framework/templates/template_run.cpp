// Running the nodes of a parsed template: text, references, blocks, loops,
// includes and sub definitions. Statements run in statement_run.cpp.
#include <cstdint>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/output/html_output.h"
#include "framework/templates/include_node.h"
#include "framework/templates/sub_statement.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "platform/files/standard_output.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/values/value_collection.h"

int32_t CTemplateNode::Run(CTemplate& /*page*/) {
  platform::StandardOutput().Write(text_);
  return kRunGoOn;
}

int32_t CVariableNode::Run(CTemplate& page) {
  if (!text_.empty() && text_[0] == '_') {
    platform::StandardOutput().Write(page.ResolveVariable(text_.c_str() + 1).AsText());
    return kRunGoOn;
  }
  const CValue& value = page.ResolveVariable(text_.c_str());
  if (value.GetType() == CValue::kNull) return kRunGoOn;
  const char* text = value.AsText();
  const TemplateOutputModes& modes = GetTemplateOutputModes();
  if (modes.csv != 0) {
    if (modes.csv_sync != 0) {
      WriteCsvTextUtf8(text);
    } else {
      WriteCsvTextConverted(text);
    }
  } else if (modes.file != 0) {
    WriteRawTextConverted(text);
  } else {
    HtmlEscape(text);
  }
  return kRunGoOn;
}

int32_t CTemplateBlock::RunNodes(CTemplate& page) {
  for (int32_t i = 0; i < nodes_.GetCount(); ++i) {
    int32_t result = nodes_.GetAt(i)->Run(page);
    if (result != kRunGoOn) return result;
  }
  return kRunGoOn;
}

int32_t CTemplateBlock::Run(CTemplate& page) {
  switch (kind_) {
    case kBlockList:
    case kBlockElse:
    case kBlockCase:
    case kBlockDefault:
      return RunNodes(page);
    case kBlockIf:
      return RunIf(page);
    case kBlockSelect:
      return RunSelect(page);
    case kBlockForTo:
      return RunForTo(page);
    case kBlockForEach:
      return RunForEach(page);
    default:
      return kRunGoOn;
  }
}

int32_t CTemplateBlock::RunIf(CTemplate& page) {
  if (condition_->Evaluate(page) != 0) return RunNodes(page);
  return else_ != nullptr ? else_->Run(page) : kRunGoOn;
}

int32_t CTemplateBlock::RunSelect(CTemplate& page) {
  // Taken once: the cases may change what the subject's names resolve to.
  CValue subject(condition_->GetValue(page));
  for (CTemplateBlock* branch : cases_.items()) {
    CValue value(branch->condition_->GetValue(page));
    if (subject.Compare(value) == 0) return branch->Run(page);
  }
  return else_ != nullptr ? else_->Run(page) : kRunGoOn;
}

// The loops hold their variable by name and look it up on every pass, so a
// body that removes it (an assignment without a value, "set $x = null", a
// sub parameter of that name bound to nothing) only makes the next pass add
// it again; no pass writes into a removed entry. The counters are 64-bit, so
// a bound of INT32_MAX ends.
int32_t CTemplateBlock::RunForTo(CTemplate& page) {
  int64_t from = page.EvaluateToken(tokens_->GetToken(3)).AsInt();
  int64_t to = page.EvaluateToken(tokens_->GetToken(5)).AsInt();
  std::string name = tokens_->GetToken(1).substr(1);
  page.FindOrAddVariable(name.c_str());
  for (int64_t i = from; i <= to; ++i) {
    page.FindOrAddVariable(name.c_str())->value.SetInt(static_cast<int32_t>(i));
    if (EndsLoop(RunNodes(page))) break;
  }
  return kRunGoOn;
}

int32_t CTemplateBlock::RunForEach(CTemplate& page) {
  std::string variable = tokens_->GetToken(2).substr(1);
  std::string collection = tokens_->GetToken(4).substr(1);
  CScriptObject* source = page.ResolveObject(collection.c_str());
  if (source == nullptr) {
    RunForEachParameter(page, variable.c_str(), collection.c_str());
  } else if (GetValueCollection(source) != nullptr) {
    RunForEachValue(page, variable.c_str(), source);
  } else if (GetObjectCollection(source) != nullptr ||
             source->GetInterface(kInterfaceMapIndex) != nullptr) {
    RunForEachObject(page, variable.c_str(), source);
  }
  return kRunGoOn;
}

void CTemplateBlock::RunForEachParameter(CTemplate& page, const char* variable,
                                         const char* collection) {
  CNameValueList& parameters = GetRequestParameters();
  page.FindOrAddVariable(variable);
  // The walk holds a cursor, not a pair: the body may remove the pair it
  // stands on or the one it would visit next.
  CNameValueList::Cursor cursor(parameters, 0);
  for (;;) {
    const CNameValuePair* own = page.FindVariable(variable);
    const CNameValuePair* next = nullptr;
    for (; cursor.position < parameters.GetCount(); ++cursor.position) {
      const CNameValuePair* pair = parameters.GetAt(cursor.position);
      if (pair != own && NameEquals(pair->name.c_str(), collection)) {
        next = pair;
        break;
      }
    }
    if (next == nullptr) return;
    page.SetVariable(variable, next->value);
    cursor.removed = false;
    if (EndsLoop(RunNodes(page))) return;
    // A cursor whose pair was removed already stands on the pair after it.
    if (!cursor.removed) ++cursor.position;
  }
}

void CTemplateBlock::RunForEachValue(CTemplate& page, const char* variable,
                                     CScriptObject* source) {
  page.FindOrAddVariable(variable);
  CValueEnumerator* walk = GetValueCollection(source)->GetEnumerator();
  while (walk != nullptr && walk->HasNext()) {
    page.SetVariable(variable, walk->Next());
    if (EndsLoop(RunNodes(page))) return;
  }
}

void CTemplateBlock::RunForEachObject(CTemplate& page, const char* variable,
                                      CScriptObject* source) {
  const std::string& filter = tokens_->GetToken(5);
  CTemplateRoot* root = page.GetRoot();
  page.SetObjectVariable(variable, page.FindObjectVariable(variable));
  auto visit = [&](CScriptObject* member) -> int32_t {
    if (member == nullptr) return kRunGoOn;  // a member that could not be loaded
    page.SetObjectVariable(variable, member);
    if (!filter.empty() && root != nullptr && root->CanAccess(member, filter.c_str()) == 0) {
      return kRunGoOn;
    }
    return RunNodes(page);
  };
  if (CObjectCollection* members = GetObjectCollection(source)) {
    CObjectEnumerator* walk = members->GetEnumerator();
    while (walk != nullptr && walk->HasNext()) {
      if (EndsLoop(visit(walk->Next()))) return;
    }
    return;
  }
  auto* map = static_cast<CMapIndex*>(source->GetInterface(kInterfaceMapIndex));
  CMapIterator* walk = map->StartIteration();
  while (walk != nullptr && walk->Next()) {
    if (EndsLoop(visit(walk->Current()))) return;
  }
}

int32_t CIncludeNode::Run(CTemplate& page) {
  if (loaded_ == 0) {
    loaded_ = 1;
    std::string path;
    CTemplateProgram* program = page.GetProgram();
    if (program != nullptr && program->FindTemplateFile(GetPageName().c_str(), path)) {
      LoadFile(path, page);
    }
  }
  return RunNodes(page);
}

int32_t CSubStatement::Run(CTemplate& /*page*/) { return kRunGoOn; }
