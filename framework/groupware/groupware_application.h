// Layer 3 of 3 of the program object (request < office < groupware): the groupware layer.
//
// CGroupwareApplication: the product's layer of the program object and the
// process's one program object. It embeds the request's root object
// (CGroupwareOffice) and names what is the product's own: the program file
// "qrv4.exe", the default page "QVIndex", the template directory
// "qrv4v2/page/", the default zone, the request flags "_RestoreMode", "rw"
// and "r", the pages that run during maintenance, the user's settings,
// the access-time update and the error page "QVError".
#ifndef FRAMEWORK_GROUPWARE_GROUPWARE_APPLICATION_H_
#define FRAMEWORK_GROUPWARE_GROUPWARE_APPLICATION_H_

#include <cstdint>
#include <string>

#include "framework/groupware/groupware_office.h"
#include "framework/office/application.h"

// Whether the page is one of the administration, which the maintenance
// window leaves open (the pages check the administrator themselves).
bool IsAdministrationPage(const char* page);

class CGroupwareApplication : public CApplication {
 public:
  // Seconds within which a second request leaves the last access alone.
  static constexpr int32_t kAccessGranularity = 300;

  CGroupwareApplication();
  ~CGroupwareApplication() override;

  // Adds "database modes" after "office flags" (ReadDatabaseModes) and
  // "access time" after "keep form token" (UpdateAccessTime).
  void AddRequestPhases(CRequestPhaseList& run) override;
  // "_RestoreMode", "sync", and the open modes "rw" and "r" ask for.
  void ReadDatabaseModes();
  void HandleSystemCommand() override;
  void ApplyUserSettings() override;
  void UpdateAccessTime();
  void ShowErrorPage() override;
  std::string LogAccountName() override;
  std::string LogPeerReply() override;
  std::string LogPeerCause() override;
  bool KeepsAnswerOnFailure() override;
  bool IsMaintenancePage() override;
  const char* DefaultTimeZone() const override { return "PST8PDT"; }
  const char* GetDefaultPage() const override { return "QVIndex"; }
  const char* GetProgramFileName() const override { return "qrv4.exe"; }
  std::string TemplateDir() override { return "qrv4v2/page/"; }
  void WriteFooter() override;

  CGroupwareOffice& GetOffice() { return office_; }

 private:
  CGroupwareOffice office_;
};

#endif  // FRAMEWORK_GROUPWARE_GROUPWARE_APPLICATION_H_
