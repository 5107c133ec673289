/*
 * Holds the one CErrorDetail of the process, built on first use.
 */
#include "framework/error_detail.h"

CErrorDetail& GetErrorDetail() {
  static CErrorDetail detail;
  return detail;
}
