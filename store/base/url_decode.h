// The URL decoding of query and form values ("+" for a space, "%xx" for a
// byte), for the request's parameters and for keys that come back from the
// links of an earlier page.
#ifndef STORE_BASE_URL_DECODE_H_
#define STORE_BASE_URL_DECODE_H_

// Decodes "+" and "%xx" of a query or form value over the text itself.
// "%%" is one "%"; an escape cut short by the end is kept as it stands; a
// first digit that is no hex digit keeps the "%" and drops both bytes after
// it; a second one that is not gives the first digit's value alone.
int UrlDecodeInPlace(char* text);

#endif  // STORE_BASE_URL_DECODE_H_
