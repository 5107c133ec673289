// The user's mail size totals: "ReceptSize" (received mail) and "SentSize"
// (sent mail copies) of the personal mail object, in bytes. Receiving,
// sending and deleting mail keep them; the quota reads them.
#ifndef FRAMEWORK_MODULE_API_MAIL_SIZE_H_
#define FRAMEWORK_MODULE_API_MAIL_SIZE_H_

#include <cstdint>

// Adds `bytes` to the received (or sent) total, or subtracts them, and
// answers the new total: a subtraction stops at 0, an addition at
// 2147483647. Errors of GetPersonalMailObject (501 nobody logged in).
int32_t AddMailSize(bool received, bool subtract, int32_t bytes);

#endif  // FRAMEWORK_MODULE_API_MAIL_SIZE_H_
