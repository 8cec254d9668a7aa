// The launcher's licence dialog and its run. Threads: the GUI thread.
#include "TarnwickWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "updaters/TarnwickCore.h"

namespace zq::updaters::tarnwick {

namespace {

// The dialog's 249 x 311 dialog units at the programs' 9-point font.
constexpr int kWidth = 374;
constexpr int kHeight = 467;

QLabel* MakeText(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

LicenceDialog::LicenceDialog(std::string_view licenceItem, QWidget* parent) : QDialog(parent) {
  setObjectName("Licence");
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  resize(kWidth, kHeight);

  prompt_ = MakeText(Text(kIdsPrompt), this);
  licence_ = new QPlainTextEdit(this);
  licence_->setReadOnly(true);
  licence_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  licence_->setObjectName("LicenceBox");
  // The texts are UTF-8 with CR LF line ends; the box shows one line break for each.
  const std::string text = LicenceBoxText(licenceItem);
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace("\r\n", "\n");
  licence_->setPlainText(shown);
  question_ = MakeText(Text(kIdsQuestion), this);

  yes_ = new QPushButton(QString::fromUtf8(Text(kIdsAccept)), this);
  yes_->setDefault(true);
  no_ = new QPushButton(QString::fromUtf8(Text(kIdsDecline)), this);
  connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
  connect(no_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes_);
  buttons->addWidget(no_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(licence_, 1);
  layout->addWidget(question_);
  layout->addLayout(buttons);
}

int RunTarnwick(const std::function<bool(LicenceDialog&)>& ask, const char* exeLink) {
  bool accepted = false;
  {
    LicenceDialog dialog(LicenceItem(ChosenLicenceItemId()));
    accepted = ask(dialog);
  }
  // The dialog is gone before the chain blocks this thread.
  if (accepted) RunUpdaterChain(OwnFolder(exeLink));
  return 0;
}

}  // namespace zq::updaters::tarnwick
