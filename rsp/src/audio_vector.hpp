// Vector versions of the microcode's vector-shaped inner loops. Each one
// produces exactly the bytes of the scalar loop it replaces in
// gorm2_audio_ucode.cpp; the scalar loops stay the reference and the fallback.
#pragma once

#include <cstdint>

namespace qrv::audio::vec {

// True when the CPU runs the AVX2 loops (checked once).
bool haveAvx2();

// Decodes `frames` 9-byte ADPCM frames from `in` into `out`, 16 samples per
// frame; out[-2] and out[-1] hold the two samples before the first frame.
// `table` holds `tableBytes` bytes of codebook entries of 16 coefficients; a
// predictor index past the table decodes with an all-zero entry.
void decodeAdpcmAvx2(const uint8_t* in, uint32_t frames, const int16_t* table, uint32_t tableBytes, int16_t* out);

// Cubic resampling: out[i] for i < count (a multiple of 8) weighs
// s[k-3..k] with k = pos >> 16, pos = frac + i * step, by the 4 Q15 taps of
// row (pos & 0xFFFF) >> 6 of `taps`, rounded and saturated to 16 bits.
void resampleCubicAvx2(const int16_t* s, uint32_t frac, uint32_t step, const int16_t* taps, uint32_t count,
                       int16_t* out);

// Envelope mixing of `groups` groups of 8 input samples: group g uses the
// volumes left[g] and right[g] (16-bit values); each side's sample goes into
// its main bus scaled by `dry` and into its effect bus scaled by `wet` (Q15),
// with 16-bit saturation.
void envMixerAvx2(const int16_t* in, const int32_t* left, const int32_t* right, uint32_t groups, int32_t dry,
                  int32_t wet, int16_t* mainL, int16_t* mainR, int16_t* fxL, int16_t* fxR);

} // namespace qrv::audio::vec
