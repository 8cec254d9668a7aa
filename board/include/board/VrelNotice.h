#pragma once
// Warnings for the user, such as a log file that cannot be opened. They never block: each is
// written as one line "<title>: <text>" to standard error, or handed to a sink that an
// application (or a test) installs.
//
// Thread-safe: the sink may be called on any framework thread.
#include "platform/Export.h"

using VrelNoticeSink = void (*)(const char* title, const char* text, void* user);

// Installs the sink (nullptr restores standard error).
ZQ_EXPORT void SetVrelNoticeSink(VrelNoticeSink sink, void* user);
ZQ_EXPORT void VrelNotice(const char* title, const char* text);
