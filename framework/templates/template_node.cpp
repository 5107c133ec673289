/*
 * Gives both node classes their defaulted virtual destructors out of line.
 */
#include "framework/templates/template_node.h"

CTemplateNode::~CTemplateNode() = default;

CVariableNode::~CVariableNode() = default;
