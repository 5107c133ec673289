// Whether the visitor of the request is the office administrator: the
// modules let the administrator past their own manager checks, which is
// the way back when a module's manager list was emptied.
#ifndef FRAMEWORK_GROUPWARE_OFFICE_ADMINISTRATOR_H_
#define FRAMEWORK_GROUPWARE_OFFICE_ADMINISTRATOR_H_

// True for a visitor whom administration admits and who gave the
// administrator password in this request's cookie. With no password
// stored, administration is open to all, which must not make everybody a
// module manager: that case answers false.
bool IsOfficeAdministrator();

#endif  // FRAMEWORK_GROUPWARE_OFFICE_ADMINISTRATOR_H_
