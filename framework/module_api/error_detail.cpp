/*
 * Every caller shares and may change this one record.
 */
#include "framework/module_api/error_detail.h"

CErrorDetail& GetErrorDetail() {
  static CErrorDetail detail;
  return detail;
}
