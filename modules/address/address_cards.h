// Adding, changing and deleting company and person cards, and keeping in
// step everything that depends on a card: the sort keys and the indexes,
// the company sign and the sign index, the link between a person and its
// company, the search texts that tie persons and companies together, the
// mail index and the stored files.
//
// The page commands, the CSV import, the device sync service (AddPersonCard,
// ModifyPersonCard, DeletePersonCard) and administration call these; the
// projects and reports find companies by sign. Everything changes in the
// request's databases and is written by the request's commit; an error
// thrown here ends the request, so nothing of a refused change is kept.
//
// Errors (plain int): 101 an index refused a card, 501 an unknown card,
// 10102 a private card with nobody logged in, 10201 a reading that folds
// to nothing, 10204 a blank required value, 14002 a picture that is not an
// image name, 15102 a sign in use, 15213 to 15215 missing readings.
#ifndef MODULES_ADDRESS_ADDRESS_CARDS_H_
#define MODULES_ADDRESS_ADDRESS_CARDS_H_

#include <cstdint>
#include <string>
#include <vector>

class CNameValueList;
class CScriptObject;
class CUploadedFiles;

// --- companies ---------------------------------------------------------------
// A new company card from the field list; with a source card id naming a
// company card, its files are copied first. Answers the new card's id.
int32_t AddCompanyCard(const CNameValueList& fields, const CUploadedFiles* uploads,
                       int32_t source_id);
// Answers 1.
int32_t ModifyCompanyCard(int32_t id, const CNameValueList& fields, const CUploadedFiles* uploads);
// Answers the removal's result, 0 when there is no such card. Its persons
// stay, without a company.
int32_t DeleteCompanyCard(int32_t id);
// The sign index's first card under exactly that sign, or null.
CScriptObject* FindCompanyBySign(const char* sign);
// What AddCompanyCard's sign rule refuses in the row's "CompanySign"
// (10204 a blank sign the settings require, the sign in use), thrown
// without changing anything.
void CheckCompanySignOnAdd(const CNameValueList& fields);
// Numbers the card automatically: the settings' "Max" counts up (stored at
// once) until the number, with zeros in front up to "Order" digits (5 when
// 0), is a sign no card holds; the card takes it and enters the index.
void AssignCompanySign(CScriptObject* card, CScriptObject* sign_index, CScriptObject* settings);

// --- persons -----------------------------------------------------------------
// A new person card; `company_id` 0 gives no company. A private card
// belongs to the current user, so it needs one (10102, before anything is
// made). The files of the source card are copied only when the current
// user may read it. Answers the new card's id; `mail_entries`, when given,
// gets the ids of the entries its addresses made in the mail index.
int32_t AddPersonCard(const CNameValueList& fields, const CUploadedFiles* uploads,
                      int32_t company_id, int32_t is_private, int32_t source_id,
                      std::vector<int32_t>* mail_entries = nullptr);
// Answers 1.
int32_t ModifyPersonCard(int32_t id, const CNameValueList& fields, const CUploadedFiles* uploads);
// Nothing for an unknown id.
void DeletePersonCard(int32_t id);
// Company 0 takes the person out of its company. Answers 1.
int32_t ChangePersonCompany(int32_t person_id, int32_t company_id);
// Puts the person into the company's "Persons" list (made when missing),
// moving it from a company it belonged to. Answers 1, or 0 when refused.
int32_t LinkPersonToCompany(CScriptObject* person, CScriptObject* company);
// 1 when there is no such card, the card is shared, or it is the current
// user's private card; else 0 (also with nobody logged in).
int32_t CanReadPerson(int32_t id);

// --- search texts and mail
// ------------------------------------------------------ Rebuilds the company's
// "SearchPerson" (its shared persons; "\n" when none) and one "Search" + user
// id per owner of its private persons.
void RefreshCompanySearch(CScriptObject* company);
// After an imported row: stows its mail index entries and, when the row
// names no company, its person card (CObjectDatabase::Stow). An import makes
// far more cards than it touches again, and their records take a fraction
// of their memory until the commit.
void StowImportedCards(int32_t person_id, int32_t company_id,
                       const std::vector<int32_t>& mail_entries = {});
// Sets "SearchCompany" of every person of the company.
void SetPersonsSearchCompany(CScriptObject* company, const char* text);
// The distinct bare addresses of a text cut at commas and blanks, in the
// order they first appear, appended to `addresses`. Answers their number.
int32_t SplitMailAddresses(const char* text, std::vector<std::string>& addresses);

#endif  // MODULES_ADDRESS_ADDRESS_CARDS_H_
