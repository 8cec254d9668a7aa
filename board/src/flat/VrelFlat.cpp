// The flat board function interface: each function forwards to one operation of the board,
// under the library's guard (flat/FlatGuard.h).
#include "board/VrelFlat.h"

#include <new>

#include "flat/FlatGuard.h"

namespace {
// Forwards to the board, or gives 3 for a null board.
template <class Call>
tagVRELRESULT Forward(CCameraBoardZQ55* board, Call call) noexcept {
  // A null board gives VREL_INVALID_ARG without a call. Otherwise the call runs under Guarded, so
  // an exception becomes VREL_NO_RESOURCES or VREL_FAILED.
  if (board == nullptr) return VREL_INVALID_ARG;
  return zq::board::flat::Guarded([&] { return call(*board); });
}
}  // namespace

// The caller owns the new board and frees it with vrelRelease; it is always built as the ZQ10
// kind.
tagVRELRESULT vrelCreate(CCameraBoardZQ55** out) {
  if (out == nullptr) return VREL_INVALID_ARG;
  *out = nullptr;
  // Any exception here, not just a failed allocation, is reported as VREL_NO_RESOURCES, with *out
  // null.
  try {
    *out = new CCameraBoardZQ55(CVirtualCamera::kBoardKindZQ10);
  } catch (...) {
    *out = nullptr;
    return VREL_NO_RESOURCES;
  }
  return VREL_OK;
}

// A null board is a no-op that returns VREL_OK, because deleting null does nothing; the pointer
// must not be used afterwards.
tagVRELRESULT vrelRelease(CCameraBoardZQ55* board) {
  // The destructor lets no exception out; the guard keeps that true for the function.
  return zq::board::flat::Guarded([&] {
    delete board;
    return VREL_OK;
  });
}

// mode and index go to Initialize as given.
tagVRELRESULT vrelInitialize(CCameraBoardZQ55* board, int32_t mode, int32_t* index) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.Initialize(mode, index); });
}
tagVRELRESULT vrelExit(CCameraBoardZQ55* board) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.Exit(); });
}
tagVRELRESULT vrelReset(CCameraBoardZQ55* board) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.Reset(); });
}
tagVRELRESULT vrelSetDefaultState(CCameraBoardZQ55* board) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetDefaultState(); });
}
tagVRELRESULT vrelRegisterCallback(CCameraBoardZQ55* board, VRELCALLBACK callback) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.RegisterCallback(callback, &b); });
}
tagVRELRESULT vrelSetCallbackCondition(CCameraBoardZQ55* board, tagVREL_PERMITION permission, tagVREL_MESSAGE message,
                                       uint64_t wParam, int64_t lParam) {
  // The four condition values go to the board as given, with no checks here.
  return Forward(board,
                 [&](CCameraBoardZQ55& b) { return b.SetCallbackCondition(permission, message, wParam, lParam); });
}
tagVRELRESULT vrelQueryComponentCategory(CCameraBoardZQ55* board, int32_t* category, int32_t* size) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.QueryComponentCategory(category, size); });
}
tagVRELRESULT vrelQueryComponentVersion(CCameraBoardZQ55* board, uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d,
                                        uint64_t* e) {
  return Forward(board, [&](CCameraBoardZQ55& x) { return x.QueryComponentVersion(a, b, c, d, e); });
}
tagVRELRESULT vrelSetLoggingLevel(CCameraBoardZQ55* board, tagVREL_LOGGINGLEVEL level) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetLoggingLevel(level); });
}
// The instruction id is not range-checked here.
tagVRELRESULT vrelInstructCamera(CCameraBoardZQ55* board, tagE_INSID id) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.InstructCamera(id); });
}
// The Ex form passes firstIndex through; vrelSetCameraParameter uses the overload without it.
tagVRELRESULT vrelSetCameraParameterEx(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t bytes,
                                       uint16_t firstIndex) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetCameraParam(id, words, bytes, firstIndex); });
}
tagVRELRESULT vrelSetCameraParameter(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t bytes) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetCameraParam(id, words, bytes); });
}
// The Get forms take bytes by pointer, while the Set forms take it by value.
tagVRELRESULT vrelGetCameraParameterEx(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t* bytes,
                                       uint16_t firstIndex) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.GetCameraParam(id, words, bytes, firstIndex); });
}
tagVRELRESULT vrelGetCameraParameter(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t* bytes) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.GetCameraParam(id, words, bytes); });
}
// Only the board pointer is checked in this layer; output pointers such as error reach the board
// unchecked.
tagVRELRESULT vrelGetCameraError(CCameraBoardZQ55* board, int32_t* error) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.GetCameraError(error); });
}
tagVRELRESULT vrelGetFPGAConfigurationStatus(CCameraBoardZQ55* board, tagE_CONFIGSTATUS* status) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.GetFPGAConfigurationStatus(status); });
}
// The seven scan arguments are forwarded in the same order, with no checks here.
tagVRELRESULT vrelPrepareToScan(CCameraBoardZQ55* board, tagVREL_MESSAGE message, uint32_t packetBytes,
                                int32_t notifyFlag, int32_t driverFlagA, int32_t bufferFlag, int32_t packetsPerRead,
                                int driverFlagB) {
  return Forward(board, [&](CCameraBoardZQ55& b) {
    return b.PrepareToScan(message, packetBytes, notifyFlag, driverFlagA, bufferFlag, packetsPerRead, driverFlagB);
  });
}
// Nothing here makes sure vrelPrepareToScan ran first; the board decides.
tagVRELRESULT vrelStartScan(CCameraBoardZQ55* board, tagVREL_STARTSTOPMODES mode) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.StartScan(mode); });
}
tagVRELRESULT vrelSetTimeOut(CCameraBoardZQ55* board, int32_t ms) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetTimeOut(ms); });
}
tagVRELRESULT vrelGetTimeOut(CCameraBoardZQ55* board, int32_t* ms) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.GetTimeOut(ms); });
}
tagVRELRESULT vrelSetActiveExtent(CCameraBoardZQ55* board, tagVREL_AXIS axis, int32_t extent, int32_t offset) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetActiveExtent(axis, extent, offset); });
}
tagVRELRESULT vrelSetSamplingMode(CCameraBoardZQ55* board, tagVREL_SAMPLINGMODE mode) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetSamplingMode(mode); });
}
tagVRELRESULT vrelSetXYZSynchronous(CCameraBoardZQ55* board, tagVREL_SCANSYNCHRONOUSMODE mode) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetXYZSynchronous(mode); });
}
tagVRELRESULT vrelSetNumberOfChannels(CCameraBoardZQ55* board, tagVREL_CHANNEL channels) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetNumberOfChannels(channels); });
}
tagVRELRESULT vrelSetBitsPerSample(CCameraBoardZQ55* board, uint32_t bits) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.SetBitsPerSample(bits); });
}
tagVRELRESULT vrelReadData(CCameraBoardZQ55* board, void* buffer, void** data, uint32_t selector) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.ReadData(buffer, data, selector); });
}
// StopScan takes the same mode type as StartScan and is forwarded unchanged.
tagVRELRESULT vrelStopScan(CCameraBoardZQ55* board, tagVREL_STARTSTOPMODES mode) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.StopScan(mode); });
}
tagVRELRESULT vrelGetNumberOfChannels(CCameraBoardZQ55* board, tagVREL_CHANNEL* channels) {
  // From here on the calls are qualified with CVrelAd::, which binds each one to CVrelAd's version
  // and skips any override further down toward CCameraBoardZQ55.
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::GetNumberOfChannels(channels); });
}
tagVRELRESULT vrelQueryNumberOfChannels(CCameraBoardZQ55* board, tagVREL_CHANNEL* channels) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::QueryNumberOfChannels(channels); });
}
tagVRELRESULT vrelAssignChannels(CCameraBoardZQ55* board, int32_t count, tagVREL_CHANNEL* channels) {
  // count and the channel array go through unchecked here.
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::AssignChannels(count, channels); });
}
tagVRELRESULT vrelSetSamplingClock(CCameraBoardZQ55* board, tagVREL_CLOCKSOURCE source, uint32_t hz) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::SetSamplingClock(source, hz); });
}
tagVRELRESULT vrelQuerySamplingClock(CCameraBoardZQ55* board, uint32_t* hz) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::QuerySamplingClock(hz); });
}
tagVRELRESULT vrelSetAmplifierGain(CCameraBoardZQ55* board, tagVREL_CHANNEL channel, int32_t gain) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::SetAmplifierGain(channel, gain); });
}
tagVRELRESULT vrelSetAmplifierOffset(CCameraBoardZQ55* board, tagVREL_CHANNEL channel, int32_t offset) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::SetAmplifierOffset(channel, offset); });
}
tagVRELRESULT vrelSetLowPassFilter(CCameraBoardZQ55* board, tagVREL_CHANNEL channel, uint32_t hz) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::SetLowPassFilter(channel, hz); });
}
// info is filled by the board's CVrelAd part, and a null info reaches it unchanged.
tagVRELRESULT vrelGetPacketInfo(CCameraBoardZQ55* board, tagVREL_PACKETINFO* info) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::GetPacketInfo(info); });
}
tagVRELRESULT vrelSetMarkingCondition(CCameraBoardZQ55* board, int marking, uint32_t value) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::SetMarkingCondition(marking, value); });
}
// Like every function here, a null board gives VREL_INVALID_ARG, and an exception becomes a
// failure code instead of leaving the library.
tagVRELRESULT vrelScheduleForActivation(CCameraBoardZQ55* board) {
  return Forward(board, [&](CCameraBoardZQ55& b) { return b.CVrelAd::ScheduleForActivation(); });
}
