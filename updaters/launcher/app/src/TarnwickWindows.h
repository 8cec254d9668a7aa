#pragma once
// The launcher program Tarnwick64's window and run: the licence dialog (prompt, the scrolling
// licence box, the question, Yes and No) and the sequence from the dialog to the process chain.
//
// Threads: the GUI thread only; the chain runs on it after the dialog has closed.
#include <QDialog>
#include <functional>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zq::updaters::tarnwick {

// The licence dialog, caption "ZQ Update": texts in the user's language, the licence box showing
// the given item's text (up to a zero byte). Yes accepts, No and closing decline.
class LicenceDialog : public QDialog {
 public:
  explicit LicenceDialog(std::string_view licenceItem, QWidget* parent = nullptr);

  QLabel* Prompt() const { return prompt_; }
  QPlainTextEdit* LicenceBox() const { return licence_; }
  QLabel* Question() const { return question_; }
  QPushButton* YesButton() const { return yes_; }
  QPushButton* NoButton() const { return no_; }

 private:
  QLabel* prompt_ = nullptr;
  QPlainTextEdit* licence_ = nullptr;
  QLabel* question_ = nullptr;
  QPushButton* yes_ = nullptr;
  QPushButton* no_ = nullptr;
};

// Shows the licence dialog with the item the system locale chooses; ask runs it and answers
// whether it was accepted (the program: exec() == Accepted). When accepted, runs the chain from
// the folder of the program exeLink names. Shows nothing on failure. Returns the exit code, 0.
int RunTarnwick(const std::function<bool(LicenceDialog&)>& ask, const char* exeLink = "/proc/self/exe");

}  // namespace zq::updaters::tarnwick
