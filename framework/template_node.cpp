/*
 * Gives the literal and reference nodes their out-of-line virtual destructors.
 */
#include "framework/template_node.h"

CTemplateNode::~CTemplateNode() = default;

CVariableNode::~CVariableNode() = default;
