// The fifteen persistent classes of the projects module (twelve of the
// projects, three of the reports), registered with the store in one place
// so that their order is fixed (static initialisers of different files
// run in no fixed order).
#include "modules/projects/project_lists.h"
#include "modules/projects/project_records.h"
#include "modules/projects/report_records.h"
#include "modules/projects/report_search.h"
#include "store/file/class_registry.h"

namespace {

TClassFactory<CProjectList> list_factory("ProjectList");
TClassFactory<CProjectRelationList> relation_list_factory("ProjectRelationList");
TClassFactory<CProjectObject> object_factory("ProjectObject");
TClassFactory<CProject> project_factory("Project");
TClassFactory<CProjectTheme> theme_factory("ProjectTheme");
TClassFactory<CProjectTask> task_factory("ProjectTask");
TClassFactory<CProjectThemeSet> theme_set_factory("ProjectThemeSet");
TClassFactory<CProjectTaskSet> task_set_factory("ProjectTaskSet");
TClassFactory<CProjectDoc> doc_factory("ProjectDoc");
TClassFactory<CProjectDocSet> doc_set_factory("ProjectDocSet");
TClassFactory<CProjectTaskRelation> task_relation_factory("ProjectTaskRelation");
TClassFactory<CProjectValues> values_factory("ProjectValues");
TClassFactory<CReport> report_factory("Report");
TClassFactory<CReportDateRelation> report_date_relation_factory("ReportDateRelation");
TClassFactory<CReportRelationList> report_relation_list_factory("ReportRelationList");

}  // namespace
