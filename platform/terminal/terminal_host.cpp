/*
 * Shows dialogs, property sheets, message boxes and menus on a curses screen and turns keys into
 * calls on them. Whatever is open is a layer on a stack with its own nested loop: NextKey waits,
 * HandleKey gives the key to that loop's layer, and Draw repaints the whole stack from the bottom
 * up. Signals arrive through a pipe that the waits watch. Once a quit signal is recorded NextKey
 * fails, so the nested loops end one after another. Open must succeed before a loop runs, and
 * Close gives back the terminal and the signal handlers.
 */
#include "platform/terminal/terminal_host.h"

// Must stand before curses.h is included: it makes the header declare the wide-character calls
// used here, such as wget_wch and mvaddnwstr.
#define NCURSES_WIDECHAR 1
// Without this curses defines macros with names like erase and move, and the preprocessor would
// also rewrite calls such as views_.erase further down.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwctype>

#include "platform/terminal/terminal_text.h"

namespace platform {
namespace {

// Long enough for the rest of an Alt key's sequence, short enough that Esc
// alone answers at once.
constexpr int kEscapeDelayMs = 25;

// With 23 rows the sheet leaves one line free on a 24-line screen, which is the line DrawHelp
// writes on.
constexpr int kSheetWidth = 80;
constexpr int kSheetHeight = 23;
// Where a page's controls start, inside the sheet.
constexpr int kPageTop = 3;
constexpr int kPageLeft = 10;
constexpr int kSheetButtonRow = 20;
constexpr int kMessageWidth = 60;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};

// The handlers only write the signal's number into this pipe; the host's
// loop reads it. One host at a time, so one pipe.
int g_signal_pipe[2] = {-1, -1};
// Both arrays run parallel to kHandledSignals. Close restores just the entries marked as
// installed, so a signal Open left alone is not touched later.
struct sigaction g_previous[std::size(kHandledSignals)];
bool g_installed[std::size(kHandledSignals)];

// It may interrupt the program between a failed call and the look at its errno, so errno is put
// back. The pipe does not block: when it is full the number is lost, but the handler cannot hang.
void OnSignal(int signal) {
  int saved = errno;
  unsigned char number = static_cast<unsigned char>(signal);
  ssize_t written = ::write(g_signal_pipe[1], &number, 1);
  (void)written;
  errno = saved;
}

bool IsQuitSignal(int signal) {
  return std::find(std::begin(kQuitSignals), std::end(kQuitSignals), signal) !=
         std::end(kQuitSignals);
}

bool IsFocusable(const DialogControl& control) {
  if (!control.enabled()) return false;
  switch (control.kind()) {
    case ControlKind::kEdit:
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kListView:
      return true;
    default:
      return false;
  }
}

// Key codes and characters overlap in value: KEY_DOWN is 258, which is also the character U+0102.
// The function flag must therefore be compared along with the number. Alt is excluded so that Alt
// with Enter does not count as Enter.
bool IsCharacter(const TerminalHost::Key& key, wint_t c) {
  return !key.function && !key.alt && key.code == c;
}
bool IsFunction(const TerminalHost::Key& key, int code) {
  return key.function && static_cast<int>(key.code) == code;
}

// Draws `shown` at (y, x) with `attributes`; nothing outside the screen.
void Put(int y, int x, const std::wstring& shown, attr_t attributes = A_NORMAL) {
  if (y < 0 || y >= LINES || x < 0 || x >= COLS || shown.empty()) return;
  attr_set(attributes, 0, nullptr);
  mvaddnwstr(y, x, shown.c_str(), static_cast<int>(shown.size()));
  // The line-drawing calls take the window's current attributes, so a leftover reverse or
  // underline would show up in the next box.
  attr_set(A_NORMAL, 0, nullptr);
}

void PutText(int y, int x, int width, const std::string& text, attr_t attributes = A_NORMAL) {
  Put(y, x, FitToWidth(text, width), attributes);
}

void Fill(int y, int x, int width, attr_t attributes = A_NORMAL) {
  if (width > 0) Put(y, x, std::wstring(static_cast<size_t>(width), L' '), attributes);
}

// A label with its "&" letter underlined (unless disabled); answers the
// cells it took.
int PutLabel(int y, int x, int width, const std::string& label, attr_t attributes, bool enabled) {
  platform::Mnemonic mnemonic = ParseMnemonic(label);
  std::vector<DisplayUnit> units = SplitDisplayUnits(mnemonic.text);
  int used = 0;
  for (const DisplayUnit& unit : units) {
    // A unit that does not fit whole is left out: with 5 cells, 4 of them used, a double-width
    // character would need 6 and ends the label. The mark is compared by byte offset, because
    // units and mnemonic refer to the same text.
    if (used + unit.width > width) break;
    attr_t extra = enabled && unit.begin == mnemonic.marked ? A_UNDERLINE : A_NORMAL;
    Put(y, x + used, unit.shown, attributes | extra);
    used += unit.width;
  }
  return used;
}

void DrawBox(int y, int x, int height, int width, const std::string& title) {
  // The inside is blanked first so that the layers below do not show through. Height and width
  // include the border.
  for (int row = y + 1; row < y + height - 1; ++row) Fill(row, x + 1, width - 2);
  mvhline(y, x + 1, ACS_HLINE, width - 2);
  mvhline(y + height - 1, x + 1, ACS_HLINE, width - 2);
  mvvline(y + 1, x, ACS_VLINE, height - 2);
  mvvline(y + 1, x + width - 1, ACS_VLINE, height - 2);
  mvaddch(y, x, ACS_ULCORNER);
  mvaddch(y, x + width - 1, ACS_URCORNER);
  mvaddch(y + height - 1, x, ACS_LLCORNER);
  mvaddch(y + height - 1, x + width - 1, ACS_LRCORNER);
  if (!title.empty()) PutText(y, x + 2, width - 4, " " + title + " ", A_BOLD);
}

// A pair of rows and columns. DialogSize and Centred also use it for a size, with the height in y
// and the width in x.
struct Origin {
  int y;
  int x;
};

// The last screen line is kept out of the sum for the help line. A 24x80 screen gives (0, 0), a
// 40x100 screen gives (39 - 23) / 2 = 8 and (100 - 80) / 2 = 10.
Origin SheetOrigin() { return {(LINES - 1 - kSheetHeight) / 2, (COLS - kSheetWidth) / 2}; }

// The size of a dialog's box: its controls' extent and a margin.
Origin DialogSize(const Dialog& dialog) {
  int bottom = 1, right = 1;
  for (const auto& control : dialog.controls()) {
    bottom = std::max(bottom, control->rect().y + control->rect().height);
    right = std::max(right, control->rect().x + control->rect().width);
  }
  // Makes room for the title DrawBox writes: a caption of 10 cells gives right = 14 and a box of
  // 16, whose title may take 16 - 4 = 12 cells, the caption and a blank on each side.
  right = std::max(right, DisplayWidth(dialog.caption()) + 4);
  return {bottom + 2, right + 2};
}

Origin Centred(Origin size) { return {(LINES - 1 - size.y) / 2, (COLS - size.x) / 2}; }

// `text` in lines of at most `width` cells, broken at blanks where there
// are any.
std::vector<std::string> WrapText(const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The comparison includes the end, so an empty text still gives one empty line, and a text
  // ending in a newline gives an empty last line.
  while (start <= text.size()) {
    size_t newline = text.find('\n', start);
    std::string paragraph = text.substr(start, newline == std::string::npos ? std::string::npos
                                                                            : newline - start);
    std::vector<DisplayUnit> units = SplitDisplayUnits(paragraph);
    size_t line_start = 0, last_blank = std::string::npos;
    int used = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      if (paragraph[units[i].begin] == ' ') last_blank = i;
      // The second condition lets a unit wider than the whole line stand on a line of its own;
      // without it the cut could fall at the line's start and add an empty line.
      if (used + units[i].width > width && i > line_start) {
        // With a width of 5, "ab cdef" overflows at "e"; the cut goes back to the blank, "ab" is
        // stored, and the new line starts at "c". "abcdefg" has no blank and is cut before "f".
        size_t cut = last_blank != std::string::npos && last_blank > line_start ? last_blank : i;
        lines.push_back(paragraph.substr(units[line_start].begin,
                                         units[cut].begin - units[line_start].begin));
        line_start = paragraph[units[cut].begin] == ' ' ? cut + 1 : cut;
        last_blank = std::string::npos;
        used = 0;
        // Counts again the units carried over from the old line, "cde" in the example above, so
        // used becomes 3. When the blank itself overflowed, the new line starts after i and the
        // count stays 0.
        for (size_t j = line_start; j <= i && j < units.size(); ++j) used += units[j].width;
        continue;
      }
      used += units[i].width;
    }
    // Nothing is left for an empty paragraph, or when the last cut fell on a closing blank; a line
    // is added all the same, so blank lines in the text are kept.
    lines.push_back(line_start < units.size() ? paragraph.substr(units[line_start].begin) : "");
    if (newline == std::string::npos) break;
    start = newline + 1;
  }
  return lines;
}

}  // namespace

TerminalHost::TerminalHost() = default;

TerminalHost::~TerminalHost() { Close(); }

bool TerminalHost::Open(std::string* error) {
  if (opened_) return true;
  // Made before the handlers are installed, because they write into it. Being non-blocking also
  // lets DrainSignals read until nothing is left.
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = "cannot make a pipe";
    return false;
  }
  // Before the terminal library starts, so that it leaves SIGWINCH to us.
  for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
    int signal = kHandledSignals[i];
    g_installed[i] = false;
    if (::sigaction(signal, nullptr, &g_previous[i]) != 0) continue;
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes elsewhere in the program resume by themselves. poll is not
    // resumed by this flag, so the loops that wait handle EINTR.
    action.sa_flags = SA_RESTART;
    g_installed[i] = ::sigaction(signal, &action, nullptr) == 0;
  }
  // Set before the screen exists, so that the Close in the failure path below does its work: it
  // restores the signals and closes the pipe, while screen_ is still null and curses is left
  // alone.
  opened_ = true;
  // newterm answers null for a terminal it cannot use, where initscr would end the whole process.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    Close();
    const char* term = std::getenv("TERM");
    *error = std::string("cannot use the terminal (TERM=") + (term != nullptr ? term : "") + ")";
    return false;
  }
  screen_ = screen;
  set_escdelay(kEscapeDelayMs);
  cbreak();  // Ctrl-C stays a signal
  noecho();
  // Enter now arrives as CR instead of being turned into LF; the key handlers accept both.
  nonl();
  keypad(stdscr, TRUE);
  // Reading a key returns ERR at once when there is none. The real waiting is done by poll in
  // NextKey, which can watch the signal pipe at the same time.
  nodelay(stdscr, TRUE);
  curs_set(0);
  return true;
}

void TerminalHost::Close() {
  if (!opened_) return;
  // Cleared first, so a second call, such as the destructor's after an explicit Close, does
  // nothing.
  opened_ = false;
  if (screen_ != nullptr) {
    curs_set(1);
    endwin();
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
  }
  // The old handlers come back before the pipe is closed; in the other order a signal in between
  // would make OnSignal write to a closed descriptor.
  for (size_t i = 0; i < std::size(kHandledSignals); ++i) {
    if (g_installed[i]) ::sigaction(kHandledSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  for (int& fd : g_signal_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void TerminalHost::Run(PropertySheet& sheet) {
  sheet.set_host(this);
  sheet.DoModal();
}

void TerminalHost::Resize() {
  struct winsize size {};
  // The size is asked for here because the SIGWINCH handler is ours and curses does not learn of
  // the change itself. A size of zero rows or columns is ignored and the old one stays.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // What the terminal shows after a resize is unknown, so the next refresh repaints everything
  // instead of sending just the differences.
  clearok(curscr, TRUE);
}

void TerminalHost::DrainSignals() {
  unsigned char number;
  while (::read(g_signal_pipe[0], &number, 1) == 1) {
    if (number == SIGWINCH) {
      Resize();
    } else if (IsQuitSignal(number) && quit_signal_ == 0) {
      quit_signal_ = number;
    }
  }
}

// Gives the next key, or false once the program should quit. Keys are read from curses before poll
// is asked, since curses may hold input it has already taken from the descriptor and poll would
// not see it. Drawing happens just before waiting, so a burst of typed keys costs one repaint.
bool TerminalHost::NextKey(Key* key) {
  for (;;) {
    if (quit_signal_ != 0) return false;
    wint_t c = 0;
    int got = wget_wch(stdscr, &c);
    // The terminal library's own note of a resize, which it has already
    // carried out: the next draw shows the new size.
    if (got == KEY_CODE_YES && c == KEY_RESIZE) continue;
    if (got != ERR) {
      *key = Key{got == KEY_CODE_YES, c, false};
      if (key->function || c != 27) return true;
      // Esc: the start of an Alt key when something follows at once.
      wtimeout(stdscr, kEscapeDelayMs);
      got = wget_wch(stdscr, &c);
      nodelay(stdscr, TRUE);
      // With nothing more within the delay, the key stays a plain Esc. A character that follows
      // becomes an Alt key, so Esc and "x" make Alt+x. A function key is pushed back, so Esc is
      // delivered first and that key on the next call.
      if (got == OK) *key = Key{false, c, true};
      if (got == KEY_CODE_YES) ungetch(static_cast<int>(c));
      return true;
    }
    Draw();
    pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
    if (::poll(sources, 2, -1) < 0) {
      // A poll that fails for another reason would fail again at once, so it counts as a hang-up
      // instead of spinning.
      if (errno != EINTR) quit_signal_ = SIGHUP;
      continue;
    }
    if (sources[1].revents & POLLIN) DrainSignals();
    if (sources[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The terminal is gone: as if it had hung up.
      if (quit_signal_ == 0) quit_signal_ = SIGHUP;
    } else if (sources[0].revents & POLLIN) {
      int pending = 0;
      if (::ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending == 0 && quit_signal_ == 0) {
        quit_signal_ = SIGHUP;  // readable with nothing to read: the end
      }
    }
  }
}

// Runs one dialog until it has ended. Dialogs opened from its handlers call this again and push
// their layer above; they pop it before returning, so the index taken here keeps naming this
// dialog.
void TerminalHost::RunModalLoop(Dialog& dialog) {
  layers_.push_back(Layer{&dialog, nullptr, nullptr});
  size_t index = layers_.size() - 1;
  while (!dialog.ended()) {
    Key key;
    if (!NextKey(&key)) {
      dialog.InputCancel();
      // The dialog may decline the cancel, but a quit must get through, so it is ended by force.
      if (!dialog.ended()) dialog.EndDialog(kIdCancel);
      break;
    }
    HandleKey(index, key);
  }
  // The state maps are keyed by address. A later dialog placed at the same address would otherwise
  // start with this one's focus, cursors and scroll positions.
  Forget(dialog);
  layers_.pop_back();
  Draw();
}

int TerminalHost::MessageBox(const std::string& text, const std::string& caption,
                             MessageBoxType type) {
  Message message{text, caption, type};
  // This is the answer when a quit signal ends the loop before a button is chosen: OK for a box
  // that has nothing else, Cancel where there is a choice.
  message.result = type == MessageBoxType::kOk ? kIdOk : kIdCancel;
  layers_.push_back(Layer{nullptr, &message, nullptr});
  size_t index = layers_.size() - 1;
  while (!message.done) {
    Key key;
    if (!NextKey(&key)) break;
    HandleKey(index, key);
  }
  layers_.pop_back();
  Draw();
  return message.result;
}

void TerminalHost::BeginWait() {
  // A counter, so waits may be nested and the help line shows the notice until the last one ends.
  // Draw is called here because the busy code does not return to NextKey, where drawing usually
  // happens.
  ++busy_;
  Draw();
}

void TerminalHost::EndWait() {
  if (busy_ > 0) --busy_;
  Draw();
}

// Waits while still answering signals: a resize is redrawn and a quit signal ends the wait early.
// The time left is taken from a fixed end, so interruptions do not lengthen it. Keys are not
// watched and stay queued for the next NextKey.
void TerminalHost::Sleep(std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point end = Clock::now() + duration;
  Draw();
  while (quit_signal_ == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return;
    pollfd source{g_signal_pipe[0], POLLIN, 0};
    int ready = ::poll(&source, 1, static_cast<int>(left.count()));
    if (ready > 0) {
      DrainSignals();
      Draw();
    }
  }
}

// Drawing.

void TerminalHost::Draw() {
  if (screen_ == nullptr) return;
  werase(stdscr);
  // HandleKey reads this flag too, so keys are judged by what the last drawing showed.
  too_small_ = COLS < kMinColumns || LINES < kMinLines;
  if (too_small_) {
    std::string text = "The terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                       "; zwm needs at least " + std::to_string(kMinColumns) + "x" +
                       std::to_string(kMinLines) + ". Enlarge it to go on.";
    std::vector<std::string> lines = WrapText(text, std::max(COLS - 2, 10));
    for (size_t i = 0; i < lines.size(); ++i) PutText(static_cast<int>(i), 1, COLS - 2, lines[i]);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
    return;
  }
  // Minus one means no text cursor. DrawEdit sets a position when it draws the focused edit field,
  // and the cursor is placed after everything else, because each output call moves it.
  cursor_y_ = -1;
  // Layers go from bottom to top so that later ones cover earlier ones; the last alone is drawn as
  // holding the focus.
  for (size_t i = 0; i < layers_.size(); ++i) DrawLayer(layers_[i], i + 1 == layers_.size());
  // The last dialog has just closed: an empty screen, and no help line
  // for a layer that is gone.
  if (!layers_.empty()) DrawHelp();
  if (cursor_y_ >= 0) {
    wmove(stdscr, cursor_y_, cursor_x_);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalHost::DrawLayer(const Layer& layer, bool top) {
  if (layer.message != nullptr) return DrawMessage(*layer.message);
  if (layer.menu != nullptr) return DrawMenu(*layer.menu);
  // A property sheet is a Dialog as well, so it has to be tested for before the general case.
  if (auto* sheet = dynamic_cast<PropertySheet*>(layer.dialog)) return DrawSheet(*sheet, top);
  DrawDialog(*layer.dialog, top);
}

void TerminalHost::DrawSheet(PropertySheet& sheet, bool top) {
  Origin at = SheetOrigin();
  DrawBox(at.y, at.x, kSheetHeight, kSheetWidth, sheet.caption());
  FocusItem focus;
  if (top) focus = CurrentFocus(sheet);

  int x = at.x + 2;
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    const PropertyPage* page = sheet.GetPage(i);
    bool active = i == sheet.GetActiveIndex();
    // Brackets and blanks take the same room, so the tabs do not shift when another page becomes
    // active.
    std::string tab = active ? "[" + page->caption() + "]" : " " + page->caption() + " ";
    attr_t attributes = active ? A_BOLD : A_NORMAL;
    if (active && focus.kind == FocusKind::kTabs) attributes |= A_REVERSE;
    PutText(at.y + 1, x, at.x + kSheetWidth - 2 - x, tab, attributes);
    x += DisplayWidth(tab) + 1;
  }
  mvhline(at.y + 2, at.x + 1, ACS_HLINE, kSheetWidth - 2);

  if (PropertyPage* page = sheet.GetActivePage()) {
    DrawControls(*page, at.y + kPageTop, at.x + kPageLeft, top ? &focus : nullptr);
  }
  struct SheetButton {
    const char* text;
    FocusKind kind;
    int x;
    bool enabled;
  };
  // The offsets count from the sheet's left border. "[ OK ]" covers 46 to 51, "[ Cancel ]" 56 to
  // 65 and "[ Apply ]" 67 to 75, inside the right border at 79.
  const SheetButton buttons[] = {{"OK", FocusKind::kOk, 46, true},
                                 {"Cancel", FocusKind::kCancel, 56, true},
                                 {"Apply", FocusKind::kApply, 67, sheet.apply_enabled()}};
  for (const SheetButton& button : buttons) {
    attr_t attributes = button.enabled ? A_NORMAL : A_DIM;
    if (focus.kind == button.kind) attributes |= A_REVERSE;
    PutText(at.y + kSheetButtonRow, at.x + button.x, 12, std::string("[ ") + button.text + " ]",
            attributes);
  }
}

void TerminalHost::DrawDialog(Dialog& dialog, bool top) {
  Origin size = DialogSize(dialog);
  Origin at = Centred(size);
  DrawBox(at.y, at.x, size.y, size.x, dialog.caption());
  FocusItem focus;
  if (top) focus = CurrentFocus(dialog);
  DrawControls(dialog, at.y, at.x, top ? &focus : nullptr);
}

void TerminalHost::DrawControls(const Dialog& dialog, int top, int left, const FocusItem* focus) {
  for (const auto& control : dialog.controls()) {
    bool focused = focus != nullptr && focus->kind == FocusKind::kControl &&
                   focus->control == control.get();
    DrawControl(*control, top, left, focused);
  }
}

void TerminalHost::DrawControl(const DialogControl& control, int top, int left, bool focused) {
  const ControlRect& rect = control.rect();
  int y = top + rect.y, x = left + rect.x;
  bool enabled = control.enabled();
  attr_t dim = enabled ? A_NORMAL : A_DIM;
  switch (control.kind()) {
    case ControlKind::kStatic:
      PutLabel(y, x, rect.width, control.text(), dim, enabled);
      break;
    case ControlKind::kIcon:
      break;  // a picture has no form here
    case ControlKind::kEdit:
      DrawEdit(control, y, x, focused);
      break;
    case ControlKind::kButton: {
      attr_t attributes = dim | (focused ? A_REVERSE : A_NORMAL);
      Fill(y, x, rect.width, attributes);
      Put(y, x, L"[", attributes);
      Put(y, x + rect.width - 1, L"]", attributes);
      int width = DisplayWidth(ParseMnemonic(control.text()).text);
      int inner = rect.width - 2;
      // Centres the label between the brackets: a button 10 wide has 8 cells inside, so "OK"
      // starts (8 - 2) / 2 = 3 cells after the bracket. A label too long starts directly after it
      // and is cut by PutLabel.
      int start = x + 1 + std::max(0, (inner - width) / 2);
      PutLabel(y, start, inner, control.text(), attributes, enabled);
      break;
    }
    case ControlKind::kCheckBox: {
      attr_t attributes = dim | (focused ? A_REVERSE : A_NORMAL);
      Put(y, x, control.checked() ? L"[x]" : L"[ ]", attributes);
      PutLabel(y, x + 4, rect.width - 4, control.text(), dim, enabled);
      break;
    }
    case ControlKind::kGroupBox:
      // DrawBox blanks the inside, and controls are drawn in list order, so a group box must come
      // before the controls it surrounds or it would wipe them out.
      DrawBox(y, x, rect.height, rect.width, ParseMnemonic(control.text()).text);
      break;
    case ControlKind::kSeparator:
      mvhline(y, x, ACS_HLINE, rect.width);
      break;
    case ControlKind::kListView:
      DrawList(control, y, x, focused);
      break;
  }
}

void TerminalHost::DrawEdit(const DialogControl& control, int y, int x, bool focused) {
  int inner = control.rect().width - 2;
  attr_t dim = control.enabled() ? A_NORMAL : A_DIM;
  Put(y, x, L"[", dim);
  Put(y, x + inner + 1, L"]", dim);
  Fill(y, x + 1, inner, A_UNDERLINE | dim);
  EditState& state = edits_[&control];
  const std::string& text = control.text();
  std::vector<DisplayUnit> units = SplitDisplayUnits(text);
  // The dialog may have changed the text since the last key, so the stored byte offset is brought
  // back into range.
  if (state.cursor > text.size()) state.cursor = text.size();
  size_t cursor_unit = units.size();
  for (size_t i = 0; i < units.size(); ++i) {
    // The cursor is a byte offset while scrolling counts display units. An offset in the middle of
    // a unit is taken as the start of the next one.
    if (units[i].begin >= state.cursor) {
      cursor_unit = i;
      break;
    }
  }
  if (state.scroll > cursor_unit) state.scroll = cursor_unit;
  auto width_between = [&units](size_t from, size_t to) {
    int width = 0;
    for (size_t i = from; i < to && i < units.size(); ++i) width += units[i].width;
    return width;
  };
  // Scrolls until the cursor has a cell of its own inside the brackets. With inner = 10 and the
  // cursor after 12 narrow characters, scroll goes to 3: 9 cells lie before the cursor, which
  // stands in the tenth.
  while (state.scroll < cursor_unit && width_between(state.scroll, cursor_unit) >= inner) {
    ++state.scroll;
  }
  attr_t attributes = A_UNDERLINE | dim;
  if (focused && state.all_selected && !text.empty()) attributes |= A_REVERSE;
  Put(y, x + 1, FitToWidth(units, state.scroll, inner), attributes);
  if (focused) {
    cursor_y_ = y;
    cursor_x_ = x + 1 + width_between(state.scroll, cursor_unit);
  }
}

void TerminalHost::DrawList(const DialogControl& control, int y, int x, bool focused) {
  const ControlRect& rect = control.rect();
  std::vector<int> weights;
  for (const ListColumn& column : control.columns()) weights.push_back(column.width);
  // One cell for the selection mark before the columns.
  std::vector<int> widths = ProportionalWidths(weights, rect.width - 1);
  attr_t dim = control.enabled() ? A_NORMAL : A_DIM;
  Fill(y, x, rect.width, A_REVERSE | dim);
  int column_x = x + 1;
  for (size_t i = 0; i < widths.size(); ++i) {
    // One cell less than the column, so that neighbouring titles do not touch; the rows below do
    // the same.
    PutText(y, column_x, widths[i] - 1, control.columns()[i].title, A_REVERSE | dim);
    column_x += widths[i];
  }
  ListState& state = lists_[&control];
  int count = control.GetItemCount();
  // The header takes the first line of the rectangle, which leaves height - 1 for rows.
  int visible = std::max(1, rect.height - 1);
  // Rows may have been removed since the last key. For an empty list this gives -1, which stands
  // for no cursor.
  if (state.cursor >= count) state.cursor = count - 1;
  if (state.cursor >= 0) {
    if (state.cursor < state.top) state.top = state.cursor;
    // Moves the window just far enough: with 5 visible rows and the cursor on row 7, top becomes 3
    // and rows 3 to 7 are shown.
    if (state.cursor >= state.top + visible) state.top = state.cursor - visible + 1;
  }
  // After rows have gone, an old top could leave empty lines at the end: with 8 rows and 5 visible
  // it may be 3 at most.
  state.top = std::clamp(state.top, 0, std::max(0, count - visible));
  for (int line = 0; line < visible; ++line) {
    int row = state.top + line;
    if (row >= count) break;
    const ListRow& item = control.rows()[static_cast<size_t>(row)];
    attr_t attributes = dim | (item.selected ? A_BOLD : A_NORMAL);
    if (focused && row == state.cursor) attributes |= A_REVERSE;
    Fill(y + 1 + line, x, rect.width, attributes);
    Put(y + 1 + line, x, item.selected ? L"*" : L" ", attributes);
    column_x = x + 1;
    for (size_t i = 0; i < widths.size() && i < item.cells.size(); ++i) {
      PutText(y + 1 + line, column_x, widths[i] - 1, item.cells[i], attributes);
      column_x += widths[i];
    }
  }
  if (state.top > 0) Put(y + 1, x + rect.width - 1, L"^", A_BOLD);
  if (state.top + visible < count) Put(y + visible, x + rect.width - 1, L"v", A_BOLD);
  // An empty list has no row to highlight, so a single reversed cell shows that it holds the
  // focus.
  if (focused && count == 0) Put(y + 1, x, L" ", A_REVERSE);
}

void TerminalHost::DrawMessage(const Message& message) {
  std::vector<std::string> lines = WrapText(message.text, kMessageWidth);
  int width = std::max(24, DisplayWidth(message.caption) + 6);
  for (const std::string& line : lines) width = std::max(width, DisplayWidth(line) + 6);
  // The five extra lines are the two borders, a blank line above the text, one below it, and the
  // button line, which is why the buttons stand at height - 2.
  int height = static_cast<int>(lines.size()) + 5;
  Origin at = Centred({height, width});
  DrawBox(at.y, at.x, height, width, message.caption);
  for (size_t i = 0; i < lines.size(); ++i) {
    PutText(at.y + 2 + static_cast<int>(i), at.x + 3, width - 6, lines[i]);
  }
  int row = at.y + height - 2;
  if (message.type == MessageBoxType::kOk) {
    Put(row, at.x + (width - 8) / 2, L"[  OK  ]", A_REVERSE);
    return;
  }
  int x = at.x + (width - 21) / 2;
  Put(row, x, L"[  OK  ]", message.focus == 0 ? A_REVERSE : A_NORMAL);
  Put(row, x + 10, L"[ Cancel ]", message.focus == 1 ? A_REVERSE : A_NORMAL);
}

void TerminalHost::DrawMenu(const Menu& menu) {
  int width = 10;
  for (const auto& item : menu.items) {
    width = std::max(width, DisplayWidth(ParseMnemonic(item.second).text) + 4);
  }
  Origin sheet = SheetOrigin();
  int y = sheet.y + 1, x = sheet.x + 1;
  int height = static_cast<int>(menu.items.size()) + 2;
  DrawBox(y, x, height, width, "");
  for (size_t i = 0; i < menu.items.size(); ++i) {
    int row = y + 1 + static_cast<int>(i);
    // An item without text is a separator. The arrow keys and the letter search in HandleKey skip
    // it by the same test.
    if (menu.items[i].second.empty()) {
      mvhline(row, x + 1, ACS_HLINE, width - 2);
      continue;
    }
    attr_t attributes = static_cast<int>(i) == menu.current ? A_REVERSE : A_NORMAL;
    Fill(row, x + 1, width - 2, attributes);
    PutLabel(row, x + 2, width - 4, menu.items[i].second, attributes, true);
  }
}

void TerminalHost::DrawHelp() {
  using Hint = std::pair<const wchar_t*, const wchar_t*>;
  std::vector<Hint> hints;
  // Needs at least one layer, which Draw checks before calling.
  const Layer& top = layers_.back();
  if (busy_ > 0) {
    hints = {{L"", L"Please wait ..."}};
  } else if (top.message != nullptr) {
    hints = {{L"Enter", L"OK"}};
    if (top.message->type == MessageBoxType::kOkCancel) {
      hints = {{L"Tab", L"move"}, {L"Enter", L"choose"}, {L"Esc", L"Cancel"}};
    }
  } else if (top.menu != nullptr) {
    hints = {{L"Up/Down", L"move"}, {L"Enter", L"choose"}, {L"Esc", L"close"}};
  } else if (dynamic_cast<PropertySheet*>(top.dialog) != nullptr) {
    hints = {{L"Tab", L"move"},     {L"Alt+x", L"jump"}, {L"F7/F8", L"page"},
             {L"Space", L"mark"},   {L"Enter", L"OK"},   {L"Esc", L"Cancel"},
             {L"F2", L"Apply"},     {L"F9", L"Menu"}};
  } else {
    hints = {{L"Tab", L"move"}, {L"Alt+x", L"jump"}, {L"Space", L"mark"},
             {L"Enter", L"OK"}, {L"Esc", L"Cancel"}};
  }
  int y = LINES - 1, x = 0;
  for (const Hint& hint : hints) {
    std::wstring key = hint.first, text = hint.second;
    if (!key.empty()) {
      Put(y, x, key, A_REVERSE);
      // Counting characters gives the right number of cells because the hints are plain ASCII.
      x += static_cast<int>(key.size()) + 1;
    }
    Put(y, x, text);
    x += static_cast<int>(text.size()) + 1;
  }
}

// Keys.

void TerminalHost::HandleKey(size_t layer_index, const Key& key) {
  // A copy, not a reference: handling the key can open another dialog, message or menu, and
  // pushing its layer may move the vector's storage. The pointers inside stay good, as they name
  // objects held by the loops still running.
  Layer layer = layers_[layer_index];
  if (layer.message != nullptr) {
    Message& message = *layer.message;
    bool two = message.type == MessageBoxType::kOkCancel;
    if (IsCharacter(key, 27)) {
      message.result = two ? kIdCancel : kIdOk;
      message.done = true;
    } else if (IsCharacter(key, '\r') || IsCharacter(key, '\n') || IsCharacter(key, ' ') ||
               IsFunction(key, KEY_ENTER)) {
      message.result = message.focus == 0 ? kIdOk : kIdCancel;
      message.done = true;
    } else if (two && (IsCharacter(key, '\t') || IsFunction(key, KEY_BTAB) ||
                       IsFunction(key, KEY_LEFT) || IsFunction(key, KEY_RIGHT))) {
      // With two buttons, moving forward and moving back come to the same.
      message.focus = 1 - message.focus;
    }
    return;
  }
  if (layer.menu != nullptr) {
    Menu& menu = *layer.menu;
    int count = static_cast<int>(menu.items.size());
    auto step = [&menu, count](int by) {
      for (int i = 0; i < count; ++i) {
        // Adding count keeps the sum from going negative: from item 0 of 4, a step of -1 gives (0
        // - 1 + 4) % 4 = 3. The loop passes over separators and stops after one full round.
        menu.current = (menu.current + by + count) % count;
        if (!menu.items[static_cast<size_t>(menu.current)].second.empty()) return;
      }
    };
    if (IsCharacter(key, 27) || IsFunction(key, KEY_F(9))) {
      menu.done = true;
    } else if (IsFunction(key, KEY_UP)) {
      step(-1);
    } else if (IsFunction(key, KEY_DOWN)) {
      step(1);
    } else if (IsCharacter(key, '\r') || IsCharacter(key, '\n') || IsCharacter(key, ' ') ||
               IsFunction(key, KEY_ENTER)) {
      menu.chosen = menu.items[static_cast<size_t>(menu.current)].first;
      menu.done = true;
    } else if (!key.function) {
      wchar_t letter = static_cast<wchar_t>(std::towlower(key.code));
      for (const auto& item : menu.items) {
        if (!item.second.empty() && ParseMnemonic(item.second).letter == letter) {
          menu.chosen = item.first;
          menu.done = true;
          break;
        }
      }
    }
    return;
  }
  if (too_small_) {
    // Nothing can be seen to be chosen; only Esc still works.
    if (IsCharacter(key, 27)) Cancel(*layer.dialog);
    return;
  }
  HandleDialogKey(*layer.dialog, key);
}

// The order of the tests decides who gets a key. Alt keys, Esc, Tab and Enter are taken before the
// focused control sees them, then the sheet's own keys, then the edit field or list. Just what is
// left moves the focus, so the arrows scroll a list but step between buttons.
void TerminalHost::HandleDialogKey(Dialog& frame, const Key& key) {
  auto* sheet = dynamic_cast<PropertySheet*>(&frame);
  FocusItem focus = CurrentFocus(frame);
  if (key.alt) {
    if (key.code == L' ' && sheet != nullptr) return OpenSystemMenu(*sheet);
    if (!key.function) HandleMnemonic(frame, static_cast<wchar_t>(std::towlower(key.code)));
    return;
  }
  if (IsCharacter(key, 27)) return Cancel(frame);
  if (IsCharacter(key, '\t')) return MoveFocus(frame, 1);
  if (IsFunction(key, KEY_BTAB)) return MoveFocus(frame, -1);
  if (IsCharacter(key, '\r') || IsCharacter(key, '\n') || IsFunction(key, KEY_ENTER)) {
    return PressEnter(frame, focus);
  }
  if (sheet != nullptr) {
    int count = sheet->GetPageCount();
    if (IsFunction(key, KEY_F(2))) {
      sheet->PressApply();
      return;
    }
    if (IsFunction(key, KEY_F(9))) return OpenSystemMenu(*sheet);
    if (count > 0 && (IsFunction(key, KEY_F(7)) || IsFunction(key, KEY_F(8)))) {
      // Going back is done as count - 1 steps forward, which avoids a negative remainder: from
      // page 0 of 3, (0 + 2) % 3 = 2.
      int step = IsFunction(key, KEY_F(8)) ? 1 : count - 1;
      ShowPage(*sheet, (sheet->GetActiveIndex() + step) % count);
      return;
    }
    if (focus.kind == FocusKind::kTabs && count > 0 &&
        (IsFunction(key, KEY_LEFT) || IsFunction(key, KEY_RIGHT))) {
      int step = IsFunction(key, KEY_RIGHT) ? 1 : count - 1;
      // The sheet can refuse to leave the page. After a change the focus is kept on the tabs, so
      // the arrows can go on paging, while F7 and F8 go through ShowPage and land in the page.
      if (sheet->SetActivePage((sheet->GetActiveIndex() + step) % count)) {
        SetFocus(frame, FocusItem{FocusKind::kTabs, sheet, nullptr});
      }
      return;
    }
  }
  if (focus.kind == FocusKind::kControl) {
    DialogControl& control = *focus.control;
    if (control.kind() == ControlKind::kEdit && HandleEditKey(*focus.owner, control, key)) return;
    if (control.kind() == ControlKind::kListView && HandleListKey(*focus.owner, control, key)) {
      return;
    }
  }
  if (IsCharacter(key, ' ')) return Activate(frame, focus);
  if (IsFunction(key, KEY_UP) || IsFunction(key, KEY_LEFT)) return MoveFocus(frame, -1);
  if (IsFunction(key, KEY_DOWN) || IsFunction(key, KEY_RIGHT)) return MoveFocus(frame, 1);
}

// Answers whether the key was used; on false the caller goes on, so Up and Down leave an edit
// field. The change is made on a copy of the text and handed to the owner, while the cursor is
// kept as a byte offset at the start of a unit or at the end.
bool TerminalHost::HandleEditKey(Dialog& owner, DialogControl& edit, const Key& key) {
  EditState& state = edits_[&edit];
  std::string text = edit.text();
  std::vector<DisplayUnit> units = SplitDisplayUnits(text);
  if (state.cursor > text.size()) state.cursor = text.size();
  size_t at = units.size();
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].begin >= state.cursor) {
      at = i;
      break;
    }
  }
  bool changed = false;
  if (!key.function && key.code >= 0x20 && key.code != 0x7F) {
    std::string typed = EncodeTyped(static_cast<wchar_t>(key.code));
    if (typed.empty()) return true;  // only printable characters go in
    if (state.all_selected) {
      text = typed;
      state.cursor = typed.size();
    } else {
      size_t where = at < units.size() ? units[at].begin : text.size();
      text.insert(where, typed);
      state.cursor = where + typed.size();
    }
    changed = true;
  } else if (IsFunction(key, KEY_BACKSPACE) || IsCharacter(key, 0x7F) || IsCharacter(key, 8)) {
    if (state.all_selected) {
      text.clear();
      state.cursor = 0;
      changed = true;
    } else if (at > 0) {
      const DisplayUnit& unit = units[at - 1];
      // Removes the whole display unit, so a character of several bytes goes with one key press
      // and no broken bytes stay behind.
      text.erase(unit.begin, unit.end - unit.begin);
      state.cursor = unit.begin;
      changed = true;
    }
  } else if (IsFunction(key, KEY_DC)) {
    if (state.all_selected) {
      text.clear();
      state.cursor = 0;
      changed = true;
    } else if (at < units.size()) {
      text.erase(units[at].begin, units[at].end - units[at].begin);
      state.cursor = units[at].begin;
      changed = true;
    }
  } else if (IsFunction(key, KEY_LEFT)) {
    if (state.all_selected) state.cursor = 0;
    else if (at > 0) state.cursor = units[at - 1].begin;
  } else if (IsFunction(key, KEY_RIGHT)) {
    // With everything selected, EnterControl has already put the cursor at the end, so Right
    // merely drops the selection; Left goes to the start instead.
    if (!state.all_selected && at < units.size()) state.cursor = units[at].end;
  } else if (IsFunction(key, KEY_HOME)) {
    state.cursor = 0;
  } else if (IsFunction(key, KEY_END)) {
    state.cursor = text.size();
  } else if (!key.function && key.code < 0x20) {
    return true;  // other control characters never reach the text
  } else {
    return false;
  }
  state.all_selected = false;
  // Called last, when cursor and selection are already settled. Whatever text the control holds
  // afterwards, DrawEdit brings the cursor into range again.
  if (changed) owner.InputText(edit.id(), text);
  return true;
}

bool TerminalHost::HandleListKey(Dialog& owner, DialogControl& list, const Key& key) {
  ListState& state = lists_[&list];
  int count = list.GetItemCount();
  // One row less than is visible, so a page step keeps one known row in view: a height of 10 shows
  // 9 rows and moves by 8.
  int page = std::max(1, list.rect().height - 2);
  int cursor = state.cursor;
  if (IsFunction(key, KEY_DOWN)) {
    cursor = cursor < 0 ? 0 : cursor + 1;
  } else if (IsFunction(key, KEY_UP)) {
    cursor = cursor < 0 ? 0 : cursor - 1;
  } else if (IsFunction(key, KEY_NPAGE)) {
    cursor = std::max(cursor, 0) + page;
  } else if (IsFunction(key, KEY_PPAGE)) {
    cursor = std::max(cursor, 0) - page;
  } else if (IsFunction(key, KEY_HOME)) {
    cursor = 0;
  } else if (IsFunction(key, KEY_END)) {
    cursor = count - 1;
  } else if (IsCharacter(key, ' ')) {
    if (count == 0) return true;
    state.cursor = std::clamp(cursor, 0, count - 1);
    // Space flips the cursor's row and keeps the others, and the owner is given the complete new
    // selection rather than the change. Without a cursor, the clamp above picks row 0.
    std::vector<int> rows;
    for (int row = 0; row < count; ++row) {
      bool selected = list.rows()[static_cast<size_t>(row)].selected;
      if (row == state.cursor) selected = !selected;
      if (selected) rows.push_back(row);
    }
    owner.InputSelect(list.id(), rows);
    return true;
  } else {
    return false;
  }
  // The key counts as used even in an empty list, so the focus stays there. It also guards the
  // clamp below, whose upper limit would be -1.
  if (count == 0) return true;
  state.cursor = std::clamp(cursor, 0, count - 1);
  // Moving the cursor selects that row alone and drops the rows marked with Space before.
  owner.InputSelect(list.id(), {state.cursor});
  return true;
}

void TerminalHost::Activate(Dialog& frame, const FocusItem& item) {
  auto* sheet = dynamic_cast<PropertySheet*>(&frame);
  switch (item.kind) {
    case FocusKind::kOk:
      if (sheet != nullptr) sheet->PressOK();
      return;
    case FocusKind::kCancel:
      if (sheet != nullptr) sheet->PressCancel();
      return;
    case FocusKind::kApply:
      if (sheet != nullptr) sheet->PressApply();
      return;
    case FocusKind::kControl:
      break;
    default:
      return;
  }
  DialogControl& control = *item.control;
  if (control.kind() == ControlKind::kButton || control.kind() == ControlKind::kCheckBox) {
    item.owner->InputClick(control.id());
  } else if (control.kind() == ControlKind::kListView) {
    // Treated as a Space key, so that marking a row has a single implementation.
    HandleListKey(*item.owner, control, Key{false, L' ', false});
  }
}

// Enter presses the focused button, or acts as a double click on a list with a cursor. From
// anywhere else, edit fields and check boxes included, it means OK: the sheet's own, or the
// dialog's OK button if there is an enabled one.
void TerminalHost::PressEnter(Dialog& frame, const FocusItem& item) {
  if (item.kind == FocusKind::kOk || item.kind == FocusKind::kCancel ||
      item.kind == FocusKind::kApply) {
    return Activate(frame, item);
  }
  if (item.kind == FocusKind::kControl) {
    DialogControl& control = *item.control;
    if (control.kind() == ControlKind::kButton) return Activate(frame, item);
    if (control.kind() == ControlKind::kListView && control.GetItemCount() > 0 &&
        lists_[&control].cursor >= 0) {
      item.owner->InputDoubleClick(control.id());
      return;
    }
  }
  if (auto* sheet = dynamic_cast<PropertySheet*>(&frame)) {
    sheet->PressOK();
    return;
  }
  DialogControl* ok = frame.GetItem(kIdOk);
  if (ok != nullptr && ok->kind() == ControlKind::kButton && ok->enabled()) frame.InputClick(kIdOk);
}

void TerminalHost::Cancel(Dialog& frame) {
  DialogControl* cancel = frame.GetItem(kIdCancel);
  // Clicking the dialog's own Cancel button runs whatever it has attached to it. A sheet, or a
  // dialog whose button is missing or disabled, gets the general cancel instead.
  if (dynamic_cast<PropertySheet*>(&frame) == nullptr && cancel != nullptr &&
      cancel->kind() == ControlKind::kButton && cancel->enabled()) {
    frame.InputClick(kIdCancel);
    return;
  }
  frame.InputCancel();
}

void TerminalHost::HandleMnemonic(Dialog& frame, wchar_t letter) {
  auto* sheet = dynamic_cast<PropertySheet*>(&frame);
  // On a sheet just the active page is searched; OK, Cancel and Apply have no letters here.
  Dialog* dialog = sheet != nullptr ? sheet->GetActivePage() : &frame;
  if (dialog == nullptr || letter == 0) return;
  struct Candidate {
    FocusItem item;
    bool press;  // the marked control itself is a button or check box
  };
  std::vector<Candidate> candidates;
  const auto& controls = dialog->controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    DialogControl& control = *controls[i];
    if (!control.enabled() || ParseMnemonic(control.text()).letter != letter) continue;
    ControlKind kind = control.kind();
    if (kind == ControlKind::kButton || kind == ControlKind::kCheckBox) {
      candidates.push_back({{FocusKind::kControl, dialog, &control}, true});
      continue;
    }
    if (kind != ControlKind::kStatic && kind != ControlKind::kGroupBox) continue;
    // A label leads to the next control that takes the focus.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (IsFocusable(*controls[j])) {
        candidates.push_back({{FocusKind::kControl, dialog, controls[j].get()}, false});
        break;
      }
    }
  }
  if (candidates.empty()) return;
  if (candidates.size() == 1) {
    SetFocus(frame, candidates[0].item);
    EnterControl(candidates[0].item);
    // Pressed after the focus has moved, since the press may open another dialog or end this one.
    if (candidates[0].press) Activate(frame, candidates[0].item);
    return;
  }
  // A shared letter moves on to the next of its controls after the focus
  // and presses nothing.
  std::vector<FocusItem> items = Focusables(frame);
  auto position = [&items](const FocusItem& item) {
    return static_cast<int>(std::find(items.begin(), items.end(), item) - items.begin());
  };
  int focus = position(CurrentFocus(frame));
  const FocusItem* next = &candidates[0].item;
  for (const Candidate& candidate : candidates) {
    // Candidates and Focusables follow the same control order, so the first one behind the focus
    // is the next. With candidates at 2 and 5, a focus at 2 goes to 5, and a focus at 5 finds none
    // and wraps to the first.
    if (position(candidate.item) > focus) {
      next = &candidate.item;
      break;
    }
  }
  FocusItem chosen = *next;
  SetFocus(frame, chosen);
  EnterControl(chosen);
}

void TerminalHost::ShowPage(PropertySheet& sheet, int index) {
  if (!sheet.SetActivePage(index)) return;
  View& view = views_[&sheet];
  // The remembered focus belongs to the page just left. Clearing the mark makes CurrentFocus start
  // over at the new page's first control, or at the tabs when the page has none to focus.
  view.placed = false;
  FocusItem focus = CurrentFocus(sheet);
  EnterControl(focus);
}

void TerminalHost::OpenSystemMenu(PropertySheet& sheet) {
  Menu menu;
  menu.items.emplace_back(PropertySheet::kScClose, "&Close");
  for (const auto& item : sheet.system_menu()) menu.items.push_back(item);
  layers_.push_back(Layer{nullptr, nullptr, &menu});
  size_t index = layers_.size() - 1;
  while (!menu.done) {
    Key key;
    if (!NextKey(&key)) break;
    HandleKey(index, key);
  }
  layers_.pop_back();
  // Run after the menu's layer is gone, so that a dialog opened by the command does not appear
  // above a finished menu. A quit signal drops the choice.
  if (menu.chosen >= 0 && quit_signal_ == 0) sheet.SystemCommand(menu.chosen);
}

// Focus.

std::vector<TerminalHost::FocusItem> TerminalHost::Focusables(Dialog& frame) const {
  // The list is in Tab order: tabs, the page's controls, OK, Cancel, and Apply while it is
  // enabled. It is built anew on each call because enabling a control or changing the page alters
  // it.
  std::vector<FocusItem> items;
  auto* sheet = dynamic_cast<PropertySheet*>(&frame);
  Dialog* dialog = &frame;
  if (sheet != nullptr) {
    items.push_back({FocusKind::kTabs, sheet, nullptr});
    dialog = sheet->GetActivePage();
  }
  if (dialog != nullptr) {
    for (const auto& control : dialog->controls()) {
      if (IsFocusable(*control)) items.push_back({FocusKind::kControl, dialog, control.get()});
    }
  }
  if (sheet != nullptr) {
    items.push_back({FocusKind::kOk, sheet, nullptr});
    items.push_back({FocusKind::kCancel, sheet, nullptr});
    if (sheet->apply_enabled()) items.push_back({FocusKind::kApply, sheet, nullptr});
  }
  return items;
}

TerminalHost::FocusItem TerminalHost::CurrentFocus(Dialog& frame) {
  std::vector<FocusItem> items = Focusables(frame);
  View& view = views_[&frame];
  if (items.empty()) return FocusItem{};
  // On the first look at a frame the focus goes to the first control rather than to the tabs in
  // front of it.
  if (!view.placed) {
    view.placed = true;
    view.index = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == FocusKind::kControl) {
        view.index = static_cast<int>(i);
        break;
      }
    }
    view.focus = items[static_cast<size_t>(view.index)];
    EnterControl(view.focus);
    return view.focus;
  }
  // The focus is found by what it is, not by its number, so it stays put when a control before it
  // is enabled or disabled; only the number is refreshed.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == view.focus) {
      view.index = static_cast<int>(i);
      return view.focus;
    }
  }
  // The focused control went away or was disabled: its follower takes over.
  view.index = std::clamp(view.index, 0, static_cast<int>(items.size()) - 1);
  view.focus = items[static_cast<size_t>(view.index)];
  return view.focus;
}

void TerminalHost::SetFocus(Dialog& frame, const FocusItem& item) {
  View& view = views_[&frame];
  view.placed = true;
  view.focus = item;
  // Called for its side effect: it sets view.index to the position of the new item, which
  // MoveFocus counts from.
  CurrentFocus(frame);
}

void TerminalHost::MoveFocus(Dialog& frame, int step) {
  std::vector<FocusItem> items = Focusables(frame);
  if (items.empty()) return;
  // Brings view.index up to date with the present list before stepping from it.
  CurrentFocus(frame);
  View& view = views_[&frame];
  int count = static_cast<int>(items.size());
  // The remainder of a negative number is negative in C++, so count is added: from 0 of 5, a step
  // of -1 gives -1, then 4.
  int next = ((view.index + step) % count + count) % count;
  SetFocus(frame, items[static_cast<size_t>(next)]);
  EnterControl(items[static_cast<size_t>(next)]);
}

void TerminalHost::EnterControl(const FocusItem& item) {
  if (item.kind != FocusKind::kControl || item.control->kind() != ControlKind::kEdit) return;
  // As on entering an edit field elsewhere: the whole text is selected and
  // typing replaces it.
  EditState& state = edits_[item.control];
  state.all_selected = true;
  state.cursor = item.control->text().size();
}

void TerminalHost::Forget(const Dialog& dialog) {
  views_.erase(&dialog);
  // A sheet's pages are dialogs with controls of their own, so their edit and list states have to
  // be removed along with the sheet's.
  std::vector<const Dialog*> parts = {&dialog};
  if (const auto* sheet = dynamic_cast<const PropertySheet*>(&dialog)) {
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      parts.push_back(sheet->GetPage(i));
      views_.erase(sheet->GetPage(i));
    }
  }
  for (const Dialog* part : parts) {
    for (const auto& control : part->controls()) {
      edits_.erase(control.get());
      lists_.erase(control.get());
    }
  }
}

}  // namespace platform
