// The request run as a list of phases, in order (request_phases.cpp lists
// them): each a step over the program object, which holds the request and
// the root object. The later layers add their phases to the list
// (CCgiApplication::AddRequestPhases) rather than replacing steps of the
// run.
//
// A phase answers false to end the run there, its answer written. The
// phases marked `page` run under one failure handler: a failure in any of
// them drops what the page wrote and answers with the error page (or the
// refused form), and the run goes on with the phases after them.
#ifndef FRAMEWORK_REQUEST_REQUEST_PHASES_H_
#define FRAMEWORK_REQUEST_REQUEST_PHASES_H_

#include <functional>
#include <string>
#include <vector>

struct CRequestPhase {
  std::string name;
  bool page = false;
  std::function<bool()> run;
};

class CRequestPhaseList {
 public:
  // Appends a phase; `page` phases run under the failure handler.
  void Add(const std::string& name, std::function<bool()> run);
  void AddPage(const std::string& name, std::function<bool()> run);
  // Inserts a phase right after the one of the name, of the same kind;
  // at the end when there is no such phase.
  void AddAfter(const std::string& after, const std::string& name, std::function<bool()> run);

  const std::vector<CRequestPhase>& phases() const { return phases_; }
  // The phase of the name, or null.
  const CRequestPhase* Find(const std::string& name) const;

 private:
  std::vector<CRequestPhase> phases_;
};

#endif  // FRAMEWORK_REQUEST_REQUEST_PHASES_H_
