/*
 * Picks the kind of a statement from its first token and checks, as the statement is built, that
 * the tokens this kind needs are there. The public constructor runs the check, so a bad line
 * throws 301 before any object exists; blocks hand in their kind through the protected constructor
 * and skip it.
 */
#include "framework/templates/statement.h"

#include "store/objects/script_object.h"

namespace {

// Throws 301 unless the check holds.
void Require(bool check) {
  if (!check) throw kErrorTemplate;
}

// Tokens are read here without a test of the count, so GetToken has to accept positions past the
// end.
int32_t StatementKindOf(const CTokenList& tokens) {
  if (tokens.GetCount() == 0) return kStatementEmpty;
  const std::string& first = tokens.GetToken(0);
  if (IsReferenceToken(first)) return kStatementReference;
  if (TokenEquals(first, "set")) {
    Require(IsReferenceToken(tokens.GetToken(1)) && tokens.GetToken(2) == "=" &&
            (IsReferenceToken(tokens.GetToken(3)) || TokenEquals(tokens.GetToken(3), "null")));
    return kStatementSet;
  }
  if (TokenEquals(first, "init")) {
    Require(IsReferenceToken(tokens.GetToken(1)) && tokens.GetToken(2) == "=" &&
            !tokens.GetToken(3).empty());
    return kStatementInit;
  }
  if (TokenEquals(first, "inc")) {
    Require(IsReferenceToken(tokens.GetToken(1)));
    return kStatementInc;
  }
  if (TokenEquals(first, "toggle")) {
    Require(IsReferenceToken(tokens.GetToken(1)) && !tokens.GetToken(2).empty());
    return kStatementToggle;
  }
  if (TokenEquals(first, "options")) {
    Require(!tokens.GetToken(1).empty());
    return kStatementOptions;
  }
  if (TokenEquals(first, "view")) {
    Require(!tokens.GetToken(1).empty());
    return kStatementView;
  }
  if (TokenEquals(first, "call")) {
    Require(!tokens.GetToken(1).empty());
    return kStatementCall;
  }
  if (TokenEquals(first, "exit")) return kStatementExit;
  if (TokenEquals(first, "continue")) return kStatementContinue;
  if (TokenEquals(first, "break")) return kStatementBreak;
  throw kErrorTemplate;
}

}  // namespace

// kind_ is computed from *tokens_, because the parameter is already moved from; tokens_ must stay
// declared before kind_ for this to work.
CStatement::CStatement(std::unique_ptr<CTokenList> tokens)
    : tokens_(std::move(tokens)), kind_(StatementKindOf(*tokens_)) {}

CStatement::CStatement(std::unique_ptr<CTokenList> tokens, int32_t kind)
    : tokens_(std::move(tokens)), kind_(kind) {}

CStatement::~CStatement() = default;
