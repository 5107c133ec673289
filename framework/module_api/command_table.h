// The name -> handler table of a command object. A module lists its commands
// once, in its fixed order, as an array whose length the compiler counts:
//
//   class CFooCommands : public CModuleCommands {
//    public:
//     using Handler = const CValue& (CFooCommands::*)(CValueCollection*);
//     using Command = TCommand<Handler>;
//     static const TCommandTable<Command> kCommands;
//    private:
//     static const Command kCommandList[];  // defined beside kCommands
//   };
//
// Look-up compares names without regard to case (NameEquals) and takes the
// first entry that matches. The table only points at the array, which lives
// as long as the program; both are constants, so the table is ready before
// any static initialiser that might look a command up.
#ifndef FRAMEWORK_MODULE_API_COMMAND_TABLE_H_
#define FRAMEWORK_MODULE_API_COMMAND_TABLE_H_

#include <cstddef>

#include "store/objects/script_object.h"
#include "store/objects/value.h"

// One command: its name and the member that runs it (null: a name the
// module knows but does not offer, which answers the null value).
template <class Handler>
struct TCommand {
  const char* name;
  Handler handler;
};

// Entry is TCommand<Handler> or a struct with the same two members and more.
template <class Entry>
class TCommandTable {
 public:
  template <size_t N>
  constexpr explicit TCommandTable(const Entry (&entries)[N]) : entries_(entries), count_(N) {}

  constexpr size_t size() const { return count_; }
  constexpr const Entry* begin() const { return entries_; }
  constexpr const Entry* end() const { return entries_ + count_; }
  constexpr const Entry& operator[](size_t i) const { return entries_[i]; }

  // The first entry whose name equals `name` without regard to case, or null.
  const Entry* Find(const char* name) const {
    for (const Entry& entry : *this) {
      if (NameEquals(name, entry.name)) return &entry;
    }
    return nullptr;
  }

  // Runs the handler of the command `name` on `owner`; the null value for a
  // name not in the table or one without a handler.
  template <class Owner, class... Args>
  const CValue& Run(Owner* owner, const char* name, Args... arguments) const {
    const Entry* entry = Find(name);
    if (entry == nullptr || entry->handler == nullptr) return CValue::Null;
    return (owner->*(entry->handler))(arguments...);
  }

 private:
  const Entry* entries_;
  size_t count_;
};

#endif  // FRAMEWORK_MODULE_API_COMMAND_TABLE_H_
