/*
 * Answers the "Message" commands: each takes its input from the request's parameters or the call's
 * arguments and hands the work to the message store, the private messages, the public lists or the
 * personal elements. Invoke looks the method up by name in the command table. Many commands go
 * through Kind() to choose between private messages and the boards. Delete, DeleteFollow,
 * SetFolderAccess and DeleteAll check rights here before they change anything, and a refusal
 * leaves as a thrown int.
 */
#include "modules/folders/messages/message_commands.h"

#include <string>
#include <vector>

#include "framework/files/uploaded_files.h"
#include "framework/groupware/groupware_office.h"
#include "framework/module_api/command_parameters.h"
#include "framework/office/access.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"
#include "framework/templates/template.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_search.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/messages/private_messages.h"
#include "modules/folders/messages/public_lists.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/time/date.h"
#include "store/values/time_stamp.h"
#include "store/values/value_collection.h"

namespace {

TCommandFactory<CMessageCommands> commands_factory("Message");

// "BC" with any number but 0 means the boards; 0 means private messages.
int32_t Kind() { return IntParameter("BC") != 0 ? kPublicMessage : kPrivateMessage; }

int32_t CurrentUserId() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUserId() : 0;
}

void RequireUser() {
  if (CurrentUserId() == 0) throw kErrorNotLoggedIn;
}

// Whether the logged-in user is the record's writer.
bool IsWriter(CScriptObject* record) {
  // The test for user 0 matters: without it, a visitor who is not logged in would pass as the
  // writer of a record whose "UID" reads as 0.
  const int32_t user_id = CurrentUserId();
  return record && user_id != 0 && record->GetProperty("UID").AsInt() == user_id;
}

bool IsAdministrator() {
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  return office && office->GetAdminAccess().CheckCookie() != 0;
}

// Full rights on a board that has an access list; a board without one
// grants nobody more than posting.
bool HasFullRights(CScriptObject* board) {
  return board && board->GetObject("Access") && !BoardDenies(board, CAccess::kFull);
}

// A null board is allowed here: HasFullRights answers false for it, which leaves the administrator
// alone able to act on a board that does not exist.
bool MayModerate(CScriptObject* board) { return IsAdministrator() || HasFullRights(board); }

// What the page's "$name" stands for; without a page (tools, tests) the
// request parameter.
const CValue& Resolved(const char* name) {
  if (CTemplate* page = GetPageTemplate()) return page->ResolveVariable(name);
  return Parameter(name);
}

// Sets the first request parameter of the name, or appends one.
void SetParameter(const char* name, int32_t value) {
  CNameValuePair* pair = Parameters().Find(name);
  if (!pair) pair = Parameters().AddNamed(name);
  pair->value.SetInt(value);
}

// "G12", "F3": the number after the letter, when the rest is 1 to 9 digits.
bool NumberAfter(const std::string& text, char letter, int32_t* number) {
  // Two to ten characters are the letter and one to nine digits, so the largest number is
  // 999999999, which fits an int32_t and cannot make stol throw. "G12" gives 12, while "G" and
  // "G-1" fail. On failure *number keeps its old value, which DeleteAll relies on.
  if (text.size() < 2 || text.size() > 10 || (text[0] != letter)) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  *number = static_cast<int32_t>(std::stol(text.substr(1)));
  return true;
}

}  // namespace

// The names by which commands are called, each tied to its method. A new command needs a row here
// as well as its method.
const CMessageCommands::Command CMessageCommands::kCommandList[] = {
    {"Send", &CMessageCommands::Send},
    {"AddReceiver", &CMessageCommands::AddReceiver},
    {"Delete", &CMessageCommands::Delete},
    {"Follow", &CMessageCommands::Follow},
    {"DeleteFollow", &CMessageCommands::DeleteFollow},
    {"Receive", &CMessageCommands::Receive},
    {"Read", &CMessageCommands::Read},
    {"ClearUserProfile", &CMessageCommands::ClearUserProfile},
    {"GetFirstReceiver", &CMessageCommands::GetFirstReceiver},
    {"Subscribe", &CMessageCommands::Subscribe},
    {"Unsubscribe", &CMessageCommands::Unsubscribe},
    {"SetFolderAccess", &CMessageCommands::SetFolderAccess},
    {"UpdateAccessTime", &CMessageCommands::UpdateAccessTime},
    {"GetListIndex", &CMessageCommands::GetListIndex},
    {"GetPublicWhatsNewAroundMessageID", &CMessageCommands::GetPublicWhatsNewAroundMessageId},
    {"IsListed", &CMessageCommands::IsListed},
    {"GetSearch", &CMessageCommands::GetSearch},
    {"DeleteAll", &CMessageCommands::DeleteAll},
};
const TCommandTable<CMessageCommands::Command> CMessageCommands::kCommands(kCommandList);

const CValue& CMessageCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

const CValue& CMessageCommands::Send(CValueCollection*) {
  if (Kind() == kPrivateMessage) {
    std::vector<int32_t> receivers;
    CollectIntParams("UID", Parameters(), receivers);
    return IntResult(SendPrivateMessage(Parameters(), GetRequestUploads(), receivers));
  }
  // Tested as empty and not as 0, because 0 is a valid "GID": it names the office board.
  if (Parameter("GID").IsEmpty()) throw kErrorNoBoard;
  return IntResult(PostPublicMessage(Parameters(), GetRequestUploads(), IntParameter("GID"),
                                     IntParameter("FID")));
}

const CValue& CMessageCommands::AddReceiver(CValueCollection*) {
  std::vector<int32_t> users;
  CollectIntParams("UID", Parameters(), users);
  AddMessageReceivers(IntParameter("MID"), users);
  return CValue::Null;
}

const CValue& CMessageCommands::Delete(CValueCollection*) {
  const int32_t kind = Kind();
  CMessage* message = FindMessage(IntParameter("MID"), kind);
  // A message that is already gone is no error, so deleting it twice ends quietly.
  if (!message) return CValue::Null;
  // A private message can be deleted by its writer alone; moderation applies to the boards only.
  const bool allowed =
      IsWriter(message) || (kind == kPublicMessage && MayModerate(BoardOfMessage(message)));
  if (!allowed) throw kErrorNoRight;
  DeleteMessage(message->GetId(), kind);
  return CValue::Null;
}

const CValue& CMessageCommands::Follow(CValueCollection*) {
  FollowMessage(IntParameter("MID"), Parameters(), GetRequestUploads(), Kind());
  return CValue::Null;
}

const CValue& CMessageCommands::DeleteFollow(CValueCollection*) {
  const int32_t kind = Kind();
  CMessage* message = GetMessage(IntParameter("MID"), kind);
  CObjectCollection* follows = GetObjectCollection(message->GetObject("Follows"));
  const int32_t follow_id = IntParameter("FRID");
  CScriptObject* follow = follows && follow_id > 0 ? follows->Get(follow_id) : nullptr;
  if (!follow) return CValue::Null;
  // The writer of the message may also remove what others wrote below it. As in Delete, a
  // moderator counts only on a board.
  const bool allowed = IsWriter(follow) || IsWriter(message) ||
                       (kind == kPublicMessage && MayModerate(BoardOfMessage(message)));
  if (!allowed) throw kErrorNoRight;
  DeleteMessageFollow(message->GetId(), follow_id, kind);
  return CValue::Null;
}

const CValue& CMessageCommands::Receive(CValueCollection*) {
  ReceivePrivateMessages();
  return CValue::Null;
}

const CValue& CMessageCommands::Read(CValueCollection*) {
  ReadPrivateMessage(IntParameter("MID"));
  return CValue::Null;
}

const CValue& CMessageCommands::ClearUserProfile(CValueCollection*) {
  ClearMessageUserProfile();
  return CValue::Null;
}

const CValue& CMessageCommands::GetFirstReceiver(CValueCollection* arguments) {
  if (!arguments || arguments->GetCount() < 1) return CValue::Null;
  const CValue name = GetFirstMessageReceiver(arguments->GetAt(0).AsInt());
  // CValue::Result is one shared value, so the returned reference holds this name only until
  // something else writes to it. The name is therefore fetched into a local first.
  CValue::Result.SetUString(name.AsUString());
  return CValue::Result;
}

// "EID" without "BC" names an element of the user's own personal folders:
// the element lookups search the current user's element map only.
const CValue& CMessageCommands::Subscribe(CValueCollection*) {
  if (IntParameter("EID") != 0 && Kind() == kPrivateMessage) {
    ClearElementUnsubscribe(IntParameter("EID"));
    return CValue::Null;
  }
  if (IntParameter("MID") != 0 && Kind() == kPublicMessage) {
    SubscribeMessage(IntParameter("MID"));
    return CValue::Null;
  }
  // Whatever matched neither case above ends here, including a request with "MID" but no "BC". The
  // "Group" parameters are handed over as one list, which is empty when there are none.
  std::vector<int32_t> groups;
  CollectIntParams("Group", Parameters(), groups);
  SetSubscribedGroups(groups);
  return CValue::Null;
}

const CValue& CMessageCommands::Unsubscribe(CValueCollection*) {
  if (IntParameter("EID") != 0 && Kind() == kPrivateMessage) {
    SetElementUnsubscribe(IntParameter("EID"));
    return CValue::Null;
  }
  // There is no fallback to groups as in Subscribe: a request that names neither an element nor a
  // board message changes nothing.
  if (IntParameter("MID") != 0 && Kind() == kPublicMessage) UnsubscribeMessage(IntParameter("MID"));
  return CValue::Null;
}

const CValue& CMessageCommands::SetFolderAccess(CValueCollection*) {
  const int32_t group_id = IntParameter("GID");
  // Folder 0 makes this the board of the group itself; boards of folders are not reached by this
  // command.
  if (!MayModerate(FindBoard(group_id, 0))) throw kErrorNoRight;
  SetBoardAccess(group_id, Parameters());
  return CValue::Null;
}

const CValue& CMessageCommands::UpdateAccessTime(CValueCollection*) {
  MarkPublicMessageRead(IntParameter("MID"));
  return CValue::Null;
}

const CValue& CMessageCommands::GetListIndex(CValueCollection* arguments) {
  RequireUser();
  if (!arguments || arguments->GetCount() < 2) throw kErrorObjectNotFound;
  int32_t previous = -1;
  int32_t next = -1;
  const bool done = GetPublicListIndex(arguments->GetAt(0).AsInt(), arguments->GetAt(1).AsInt(),
                                       &previous, &next);
  // Both parameters are written whatever the outcome, so a page finds -1 where the lookup set no
  // neighbour, and no value left from an earlier call.
  SetParameter("Prev", previous);
  SetParameter("Next", next);
  return done ? CValue::True : CValue::False;
}

const CValue& CMessageCommands::GetPublicWhatsNewAroundMessageId(CValueCollection* arguments) {
  RequireUser();
  if (!arguments || arguments->GetCount() < 1) return CValue::False;
  int32_t previous = -1;
  int32_t next = -1;
  const bool done = GetPublicWhatsNewAround(arguments->GetAt(0).AsInt(), &previous, &next);
  // Unlike GetListIndex, only a real id is written: without a neighbour, a "Prev" or "Next" that
  // came with the request keeps its value.
  if (previous > 0) SetParameter("Prev", previous);
  if (next > 0) SetParameter("Next", next);
  return done ? CValue::True : CValue::False;
}

const CValue& CMessageCommands::IsListed(CValueCollection* arguments) {
  RequireUser();
  if (!arguments || arguments->GetCount() < 1) return CValue::False;
  CMessage* message = FindMessage(arguments->GetAt(0).AsInt(), kPublicMessage);
  return message && IsPublicMessageListed(message) ? CValue::True : CValue::False;
}

const CValue& CMessageCommands::GetSearch(CValueCollection*) {
  CValue::Result.SetObjectRef(GetMessageSearch());
  return CValue::Result;
}

// Deletes the messages of one board, or of all boards, that are older than a day. Every check on
// the date, the scope and the rights comes before the single deleting call at the end, so a
// refused request removes nothing. The result is what that call returns.
const CValue& CMessageCommands::DeleteAll(CValueCollection*) {
  if (Kind() == kPrivateMessage) return CValue::Null;
  const CValue& board = Parameter("GID");
  if (board.IsEmpty()) throw kErrorNoBoard;
  const CValue& date_value = Resolved("DeleteDate");
  // The value must already be a date. Text that merely looks like one is refused, not parsed.
  if (date_value.GetType() != CValue::kDate) throw kErrorBadDate;
  const CDate date = date_value.AsDate();
  CTimeStamp cutoff;
  // The cutoff is midnight at the start of the given day. A day that the time stamp cannot take,
  // or one that gives negative seconds, counts as a bad date.
  if (!date.IsValid() || !cutoff.Set(date.year, date.month, date.day, 0, 0, 0) ||
      cutoff.GetSeconds() < 0) {
    throw kErrorBadDate;
  }

  // "-1" means all boards, "0" the office board, "G12" the board of group 12 and "F3" that of
  // folder 3. Any other text, such as a bare "12", deletes nothing and answers 0.
  const std::string scope_text = board.AsText();
  int32_t scope = kAllBoards;
  int32_t group_id = 0;
  int32_t folder_id = 0;
  if (scope_text == "-1") {
    if (!IsAdministrator()) throw kErrorNoRight;
  } else {
    if (scope_text == "0") {
      scope = kGroupBoard;
    } else if (NumberAfter(scope_text, 'G', &group_id)) {
      scope = kGroupBoard;
    } else if (NumberAfter(scope_text, 'F', &folder_id)) {
      scope = kFolderBoard;
    } else {
      return IntResult(0);
    }
    // At most one of the two ids is set by now: "G12" looks up (12, 0), "F3" looks up (0, 3) and
    // "0" looks up (0, 0). The rights are thus checked on the very board whose messages will go.
    if (!MayModerate(FindBoard(group_id, folder_id))) throw kErrorNoRight;
  }
  return IntResult(DeletePublicMessagesBefore(scope, group_id, folder_id, cutoff.GetSeconds()));
}
