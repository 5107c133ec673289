/* Reads a vCard 2.1 or vCalendar 1.0 file with libical's reader of both
 * (libicalvcal) and prints each object of the file (a card or a calendar),
 * then every property below it at any depth (a calendar's events, their
 * properties, the parameters the reader hangs on a property and the parts
 * of a structured value such as ORG's ORGNAME), one a line, named by their
 * path:
 *
 *     object VCALENDAR
 *     VEVENT
 *     VEVENT.DTSTART=20300508T090000Z
 *     VEVENT.DTSTART.VALUE=DATE
 *
 * A value is printed decoded as the reader gives it, with a backslash shown
 * as \\, CR as \r and LF as \n. Exits 1 when the file holds nothing the reader accepts.
 *     vobject_dump FILE
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <libical/vcc.h>
#include <libical/vobject.h>

static void print_text(const char *text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\\') {
      fputs("\\\\", stdout);
    } else if (*text == '\r') {
      fputs("\\r", stdout);
    } else if (*text == '\n') {
      fputs("\\n", stdout);
    } else {
      putchar(*text);
    }
  }
}

static void print_property(const char *prefix, VObject *property) {
  char name[512];
  snprintf(name, sizeof name, "%s%s", prefix, vObjectName(property));
  fputs(name, stdout);
  switch (vObjectValueType(property)) {
    case VCVT_USTRINGZ: {
      char *text = fakeCString(vObjectUStringZValue(property));
      putchar('=');
      print_text(text != NULL ? text : "");
      deleteStr(text);
      break;
    }
    case VCVT_STRINGZ:
      putchar('=');
      print_text(vObjectStringZValue(property));
      break;
    default:
      break;
  }
  putchar('\n');
  char nested[520];
  snprintf(nested, sizeof nested, "%s.", name);
  VObjectIterator subs;
  initPropIterator(&subs, property);
  while (moreIteration(&subs)) print_property(nested, nextVObject(&subs));
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vobject_dump FILE\n");
    return 2;
  }
  VObject *objects = Parse_MIME_FromFileName(argv[1]);
  if (objects == NULL) return 1;
  for (VObject *object = objects; object != NULL; object = nextVObjectInList(object)) {
    printf("object %s\n", vObjectName(object));
    VObjectIterator properties;
    initPropIterator(&properties, object);
    while (moreIteration(&properties)) print_property("", nextVObject(&properties));
  }
  cleanVObjects(objects);
  return 0;
}
