#pragma once
// The flat board function interface: plain, unmangled functions through which a program that does
// not use the classes creates a real capture board object and drives it. Each function takes the
// board as its first argument and forwards to one operation (the virtual one where the function is
// a numbered operation of the board interface, so the board's own override runs; CVrelAd's member
// otherwise), passing the other arguments unchanged. The camera driver does not use them.
//
// A caller runs vrelCreate, vrelInitialize, the set-up and transfer functions, then vrelExit and
// vrelRelease. Unlike the original, every function answers 3 for a null board instead of
// crashing (vrelRelease answers 0, as documented).
//
// Threads: as the board's operations (CCameraBoardZQ55).
#include <cstdint>

#include "board/CameraBoardZQ55.h"

extern "C" {

// A real board object of board kind 0, not initialised: 0, or 6 with *out null. 3 for a null out.
ZQ_EXPORT tagVRELRESULT vrelCreate(CCameraBoardZQ55** out);
// Destroys the board (without calling Exit). 0, also for null.
ZQ_EXPORT tagVRELRESULT vrelRelease(CCameraBoardZQ55* board);

ZQ_EXPORT tagVRELRESULT vrelInitialize(CCameraBoardZQ55* board, int32_t mode, int32_t* index);
ZQ_EXPORT tagVRELRESULT vrelExit(CCameraBoardZQ55* board);
ZQ_EXPORT tagVRELRESULT vrelReset(CCameraBoardZQ55* board);
ZQ_EXPORT tagVRELRESULT vrelSetDefaultState(CCameraBoardZQ55* board);
// Registers callback with the board itself as userData.
ZQ_EXPORT tagVRELRESULT vrelRegisterCallback(CCameraBoardZQ55* board, VRELCALLBACK callback);
ZQ_EXPORT tagVRELRESULT vrelSetCallbackCondition(CCameraBoardZQ55* board, tagVREL_PERMITION permission,
                                                 tagVREL_MESSAGE message, uint64_t wParam, int64_t lParam);
ZQ_EXPORT tagVRELRESULT vrelQueryComponentCategory(CCameraBoardZQ55* board, int32_t* category, int32_t* size);
ZQ_EXPORT tagVRELRESULT vrelQueryComponentVersion(CCameraBoardZQ55* board, uint64_t* a, uint64_t* b, uint64_t* c,
                                                  uint64_t* d, uint64_t* e);
ZQ_EXPORT tagVRELRESULT vrelSetLoggingLevel(CCameraBoardZQ55* board, tagVREL_LOGGINGLEVEL level);
ZQ_EXPORT tagVRELRESULT vrelInstructCamera(CCameraBoardZQ55* board, tagE_INSID id);
ZQ_EXPORT tagVRELRESULT vrelSetCameraParameterEx(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t bytes,
                                                 uint16_t firstIndex);
ZQ_EXPORT tagVRELRESULT vrelSetCameraParameter(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t bytes);
ZQ_EXPORT tagVRELRESULT vrelGetCameraParameterEx(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words,
                                                 int32_t* bytes, uint16_t firstIndex);
ZQ_EXPORT tagVRELRESULT vrelGetCameraParameter(CCameraBoardZQ55* board, tagE_PRMID id, uint16_t* words, int32_t* bytes);
ZQ_EXPORT tagVRELRESULT vrelGetCameraError(CCameraBoardZQ55* board, int32_t* error);
ZQ_EXPORT tagVRELRESULT vrelGetFPGAConfigurationStatus(CCameraBoardZQ55* board, tagE_CONFIGSTATUS* status);
ZQ_EXPORT tagVRELRESULT vrelPrepareToScan(CCameraBoardZQ55* board, tagVREL_MESSAGE message, uint32_t packetBytes,
                                          int32_t notifyFlag, int32_t driverFlagA, int32_t bufferFlag,
                                          int32_t packetsPerRead, int driverFlagB);
ZQ_EXPORT tagVRELRESULT vrelStartScan(CCameraBoardZQ55* board, tagVREL_STARTSTOPMODES mode);
ZQ_EXPORT tagVRELRESULT vrelSetTimeOut(CCameraBoardZQ55* board, int32_t ms);
ZQ_EXPORT tagVRELRESULT vrelGetTimeOut(CCameraBoardZQ55* board, int32_t* ms);
ZQ_EXPORT tagVRELRESULT vrelSetActiveExtent(CCameraBoardZQ55* board, tagVREL_AXIS axis, int32_t extent, int32_t offset);
ZQ_EXPORT tagVRELRESULT vrelSetSamplingMode(CCameraBoardZQ55* board, tagVREL_SAMPLINGMODE mode);
ZQ_EXPORT tagVRELRESULT vrelSetXYZSynchronous(CCameraBoardZQ55* board, tagVREL_SCANSYNCHRONOUSMODE mode);
ZQ_EXPORT tagVRELRESULT vrelSetNumberOfChannels(CCameraBoardZQ55* board, tagVREL_CHANNEL channels);
ZQ_EXPORT tagVRELRESULT vrelSetBitsPerSample(CCameraBoardZQ55* board, uint32_t bits);
ZQ_EXPORT tagVRELRESULT vrelReadData(CCameraBoardZQ55* board, void* buffer, void** data, uint32_t selector);
ZQ_EXPORT tagVRELRESULT vrelStopScan(CCameraBoardZQ55* board, tagVREL_STARTSTOPMODES mode);
ZQ_EXPORT tagVRELRESULT vrelGetNumberOfChannels(CCameraBoardZQ55* board, tagVREL_CHANNEL* channels);
ZQ_EXPORT tagVRELRESULT vrelQueryNumberOfChannels(CCameraBoardZQ55* board, tagVREL_CHANNEL* channels);
ZQ_EXPORT tagVRELRESULT vrelAssignChannels(CCameraBoardZQ55* board, int32_t count, tagVREL_CHANNEL* channels);
ZQ_EXPORT tagVRELRESULT vrelSetSamplingClock(CCameraBoardZQ55* board, tagVREL_CLOCKSOURCE source, uint32_t hz);
ZQ_EXPORT tagVRELRESULT vrelQuerySamplingClock(CCameraBoardZQ55* board, uint32_t* hz);
ZQ_EXPORT tagVRELRESULT vrelSetAmplifierGain(CCameraBoardZQ55* board, tagVREL_CHANNEL channel, int32_t gain);
ZQ_EXPORT tagVRELRESULT vrelSetAmplifierOffset(CCameraBoardZQ55* board, tagVREL_CHANNEL channel, int32_t offset);
ZQ_EXPORT tagVRELRESULT vrelSetLowPassFilter(CCameraBoardZQ55* board, tagVREL_CHANNEL channel, uint32_t hz);
ZQ_EXPORT tagVRELRESULT vrelGetPacketInfo(CCameraBoardZQ55* board, tagVREL_PACKETINFO* info);
ZQ_EXPORT tagVRELRESULT vrelSetMarkingCondition(CCameraBoardZQ55* board, int marking, uint32_t value);
ZQ_EXPORT tagVRELRESULT vrelScheduleForActivation(CCameraBoardZQ55* board);

}  // extern "C"
