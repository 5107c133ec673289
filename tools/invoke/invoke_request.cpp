/*
 * Turns command-line words into one prepared request, runs a single module command in it and
 * prints the result or the error. The words are parsed into Options, which then become environment
 * variables and, for uploads, a multipart body on standard input, from which the program reads the
 * request as it would from a web server. Much of the state is process-wide: environment, standard
 * input, program object, page template, parameters and uploads. The order therefore matters: the
 * environment is set before the request is read, and the objects are registered before it is
 * prepared. Databases are committed only after the command has returned.
 */
#include "tools/invoke/invoke_request.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/groupware_application.h"
#include "framework/templates/template.h"
#include "platform/files/file_error.h"
#include "platform/files/file_system.h"
#include "platform/files/standard_output.h"
#include "platform/process/unique_fd.h"
#include "platform/service/secret_key.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/values/value_list.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUse = 2;

struct Options {
  std::string instance;
  // 0 means that no user was named, and the login is then left to the cookie; the parser refuses 0
  // as an id.
  int32_t user_id = 0;
  bool post = false;
  bool admin = false;
  std::string cookie;
  // When zone or locale is empty, the settings of the user given with --user apply instead.
  std::string zone;
  std::string locale;
  int32_t now = -1;  // the request time; -1: the present
  std::vector<std::pair<std::string, std::string>> files;  // field name, path
  std::string module;
  std::string command;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::vector<std::string> arguments;
};

// The message goes to standard error, so standard output never mixes usage text with results.
int WrongUse(const std::string& message) {
  std::cerr << "qrv4-invoke: " << message << "\n"
            << "usage: qrv4-invoke --instance DIR [--user ID] [--post] [--admin]"
               " [--cookie TEXT] [--stz ZONE] [--lc LOCALE] [--now YYYY-MM-DDTHH:MM:SS]"
               " [--file NAME=PATH]..."
               " [--arg VALUE]... MODULE COMMAND [NAME=VALUE | VALUE]...\n";
  return kWrongUse;
}

// "YYYY-MM-DDTHH:MM:SS" read in the server zone; -1 when it is no such
// moment or lies outside the 32-bit clock.
int32_t ParseMoment(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n stores how many characters were read and does not add to the count of 6. Comparing it with
  // the size refuses trailing text, and the length 19 refuses short fields: "2024-01-31T09:05:00"
  // passes, "2024-1-31T09:05:00" with its 18 characters does not.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour,
                  &minute, &second, &used) != 6 ||
      used != static_cast<int>(text.size()) || text.size() != 19) {
    return -1;
  }
  CDateTime moment;
  // The hour is limited to 23 here as well, whatever CDateTime itself accepts.
  if (!moment.Set(year, month, day, hour, minute, second, 0) || !moment.IsValid() || hour > 23) {
    return -1;
  }
  // The caller takes any negative result as a failure, so a moment before 1970 is refused together
  // with unreadable text.
  return moment.GetTimeStamp();
}

// Options may stand anywhere, even after COMMAND, so an argument that starts with "--" has to be
// passed through --arg. Parsing stops at the first fault with a message in `error`; `options` is
// then only partly filled and must not be used.
bool ParseWords(const std::vector<std::string>& words, Options& options, std::string& error) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Takes the next word whatever it looks like, even one starting with "--", and moves `i` past
    // it so that the loop does not read it again.
    const auto value = [&](std::string& out) {
      if (i + 1 >= words.size()) {
        error = word + " needs a value";
        return false;
      }
      out = words[++i];
      return true;
    };
    std::string text;
    if (word == "--instance") {
      if (!value(options.instance)) return false;
    } else if (word == "--user") {
      if (!value(text)) return false;
      char* end = nullptr;
      const long id = std::strtol(text.c_str(), &end, 10);
      // Empty text needs its own test, because strtol then stops at once on the terminating zero,
      // just as after a good number. "12a" stops at the "a" and is refused.
      if (text.empty() || *end != '\0' || id <= 0 || id > INT32_MAX) {
        error = "--user needs a user id";
        return false;
      }
      options.user_id = static_cast<int32_t>(id);
    } else if (word == "--post") {
      options.post = true;
    } else if (word == "--admin") {
      options.admin = true;
    } else if (word == "--cookie") {
      if (!value(options.cookie)) return false;
    } else if (word == "--stz") {
      if (!value(options.zone)) return false;
    } else if (word == "--lc") {
      if (!value(options.locale)) return false;
    } else if (word == "--now") {
      if (!value(text)) return false;
      options.now = ParseMoment(text);
      if (options.now < 0) {
        error = "--now needs a moment YYYY-MM-DDTHH:MM:SS from 1970 to 2038";
        return false;
      }
    } else if (word == "--file") {
      if (!value(text)) return false;
      const size_t eq = text.find('=');
      // The split is at the first "=", so a path may contain more of them; "=path" and "doc=" are
      // refused because one side is empty.
      if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
        error = "--file needs NAME=PATH";
        return false;
      }
      options.files.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else if (word == "--arg") {
      if (!value(text)) return false;
      if (options.command.empty() && positional.size() < 2) {
        error = "--arg comes after MODULE COMMAND";
        return false;
      }
      options.arguments.push_back(text);
    } else if (word.rfind("--", 0) == 0) {
      error = "unknown option " + word;
      return false;
    } else if (positional.size() < 2) {
      // The first two plain words are always MODULE and COMMAND, even if they contain "="; only
      // later words are sorted into parameters and arguments.
      positional.push_back(word);
      if (positional.size() == 2) {
        options.module = positional[0];
        options.command = positional[1];
      }
    } else if (const size_t eq = word.find('='); eq != std::string::npos && eq > 0) {
      // "x=a=b" becomes the parameter x with the text "a=b". A word such as "=1" has no name
      // before the sign and becomes an argument below.
      options.parameters.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    } else {
      options.arguments.push_back(word);
    }
  }
  if (options.instance.empty()) {
    error = "--instance is missing";
  } else if (options.command.empty()) {
    error = "MODULE and COMMAND are missing";
  } else if (!options.files.empty() && !options.post) {
    error = "--file needs --post";
  }
  // Success is judged by `error` alone, so each check above must leave a message to make the parse
  // fail.
  return error.empty();
}

// A multipart body of the files, for the request's own parser.
bool MultipartBody(const Options& options, std::string& body, std::string& boundary,
                   std::string& error) {
  // All files are read before a boundary is chosen, because the boundary must not occur in any of
  // them.
  std::vector<std::string> contents;
  for (const auto& [name, path] : options.files) {
    std::string bytes;
    if (!platform::ReadWholeFile(path, &bytes)) {
      error = "cannot read " + path;
      return false;
    }
    contents.push_back(std::move(bytes));
  }
  bool clash = true;
  while (clash) {
    // A new random boundary is drawn until no file contains it; otherwise the parser would end a
    // part in the middle of its data.
    boundary = "qrv4invoke" + platform::RandomPassword(24);
    clash = false;
    for (const std::string& bytes : contents) clash = clash || bytes.find(boundary) != std::string::npos;
  }
  for (size_t i = 0; i < options.files.size(); ++i) {
    const std::string& path = options.files[i].second;
    // Only the last part of the path is sent as the file name: "/tmp/notes.txt" gives "notes.txt".
    // Without a slash, npos + 1 wraps round to 0 and the whole path is kept.
    const std::string base = path.substr(path.find_last_of('/') + 1);
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
            options.files[i].first + "\"; filename=\"" + base +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + contents[i] + "\r\n";
  }
  // The two hyphens after the boundary mark the end of the body. The line break before each
  // boundary belongs to the boundary, so it adds nothing to a file's size.
  body += "--" + boundary + "--\r\n";
  return true;
}

// The environment and standard input a web server would give the request.
bool PrepareEnvironment(const Options& options, std::string& error) {
  for (const char* name : {"QUERY_STRING", "REQUEST_METHOD", "CONTENT_TYPE", "CONTENT_LENGTH",
                           "HTTP_COOKIE", "HTTP_REFERER", "SCRIPT_NAME", "PATH_INFO",
                           "PATH_TRANSLATED"}) {
    // Values inherited from the calling shell or left by an earlier run in this process would
    // otherwise become part of this request.
    unsetenv(name);
  }
  std::string query;
  if (!options.zone.empty()) query = "stz=" + options.zone;
  // With zone Z and locale ja the query becomes "stz=Z&lc=ja". The inner parentheses make the
  // right side a std::string first, so that the "&" can be joined to it.
  if (!options.locale.empty()) query += (query.empty() ? "" : "&") + ("lc=" + options.locale);
  if (!query.empty()) setenv("QUERY_STRING", query.c_str(), 1);
  if (!options.cookie.empty()) setenv("HTTP_COOKIE", options.cookie.c_str(), 1);
  setenv("REQUEST_METHOD", options.post ? "POST" : "GET", 1);
  if (options.files.empty()) return true;

  std::string body;
  std::string boundary;
  if (!MultipartBody(options, body, boundary, error)) return false;
  // A file can take the whole body before anyone reads it, where a pipe would block once it was
  // full. It must be rewound, since the duplicate descriptor shares its offset and reading would
  // otherwise start at the end. Standard input keeps the file open after `input` is closed.
  platform::UniqueFd input = platform::CreateUnlinkedTempFile();
  if (!input.valid() || !platform::WriteAll(input.get(), body.data(), body.size()) ||
      lseek(input.get(), 0, SEEK_SET) != 0 || dup2(input.get(), STDIN_FILENO) < 0) {
    error = "cannot hand the files to the request";
    return false;
  }
  setenv("CONTENT_TYPE", ("multipart/form-data; boundary=" + boundary).c_str(), 1);
  setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
  return true;
}

void Print(const std::string& text) {
  platform::StandardOutput().Write(text.data(), text.size());
}

void PrintResult(const CValue& result) {
  // An object prints as its id and null prints nothing. Empty text still prints an empty line, so
  // the two can be told apart.
  if (CScriptObject* object = result.AsObject()) {
    Print("object " + std::to_string(object->GetId()) + "\n");
  } else if (result.GetType() != CValue::kNull) {
    // A text of lines (an option list) already ends its last one.
    std::string text = result.AsText();
    if (text.empty() || text.back() != '\n') text += '\n';
    Print(text);
  }
}

// After a failure, the rows the request refused (an import's), one line
// each: "Line <n> Code <c>".
void PrintErrorItems(CGroupwareOffice& office) {
  CObjectEnumerator* items = office.GetErrors().GetEnumerator();
  while (items->HasNext()) {
    CScriptObject* item = items->Next();
    // The enumerator may hand out a null item, which gets no line.
    if (!item) continue;
    const int32_t line = item->GetProperty("Line").AsInt();
    const int32_t code = item->GetProperty("Code").AsInt();
    Print("Line " + std::to_string(line) + " Code " + std::to_string(code) + "\n");
  }
}

// The values of the error detail that name who or what refused a change
// ("ErrorUID", "ErrorFID"), as "name=value" lines in the order given.
std::vector<std::string> ErrorIdLines() {
  std::vector<std::string> lines;
  for (const CNameValuePair* pair : GetErrorDetail().values.pairs()) {
    if (NameEquals(pair->name.c_str(), "ErrorUID") || NameEquals(pair->name.c_str(), "ErrorFID")) {
      lines.push_back(pair->name + "=" + pair->value.AsText() + "\n");
    }
  }
  return lines;
}

// The lines of ErrorIdLines that the command added to those in `before`.
std::string AddedErrorIds(const std::vector<std::string>& before) {
  std::vector<std::string> given = before;
  std::string added;
  for (const std::string& line : ErrorIdLines()) {
    auto found = std::find(given.begin(), given.end(), line);
    if (found != given.end()) {
      // Each earlier line cancels only one equal line, so repeats are counted: with A before and
      // A, A afterwards, one A is reported as added.
      given.erase(found);
    } else {
      added += line;
    }
  }
  return added;
}

// The command itself, after the request was prepared; throws what the
// command throws. `error_ids` receives ErrorIdLines before the command runs.
void Invoke(CGroupwareApplication& program, const Options& options,
            std::vector<std::string>& error_ids) {
  CGroupwareOffice& office = program.GetOffice();
  for (const auto& [name, text] : options.parameters) {
    // The parameters are in place before the flags are read and the command runs, and are typed
    // here, so "12" arrives as an integer.
    ParseParameterValue(*GetRequestParameters().AddNamed(name.c_str()), text);
  }
  program.ReadOfficeFlags();
  program.ReadDatabaseModes();
  // The time is set ahead of the maintenance check and the login, so both already run with a
  // moment given by --now.
  if (options.now >= 0) {
    office.SetRequestTime(options.now);
  } else {
    office.SetRequestTime();
  }
  program.CheckMaintenance();
  if (options.user_id != 0) {
    CObjectCollection* users = GetObjectCollection(office.GetObject("Users"));
    // Contains is asked first, so Get is called only for an id that the collection holds.
    CScriptObject* user =
        users && users->Contains(options.user_id) ? users->Get(options.user_id) : nullptr;
    // An object with this id is not enough: it must also offer the named lists interface to be
    // accepted as a user.
    if (!user || !user->GetInterface(kInterfaceNamedLists)) {
      throw std::string("no user " + std::to_string(options.user_id));
    }
    office.SetCurrentUser(user);
    // A zone or locale given on the command line wins over the user's own.
    if (options.zone.empty()) program.ApplyUserZone(user);
    if (options.locale.empty()) program.ApplyUserLocale(user);
  } else {
    program.LoginFromCookie();
  }
  // The user's local encoding and time notation, as a request applies
  // them: an uploaded file is read in that encoding. Applying them stamps
  // the request time afresh, so a fixed time is set again.
  program.ApplyUserSettings();
  if (options.now >= 0) office.SetRequestTime(options.now);
  if (options.admin) office.GetAdminAccess().AssumePasswordGiven();

  CScriptObject* commands = office.GetObject("Command");
  CScriptObject* module = commands ? commands->GetObject(options.module.c_str()) : nullptr;
  if (!module) throw std::string("no module " + options.module);
  CValueList arguments;
  for (const std::string& text : options.arguments) {
    CNameValuePair pair;
    ParseParameterValue(pair, text);
    arguments.Add(pair.value);
  }
  // This is taken right before the command, so that details left by the preparation are not
  // reported as the command's. If something is thrown earlier, the list stays empty and all the
  // lines present are printed.
  error_ids = ErrorIdLines();
  // The result may live in a value the next call reuses: print it first.
  PrintResult(module->Invoke(options.command.c_str(), &arguments));
  // From here on a termination signal can no longer stop the process halfway through the commit.
  // The signal stays ignored afterwards. If the commit itself throws, the result has already been
  // printed and the ERROR line follows it.
  std::signal(SIGTERM, SIG_IGN);
  program.CommitRequest();
}

}  // namespace

int RunInvokeTool(const std::vector<std::string>& words) {
  Options options;
  std::string error;
  if (!ParseWords(words, options, error)) return WrongUse(error);
  // The directory is checked before the environment or standard input is changed.
  if (!platform::GetFileStatus(options.instance).is_directory) {
    return WrongUse("no instance directory " + options.instance);
  }
  // A file that cannot be read counts as wrong use, with status 2, since no command has run yet.
  if (!PrepareEnvironment(options, error)) return WrongUse(error);

  platform::StandardOutput().SetBinary(true);
  CGroupwareApplication program;
  CGroupwareOffice& office = program.GetOffice();
  std::string directory = options.instance;
  // back() needs a text that is not empty, which ParseWords ensures by refusing an empty
  // --instance.
  if (directory.back() != '/') directory += '/';
  office.SetProgramDirectory(directory);
  SetProgramObject(&program);
  CTemplate page;
  page.SetRequestObjects(&program, &office);
  page.SetTemplateDirectory(directory + program.TemplateDir());
  // `page` is a local object behind a process-wide pointer, so the pointer has to be cleared
  // before this function returns.
  SetPageTemplate(&page);

  // The request is read from the environment set above, so PrepareEnvironment must have run first.
  program.SetRequest(CCgiRequest::FromEnvironment());
  try {
    program.PrepareRequest();
  } catch (int) {
    // As in a request: it goes on with what was set.
  }
  std::string failure;
  std::vector<std::string> error_ids;
  // Each kind of exception becomes the text after "ERROR": a thrown number is printed as it is,
  // and a thrown string is either a page name or a message such as "no user 9999". An empty
  // `failure` stands for success.
  try {
    Invoke(program, options, error_ids);
  } catch (const std::bad_alloc&) {
    failure = "2";
  } catch (const platform::FileError& file_error) {
    failure = file_error.cause() == platform::kFileErrorBadSeek ? "4" : "3";
  } catch (int code) {
    failure = std::to_string(code);
  } catch (const std::string& page_name) {
    failure = page_name;
  } catch (...) {
    failure = "101";
  }
  if (!failure.empty()) {
    Print("ERROR " + failure + "\n" + AddedErrorIds(error_ids));
    PrintErrorItems(office);
  }
  // The request is closed after success and failure alike, but only once PrintErrorItems has read
  // the office's error list.
  program.CloseRequest();
  SetPageTemplate(nullptr);
  platform::StandardOutput().Flush();
  // Parameters and uploads outlive this call, so they are emptied to keep them out of another run
  // in the same process.
  GetRequestParameters().RemoveAll();
  GetRequestUploads().RemoveAll();
  return failure.empty() ? kDone : kFailed;
}
