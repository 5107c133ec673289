/*
 * Builds the node tree of a template from its lines. ParseLines sorts each line into comment,
 * statement, include or text; a statement line is offered to IsEndLine first and becomes a nested
 * block or a plain statement only when it does not end the current block. Nested blocks read on
 * from the same reader. The line that closes a branch is left with the reader, where ParseBranches
 * picks it up to open the next branch of a select.
 */
#include "framework/templates/template_block.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framework/templates/catalog_text.h"
#include "framework/templates/include_node.h"
#include "framework/templates/reference_name.h"
#include "framework/templates/sub_statement.h"
#include "framework/templates/template.h"
#include "framework/templates/template_reader.h"
#include "store/objects/script_object.h"

namespace {

// Include lines, up to and with the quote that opens the name.
constexpr char kIncludeFile[] = "<!--#include file=\"";
constexpr char kIncludeFiles[] = "<!--#include files=\"";

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The text between the opening quote that ends `prefix` and the next quote;
// false when no quote closes it.
bool QuotedName(const std::string& line, const char* prefix, std::string* name) {
  size_t begin = std::strlen(prefix);
  size_t end = line.find('"', begin);
  if (end == std::string::npos) return false;
  *name = line.substr(begin, end - begin);
  return true;
}

// The block kind of a head line, checked by the head rules.
int32_t HeadKindOf(const CTokenList& tokens) {
  const std::string& first = tokens.GetToken(0);
  if (TokenEquals(first, "if")) return kBlockIf;
  if (TokenEquals(first, "select")) return kBlockSelect;
  if (!TokenEquals(first, "for")) throw kErrorTemplate;
  bool ok;
  int32_t kind;
  if (TokenEquals(tokens.GetToken(1), "each")) {
    ok = IsReferenceToken(tokens.GetToken(2)) && TokenEquals(tokens.GetToken(3), "in") &&
         IsReferenceToken(tokens.GetToken(4));
    kind = kBlockForEach;
  } else {
    // For the line for $i = 1 to 10 the tokens are for, $i, =, 1, to, 10, so the bounds stand at 3
    // and 5 and must both be there.
    ok = IsReferenceToken(tokens.GetToken(1)) && tokens.GetToken(2) == "=" &&
         !tokens.GetToken(3).empty() && TokenEquals(tokens.GetToken(4), "to") &&
         !tokens.GetToken(5).empty();
    kind = kBlockForTo;
  }
  if (!ok) throw kErrorTemplate;
  return kind;
}

}  // namespace

CTemplateBlock::CTemplateBlock() : CStatement(std::make_unique<CTokenList>(), kBlockList) {}

CTemplateBlock::CTemplateBlock(std::unique_ptr<CTokenList> tokens)
    : CStatement(std::move(tokens), kBlockList) {
  // The base already holds the tokens, so the kind is read from tokens_; it must be set before
  // ParseCondition, which goes by kind_.
  kind_ = HeadKindOf(*tokens_);
  ParseCondition();
}

CTemplateBlock::CTemplateBlock(std::unique_ptr<CTokenList> tokens, int32_t kind)
    : CStatement(std::move(tokens), kind) {
  ParseCondition();
}

CTemplateBlock::~CTemplateBlock() = default;

void CTemplateBlock::ParseCondition() {
  if (kind_ != kBlockIf && kind_ != kBlockSelect && kind_ != kBlockCase) return;
  condition_ = std::make_unique<CCondition>();
  int32_t position = 1;
  condition_->Parse(*tokens_, &position);
}

void CTemplateBlock::RemoveAll() {
  nodes_.RemoveAll();
  cases_.RemoveAll();
  else_.reset();
  condition_.reset();
}

int32_t CTemplateBlock::ParseLines(CTemplateReader& reader, int32_t include) {
  CTemplate& owner = reader.GetOwner();
  while (reader.ReadLine()) {
    std::string& line = reader.GetLine();
    if (line[0] == '\'') {
      if (line.size() > 1 && line[1] == '\'') continue;  // a comment
      auto tokens = std::make_unique<CTokenList>();
      tokens->Tokenize(line, 1, owner.GetPageName().c_str());
      // IsEndLine may move the tokens into a branch; only a line that is still here goes to the
      // reader. Inner blocks leave their lines too, but a branch closes after them, so its own
      // line is set last.
      if (IsEndLine(tokens, reader, include) != 0) {
        if (tokens != nullptr) reader.SetEndLine(std::move(tokens));
        return 1;
      }
      if (!ParseStatementLine(std::move(tokens), reader, include)) return 0;
      continue;
    }
    if (include == 1 && ParseIncludeLine(line, owner)) continue;
    CCatalogTexts catalog(owner.GetPageName().c_str());
    ParseTextLine(line, catalog);
  }
  return 0;
}

bool CTemplateBlock::ParseStatementLine(std::unique_ptr<CTokenList> tokens,
                                        CTemplateReader& reader, int32_t include) {
  const std::string& first = tokens->GetToken(0);
  if (TokenEquals(first, "for") || TokenEquals(first, "if") || TokenEquals(first, "select")) {
    auto block = std::make_unique<CTemplateBlock>(std::move(tokens));
    CTemplateBlock* head = block.get();
    // The tree owns the block before its lines are parsed, so a syntax error thrown further down
    // leaves the partly built block in the tree until RemoveAll.
    nodes_.AddTail(std::move(block));
    return head->ParseLines(reader, include) != 0;
  }
  if (TokenEquals(first, "sub")) {
    // A sub gets no node here, so one written inside an if or a loop is registered while parsing,
    // whatever the condition gives when the page runs.
    CSubStatement* sub =
        reader.GetOwner().GetSubs().AddTail(std::make_unique<CSubStatement>(std::move(tokens)));
    return sub->ParseLines(reader, include) != 0;
  }
  nodes_.AddTail(std::make_unique<CStatement>(std::move(tokens)));
  return true;
}

int32_t CTemplateBlock::IsEndLine(std::unique_ptr<CTokenList>& tokens, CTemplateReader& reader,
                                  int32_t include) {
  const std::string& first = tokens->GetToken(0);
  switch (kind_) {
    case kBlockForTo:
    case kBlockForEach:
      return TokenEquals(first, "next") ? 1 : 0;
    case kBlockIf: {
      int32_t kind;
      if (TokenEquals(first, "elif")) {
        kind = kBlockIf;
      } else if (TokenEquals(first, "else")) {
        kind = kBlockElse;
      } else {
        return TokenEquals(first, "endif") ? 1 : 0;
      }
      // The elif or else block reads everything up to the endif. With if, elif, else, endif the
      // else block meets the endif, and the elif and the if then each answer 1 without reading
      // further.
      else_ = std::make_unique<CTemplateBlock>(std::move(tokens), kind);
      else_->ParseLines(reader, include);
      return 1;
    }
    case kBlockElse:
      return TokenEquals(first, "endif") ? 1 : 0;
    case kBlockSelect:
      // Lines before the first case go into the select's own nodes. From that case on
      // ParseBranches reads through the endselect, so the select itself reads no further.
      if (!TokenEquals(first, "case") && !TokenEquals(first, "default") &&
          !TokenEquals(first, "endselect")) {
        return 0;
      }
      ParseBranches(std::move(tokens), reader, include);
      return 1;
    case kBlockCase:
      return TokenEquals(first, "case") || TokenEquals(first, "default") ||
                     TokenEquals(first, "endselect")
                 ? 1
                 : 0;
    // A case after the default does not end it and is parsed as an ordinary statement, so the
    // default has to be the last branch.
    case kBlockDefault:
      return TokenEquals(first, "endselect") ? 1 : 0;
    case kBlockSub:
      return TokenEquals(first, "endsub") ? 1 : 0;
    default:
      // The root of a file has no end line: "next", "endif" and the like
      // there are unrecognised statements.
      return 0;
  }
}

void CTemplateBlock::ParseBranches(std::unique_ptr<CTokenList> line, CTemplateReader& reader,
                                   int32_t include) {
  // Each branch ends at the line that names the next one; the reader keeps
  // that line for us.
  while (line != nullptr && !TokenEquals(line->GetToken(0), "endselect")) {
    CTemplateBlock* branch;
    if (TokenEquals(line->GetToken(0), "case")) {
      branch = cases_.AddTail(std::make_unique<CTemplateBlock>(std::move(line), kBlockCase));
    } else {
      else_ = std::make_unique<CTemplateBlock>(std::move(line), kBlockDefault);
      branch = else_.get();
    }
    // At the end of the file the branch has left no line of its own; TakeEndLine could then give
    // that of an inner block, such as a next.
    if (branch->ParseLines(reader, include) == 0) return;
    line = reader.TakeEndLine();
  }
}

// True means the line is used up: one whose name has no closing quote adds no node and is not
// shown as text either.
bool CTemplateBlock::ParseIncludeLine(const std::string& line, CTemplate& owner) {
  std::string name;
  if (StartsWith(line, kIncludeFile)) {
    if (QuotedName(line, kIncludeFile, &name)) {
      nodes_.AddTail(std::make_unique<CIncludeNode>(name));
    }
    return true;
  }
  if (!StartsWith(line, kIncludeFiles)) return false;
  if (!QuotedName(line, kIncludeFiles, &name)) return true;
  std::vector<std::string> files;
  owner.ListIncludeFiles(name, &files);
  for (std::string& file : files) nodes_.AddTail(std::make_unique<CIncludeNode>(std::move(file)));
  return true;
}

void CTemplateBlock::ParseTextLine(std::string& line, CCatalogTexts& catalog) {
  // piece is where the text not yet in a node begins, i where the scan stands. In Hi $name! the $
  // is found at 3: the text before it becomes one node, the name the next, and piece moves past
  // it.
  size_t piece = 0;
  size_t i = 0;
  while (i < line.size()) {
    // Catalog texts and references both start at a "$": the bytes between
    // are text, passed over at once.
    if (line[i] != '$') {
      const void* dollar = std::memchr(line.data() + i, '$', line.size() - i);
      if (dollar == nullptr) break;
      i = static_cast<size_t>(static_cast<const char*>(dollar) - line.data());
    }
    // ReplaceAt changes the line itself; piece and i are offsets, so they stay usable when the
    // buffer moves, and the length is read anew on each turn.
    if (CCatalogTexts::StartsAt(line, i)) {
      // The scan goes on over the translation, so references in it count.
      catalog.ReplaceAt(line, i);
      continue;
    }
    if (i + 1 >= line.size() || !IsReferenceStart(line[i + 1])) {
      ++i;
      continue;
    }
    bool after_dot = i > 0 && line[i - 1] == '.';
    size_t next = 0;
    size_t name_end = ScanReferenceName(line.data(), line.size(), i + 1, after_dot, &next);
    if (i > piece) AddText(line.data() + piece, i - piece, false);
    nodes_.AddTail(std::make_unique<CVariableNode>(line.substr(i + 1, name_end - i - 1)));
    i = piece = next;
  }
  if (piece < line.size()) AddText(line.data() + piece, line.size() - piece, true);
}

void CTemplateBlock::AddText(const char* text, size_t length, bool reaches_line_end) {
  if (reaches_line_end) {
    // Three bytes go before a bare line feed, four with a carriage return. A piece that holds
    // nothing else becomes an empty text node.
    const std::string_view piece(text, length);
    if (piece.ends_with("\\\\\n")) {
      length -= 3;
    } else if (piece.ends_with("\\\\\r\n")) {
      length -= 4;
    }
  }
  nodes_.AddTail(std::make_unique<CTemplateNode>(std::string(text, length)));
}
