#pragma once
// UpdaterUi: what an updater's core asks of its window, so that the same core runs under the Qt
// dialogs, a console and the tests. Texts are UTF-8.
//
// Threads: the updater's dialog thread only.
#include <string>
#include <vector>

namespace zq::updaters {

enum class MessageIcon { None, Error, Question, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class UpdaterUi {
 public:
  virtual ~UpdaterUi() = default;
  // The whole text of the log box (the log, or the log followed by a percentage).
  virtual void ShowLog(const std::string& text) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) = 0;
  // Lets the user pick one of names (the combo box is disabled below two names); the index taken,
  // or -1 when the chooser was closed without OK.
  virtual int Choose(const std::vector<std::string>& names) = 0;
  virtual void SetButtons(bool startEnabled, bool cancelEnabled) = 0;
  // Keeps the window painting while the core waits (called between slices of a wait).
  virtual void Pump() = 0;
  // Closes the window as if OK had been pressed.
  virtual void CloseOk() = 0;
};

}  // namespace zq::updaters
