/*
 * Names a sub from token 1, once the base owns the tokens.
 */
#include "framework/templates/sub_statement.h"

CSubStatement::CSubStatement(std::unique_ptr<CTokenList> tokens)
    : CTemplateBlock(std::move(tokens), kBlockSub), name_(GetTokens().GetToken(1)) {}

CSubStatement::~CSubStatement() = default;
