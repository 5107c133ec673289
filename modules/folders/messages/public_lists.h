// The public boards as the pages walk them: paging through the forum's
// "PublicWhatsNew" (newest activity first), the neighbours of one message,
// deleting old messages, the boards' access lists, and the current user's
// marks in the child "Forum" of the user's "Personal" database:
//   "Read"            ("LargeRecord") message id to the time last opened
//   "Unsubscribe"     ("LargeRecord") message id to true: follow-ups not followed
//   "SubscribeGroups" ("Items")       the group ids whose boards the user follows
//
// A message is readable for the current user when its board has no
// "Access" or that list grants reading. The lists of activity across the
// boards count and show only the messages that are listed for the user:
// readable, and on the office board, a folder's board, a board with an
// access list, or the board of one of the user's groups or of a group the
// user follows: another group's open board reaches them only by being
// followed. Errors: 10102 where a user is needed, 501 and 502 as
// the store access functions.
#ifndef MODULES_FOLDERS_MESSAGES_PUBLIC_LISTS_H_
#define MODULES_FOLDERS_MESSAGES_PUBLIC_LISTS_H_

#include <cstdint>
#include <vector>

class CNameValueList;
class CScriptObject;

bool IsPublicMessageReadable(CScriptObject* message);
bool IsPublicMessageListed(CScriptObject* message);

// The page of `rows` listed messages from `start`: the start of the
// previous and of the next page, -1 where there is none. False when the
// forum's list offers no keyed index.
bool GetPublicListIndex(int32_t start, int32_t rows, int32_t* previous, int32_t* next);
// The listed messages before and after the message in the list (-1 where
// there is none); the message itself counts as found even when it is not
// listed.
bool GetPublicWhatsNewAround(int32_t message_id, int32_t* previous, int32_t* next);

// Scopes of DeletePublicMessagesBefore.
constexpr int32_t kAllBoards = 0;
constexpr int32_t kGroupBoard = 1;  // the group's board, the broadcast board for group 0
constexpr int32_t kFolderBoard = 2;
// The number of messages last changed ("MTime") before the cutoff that
// were deleted.
int32_t DeletePublicMessagesBefore(int32_t scope, int32_t group_id, int32_t folder_id,
                                   int32_t cutoff);
int32_t DeleteBoardMessagesBefore(int32_t group_id, int32_t folder_id, int32_t cutoff);
// Rebuilds the group board's "Access" from the parameters, which counts its
// own changes (10110, CheckEditStamp, when it changed after its form was
// opened); 1, or 0 for group 0 (nothing changes).
int32_t SetBoardAccess(int32_t group_id, const CNameValueList& parameters);

// The current user's marks.
CScriptObject* GetPersonalForum();
void MarkPublicMessageRead(int32_t message_id);
void SubscribeMessage(int32_t message_id);
void UnsubscribeMessage(int32_t message_id);
void SetSubscribedGroups(const std::vector<int32_t>& group_ids);

#endif  // MODULES_FOLDERS_MESSAGES_PUBLIC_LISTS_H_
