// The product's name, version and copyright as the About boxes of the
// server and of its manager show them.
#ifndef HTTPSERVER_SETTINGS_PRODUCT_TEXT_H_
#define HTTPSERVER_SETTINGS_PRODUCT_TEXT_H_

inline constexpr char kProductNameAndVersion[] = "Velkar Web Server 3.0";
inline constexpr char kProductCopyright[] = "Copyright (C) Velkar Corporation";

#endif  // HTTPSERVER_SETTINGS_PRODUCT_TEXT_H_
