/* Reads a vCard file with libical's vCard reader (libicalvcal) and prints
 * each property of each card, one a line, and below it the properties the
 * reader hangs on it (its parameters, and the parts of a structured value
 * such as ORG's ORGNAME):
 *
 *     NAME=VALUE         (NAME alone for a property without a text value)
 *     NAME.SUB=VALUE
 *
 * Exits 1 when the file holds no card the reader accepts.
 *     vcard_dump FILE
 */
#include <stdio.h>
#include <stdlib.h>

#include <libical/vcc.h>
#include <libical/vobject.h>

static void print_property(const char *prefix, VObject *property) {
  char name[256];
  snprintf(name, sizeof name, "%s%s", prefix, vObjectName(property));
  switch (vObjectValueType(property)) {
    case VCVT_USTRINGZ: {
      char *text = fakeCString(vObjectUStringZValue(property));
      printf("%s=%s\n", name, text != NULL ? text : "");
      deleteStr(text);
      break;
    }
    case VCVT_STRINGZ:
      printf("%s=%s\n", name, vObjectStringZValue(property));
      break;
    default:
      printf("%s\n", name);
  }
  if (*prefix != '\0') return;
  char nested[260];
  snprintf(nested, sizeof nested, "%s.", name);
  VObjectIterator subs;
  initPropIterator(&subs, property);
  while (moreIteration(&subs)) print_property(nested, nextVObject(&subs));
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vcard_dump FILE\n");
    return 2;
  }
  VObject *cards = Parse_MIME_FromFileName(argv[1]);
  if (cards == NULL) return 1;
  for (VObject *card = cards; card != NULL; card = nextVObjectInList(card)) {
    printf("card %s\n", vObjectName(card));
    VObjectIterator properties;
    initPropIterator(&properties, card);
    while (moreIteration(&properties)) print_property("", nextVObject(&properties));
  }
  cleanVObjects(cards);
  return 0;
}
