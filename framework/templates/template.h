// CTemplate: the page template of a request, parsed and run.
//
// Load parses an open template file into the root block; Render runs it and
// writes the page to standard output, calling the program object's footer
// before the page's closing body tag. The template also keeps what outlives
// one page of the request: the list of every sub parsed so far (an error
// page loaded after the first page still finds the first page's subs; a
// call finds the first one of a name), the object variables, the flags that
// say whether the page body and the footer are out, and the number of the
// line that made the last page fail with 301, for the error page.
//
// Names. Value variables are the request parameters themselves: a template
// variable is an entry of the process-wide request parameter list, so
// assignments add, change and remove the entries the modules read. Object
// variables are a list of names with objects the template does not own.
// ResolveVariable finds what a "$" name stands for: a variable, a composite
// date or time built from "name.Year" and its siblings, a property of the
// root object ("System"), or, for a dotted name, a property of a named
// object or a formatted value. Names never fail: what is not found is
// CValue::Null or no object.
//
// The engine reaches the request only through CTemplateProgram and
// CTemplateRoot (template_host.h), given once per request with
// SetRequestObjects. Results are references to values the engine keeps
// (the shared CTemplate::Result, the literal of the last EvaluateToken, a
// variable's own value); they are valid until the next resolution, so a
// caller that keeps one copies it.
//
// The page name is the catalog section for catalog texts; the template
// directory is where a multiple include ("<!--#include files=") lists its
// files. Both are set by whoever loads the page.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATE_H_
#define FRAMEWORK_TEMPLATES_TEMPLATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/templates/sub_statement.h"
#include "framework/templates/template_block.h"
#include "framework/templates/token_evaluator.h"
#include "store/base/owning_ptr_list.h"
#include "store/objects/value.h"
#include "store/values/name_list.h"

namespace platform {
class ByteStream;
}

struct CNameValuePair;
class CNameValueList;
class CScriptObject;
class CTemplateProgram;
class CTemplateRoot;

class CTemplate : public CTokenEvaluator {
 public:
  // The engine's shared result: formatting, sums and object references.
  static CValue Result;

  CTemplate() = default;
  CTemplate(const CTemplate&) = delete;
  CTemplate& operator=(const CTemplate&) = delete;
  ~CTemplate() override;

  // Writes the page: the nodes of the root block in order, the footer
  // before the node that closes the body (or at the end when an HTML header
  // was written). When a page body was already written in this request,
  // the nodes up to and with this page's body tag are skipped.
  virtual void Render();
  // Empties the root block and parses the file into it as a page (include
  // lines honoured). The caller opens and closes the file. A syntax error
  // throws 301 after the failing line's number is kept as the error line;
  // the partly built tree stays until the next load empties it.
  virtual void Load(platform::ByteStream& file);

  // The request's program and root object; both may be null (no footer,
  // no includes, no root properties).
  void SetRequestObjects(CTemplateProgram* program, CTemplateRoot* root);
  CTemplateProgram* GetProgram() const { return program_; }
  CTemplateRoot* GetRoot() const { return root_object_; }
  // The root object's "System" face, or null.
  CScriptObject* GetSystemObject() const;

  int32_t IsPageOutputBegun() const { return page_output_begun_; }
  // The page's output was dropped unsent: the next page begins afresh.
  void ForgetPageOutput() {
    page_output_begun_ = 0;
    footer_written_ = 0;
  }
  int32_t IsFooterWritten() const { return footer_written_; }
  // Set by code that must keep the footer off a page (previews).
  void SetFooterWritten(int32_t written) { footer_written_ = written; }
  // Set when the page writes its body tag through the page object: every
  // node then counts as page body.
  void SetNoBodyCheck(int32_t no_check) { no_body_check_ = no_check; }

  const CTemplateBlock& GetRootBlock() const { return root_; }
  COwningPtrList<CSubStatement>& GetSubs() { return subs_; }
  const COwningPtrList<CSubStatement>& GetSubs() const { return subs_; }
  // The first sub of the name (ASCII case ignored), or null.
  CSubStatement* FindSub(const char* name) const;
  // Sub calls nest at most this deep: a sub that keeps calling itself
  // would otherwise exhaust the stack and kill the process.
  static constexpr int32_t kMaxCallDepth = 256;
  // Counts a sub call for as long as it runs; a call that would nest past
  // kMaxCallDepth throws 301 instead.
  class CallScope {
   public:
    explicit CallScope(CTemplate& page);
    ~CallScope() { --page_.call_depth_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    CTemplate& page_;
  };

  const std::string& GetPageName() const { return page_name_; }
  void SetPageName(const std::string& name) { page_name_ = name; }
  // Ends in "/" (the program directory followed by the template directory).
  const std::string& GetTemplateDirectory() const { return template_directory_; }
  void SetTemplateDirectory(const std::string& directory) { template_directory_ = directory; }

  // The line of the last page that failed with 301; 0 when none did.
  int32_t GetErrorLine() const { return error_line_; }

  // The files of a multiple include: the names of the files (not
  // directories) in the template directory that are the prefix followed by
  // any text and ".html", in the order ListHtmlFiles gives them. Nothing
  // when the directory cannot be listed.
  void ListIncludeFiles(const std::string& prefix, std::vector<std::string>* names) const;

  // --- names ---------------------------------------------------------------

  // What "$name" stands for (the name without its "$"); never fails.
  const CValue& ResolveVariable(const char* name);
  // "$name" resolved; any other token read as a literal (CValue::Parse).
  const CValue& EvaluateToken(const std::string& token) override;
  // The object a dotted path names: the first part by GetNamedObject, each
  // further part by GetChildObject; null as soon as one is missing.
  CScriptObject* ResolveObject(const char* path) override;
  CValue& GetResult() override { return Result; }

  // "System" is the root object; then the root object's children; then the
  // object variables.
  CScriptObject* GetNamedObject(const char* name);
  // A property of an object along a dotted path of children.
  const CValue& ResolvePath(CScriptObject* object, const char* path);
  // A child object by name, a named relation, or, for "$v", the member the
  // value of the variable v selects.
  CScriptObject* GetChildObject(CScriptObject* object, const char* name);
  // A property as a template reads it: "_" names hidden, the collection
  // words "count", "isempty", "head", "tail", and "id".
  const CValue& GetObjectProperty(CScriptObject* object, const char* name);
  // A property (no collection words) formatted with the option `rest`.
  const CValue& GetPropertyFormatted(CScriptObject* object, const char* head, const char* rest);
  // The composite value of "name" made from the parameters "name.x",
  // "name.Year" ... "name.Decimal", stored as the variable name; null when
  // there is none. Throws 10404 for hour 24 with later fields.
  const CValue* GetBuiltinVariable(const char* name);
  // The request parameter "name.sub", or null.
  CNameValuePair* GetSubParam(const char* name, const char* sub);
  // A value formatted with the option after its name ($when.DateLong);
  // null when the option does not apply to the value.
  const CValue& FormatValue(const CValue& value, const char* option);
  // The date options of a date-time and the time options of a time, by
  // their codes; null for a date or time that is not valid.
  const CValue& FormatDate(const CDateTime& date_time, int32_t code);
  const CValue& FormatTime(const CTimeOfDay& time, int32_t code);
  // The colour text ("#rrggbb") of a day's cell: weekends and, while the
  // request colours them, holidays are grey (text dark grey); null for a
  // date without a weekday.
  const CValue& DayColor(const CDate& date, bool background);

  // --- variables -------------------------------------------------------------

  // The first value variable (request parameter) of the name, or null.
  CNameValuePair* FindVariable(const char* name) const;
  CNameValuePair* FindOrAddVariable(const char* name);
  // Sets the first variable of the name to a copy of the value, adding it
  // at the end when missing.
  void SetVariable(const char* name, const CValue& value);
  // Removes the first variable of the name; false when there is none.
  bool RemoveVariable(const char* name);

  CScriptObject* FindObjectVariable(const char* name);
  void SetObjectVariable(const char* name, CScriptObject* object);
  void RemoveObjectVariable(const char* name);

 private:
  // "Omit": the time of today, the short date within the last year, else
  // the middle date.
  const CValue& FormatOmitted(const CDateTime& value);
  // The request's date in the session zone: the viewer's today, kept for
  // the request time and zone it was converted for.
  CDate SessionToday();
  bool today_known_ = false;
  std::string today_zone_;
  CDateTime today_request_;
  CDate today_;

  CTemplateBlock root_;
  COwningPtrList<CSubStatement> subs_;
  CNameList object_variables_;
  CTemplateProgram* program_ = nullptr;
  CTemplateRoot* root_object_ = nullptr;
  CValue literal_;
  std::string page_name_;
  std::string template_directory_;
  int32_t error_line_ = 0;
  int32_t page_output_begun_ = 0;
  int32_t footer_written_ = 0;
  int32_t no_body_check_ = 0;
  int32_t call_depth_ = 0;
};

// The output modes of "$" references, process-wide and set through the
// "System" properties "CSV", "CSVSync" and "File": CSV field text (in UTF-8
// with CSV sync), raw download text, or (none set) HTML-escaped text.
struct TemplateOutputModes {
  int32_t csv = 0;
  int32_t csv_sync = 0;
  int32_t file = 0;
};
TemplateOutputModes& GetTemplateOutputModes();

// The page template of the request, published by the request run so that
// module code can resolve names as the running page does; null before.
CTemplate* GetPageTemplate();
void SetPageTemplate(CTemplate* page);

// A time of day in the notation in effect (the user's clock, else the
// language's): the locale's "TimeMiddleFormat", "22:05" or "10:05 PM", as
// the "TimeMiddle" option writes a time value. Every time a page shows goes
// through it or that option; form fields keep 24-hour values.
std::string ClockText(int32_t hour, int32_t minute);

#endif  // FRAMEWORK_TEMPLATES_TEMPLATE_H_
