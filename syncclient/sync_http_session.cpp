/*
 * Keeps the table of open sync sessions and sets each one up: server and object path, credentials,
 * cookies, zone and one request object per sync page. SyncOpenSession builds a session and hands
 * it to the table, which owns it; callers hold plain pointers that end with SyncCloseSession.
 * Credentials must be set before Connect and the locale cookie after it, while an extra header
 * line may come at either time. Failures answer 0 or null and mostly leave their reason in the
 * last error. The table and the id counter have no lock and rely on the library's single calling
 * thread.
 */
#include "syncclient/sync_http_session.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "syncclient/sync_address_pages.h"
#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_mail_relation_pages.h"
#include "syncclient/sync_personal_pages.h"
#include "syncclient/sync_setting_pages.h"

namespace syncclient {

namespace {

// The open sessions in the order they were made; emptied when the library
// is unloaded (at the process's exit).
std::vector<std::unique_ptr<CSyncHttpSession>>& SessionTable() {
  // The table holds pointers, so a session keeps its address while others are added or erased.
  static std::vector<std::unique_ptr<CSyncHttpSession>> table;
  return table;
}

uint32_t NextSessionId() {
  static uint32_t counter = 0;
  // The first id is 1. An id comes up again only after the 32-bit counter has wrapped.
  if (++counter == 0) ++counter;  // id 0 never names a session
  return counter;
}

// The result is a view into the given text and lives no longer than that text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length is checked first, because a view need not end in a zero byte and the comparison
  // could read past it.
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

// Makes no page requests yet; SyncOpenSession calls MakePageRequests right afterwards, and
// FindPageRequest has nothing to give before that.
CSyncHttpSession::CSyncHttpSession(uint32_t id, std::unique_ptr<platform::HttpClient> http,
                                   uint32_t timeout, uint32_t retries)
    : id_(id), http_(std::move(http)), timeout_(timeout), retries_(retries) {}

// Defined here, where the includes make the page request types complete, which unique_ptr needs to
// delete them.
CSyncHttpSession::~CSyncHttpSession() = default;

void CSyncHttpSession::MakePageRequests() {
  setting_ = std::make_unique<CSyncSettingRequest>(this);
  user_list_ = std::make_unique<CSyncUserListRequest>(this);
  calendar_ = std::make_unique<CSyncCalendarRequest>(this);
  todo_ = std::make_unique<CSyncToDoRequest>(this);
  todo_category_ = std::make_unique<CSyncToDoCategoryRequest>(this);
  address_item_ = std::make_unique<CSyncAddressItemRequest>(this);
  // Takes the address item request made one line before, so these two must stay in this order.
  address_ = std::make_unique<CSyncAddressRequest>(this, address_item_.get());
  mail_ = std::make_unique<CSyncMailRequest>(this);
  relation_ = std::make_unique<CSyncRelationRequest>(this, "WebMail");
  memo_ = std::make_unique<CSyncMemoRequest>(this);
  version_ = std::make_unique<CSyncQVVersionRequest>(this);
}

CSyncRequest* CSyncHttpSession::FindPageRequest(const char* page) const {
  if (page == nullptr) return nullptr;
  const std::pair<const char*, CSyncRequest*> pages[] = {
      {"SyncSetting", setting_.get()},   {"SyncUserList", user_list_.get()},
      {"SyncCalendar", calendar_.get()}, {"SyncToDo", todo_.get()},
      {"SyncToDoCategory", todo_category_.get()},
      {"SyncAddressItem", address_item_.get()},
      {"SyncAddress", address_.get()},   {"SyncMail", mail_.get()},
      {"SyncRelation", relation_.get()}, {"SyncMemo", memo_.get()},
      {"SyncQVVersion", version_.get()}};
  for (const auto& [name, request] : pages) {
    // The whole name is compared without case, so "synctodo" finds the to-do page and never
    // "SyncToDoCategory".
    if (strcasecmp(name, page) == 0) return request;
  }
  return nullptr;
}

int CSyncHttpSession::SetLabel(const char* name, int number) {
  return WithoutThrowing([&] {
    // "Fenwarp" and 1 give "Fenwarp1"; a null name leaves the number alone.
    label_ = (name == nullptr ? std::string() : std::string(name)) + std::to_string(number);
    return 1;
  });
}

int CSyncHttpSession::SetUserPassword(const char* user, const char* password) {
  return WithoutThrowing([&] {
    // Connect hands the credentials to the HTTP client, so a later change here would not reach it
    // and is refused.
    if (connected_) {
      SyncSetLastError(kSyncAlreadyConnected);
      return 0;
    }
    if (user == nullptr || *user == 0) {
      SyncSetLastError(kSyncNoUserName);
      return 0;
    }
    user_ = user;
    password_ = password == nullptr ? "" : password;
    return 1;
  });
}

int CSyncHttpSession::Connect(const char* url) {
  return WithoutThrowing([&] {
    if (connected_) {
      SyncSetLastError(kSyncAlreadyConnected);
      return 0;
    }
    platform::HttpUrl parts;
    if (url == nullptr || !platform::SplitHttpUrl(url, &parts)) {
      SyncSetLastError(kSyncBadUrl);
      return 0;
    }
    server_url_ = url;
    object_path_ = parts.path;
    // Every request appends "page=..." or its body's fields to the object
    // path: after a query of the URL's own it must follow an "&", or the
    // server would read "x=1?page=..." as one value and never see "page".
    char last = object_path_.back();
    // A path without a query gets "?", one ending in "?x=1" gets "&", and one already ending in
    // "?" or in the "&" of a query stays as it is.
    if (last != '?' && !(parts.has_query && last == '&')) object_path_ += parts.has_query ? '&' : '?';
    http_->SetServer(parts);
    // Without credentials none are sent: a placeholder password would go out
    // as the Basic authentication of an empty user.
    http_->SetCredentials(user_, password_);
    // From here on new credentials and a second Connect are refused, and cookies kept by an
    // earlier SetExtraHeader enter the client.
    connected_ = true;
    EnterExtraCookies();
    return 1;
  });
}

int CSyncHttpSession::SetLocaleCookie(const char* value) {
  return WithoutThrowing([&] {
    // Unlike the extra cookies, this one is not kept in the session for a later Connect, so it
    // needs the connection now.
    if (!connected_) {
      SyncSetLastError(kSyncNotConnected);
      return 0;
    }
    if (!http_->SetCookie("lc", value == nullptr ? "" : value, "/")) {
      SyncSetLastError(kSyncBadArgument);
      return 0;
    }
    return 1;
  });
}

int CSyncHttpSession::SetZone(const char* zone) {
  return WithoutThrowing([&] {
    const std::string_view text = zone == nullptr ? std::string_view() : zone;
    // It goes into URLs as it stands.
    for (char c : text) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '/' || c == '_' || c == '-' || c == '+';
      // The length test may stand inside the loop, since a text over 64 characters has a first
      // character to fail on. "Asia/Tokyo" passes; a space or "&" is refused. A null or empty text
      // skips the loop and clears the zone.
      if (!plain || text.size() > 64) {
        SyncSetLastError(kSyncBadArgument);
        return 0;
      }
    }
    zone_ = std::string(text);
    return 1;
  });
}

// Splits a "Cookie:" line into cookies for the HTTP client; any other line is stored without
// cookies. Everything is gathered in locals and stored only once the whole line has passed, so a
// refused line leaves the earlier header and cookies in force.
int CSyncHttpSession::SetExtraHeader(const char* line) {
  return WithoutThrowing([&] {
    std::string_view text = line == nullptr ? std::string_view() : line;
    std::vector<std::pair<std::string, std::string>> cookies;
    std::string path = "/";
    constexpr std::string_view kCookie = "Cookie:";
    if (StartsWithNoCase(text, kCookie)) {
      std::string_view rest = text.substr(kCookie.size());
      while (!rest.empty()) {
        size_t end = std::min(rest.find(';'), rest.size());
        std::string_view entry = Trim(rest.substr(0, end));
        // Steps over the entry and its ";", but not past the end. In "Login=abc;path=/" the first
        // end is 9 and "path=/" remains; then end is 6, the full length, and nothing remains.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (entry.empty()) continue;
        size_t equals = entry.find('=');
        std::string_view name = equals == std::string_view::npos ? entry : Trim(entry.substr(0, equals));
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : Trim(entry.substr(equals + 1));
        // "path" in any case is no cookie but the path for all cookies of the line, wherever it
        // stands; the last one wins.
        if (equals != std::string_view::npos && name.size() == 4 &&
            strncasecmp(name.data(), "path", 4) == 0) {
          if (!platform::IsCookiePath(value)) {
            SyncSetLastError(kSyncBadArgument);
            return 0;
          }
          path = value;
          continue;
        }
        // An entry without "=" is an error and is not skipped, so attributes without a value
        // cannot stand in the line.
        if (equals == std::string_view::npos || !platform::IsCookieNameAndValue(name, value)) {
          SyncSetLastError(kSyncBadArgument);
          return 0;
        }
        cookies.emplace_back(name, value);
      }
    }
    extra_header_ = text;
    extra_cookies_ = std::move(cookies);
    extra_cookie_path_ = std::move(path);
    // Without a connection the cookies only wait in the session, and Connect enters them.
    if (connected_ && !EnterExtraCookies()) {
      SyncSetLastError(kSyncNoMemory);
      return 0;
    }
    return 1;
  });
}

bool CSyncHttpSession::EnterExtraCookies() {
  bool entered = true;
  for (const auto& [name, value] : extra_cookies_) {
    // SetCookie stands before the "&&", so one failing cookie does not keep the others from being
    // tried.
    entered = http_->SetCookie(name, value, extra_cookie_path_) && entered;
  }
  return entered;
}

const char* CSyncHttpSession::GetModeSuffix() const {
  // Both forms start with "&", so they must follow a parameter that is already in the URL.
  return sync_mode_ ? "&sync=1" : "&csv=1&notimecard=1";
}

CSyncHttpSession* SyncOpenSession(const SyncSessionOpenRecord* record) {
  if (record == nullptr) {
    SyncSetLastError(kSyncNoSuchSession);
    return nullptr;
  }
  // Only id 0 together with a set create flag makes a session; everything else is a lookup, and id
  // 0 without create finds nothing.
  if (record->id != 0 || record->create == 0) {
    CSyncHttpSession* session =
        record->id == 0 ? nullptr : SyncFindSession(static_cast<uint32_t>(record->id));
    if (session == nullptr) SyncSetLastError(kSyncNoSuchSession);
    return session;
  }
  // A negative timeout becomes 0.
  uint32_t timeout = record->timeout > 0 ? static_cast<uint32_t>(record->timeout) : 0;
  // A request is always tried at least once.
  uint32_t retries = record->retries > 0 ? static_cast<uint32_t>(record->retries) : 1;
  std::unique_ptr<CSyncHttpSession> session;
  try {
    platform::HttpClientOptions options;
    if (record->proxy_host != nullptr) {
      options.proxy = std::string(record->proxy_host) + ":" + std::to_string(record->proxy_port);
    }
    options.timeout_ms = timeout;
    // The same number bounds the client's connection attempts and is also given to the session.
    options.connect_attempts = retries;
    std::unique_ptr<platform::HttpClient> http = platform::HttpClient::Create(options);
    if (http != nullptr) {
      // Until push_back the local pointer owns the session, so running out of memory while the
      // page requests are made frees it and leaves the table unchanged.
      session.reset(new CSyncHttpSession(NextSessionId(), std::move(http), timeout, retries));
      // A session without one of its page requests is no session.
      session->MakePageRequests();
      SessionTable().push_back(std::move(session));
      return SessionTable().back().get();
    }
  } catch (const std::bad_alloc&) {
    // error 1 below, as for a client that libcurl could not make
  }
  SyncSetLastError(kSyncNoMemory);
  return nullptr;
}

int SyncCloseSession(uint32_t id) {
  auto& table = SessionTable();
  auto found = std::find_if(table.begin(), table.end(),
                            [id](const auto& session) { return session->GetId() == id; });
  if (found == table.end()) {
    SyncSetLastError(kSyncNoSuchSession);
    return 0;
  }
  // Destroys the session and its page requests; pointers from SyncOpenSession or SyncFindSession
  // to it are invalid from here on.
  table.erase(found);
  return 1;
}

// Leaves the last error alone when nothing is found; SyncOpenSession sets it for its own callers.
CSyncHttpSession* SyncFindSession(uint32_t id) {
  for (const auto& session : SessionTable()) {
    if (session->GetId() == id) return session.get();
  }
  return nullptr;
}

}  // namespace syncclient
