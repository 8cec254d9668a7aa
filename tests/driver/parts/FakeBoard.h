#pragma once
// A board for the control parts' tests: it records every head-parameter write (id, first word
// index, byte count, words), answers reads from a script (fixed words per id, or a function), and
// returns injected results for writes, reads, the FPGA configuration query and the head's error.
// Everything else answers 0 and does nothing.
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "board/VirtualCamera.h"

namespace zq::parts::test {

struct ParamWrite {
  int32_t id;
  uint16_t firstIndex;
  int32_t bytes;
  std::vector<uint16_t> words;
};

class FakeBoard : public CVirtualCamera {
 public:
  // Writes in order.
  std::vector<ParamWrite> writes;
  // Reads answered with these words (as many as the caller's buffer takes).
  std::map<int32_t, std::vector<uint16_t>> readWords;
  // Reads answered by a function of the id (used before readWords when set).
  std::function<std::vector<uint16_t>(int32_t id)> reader;
  // Results to return for writes and reads of an id (0 when not listed).
  std::map<int32_t, tagVRELRESULT> writeResults;
  std::map<int32_t, tagVRELRESULT> readResults;
  // The FPGA configuration query.
  tagVRELRESULT configResult = VREL_OK;
  tagE_CONFIGSTATUS configStatus = E_CONFIGSTATUS_CONFIGURED;
  // The head's pending error word, read for board result 3.
  int32_t cameraError = 0;
  tagVRELRESULT cameraErrorResult = VREL_OK;
  int reads = 0;

  // The writes to one id, in order.
  std::vector<ParamWrite> WritesTo(int32_t id) const {
    std::vector<ParamWrite> found;
    for (const ParamWrite& w : writes) {
      if (w.id == id) found.push_back(w);
    }
    return found;
  }
  // The words of the last write to id (empty when there was none).
  std::vector<uint16_t> LastWords(int32_t id) const {
    const std::vector<ParamWrite> found = WritesTo(id);
    return found.empty() ? std::vector<uint16_t>{} : found.back().words;
  }
  int ReadsOf(int32_t id) const {
    const auto it = readCounts.find(id);
    return it == readCounts.end() ? 0 : it->second;
  }

  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes, uint16_t firstIndex) override {
    return Write(id, words, bytes, firstIndex);
  }
  tagVRELRESULT SetCameraParam(tagE_PRMID id, uint16_t* words, int32_t bytes) override {
    return Write(id, words, bytes, 0);
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes, uint16_t) override {
    return Read(id, words, bytes);
  }
  tagVRELRESULT GetCameraParam(tagE_PRMID id, uint16_t* words, int32_t* bytes) override {
    return Read(id, words, bytes);
  }
  tagVRELRESULT GetCameraError(int32_t* error) override {
    if (error != nullptr) *error = cameraError;
    return cameraErrorResult;
  }
  tagVRELRESULT GetFPGAConfigurationStatus(tagE_CONFIGSTATUS* status) override {
    if (status != nullptr) *status = configStatus;
    return configResult;
  }

  // Not used by the parts.
  tagVRELRESULT SetCameraParam(uint32_t, uint16_t*, int32_t, uint16_t) override { return VREL_OK; }
  tagVRELRESULT SetCameraParam(uint32_t, uint16_t*, int32_t) override { return VREL_OK; }
  tagVRELRESULT GetCameraParam(uint32_t, uint16_t*, int32_t*, uint16_t) override { return VREL_OK; }
  tagVRELRESULT GetCameraParam(uint32_t, uint16_t*, int32_t*) override { return VREL_OK; }
  tagVRELRESULT GetVersion(char*) override { return VREL_OK; }
  tagVRELRESULT GetSysVersion(char*) override { return VREL_OK; }
  tagVRELRESULT InstructCamera(tagE_INSID) override { return VREL_OK; }
  tagVRELRESULT PrepareToScan(tagVREL_MESSAGE, uint32_t, int32_t, int32_t, int32_t, int32_t, int) override {
    return VREL_OK;
  }
  tagVRELRESULT StartScan(tagVREL_STARTSTOPMODES) override { return VREL_OK; }
  tagVRELRESULT SetTimeOut(int32_t) override { return VREL_OK; }
  tagVRELRESULT GetTimeOut(int32_t*) override { return VREL_OK; }
  tagVRELRESULT ReadRegister(tagVREL_SPACE, uint32_t, uint32_t, uint32_t*) override { return VREL_OK; }
  tagVRELRESULT WriteRegister(tagVREL_SPACE, uint32_t, uint32_t, uint32_t*) override { return VREL_OK; }
  tagVRELRESULT SetActiveExtent(tagVREL_AXIS, int32_t, int32_t) override { return VREL_OK; }
  tagVRELRESULT SetSamplingMode(tagVREL_SAMPLINGMODE) override { return VREL_OK; }
  tagVRELRESULT SetXYZSynchronous(tagVREL_SCANSYNCHRONOUSMODE) override { return VREL_OK; }
  tagVRELRESULT SetNumberOfChannels(tagVREL_CHANNEL) override { return VREL_OK; }
  tagVRELRESULT SetBitsPerSample(uint32_t) override { return VREL_OK; }
  tagVRELRESULT ReadData(void*, void**, uint32_t) override { return VREL_OK; }
  tagVRELRESULT StopScan(tagVREL_STARTSTOPMODES) override { return VREL_OK; }
  tagE_INTERNAL_VIRTUAL_LEVEL GetVirtualLevel() override { return E_VIRTUAL_LEVEL_SIMULATOR; }
  int GetVirtualName(char*, uint32_t) const override { return 0; }
  tagVRELRESULT CompleteAsynchronous() override { return VREL_OK; }
  tagVRELRESULT CompleteAsynchronousWithInterFactor(uint16_t) override { return VREL_OK; }
  void SetUplinkReceiveThreadID(uint32_t) override {}
  void SetDownlinkSendThreadID(uint32_t) override {}

 private:
  tagVRELRESULT Write(int32_t id, const uint16_t* words, int32_t bytes, uint16_t firstIndex) {
    const auto result = writeResults.find(id);
    if (result != writeResults.end() && result->second != VREL_OK) return result->second;
    ParamWrite w{id, firstIndex, bytes, {}};
    if (words != nullptr && bytes > 0) w.words.assign(words, words + bytes / 2);
    writes.push_back(w);
    return VREL_OK;
  }

  tagVRELRESULT Read(int32_t id, uint16_t* words, int32_t* bytes) {
    ++reads;
    ++readCounts[id];
    const auto result = readResults.find(id);
    if (result != readResults.end() && result->second != VREL_OK) return result->second;
    std::vector<uint16_t> answer;
    if (reader) {
      answer = reader(id);
    } else if (const auto it = readWords.find(id); it != readWords.end()) {
      answer = it->second;
    }
    const size_t wanted = bytes != nullptr && *bytes > 0 ? static_cast<size_t>(*bytes) / 2 : 0;
    const size_t count = std::min(wanted, answer.size());
    if (words != nullptr && count > 0) std::memcpy(words, answer.data(), count * 2);
    if (bytes != nullptr) *bytes = static_cast<int32_t>(count * 2);
    return VREL_OK;
  }

  std::map<int32_t, int> readCounts;
};

}  // namespace zq::parts::test
