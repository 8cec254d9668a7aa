#pragma once
// The register-map key of a head parameter: the simulator's frame flow and update handshake keep
// each parameter under its read code in the head protocol table, so the codes have one source.
// The frame formulas' letters: F the still size (E_PRMID_SIA_SIZE), B the still binning, D the
// still format, E the still bytes a channel, T the still CCD type (E_PRMID_SIA_CCD_TYPE).
//
// Thread-safe: constants and a table lookup.
#include <cstdint>

#include "board/HeadProtocol.h"

namespace zq::board::simulator {

// The register-map key of a parameter id (its read code).
inline uint16_t Reg(int32_t id) { return ParameterCodes(id)->readCode; }

}  // namespace zq::board::simulator
