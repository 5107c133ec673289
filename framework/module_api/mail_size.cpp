/*
 * Reads a size total from the personal mail object, changes it in 64 bits, limits it and writes it
 * back.
 */
#include "framework/module_api/mail_size.h"

#include <algorithm>

#include "framework/module_api/module_services.h"
#include "store/base/store_errors.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

int32_t AddMailSize(bool received, bool subtract, int32_t bytes) {
  CScriptObject* mail = GetPersonalMailObject();
  if (!mail) throw kErrorObjectNotFound;
  const char* name = received ? "ReceptSize" : "SentSize";
  // In 64 bits, so neither a large total nor a negative size can wrap.
  const int64_t total = mail->GetProperty(name).AsInt();
  const int64_t changed = subtract ? total - bytes : total + bytes;
  // Taking 2000 from 1500 gives -500, stored as 0.
  const int64_t limited =
      subtract ? std::max<int64_t>(changed, 0) : std::min<int64_t>(changed, INT32_MAX);
  // A negative `bytes` moves the total the other way, past the side not limited above; this clamp
  // keeps the cast in range.
  const auto value = static_cast<int32_t>(std::clamp<int64_t>(limited, INT32_MIN, INT32_MAX));
  mail->SetPropertyInt(name, value);
  return value;
}
