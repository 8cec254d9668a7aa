#pragma once
// Helpers of the camera-unit updater's tests: a recording window with the save-file chooser, and
// update files written by the project's own writers in the current folder.
#include <string>
#include <vector>

#include "MoskelTestSupport.h"
#include "updaters/HaddrinDlg.h"

namespace zq::updaters::test {

class RecordingHaddrinUi : public haddrin::HaddrinUi {
 public:
  RecordingUi base;  // the shared recording of logs, messages and buttons
  std::vector<std::string> proposedNames;
  std::string savePath;  // "" answers as a cancelled chooser

  void ShowLog(const std::string& text) override { base.ShowLog(text); }
  void SetStatus(const std::string& text) override { base.SetStatus(text); }
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    return base.ShowMessage(text, icon, buttons);
  }
  int Choose(const std::vector<std::string>& names) override { return base.Choose(names); }
  void SetButtons(bool update, bool exit) override { base.SetButtons(update, exit); }
  void Pump() override { base.Pump(); }
  void CloseOk() override { base.CloseOk(); }
  std::string ChooseSaveFile(const std::string& proposedName) override {
    proposedNames.push_back(proposedName);
    return savePath;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const RecordingUi::Message& message : base.messages) texts.push_back(message.text);
    return texts;
  }
};

// A TG program file: image at address in Intel HEX.
inline void WriteTgFile(const std::string& name, const std::vector<uint8_t>& image, uint32_t address = 0) {
  zq::test::WriteTextFile(name, WithCrLf(MakeIntelHexText(image, address, 32)));
}
// An MC program file: image in S-records from 0x4000.
inline void WriteMcFile(const std::string& name, const std::vector<uint8_t>& image) {
  zq::test::WriteTextFile(name, WithCrLf(MakeSRecordText(image, 0x4000, name, 64)));
}
// An EEPROM data file: the header (family, model word, data version), then the pairs.
inline std::vector<EepromPair> EepromPairs(uint16_t modelWord, uint16_t version, std::vector<EepromPair> rest) {
  std::vector<EepromPair> pairs = {{0x0000, 0x515A}, {0x0001, modelWord}, {0x0002, version}};
  pairs.insert(pairs.end(), rest.begin(), rest.end());
  return pairs;
}
inline void WriteEepromFile(const std::string& name, const std::vector<EepromPair>& pairs) {
  zq::test::WriteTextFile(name, WithCrLf(MakeEepromDataText(pairs)));
}

}  // namespace zq::updaters::test
