// Refusal of requests that another site made a browser send.
//
// The office keeps its login in cookies, which a browser sends with every
// request to the office, also with a form that another site's page posts
// there. Such a request names the other site in its "Origin" header (or,
// from older browsers, in its "Referer"), so a request that may change
// something (any method but GET and HEAD) is refused when that header
// names another origin than the one the browser addressed: the "Host"
// header, else SERVER_NAME and SERVER_PORT, by the scheme the request came
// in by (HTTPS "on" or not). Schemes compare exactly, host names without
// regard to ASCII case and ports with their scheme's default filled in;
// "Origin: null" and a header that cannot be read are foreign. A request
// with neither header (qrv4-invoke, the sync clients, scripts) passes: no
// browser leaves both out of a cross-site form post.
#ifndef FRAMEWORK_CGI_REQUEST_ORIGIN_H_
#define FRAMEWORK_CGI_REQUEST_ORIGIN_H_

#include <string_view>

// The request as the check sees it: the CGI variables it reads.
struct RequestOriginFacts {
  std::string_view method;       // REQUEST_METHOD
  std::string_view origin;       // HTTP_ORIGIN; empty when absent
  std::string_view referer;      // HTTP_REFERER; empty when absent
  std::string_view host;         // HTTP_HOST; empty when absent
  std::string_view server_name;  // SERVER_NAME
  std::string_view server_port;  // SERVER_PORT
  bool https = false;            // HTTPS is "on"
};

// True when the request must be refused as sent by another site.
bool IsCrossSiteRequest(const RequestOriginFacts& facts);

class CCgiRequest;

// The same, for the request's CGI variables.
bool IsCrossSiteRequest(const CCgiRequest& request);

#endif  // FRAMEWORK_CGI_REQUEST_ORIGIN_H_
