// The format options after a value's name ($when.DateLong, $n.number,
// $kind.Selected_2) belong to the output formats of template values, which
// are built on their own; until they are, no option applies and every
// formatted reference reads as null, as an unknown option does.
#include "framework/template.h"

const CValue& CTemplate::FormatValue(const CValue& /*value*/, const char* /*option*/) {
  return CValue::Null;
}
