/* The C interface of the sync control (libFenwarpActivex.so), for a program
 * that embeds it: make a control, call its members by name or DISPID with
 * a UTF-8 argument, read a text or number result, free the texts it gave.
 *
 * A property is read when the argument is NULL and set otherwise (an empty
 * text keeps the value). SetIterationLimit takes a decimal number; the
 * other methods take no argument. Every call answers the member's HRESULT;
 * an unknown name is DISP_E_UNKNOWNNAME (0x80020006), an unknown DISPID
 * DISP_E_MEMBERNOTFOUND (0x80020003). Calls come from one thread. */
#ifndef SYNCCONTROL_CONTROL_FENWARP_ACTIVEX_H_
#define SYNCCONTROL_CONTROL_FENWARP_ACTIVEX_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FenwarpControl FenwarpControl;

enum FenwarpResultKind { FENWARP_RESULT_NONE = 0, FENWARP_RESULT_TEXT = 1, FENWARP_RESULT_NUMBER = 2 };

typedef struct FenwarpResult {
  int kind;       /* a FenwarpResultKind */
  char* text;     /* UTF-8, owned by the caller (fenwarp_free); NULL unless kind is TEXT */
  int32_t number; /* when kind is NUMBER */
} FenwarpResult;

/* NULL when no memory is left. */
FenwarpControl* fenwarp_create(void);
void fenwarp_destroy(FenwarpControl* control);
/* `result` may be NULL when the caller wants none. */
int32_t fenwarp_invoke_name(FenwarpControl* control, const char* member, const char* argument,
                            FenwarpResult* result);
int32_t fenwarp_invoke_dispid(FenwarpControl* control, int32_t dispid, const char* argument,
                              FenwarpResult* result);
/* The DISPID of a member name (ASCII case ignored), or -1. */
int32_t fenwarp_dispid_of_name(const char* member);
/* The member's name of a DISPID, or NULL. */
const char* fenwarp_name_of_dispid(int32_t dispid);
void fenwarp_free(char* text);
/* The server's refusal that the control's last sync run met: 1 with the
 * HTTP status (200 for the error line of a sync answer), the server's error
 * code and its words as one line of plain UTF-8 text, no markup (`text`
 * owned by the caller, fenwarp_free); 0 when the server refused nothing,
 * or no memory was left for the text. Any of the three may be NULL. */
int fenwarp_server_error(FenwarpControl* control, int32_t* status, int32_t* code, char** text);

#ifdef __cplusplus
}
#endif

#endif /* SYNCCONTROL_CONTROL_FENWARP_ACTIVEX_H_ */
