#pragma once
// Helpers of the board updater's tests: a recording window and packages written by the
// package's own writer in the current folder.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UpdaterTestSupport.h"
#include "updaters/FileIo.h"
#include "updaters/FirmwareWriters.h"
#include "updaters/UpdatePackage.h"
#include "updaters/UpdaterUi.h"

namespace zq::updaters::test {

// Records what the core shows and answers from scripted lists.
class RecordingUi : public UpdaterUi {
 public:
  struct Message {
    std::string text;
    MessageIcon icon;
    MessageButtons buttons;
  };
  std::vector<std::string> shownLogs;
  std::vector<std::string> statuses;
  std::vector<Message> messages;
  std::vector<std::vector<std::string>> chooserCalls;
  std::deque<MessageAnswer> answers;  // for Yes/No questions; Yes when empty
  int chooserAnswer = 0;
  bool startEnabled = false;
  bool cancelEnabled = false;
  bool closed = false;
  std::function<void()> onPump;

  void ShowLog(const std::string& text) override { shownLogs.push_back(text); }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) override {
    messages.push_back({text, icon, buttons});
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::Yes;
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int Choose(const std::vector<std::string>& names) override {
    chooserCalls.push_back(names);
    return chooserAnswer;
  }
  void SetButtons(bool start, bool cancel) override {
    startEnabled = start;
    cancelEnabled = cancel;
  }
  void Pump() override {
    if (onPump) onPump();
  }
  void CloseOk() override { closed = true; }
  std::string LastStatus() const { return statuses.empty() ? "" : statuses.back(); }
};

struct PackageComponent {
  std::string fileName;
  int entry;
  size_t bytes;
};

// The data a component of the test packages holds.
inline std::vector<uint8_t> ComponentData(const PackageComponent& component) {
  return Pattern(component.bytes, static_cast<uint32_t>(component.entry) + 7);
}

// Writes the component files, builds the package for a PCIF3 board as output, and removes the
// component files again.
inline bool WritePcif3Package(const std::vector<PackageComponent>& components, const std::string& output) {
  for (const PackageComponent& component : components) {
    const std::vector<uint8_t> data = ComponentData(component);
    if (component.entry == CUpdatePackage::kFirmAppl || component.entry == CUpdatePackage::kFirmBoot) {
      zq::test::WriteTextFile(component.fileName, WithCrLf(MakeSRecordText(data, 0x1000, component.fileName)));
    } else if (!ReplaceFile(component.fileName, std::span<const uint8_t>(data))) {
      return false;
    }
  }
  CUpdatePackage writer;
  writer.SetBoardName("PCIF3");
  writer.SetDateSource([] { return PackageDate{2026, 12, 13}; });
  const bool written = writer.Write() == 1;
  for (const PackageComponent& component : components) std::filesystem::remove(component.fileName);
  if (!written) return false;
  std::filesystem::rename("ZQ13Update.zq", output);
  return true;
}

struct RawComponent {
  int entry;
  std::string version;
  std::vector<uint8_t> data;
};

// Writes a six-component package image as given, without the writer's file rules (which give a
// PCIF3 package no boot loader), so that a reader meets components the writer never makes.
inline bool WriteRawPcif3Package(const std::vector<RawComponent>& components, const std::string& output) {
  constexpr size_t kCount = CUpdatePackage::kEntryCount;
  std::array<const RawComponent*, kCount> byEntry{};
  for (const RawComponent& component : components) byEntry[static_cast<size_t>(component.entry)] = &component;
  std::vector<uint8_t> image(CUpdatePackage::kHeaderSize, 0xFF);
  uint8_t* lengths = image.data() + CUpdatePackage::kVersionFieldSize * kCount;
  for (size_t i = 0; i < kCount; ++i) {
    uint8_t* field = image.data() + CUpdatePackage::kVersionFieldSize * i;
    std::fill_n(field, CUpdatePackage::kVersionFieldSize, uint8_t{0});
    const uint32_t length = byEntry[i] != nullptr ? static_cast<uint32_t>(byEntry[i]->data.size()) : 0;
    if (byEntry[i] != nullptr) {
      std::copy_n(byEntry[i]->version.begin(), std::min<size_t>(byEntry[i]->version.size(), 31), field);
      image.insert(image.end(), byEntry[i]->data.begin(), byEntry[i]->data.end());
      lengths = image.data() + CUpdatePackage::kVersionFieldSize * kCount;  // the insert may move the image
    }
    for (size_t b = 0; b < 4; ++b) lengths[4 * i + b] = static_cast<uint8_t>(length >> (8 * b));
  }
  const double checksum =
      CUpdatePackage::SumBytes(image.data() + CUpdatePackage::kHeaderSize, image.size() - CUpdatePackage::kHeaderSize);
  std::memcpy(lengths + 4 * kCount, &checksum, sizeof checksum);
  const uint32_t seed = CUpdatePackage::SeedFromDate(PackageDate{2026, 12, 13});
  CUpdatePackage::Scramble(image.data(), seed, image.size());
  for (size_t b = 0; b < 4; ++b) image[CUpdatePackage::kSeedOffset + b] = static_cast<uint8_t>(seed >> (8 * b));
  return ReplaceFile(output, std::span<const uint8_t>(image));
}

// FPGA1 0102, FPGA2 0104, CPU firmware 0105 and EDIP2 0007, small.
inline std::vector<PackageComponent> UsualComponents() {
  return {{"PDIP-PDIP3-1_0102.RBF", CUpdatePackage::kFpga1, 200},
          {"PDIP-PDIP3-2_0104.rbf", CUpdatePackage::kFpga2, 231},
          {"PCICPU-PN_0105.mot", CUpdatePackage::kFirmAppl, 300},
          {"EDIP-PWD-2_0007.rbf", CUpdatePackage::kEdip2, 64}};
}

}  // namespace zq::updaters::test
