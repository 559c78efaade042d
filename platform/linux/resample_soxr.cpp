// Sample-rate conversion through libsoxr (high quality).
#include <soxr.h>

#include <cmath>

#include "platform/resample.h"

namespace falare::platform {

bool CanResample() { return true; }

bool ResampleMono(const std::vector<float>& in, double inRate, double outRate,
                  std::vector<float>& out, std::string& error) {
  // Room for ceil(n * out / in) + 16 samples: 1000 samples from 22050 to 44100 Hz reserve 2016,
  // and resize(done) trims the rest.
  out.assign(static_cast<std::size_t>(std::ceil(in.size() * outRate / inRate)) + 16, 0.0f);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // One call converts the whole buffer, and done receives the count of samples written.
  soxr_error_t e = soxr_oneshot(inRate, outRate, 1, in.data(), in.size(), nullptr, out.data(),
                                out.size(), &done, &io, &quality, nullptr);
  if (e) {
    // On failure the output is emptied and libsoxr's message is kept with a "soxr: " prefix.
    error = std::string("soxr: ") + e;
    out.clear();
    return false;
  }
  out.resize(done);
  return true;
}

}  // namespace falare::platform
