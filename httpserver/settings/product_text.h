// The product's name, version and copyright as the About boxes of the
// server and of its manager show them (the suite's one version), and the
// name and version the server gives in its Server header and to its
// programs as SERVER_SOFTWARE, which peers and programs may read and which
// stays "Velkar-WS/2.0" whatever the suite's release.
#ifndef HTTPSERVER_SETTINGS_PRODUCT_TEXT_H_
#define HTTPSERVER_SETTINGS_PRODUCT_TEXT_H_

#include "qrv_version.h"

inline constexpr char kProductNameAndVersion[] = "Velkar Web Server " QRV_VERSION;
inline constexpr char kServerSoftware[] = "Velkar-WS/2.0";
// What `zws application` says once listening: the suite's own release.
inline constexpr char kServerNameAndVersion[] = "Velkar-WS/" QRV_VERSION;
inline constexpr char kProductCopyright[] = "Copyright (C) Velkar Corporation";

#endif  // HTTPSERVER_SETTINGS_PRODUCT_TEXT_H_
